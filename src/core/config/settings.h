#pragma once

#include <optional>

#include <QString>

#include "core/close/close_behavior.h"
#include "core/config/config_keys.h"
#include "core/config/preference_values.h"

namespace cf {

// One stored preference: its key, the value it has when nothing (or
// nothing readable) is stored, and how its value is read from and written
// as the store's text.
template <typename T>
struct Setting final {
    const char* key;
    T defaultValue;
    std::optional<T> (*parse)(const QString& text);
    QString (*format)(const T& value);

    QString keyText() const { return QString::fromLatin1(key); }

    // The stored text's value; the default when none is stored or it does
    // not parse.
    T valueOf(const std::optional<QString>& stored) const
    {
        if (!stored)
            return defaultValue;
        return parse(*stored).value_or(defaultValue);
    }
};

// Every flag is written "true" or "false". "1" and "0", which some flags
// were once written as, still read as true and false; anything else does
// not parse.
std::optional<bool> parseBool(const QString& text);
QString formatBool(const bool& value);
// "1" is true and anything else false: the flags the question pages have
// always stored that way.
std::optional<bool> parseOneFlag(const QString& text);
QString formatOneFlag(const bool& value);
// A whole decimal number.
std::optional<int> parseInt(const QString& text);
QString formatInt(const int& value);
// The text as stored.
std::optional<QString> parseText(const QString& text);
QString formatText(const QString& value);
// "exit", "tray" and "ask".
std::optional<CloseBehavior> parseCloseBehavior(const QString& text);
QString formatCloseBehavior(const CloseBehavior& value);
// "concise" and "detailed", exactly.
std::optional<NoteStyle> parseNoteStyle(const QString& text);
QString formatNoteStyle(const NoteStyle& value);
// The stored forms of allAsrLanguages(), exactly.
std::optional<AsrLanguage> parseAsrLanguage(const QString& text);
QString formatAsrLanguage(const AsrLanguage& value);

// A text default declared with the call interface; "" stands for none.
inline QString sharedTextDefault(const char* text)
{
    return *text ? QString::fromUtf8(text) : QString();
}

namespace settings {

inline constexpr Setting<bool> onboarded{config_keys::onboarded, false, parseBool, formatBool};
inline const Setting<QString> consentVersion{config_keys::consentVersion,
                                             sharedTextDefault(shared_settings::consentVersion.defaultValue), parseText,
                                             formatText};
inline const Setting<QString> consentAcceptedAt{config_keys::consentAcceptedAt,
                                                sharedTextDefault(shared_settings::consentAcceptedAt.defaultValue),
                                                parseText, formatText};
inline const Setting<QString> deviceId{config_keys::deviceId, sharedTextDefault(shared_settings::deviceId.defaultValue),
                                       parseText, formatText};
inline constexpr Setting<CloseBehavior> closeBehavior{config_keys::closeBehavior, CloseBehavior::ask, parseCloseBehavior,
                                                  formatCloseBehavior};
inline constexpr Setting<bool> trayHintShown{config_keys::trayHintShown, false, parseBool, formatBool};
inline constexpr Setting<bool> recordingEnabled{config_keys::recordingEnabled, shared_settings::recordingEnabled.defaultValue,
                                            parseBool, formatBool};
inline constexpr Setting<bool> autoPauseEnabled{config_keys::autoPauseEnabled, shared_settings::autoPauseEnabled.defaultValue,
                                            parseBool, formatBool};
inline constexpr Setting<int> autoPauseMinutes{config_keys::autoPauseMinutes, shared_settings::autoPauseMinutes.defaultValue,
                                           parseInt, formatInt};
inline constexpr Setting<int> pauseTimeoutMinutes{config_keys::pauseTimeoutMinutes,
                                              shared_settings::pauseTimeoutMinutes.defaultValue, parseInt, formatInt};
// Deep thinking for the next question, shared by every conversation.
inline constexpr Setting<bool> ragThinking{config_keys::ragThinking, false, parseOneFlag, formatOneFlag};
inline constexpr Setting<bool> qaTopicsPanelCollapsed{config_keys::qaTopicsPanelCollapsed, false, parseOneFlag,
                                                  formatOneFlag};

// The note style, the recognition language and the answer to the
// recording-consent dialog (none stored: not yet asked).
inline constexpr Setting<NoteStyle> noteStyle{config_keys::noteStyle, NoteStyle::concise, parseNoteStyle, formatNoteStyle};
inline constexpr Setting<AsrLanguage> asrLanguage{config_keys::asrLanguage, AsrLanguage::zhEn, parseAsrLanguage,
                                              formatAsrLanguage};
inline constexpr Setting<bool> recordingConsent{config_keys::recordingConsent, false, parseBool, formatBool};

} // namespace settings

} // namespace cf
