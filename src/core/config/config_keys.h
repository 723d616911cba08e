#pragma once

namespace cf::config_keys {

// The keys of the core's key-value store, each written here once.
inline constexpr char onboarded[] = "onboarded";
inline constexpr char consentVersion[] = "consent_version";
inline constexpr char consentAcceptedAt[] = "consent_accepted_at";
inline constexpr char deviceId[] = "device_id";
inline constexpr char closeBehavior[] = "close_behavior";
inline constexpr char trayHintShown[] = "tray_hint_shown";
inline constexpr char noteStyle[] = "noteStyle";
inline constexpr char recordingEnabled[] = "recording_enabled";
inline constexpr char recordingConsent[] = "recording_consent";
inline constexpr char autoPauseEnabled[] = "auto_pause_enabled";
inline constexpr char autoPauseMinutes[] = "auto_pause_minutes";
inline constexpr char pauseTimeoutMinutes[] = "pause_timeout_minutes";
inline constexpr char asrLanguage[] = "asr_language";
inline constexpr char ragThinking[] = "rag_thinking";
inline constexpr char qaTopicsPanelCollapsed[] = "qa_topics_panel_collapsed";

// The policy version a user must have consented to.
inline constexpr char currentConsentVersion[] = "1.3";

} // namespace cf::config_keys
