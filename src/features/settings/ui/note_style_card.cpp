/*
 * Builds a radio group of the two note styles, each tagged with its enum value as an int, and
 * turns the group's int back into a NoteStyle for chosen.
 */
#include "features/settings/ui/note_style_card.h"

#include <QVBoxLayout>

namespace cf {

NoteStyleCard::NoteStyleCard(QWidget* parent)
    : SettingsCard(QStringLiteral("纪要风格"), QString(), parent)
    , m_choices(new SettingsRadioGroup(this))
{
    rows()->addWidget(m_choices);
    const QList<std::pair<NoteStyle, QString>> styles{{NoteStyle::concise, QStringLiteral("简洁")},
                                                      {NoteStyle::detailed, QStringLiteral("详细")}};
    for (const auto& [style, caption] : styles)
        m_choices->addChoice(caption, QStringLiteral("settings-note-style-") + storedText(style), static_cast<int>(style));
    rows()->addWidget(
        settings_ui::secondaryLabel(QStringLiteral("简洁模式生成重点摘要，详细模式包含更多讨论细节"), this));
    connect(m_choices, &SettingsRadioGroup::chosen, this,
            [this](int value) { emit chosen(static_cast<NoteStyle>(value)); });
}

NoteStyleCard::~NoteStyleCard() = default;

void NoteStyleCard::render(NoteStyle style, bool loaded)
{
    m_choices->setLoaded(loaded);
    // Faded and inert until loaded; check then unchecks every other choice, so only the stored
    // style stays checked.
    m_choices->check(static_cast<int>(style));
}

} // namespace cf
