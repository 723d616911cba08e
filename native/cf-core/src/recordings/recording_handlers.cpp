#include "cfcore/generated/core_types_wire.h"
#include "common/file_ops.h"
#include "core_service.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

constexpr const char* kNotOpen = "核心尚未初始化";

} // namespace

std::string CoreService::accountFolder() const
{
    return m_db ? parentFolderOf(m_db->path()) : std::string();
}

void CoreService::listRecordings(Call<std::vector<RecordingInfo>, ErrorReply::generic> call, ListRecordingsArgs args)
{
    (void)args;
    if (!m_db)
        return call.error("INTERNAL_ERROR", kNotOpen);
    try {
        call.ok(listRecordingFiles(accountFolder()));
    } catch (const RecordingError& e) {
        call.error(e.code(), e.what());
    }
}

void CoreService::exportRecording(Call<void> call, ExportRecordingArgs args)
{
    if (!m_db)
        return call.error("INTERNAL_ERROR", kNotOpen);
    try {
        exportRecordingFile(accountFolder(), args.meetingId, args.outputPath);
        call.ok();
    } catch (const RecordingError& e) {
        call.error(e.code(), e.what());
    }
}

void CoreService::deleteRecording(Call<void> call, DeleteRecordingArgs args)
{
    if (!m_db)
        return call.error("INTERNAL_ERROR", kNotOpen);
    try {
        deleteRecordingFile(accountFolder(), args.meetingId, m_recordingMeetingId);
        call.ok();
    } catch (const RecordingError& e) {
        call.error(e.code(), e.what());
    }
}

void CoreService::deleteRecordingsBefore(Call<std::uint32_t, ErrorReply::generic> call,
                                         DeleteRecordingsBeforeArgs args)
{
    if (!m_db)
        return call.error("INTERNAL_ERROR", kNotOpen);
    try {
        call.ok(deleteRecordingsOlderThan(accountFolder(), args.days, nowMs(), m_recordingMeetingId));
    } catch (const RecordingError& e) {
        call.error(e.code(), e.what());
    }
}

bool CoreService::createTestRecording(const std::string& meetingId, std::int64_t durationMs)
{
    if (!m_db)
        return false;
    try {
        writeTestRecording(accountFolder(), meetingId, durationMs);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace cfcore
