/*
 * Declares the recognition language card. render shows a language with the loaded flag, and the
 * chosen signal reports a picked language as an AsrLanguage.
 */
#pragma once

#include "core/config/preference_values.h"
#include "features/settings/ui/settings_card.h"

namespace cf {

// The recognition language, one choice per language.
class AsrLanguageCard final : public SettingsCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AsrLanguageCard)

public:
    explicit AsrLanguageCard(QWidget* parent);
    ~AsrLanguageCard() override;

    void render(AsrLanguage language, bool loaded);

signals:
    void chosen(AsrLanguage language);

private:
    SettingsRadioGroup* m_choices = nullptr;
};

} // namespace cf
