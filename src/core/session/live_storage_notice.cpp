#include "core/session/live_storage_notice.h"

#include <algorithm>
#include <array>

#include "native/generated/user_texts.h"

namespace cf {

namespace {

struct KnownNotice {
    const char* text;
    LiveStorageNotice notice;
};

constexpr LiveStorageNotice kStopped{true, false};
constexpr LiveStorageNotice kStoppedLinesWait{true, true};
constexpr LiveStorageNotice kLinesWait{false, true};
constexpr LiveStorageNotice kAllWell{false, false};

constexpr std::array kNotices{
    KnownNotice{user_texts::recordingStoppedDiskFull, kStopped},
    KnownNotice{user_texts::recordingStoppedDiskFullTranscriptGoesOn, kStopped},
    KnownNotice{user_texts::recordingStoppedDiskFullLinesWaitDiskFull, kStoppedLinesWait},
    KnownNotice{user_texts::recordingStoppedDiskFullLinesWait, kStoppedLinesWait},
    KnownNotice{user_texts::recordingStoppedDiskFullLinesSaved, kStopped},
    KnownNotice{user_texts::recordingStoppedUnwritable, kStopped},
    KnownNotice{user_texts::recordingStoppedUnwritableTranscriptGoesOn, kStopped},
    KnownNotice{user_texts::recordingStoppedUnwritableLinesWaitDiskFull, kStoppedLinesWait},
    KnownNotice{user_texts::recordingStoppedUnwritableLinesWait, kStoppedLinesWait},
    KnownNotice{user_texts::recordingStoppedUnwritableLinesSaved, kStopped},
    KnownNotice{user_texts::linesWaitDiskFull, kLinesWait},
    KnownNotice{user_texts::linesWaitUnwritable, kLinesWait},
    KnownNotice{user_texts::linesSaved, kAllWell},
    KnownNotice{user_texts::recordingGoesOn, kAllWell},
    KnownNotice{user_texts::recordingGoesOnLinesSaved, kAllWell},
};

constexpr std::array kAutoEndFailures{
    user_texts::autoEndFailedAtLimit,
    user_texts::autoEndFailedAfterPauseDiskFull,
    user_texts::autoEndFailedAfterPause,
};

} // namespace

std::optional<LiveStorageNotice> liveStorageNoticeOf(const std::optional<QString>& message)
{
    if (!message)
        return std::nullopt;
    const auto known = std::find_if(kNotices.begin(), kNotices.end(), [&](const KnownNotice& notice) {
        return *message == QString::fromUtf8(notice.text);
    });
    if (known == kNotices.end())
        return std::nullopt;
    return known->notice;
}

bool isAutoEndFailure(const std::optional<QString>& message)
{
    return message && std::any_of(kAutoEndFailures.begin(), kAutoEndFailures.end(), [&](const char* text) {
               return *message == QString::fromUtf8(text);
           });
}

} // namespace cf
