/*
 * Builds the speaker naming panel as one column that is thrown away and rebuilt from the
 * controller's speaker list whenever the speakers' state changes. Each row is a SpeakerLabelTile
 * whose name field text lives in m_nameTexts, keyed by speaker id, so what was typed survives the
 * rebuilds. Save and delete pass that same store to the shared speaker name actions, which read
 * and clear it. The first render runs in the constructor before anything is loaded, and the load
 * starts on a later turn of the event loop. After each rebuild, the texts of speakers no longer
 * listed are released.
 */
#include "features/speakers/ui/speaker_label_panel.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "features/speakers/logic/speaker_label_controller.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/speakers/ui/speaker_label_tile.h"
#include "features/speakers/ui/speaker_name_actions.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// Cap on the scroll area's height in pixels: past it the rows scroll vertically, and the
// horizontal bar is always off.
constexpr int kListMaxHeight = 176;

} // namespace

SpeakerLabelPanel::SpeakerLabelPanel(std::unique_ptr<SpeakerLabelController> controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("speaker-label-panel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Connected before the first render, so every state change after construction rebuilds the
    // rows from the state as it then is.
    connect(m_controller->speakers().get(), &ControllerBase::stateChanged, this, &SpeakerLabelPanel::render);
    render();
    // A zero timer starts the load only after the constructor has returned and the event loop runs
    // again; spawn runs the task without awaiting it.
    QTimer::singleShot(0, this, [this] { spawn(load()); });
}

SpeakerLabelPanel::~SpeakerLabelPanel() = default;

QString SpeakerLabelPanel::meetingId() const
{
    return m_controller->meetingId();
}

SpeakerNameText* SpeakerLabelPanel::nameText(int speakerId) const
{
    // Null for an id that was never listed or that releaseUnlisted has let go.
    return m_nameTexts.find(speakerId);
}

QCoro::Task<void> SpeakerLabelPanel::load()
{
    co_await m_controller->load();
}

QCoro::Task<void> SpeakerLabelPanel::save(int speakerId)
{
    // The helper's task is returned as it is, with the controller as the naming service and the
    // panel as the screen that hears of failures.
    return saveSpeakerName(this, *m_controller, m_nameTexts, speakerId);
}

QCoro::Task<void> SpeakerLabelPanel::deleteLabel(int speakerId)
{
    return deleteSpeakerName(this, *m_controller, m_nameTexts, speakerId);
}

void SpeakerLabelPanel::render()
{
    // A row that goes while the user is in it (a name saved with Enter turns
    // its field into the name) would hand the focus down the window's chain,
    // where Space may press a button of the page: it stays in the panel, on
    // the next field when there is one.
    std::optional<int> focusedSpeaker;
    // A tile may be the sender of the click that led here: the old rows go
    // once the event is over.
    if (m_body) {
        // Finds the old tile holding the current focus widget, so its speaker id can pick the
        // field that gets the focus after the rebuild.
        for (const SpeakerLabelTile* tile : m_body->findChildren<SpeakerLabelTile*>()) {
            if (tile->isAncestorOf(QApplication::focusWidget()))
                focusedSpeaker = tile->entry().speakerId;
        }
        if (focusedSpeaker)
            setFocus(Qt::OtherFocusReason);
        // Hidden now, so the old rows leave the screen at once while their deletion waits.
        m_body->hide();
        m_body->deleteLater();
    }
    // The new tiles in list order, for focusNameFieldFrom; empty when there are no speakers, and
    // then nothing gets the focus but the panel.
    std::vector<SpeakerLabelTile*> order;
    auto* body = new QWidget(this);
    m_body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // A copy of the list, so the loop below reads a fixed list even if the state changes during
    // the build.
    const QList<SpeakerEntry> speakers = m_controller->speakers()->state().speakers;

    // An empty list shows only the hint, with no title, divider or scroll area.
    if (speakers.isEmpty()) {
        QLabel* empty = makePlainLabel(QStringLiteral("暂无说话人"), body,
                                       PlainLabelStyle{appFont(AppTextStyle::secondary), 0, false, tokens.textSecondary});
        empty->setObjectName(QStringLiteral("speaker-label-empty"));
        column->addWidget(empty);
    } else {
        column->addWidget(makePlainLabel(QStringLiteral("说话人标注"), body, PlainLabelStyle{appFont(AppTextStyle::title)}));
        column->addWidget(makePlainLabel(QStringLiteral("输入常用称呼标注（会上通常这样称呼），如：小明、王总"), body,
                                         PlainLabelStyle{appFont(AppTextStyle::caption), 0, false,
                                                         tokens.textSecondary, {}, true}));
        column->addWidget(makeDivider(QFrame::HLine, body));

        auto* scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("speaker-label-list"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(kListMaxHeight);
        setScrollBarStyle(scroll);
        auto* rows = new QWidget(scroll);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (int position = 0; position < speakers.size(); ++position) {
            const SpeakerEntry& entry = speakers.at(position);
            // A speaker seen before gets its existing text back, typing included; a new id gets a
            // text seeded from its label.
            SpeakerNameText* nameText = m_nameTexts.forEntry(entry);
            const int speakerId = entry.speakerId;
            // The callbacks capture only the speaker id, so each action reads the current text
            // from the store by id when it runs.
            auto* tile = new SpeakerLabelTile(
                entry, position, nameText, [this, speakerId] { spawn(save(speakerId)); },
                [this, speakerId] { spawn(deleteLabel(speakerId)); }, rows);
            rowsLayout->addWidget(tile);
            order.push_back(tile);
        }
        // Keeps the rows packed at the top when they are too few to fill the list's height.
        rowsLayout->addStretch(1);
        scroll->setWidget(rows);
        column->addWidget(scroll);
    }
    m_layout->addWidget(body);
    if (focusedSpeaker) {
        // Shown now, not at the next turn of the loop, so that it can take
        // the focus.
        body->show();
        focusNameFieldFrom(order, *focusedSpeaker);
    }
    // Runs after the loop, so the texts of every listed speaker have already been reused and only
    // the rest are deleted.
    releaseUnlisted();
}

void SpeakerLabelPanel::releaseUnlisted()
{
    m_nameTexts.keepOnly(m_controller->speakers()->state().speakers);
}

} // namespace cf
