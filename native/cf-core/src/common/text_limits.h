#pragma once

// The longest text the core stores of each kind, in code points. The core
// serves every call on one worker, so a text is measured against its limit
// before any work and refused with CONTENT_TOO_LONG; the client holds its
// fields to the same figures.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cfcore/generated/core_types.h"

namespace cfcore {

// A recognised utterance is a sentence or a few; this is about twenty
// minutes of one speaker without a pause. A sidecar cue above it is split.
inline constexpr std::size_t kMaxSegmentTextCodePoints = 5'000;
// All texts one replace-all writes: some seven times what a five-hour
// meeting says.
inline constexpr std::size_t kMaxReplaceResultCodePoints = 500'000;
// A note is a summary; this is three times a five-hour meeting's transcript.
inline constexpr std::size_t kMaxNoteCodePoints = 200'000;
// A name or a form of address such as "产品部王总".
inline constexpr std::size_t kMaxSpeakerLabelCodePoints = 50;
// A meeting's title and agenda as the pre-meeting and import forms take
// them; a rename, held to fewer by its dialog, is measured the same way.
inline constexpr std::size_t kMaxMeetingTitleCodePoints = 100;
inline constexpr std::size_t kMaxAgendaCodePoints = 500;
// One participant's name (after a row naming several is split) and role,
// each a name or a form of address as a speaker's; a list as long as the
// largest meetings hold.
inline constexpr std::size_t kMaxParticipantNameCodePoints = kMaxSpeakerLabelCodePoints;
inline constexpr std::size_t kMaxParticipantRoleCodePoints = 50;
inline constexpr std::size_t kMaxParticipants = 500;
// A material's file name (what a file system allows) and its Markdown,
// counted in bytes as the converter counts it: some 700,000 ideographs, a
// thousand pages. A conversion that yields more is refused, and all
// materials one call stores hold no more than one such: storing and
// indexing them for the questions must not hold the worker for long.
inline constexpr std::size_t kMaxMaterialFileNameCodePoints = 255;
inline constexpr std::size_t kMaxMaterialMarkdownBytes = 2u << 20;
inline constexpr std::size_t kMaxMaterialsMarkdownBytes = kMaxMaterialMarkdownBytes;
inline constexpr std::size_t kMaxMaterials = 100;
// A hotword is a word or a name; a list holds every name of the largest
// participant list three ways, the work terms, the extracted and the
// corrected words with room to spare.
inline constexpr std::size_t kMaxHotwordCodePoints = 50;
inline constexpr std::size_t kMaxHotwords = 5'000;
// The work terms: the editor's own figures (five ideographs or ten letters,
// sixty terms), so that nothing it accepts is refused.
inline constexpr std::size_t kMaxWorkTermCodePoints = 10;
inline constexpr std::size_t kMaxWorkTerms = 60;
// A question session's title, as its rename field takes it.
inline constexpr std::size_t kMaxTopicTitleCodePoints = 50;
// A question: a long paragraph.
inline constexpr std::size_t kMaxQuestionCodePoints = 2'000;
// A setting is a flag, a number or a short name under a fixed key.
inline constexpr std::size_t kMaxSettingKeyCodePoints = 100;
inline constexpr std::size_t kMaxSettingValueCodePoints = 1'000;
// The account's label in a backup file: a masked phone number.
inline constexpr std::size_t kMaxBackupLabelCodePoints = 50;
// A usage event is named like a setting and has a few dimensions named
// and valued like settings; the application's version like a value.
inline constexpr std::size_t kMaxUsageDimensions = 32;

std::size_t utf8CodePoints(std::string_view text);

// Throws CoreError(CONTENT_TOO_LONG, message) when `text` holds more
// than `limit` code points.
void requireWithinLimit(std::string_view text, std::size_t limit, const std::string& message);

// The refusals, worded once.
std::string segmentTooLongMessage();
std::string findTooLongMessage();
std::string replacementResultTooLongMessage();
std::string noteTooLongMessage();
std::string speakerLabelTooLongMessage();
std::string meetingTitleTooLongMessage();
std::string questionTooLongMessage();
std::string topicTitleTooLongMessage();
std::string hotwordTooLongMessage();
std::string convertedMaterialTooLongMessage();

// The texts of a meeting's form, each against its limit: the title, the
// agenda and every participant; the materials and the hotwords below.
void requireMeetingFormWithinLimits(const std::optional<std::string>& title, const std::optional<std::string>& agenda,
                                    const std::optional<std::vector<Participant>>& participants);
void requireMaterialsWithinLimits(const std::vector<PreMeetingMaterialInput>& materials);
void requireHotwordsWithinLimits(const std::optional<std::vector<Hotword>>& hotwords);
void requireWorkTermsWithinLimits(const std::vector<std::string>& terms);
void requireSettingWithinLimits(const std::string& key, const std::string& value);
void requireUsageEventWithinLimits(const std::string& event, const std::vector<StatDim>& dims);

// `text` cut into pieces of at most kMaxSegmentTextCodePoints, each ending
// after the last sentence end or space of its final fifth when there is
// one; nothing is dropped. A text within the limit is one piece.
std::vector<std::string> splitToSegmentLimit(const std::string& text);

} // namespace cfcore
