/*
 * Shows one radio choice per recognition language, with a recommendation note after the mixed
 * Chinese-English choice, and reports the pick as an AsrLanguage. render passes the loaded flag to
 * the group and checks the given language.
 */
#include "features/settings/ui/asr_language_card.h"

#include <QVBoxLayout>

namespace cf {

AsrLanguageCard::AsrLanguageCard(QWidget* parent)
    : SettingsCard(QStringLiteral("识别语言"), QStringLiteral("选择转写语言；切换后下一场会议和导入转写生效"), parent)
    , m_choices(new SettingsRadioGroup(this))
{
    rows()->addWidget(m_choices);
    m_choices->setChoiceSpacing(2);
    for (AsrLanguage language : allAsrLanguages()) {
        // Each choice carries the language's enum value as its int, which the chosen handler casts
        // back.
        m_choices->addChoice(asrLanguageLabel(language),
                             QStringLiteral("settings-asr-language-") + asrLanguageConfigValue(language),
                             static_cast<int>(language));
        if (language == AsrLanguage::zhEn)
            m_choices->addNote(QStringLiteral("推荐：中英混说会议"));
    }
    connect(m_choices, &SettingsRadioGroup::chosen, this,
            [this](int value) { emit chosen(static_cast<AsrLanguage>(value)); });
}

AsrLanguageCard::~AsrLanguageCard() = default;

void AsrLanguageCard::render(AsrLanguage language, bool loaded)
{
    m_choices->setLoaded(loaded);
    m_choices->check(static_cast<int>(language));
}

} // namespace cf
