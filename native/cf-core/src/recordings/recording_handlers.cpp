/*
 * Each RecordingsArea handler refuses with kNotOpen while the context is not open, so no store
 * call runs without an account folder. The reply handlers then pass a lambda to answerOrFail that
 * calls the matching recording_store function with the context's folders, clock and current
 * recording meeting, and answers ok with its result. createTestRecording is the exception: it
 * answers with a bool instead of a reply and turns any std::exception into false.
 */
#include "recordings/recordings_area.h"

#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"
#include "common/partial_file.h"
#include "recordings/recording_store.h"

namespace cfcore {

namespace {

// The error text for every handler called before the context is open.
constexpr const char* kNotOpen = "核心尚未初始化";

} // namespace

void RecordingsArea::listRecordings(Call<std::vector<RecordingInfo>, ErrorReply::generic> call, ListRecordingsArgs args)
{
    (void)args;
    if (!m_context.isOpen())
        return call.error(CoreErrorCode::internalError, kNotOpen);
    answerOrFail(call, [&](auto& c) { c.ok(listRecordingFiles(m_context.accountFolder())); });
}

void RecordingsArea::exportRecording(Call<void> call, ExportRecordingArgs args)
{
    if (!m_context.isOpen())
        return call.error(CoreErrorCode::internalError, kNotOpen);
    answerOrFail(call, [&](auto& c) {
        // The export goes through a PartialFile whose records live under the data root, not the
        // account folder.
        exportRecordingFile(m_context.accountFolder(), args.meetingId, args.outputPath,
                            partialFileRecordsOf(m_context.dataRoot()));
        c.ok();
    });
}

void RecordingsArea::deleteRecording(Call<void> call, DeleteRecordingArgs args)
{
    if (!m_context.isOpen())
        return call.error(CoreErrorCode::internalError, kNotOpen);
    answerOrFail(call, [&](auto& c) {
        // The meeting being recorded is passed along so the store can refuse to delete the file
        // that is still being written.
        deleteRecordingFile(m_context.accountFolder(), args.meetingId, m_context.recordingMeetingId());
        c.ok();
    });
}

void RecordingsArea::deleteRecordingsBefore(Call<std::uint32_t, ErrorReply::generic> call,
                                         DeleteRecordingsBeforeArgs args)
{
    if (!m_context.isOpen())
        return call.error(CoreErrorCode::internalError, kNotOpen);
    answerOrFail(call, [&](auto& c) {
        // The cutoff is measured from the context's clock, and the meeting being recorded is
        // skipped even when it is old.
        c.ok(deleteRecordingsOlderThan(m_context.accountFolder(), args.days, m_context.nowMs(),
                                       m_context.recordingMeetingId()));
    });
}

bool RecordingsArea::createTestRecording(const std::string& meetingId, std::int64_t durationMs)
{
    if (!m_context.isOpen())
        return false;
    // Nothing is thrown out of here; a bad meeting id or a failed write both come back as false.
    try {
        writeTestRecording(m_context.accountFolder(), meetingId, durationMs);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace cfcore
