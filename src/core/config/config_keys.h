#pragma once

#include "native/generated/shared_settings.h"

namespace cf::config_keys {

// The keys of the core's key-value store, each written here once. The ones
// the core reads too are declared with the call interface, with their
// defaults, and only named here.
inline constexpr char onboarded[] = "onboarded";
inline constexpr const char* consentVersion = shared_settings::consentVersion.key;
inline constexpr const char* consentAcceptedAt = shared_settings::consentAcceptedAt.key;
inline constexpr const char* deviceId = shared_settings::deviceId.key;
inline constexpr char closeBehavior[] = "close_behavior";
inline constexpr char trayHintShown[] = "tray_hint_shown";
inline constexpr const char* noteStyle = shared_settings::noteStyle.key;
inline constexpr const char* recordingEnabled = shared_settings::recordingEnabled.key;
inline constexpr char recordingConsent[] = "recording_consent";
inline constexpr const char* autoPauseEnabled = shared_settings::autoPauseEnabled.key;
inline constexpr const char* autoPauseMinutes = shared_settings::autoPauseMinutes.key;
inline constexpr const char* pauseTimeoutMinutes = shared_settings::pauseTimeoutMinutes.key;
inline constexpr char asrLanguage[] = "asr_language";
inline constexpr char ragThinking[] = "rag_thinking";
inline constexpr char qaTopicsPanelCollapsed[] = "qa_topics_panel_collapsed";

// The policy version a user must have consented to.
inline constexpr char currentConsentVersion[] = "1.3";

} // namespace cf::config_keys
