#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace cf {

// Style of the generated meeting notes.
enum class NoteStyle { concise = 0, detailed = 1 };

// "NoteStyle.concise".
QString toString(NoteStyle style);
// "concise" or "detailed", the stored form.
QString storedText(NoteStyle style);

// Speech-recognition languages, in the order the settings page lists them.
enum class AsrLanguage { zhEn = 0, zh, en, yueEn, ko, ja };

// Every language in list order.
const QList<AsrLanguage>& allAsrLanguages();
// What is stored under "asr_language", e.g. "zh-en".
QString asrLanguageConfigValue(AsrLanguage language);
// The caption on the settings page, e.g. "中英自由说".
QString asrLanguageLabel(AsrLanguage language);
// The first language whose stored form is exactly the text; zhEn for none.
AsrLanguage asrLanguageFromConfig(const std::optional<QString>& text);
// "AsrLanguage.zhEn".
QString toString(AsrLanguage language);

} // namespace cf
