/*
 * Builds the close behaviour card with one radio choice each for ask, tray and exit. When the
 * desktop has no system tray, the tray choice is disabled and followed by a wrapped note giving
 * the reason. The pick is reported as a CloseBehavior; render passes the loaded flag on and checks
 * the given behaviour.
 */
#include "features/settings/ui/close_behavior_card.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/window/desktop_shell.h"

namespace cf {

CloseBehaviorCard::CloseBehaviorCard(const DesktopShell& desktop, QWidget* parent)
    : SettingsCard(QStringLiteral("关闭行为"), QStringLiteral("点击窗口关闭按钮（X）时的行为；会议录制中始终先确认"),
                   parent)
    , m_choices(new SettingsRadioGroup(this))
{
    rows()->addWidget(m_choices);
    const QList<std::pair<CloseBehavior, QString>> behaviors{{CloseBehavior::ask, QStringLiteral("每次询问")},
                                                             {CloseBehavior::tray, QStringLiteral("隐藏到系统托盘")},
                                                             {CloseBehavior::exit, QStringLiteral("直接退出")}};
    const bool hasTray = desktop.hasSystemTray();
    for (const auto& [behavior, caption] : behaviors) {
        QAbstractButton* choice = m_choices->addChoice(
            caption, QStringLiteral("settings-close-behavior-") + storedText(behavior), static_cast<int>(behavior));
        // Only the tray choice on a desktop without a tray gets past this line; every other choice
        // stays as added.
        if (behavior != CloseBehavior::tray || hasTray)
            continue;
        choice->setEnabled(false);
        // The reason text depends on whether the window can still be minimised.
        QLabel* reason = m_choices->addNote(trayChoiceUnavailableReason(desktop.canMinimise()));
        reason->setObjectName(QStringLiteral("settings-close-behavior-tray-unavailable"));
        reason->setWordWrap(true);
    }
    connect(m_choices, &SettingsRadioGroup::chosen, this,
            [this](int value) { emit chosen(static_cast<CloseBehavior>(value)); });
}

CloseBehaviorCard::~CloseBehaviorCard() = default;

void CloseBehaviorCard::render(CloseBehavior behavior, bool loaded)
{
    m_choices->setLoaded(loaded);
    m_choices->check(static_cast<int>(behavior));
}

} // namespace cf
