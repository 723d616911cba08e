/*
 * Declares the note style card, which shows a stored style through render and reports the user's
 * pick through chosen.
 */
#pragma once

#include "core/config/preference_values.h"
#include "features/settings/ui/settings_card.h"

namespace cf {

// The note style: concise or detailed.
class NoteStyleCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteStyleCard)

public:
    explicit NoteStyleCard(QWidget* parent);
    ~NoteStyleCard() override;

    void render(NoteStyle style, bool loaded);

signals:
    void chosen(NoteStyle style);

private:
    SettingsRadioGroup* m_choices = nullptr;
};

} // namespace cf
