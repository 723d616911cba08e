/*
 * Maps the declared user text that a meeting state carries to two storage flags, matching on the
 * text's name and never on its words. Also recognizes the texts that report a failed automatic
 * end.
 */
#include "core/session/live_storage_notice.h"

#include "core/errors/user_text.h"

namespace cf {

namespace {

using Name = user_texts::Name;

// Each constant is {recordingStopped, linesWaiting}, in field order.
constexpr LiveStorageNotice kStopped{true, false};
constexpr LiveStorageNotice kStoppedLinesWait{true, true};
constexpr LiveStorageNotice kLinesWait{false, true};
constexpr LiveStorageNotice kAllWell{false, false};

std::optional<Name> nameOf(const std::optional<QString>& message)
{
    // An absent message, or one that is no declared text, gives no name, and so no notice and no
    // auto-end failure.
    return message ? declaredUserText(*message) : std::nullopt;
}

} // namespace

std::optional<LiveStorageNotice> liveStorageNoticeOf(const std::optional<QString>& message)
{
    const std::optional<Name> name = nameOf(message);
    if (!name)
        return std::nullopt;
    // For example, recordingStoppedDiskFullLinesWait gives {true, true} and linesSaved gives
    // {false, false}. The all-false notice is still a notice: applyMeetingState uses it to clear
    // earlier storage flags rather than ignore it.
    switch (*name) {
    case Name::recordingStoppedDiskFull:
    case Name::recordingStoppedDiskFullTranscriptGoesOn:
    case Name::recordingStoppedDiskFullLinesSaved:
    case Name::recordingStoppedUnwritable:
    case Name::recordingStoppedUnwritableTranscriptGoesOn:
    case Name::recordingStoppedUnwritableLinesSaved:
        return kStopped;
    case Name::recordingStoppedDiskFullLinesWaitDiskFull:
    case Name::recordingStoppedDiskFullLinesWait:
    case Name::recordingStoppedUnwritableLinesWaitDiskFull:
    case Name::recordingStoppedUnwritableLinesWait:
        return kStoppedLinesWait;
    case Name::linesWaitDiskFull:
    case Name::linesWaitUnwritable:
        return kLinesWait;
    case Name::linesSaved:
    case Name::recordingGoesOn:
    case Name::recordingGoesOnLinesSaved:
        return kAllWell;
    // Any other declared text says nothing about storage.
    default:
        return std::nullopt;
    }
}

bool isAutoEndFailure(const std::optional<QString>& message)
{
    const std::optional<Name> name = nameOf(message);
    return name == Name::autoEndFailedAtLimit || name == Name::autoEndFailedAfterPauseDiskFull
           || name == Name::autoEndFailedAfterPause;
}

} // namespace cf
