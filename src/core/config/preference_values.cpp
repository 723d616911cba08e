/*
 * Turns the note style and speech-recognition language enums into stored text, display labels and
 * debug names, and lists the languages in a fixed order. Reading a language back goes through the
 * setting declared in settings.h.
 */
#include "core/config/preference_values.h"

#include "core/config/settings.h"

namespace cf {

QString toString(NoteStyle style)
{
    return QStringLiteral("NoteStyle.") + storedText(style);
}

QString storedText(NoteStyle style)
{
    // Any value but detailed is stored as concise.
    return style == NoteStyle::detailed ? QStringLiteral("detailed") : QStringLiteral("concise");
}

const QList<AsrLanguage>& allAsrLanguages()
{
    // Built once on the first call and returned by reference, with zhEn first.
    static const QList<AsrLanguage> languages{AsrLanguage::zhEn,  AsrLanguage::zh, AsrLanguage::en,
                                              AsrLanguage::yueEn, AsrLanguage::ko, AsrLanguage::ja};
    return languages;
}

QString asrLanguageConfigValue(AsrLanguage language)
{
    switch (language) {
    case AsrLanguage::zhEn:
        // zhEn breaks out to the fallback below, which also catches values outside the enum, so
        // both give zh-en.
        break;
    case AsrLanguage::zh:
        return QStringLiteral("zh");
    case AsrLanguage::en:
        return QStringLiteral("en");
    case AsrLanguage::yueEn:
        return QStringLiteral("yue-en");
    case AsrLanguage::ko:
        return QStringLiteral("ko");
    case AsrLanguage::ja:
        return QStringLiteral("ja");
    }
    return QStringLiteral("zh-en");
}

QString asrLanguageLabel(AsrLanguage language)
{
    switch (language) {
    case AsrLanguage::zhEn:
        break;
    case AsrLanguage::zh:
        return QStringLiteral("中文");
    case AsrLanguage::en:
        return QStringLiteral("英语");
    case AsrLanguage::yueEn:
        return QStringLiteral("粤语");
    case AsrLanguage::ko:
        return QStringLiteral("韩语");
    case AsrLanguage::ja:
        return QStringLiteral("日语");
    }
    return QStringLiteral("中英自由说");
}

AsrLanguage asrLanguageFromConfig(const std::optional<QString>& text)
{
    // Parsing, and the default for missing or unknown text, come from settings::asrLanguage.
    return settings::asrLanguage.valueOf(text);
}

QString toString(AsrLanguage language)
{
    switch (language) {
    case AsrLanguage::zhEn:
        // As in the other switches, zhEn and out-of-range values share the final return.
        break;
    case AsrLanguage::zh:
        return QStringLiteral("AsrLanguage.zh");
    case AsrLanguage::en:
        return QStringLiteral("AsrLanguage.en");
    case AsrLanguage::yueEn:
        return QStringLiteral("AsrLanguage.yueEn");
    case AsrLanguage::ko:
        return QStringLiteral("AsrLanguage.ko");
    case AsrLanguage::ja:
        return QStringLiteral("AsrLanguage.ja");
    }
    return QStringLiteral("AsrLanguage.zhEn");
}

} // namespace cf
