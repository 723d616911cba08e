/*
 * Turns each setting's stored text into its value and back, one parse and format pair per value
 * type, which settings.h wires into the Setting constants. A parse returns none for text it
 * rejects, and Setting::valueOf then falls back to the setting's default. Each format writes a
 * text its own parse accepts, so a written value reads back unchanged.
 */
#include "core/config/settings.h"

#include <algorithm>

namespace cf {

std::optional<bool> parseBool(const QString& text)
{
    // Both spellings are accepted so that flags once stored as "1" or "0" keep their meaning,
    // while formatBool only ever writes "true" or "false".
    if (text == QStringLiteral("true") || text == QStringLiteral("1"))
        return true;
    if (text == QStringLiteral("false") || text == QStringLiteral("0"))
        return false;
    return std::nullopt;
}

QString formatBool(const bool& value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<bool> parseOneFlag(const QString& text)
{
    // Never returns none, so a one-flag setting never falls back to its default once any text is
    // stored: "true", "yes" or "" all read as false.
    return text == QLatin1String("1");
}

QString formatOneFlag(const bool& value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    // toInt fails on empty text, on non-numeric text and on a number beyond int's range, so each
    // of these becomes none.
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString formatInt(const int& value)
{
    return QString::number(value);
}

std::optional<QString> parseText(const QString& text)
{
    return text;
}

QString formatText(const QString& value)
{
    return value;
}

std::optional<CloseBehavior> parseCloseBehavior(const QString& text)
{
    if (text == QStringLiteral("exit"))
        return CloseBehavior::exit;
    if (text == QStringLiteral("tray"))
        return CloseBehavior::tray;
    if (text == QStringLiteral("ask"))
        return CloseBehavior::ask;
    return std::nullopt;
}

QString formatCloseBehavior(const CloseBehavior& value)
{
    return storedText(value);
}

std::optional<NoteStyle> parseNoteStyle(const QString& text)
{
    if (text == QStringLiteral("detailed"))
        return NoteStyle::detailed;
    if (text == QStringLiteral("concise"))
        return NoteStyle::concise;
    return std::nullopt;
}

QString formatNoteStyle(const NoteStyle& value)
{
    return storedText(value);
}

std::optional<AsrLanguage> parseAsrLanguage(const QString& text)
{
    const QList<AsrLanguage>& languages = allAsrLanguages();
    // Compares the text with each language's stored form in allAsrLanguages() order and takes the
    // first exact match; "ZH-EN" or an unknown code gives none.
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](AsrLanguage language) { return asrLanguageConfigValue(language) == text; });
    if (found == languages.end())
        return std::nullopt;
    return *found;
}

QString formatAsrLanguage(const AsrLanguage& value)
{
    return asrLanguageConfigValue(value);
}


} // namespace cf
