#pragma once

#include <stdexcept>
#include <string>

namespace cfcore {

// A refused or failed request of the meetings, transcript, hotwords or
// materials area, with the code of the ApiError it is answered with.
class MeetingError final : public std::runtime_error {
public:
    MeetingError(std::string code, const std::string& message)
        : std::runtime_error(message)
        , m_code(std::move(code))
    {
    }
    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

inline constexpr char kBadRequest[] = "BAD_REQUEST";
inline constexpr char kSessionBusy[] = "ASR_SESSION_BUSY";
inline constexpr char kIdConflict[] = "MEETING_ID_CONFLICT";
inline constexpr char kInternalError[] = "INTERNAL_ERROR";
inline constexpr char kDraftNotFound[] = "DRAFT_NOT_FOUND";
inline constexpr char kDraftOverwriteRejected[] = "DRAFT_OVERWRITE_REJECTED";
inline constexpr char kCloudDisabled[] = "CLOUD_DISABLED";

inline constexpr char kNoSuchMeetingMessage[] = "会议不存在";

// Throws BAD_REQUEST unless `meetingId` is a UUID v4.
void requireMeetingId(const std::string& meetingId);

} // namespace cfcore
