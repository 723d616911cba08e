/*
 * Tests readPostMeetingSnapshot, which gathers a meeting's note export, note presence, generating
 * flag, import status and network-gap total into an optional PostMeetingSnapshot. The fixture
 * scripts mock note, meeting and transcript ports with successful defaults and bundles them, with
 * a shared ImportFailureReasons, into PostMeetingSnapshotServices. read runs the task to
 * completion with a still-wanted check. The stop table shows that the five reads run in a fixed
 * order (export, hasNote, isNoteGenerating, listMeetings, getNetworkGaps), that the check is asked
 * after each, and that a no ends the read with no snapshot. The read table shows that a failed
 * read empties only its own field and logs one warning.
 */
#include "features/postmeeting/logic/postmeeting_snapshot.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <gmock/gmock.h>

#include <QList>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/session/import_failures.h"
#include "features/postmeeting/logic/note_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "native/generated/mock_transcript_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::runTask;
using testing::_;

// Every read is made for this id, and the expectations match on it.
const QString kMeeting = QStringLiteral("m1");

// The read table expects this error's user message on a failed export.
ApiError offline()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// The failed-import case sets source to "imported" on an aborted row.
Meeting meetingRow(const QString& id, MeetingStatus status, const QString& source = QString())
{
    Meeting meeting{};
    meeting.id = id;
    meeting.status = status;
    meeting.source = source;
    return meeting;
}

// The snapshot over scripted core areas, every read answering well unless
// a test says otherwise.
class PostMeetingSnapshotFixture : public testing::Test {
protected:
    PostMeetingSnapshotFixture()
    {
        // With these answers read() returns a snapshot and logs no warning.
        ON_CALL(*notes, noteExport(_, _)).WillByDefault([](auto&, auto&) { return ready(QStringLiteral("# 纪要")); });
        ON_CALL(*notes, hasNote(_)).WillByDefault([](auto&) { return ready(true); });
        ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return ready(false); });
        ON_CALL(*meetings, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{}); });
        ON_CALL(*transcript, getNetworkGaps(_)).WillByDefault([](auto&) { return ready(QList<NetworkGap>{}); });
    }

    // Fresh services are built on each call, all over the same mocks and the same importFailures
    // pointer.
    PostMeetingSnapshotServices services() const
    {
        return PostMeetingSnapshotServices{std::make_shared<const NoteService>(notes),
                                           std::make_shared<const MeetingService>(meetings, transcript, notes),
                                           std::make_shared<const PostMeetingTranscriptService>(transcript),
                                           importFailures};
    }

    // runTask drives the read to completion and returns its result; the check is moved into the
    // read.
    std::optional<PostMeetingSnapshot> read(PostMeetingSnapshotWanted stillWanted = {})
    {
        return runTask(readPostMeetingSnapshot(services(), kMeeting, std::move(stillWanted)));
    }

    std::vector<QString> warnings() const { return log.warnings(QStringLiteral("postmeeting")); }

    test::LogCapture log;
    std::shared_ptr<testing::NiceMock<MockNotesPort>> notes = std::make_shared<testing::NiceMock<MockNotesPort>>();
    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> meetings =
        std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> transcript =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    // Every services() call shares this one object.
    std::shared_ptr<ImportFailureReasons> importFailures = std::make_shared<ImportFailureReasons>();
};

using PostMeetingSnapshotTest = PostMeetingSnapshotFixture;

// ---- stopping once no longer wanted ---------------------------------------

const std::vector<QString> kEveryWarning{
    QStringLiteral("WARN hasNote failed"),
    QStringLiteral("WARN isNoteGenerating failed"),
    QStringLiteral("WARN listMeetings failed (importing 查询降级)"),
    QStringLiteral("WARN getNetworkGaps failed"),
};

struct StopCase {
    const char* name;
    // Reads after which the check still says yes; it says no after the next.
    int wantedReads;
};

// This lets gtest print a row by its name rather than its bytes.
void PrintTo(const StopCase& row, std::ostream* out)
{
    *out << row.name;
}

// Mixes the fixture with a StopCase parameter.
class PostMeetingSnapshotStop : public PostMeetingSnapshotFixture, public testing::WithParamInterface<StopCase> {};

// Every read fails, so a read made or a warning logged after the page left
// shows; the export's failure is logged by the note service, not here.
TEST_P(PostMeetingSnapshotStop, MakesNoFurtherReadAndLogsNothingOnceNoLongerWanted)
{
    // With wantedReads = 2 the check says yes after the export and hasNote and no after
    // isNoteGenerating, so made = 3 and listMeetings and getNetworkGaps are never called.
    const int wantedReads = GetParam().wantedReads;
    const int made = wantedReads + 1;
    ON_CALL(*notes, noteExport(_, _)).WillByDefault([](auto&, auto&) { return failing<QString>(offline()); });
    ON_CALL(*notes, hasNote(_)).WillByDefault([](auto&) { return failing<bool>(offline()); });
    ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([](auto&) { return failing<bool>(offline()); });
    ON_CALL(*meetings, listMeetings()).WillByDefault([] { return failing<QList<Meeting>>(offline()); });
    ON_CALL(*transcript, getNetworkGaps(_)).WillByDefault([](auto&) { return failing<QList<NetworkGap>>(offline()); });
    // The export is always made because the first check follows it; each later read is expected
    // once only when made exceeds its position in the order.
    EXPECT_CALL(*notes, noteExport(kMeeting, QStringLiteral("markdown"))).Times(1);
    EXPECT_CALL(*notes, hasNote(kMeeting)).Times(made > 1 ? 1 : 0);
    EXPECT_CALL(*notes, isNoteGenerating(kMeeting)).Times(made > 2 ? 1 : 0);
    EXPECT_CALL(*meetings, listMeetings()).Times(made > 3 ? 1 : 0);
    EXPECT_CALL(*transcript, getNetworkGaps(kMeeting)).Times(made > 4 ? 1 : 0);
    int asked = 0;
    // The check compares before it increments: with wantedReads = 2 it answers yes, yes, no, which
    // leaves asked at 3.
    const std::optional<PostMeetingSnapshot> snapshot = read([&asked, wantedReads] { return asked++ < wantedReads; });

    EXPECT_EQ(asked, wantedReads + 1) << "asked after every read made";
    // Once the check says no, no partial snapshot is returned.
    EXPECT_FALSE(snapshot.has_value());
    // The warning of read n (n >= 2) is logged only when the check after
    // it said yes.
    const std::vector<QString> expected(kEveryWarning.begin(), kEveryWarning.begin() + std::max(0, wantedReads - 1));
    EXPECT_EQ(warnings(), expected);
}

// Each instantiated test is named after its row.
INSTANTIATE_TEST_SUITE_P(Table, PostMeetingSnapshotStop,
                         testing::Values(StopCase{"AfterTheExport", 0}, StopCase{"AfterHasNote", 1},
                                         StopCase{"AfterIsNoteGenerating", 2}, StopCase{"AfterListMeetings", 3},
                                         StopCase{"AfterTheNetworkGaps", 4}),
                         [](const testing::TestParamInfo<StopCase>& row) { return row.param.name; });

// ---- what each read leaves -------------------------------------------------

// Which reads fail; the others answer what a fresh page would not hold, so
// that a part taken for answered when its read failed (or the other way
// round) shows.
struct FailingReads {
    bool exported = false;
    bool hasNote = false;
    bool generating = false;
    bool meetings = false;
    bool gaps = false;
};

// One row: the reads that fail and the warnings expected, in read order.
struct ReadCase {
    const char* name;
    FailingReads failing;
    std::vector<QString> warnings;
};

void PrintTo(const ReadCase& row, std::ostream* out)
{
    *out << row.name;
}

// Mixes the fixture with a ReadCase parameter.
class PostMeetingSnapshotRead : public PostMeetingSnapshotFixture, public testing::WithParamInterface<ReadCase> {};

TEST_P(PostMeetingSnapshotRead, AFailedReadLeavesOnlyItsOwnPartEmpty)
{
    const FailingReads fails = GetParam().failing;
    ON_CALL(*notes, noteExport(_, _)).WillByDefault([fails](auto&, auto&) {
        return fails.exported ? failing<QString>(offline()) : ready(QStringLiteral("# 纪要"));
    });
    ON_CALL(*notes, hasNote(_)).WillByDefault([fails](auto&) {
        return fails.hasNote ? failing<bool>(offline()) : ready(false);
    });
    ON_CALL(*notes, isNoteGenerating(_)).WillByDefault([fails](auto&) {
        return fails.generating ? failing<bool>(offline()) : ready(true);
    });
    ON_CALL(*meetings, listMeetings()).WillByDefault([fails] {
        return fails.meetings ? failing<QList<Meeting>>(offline())
                              : ready(QList<Meeting>{meetingRow(kMeeting, MeetingStatus::importing)});
    });
    // The gaps span 0 to 1000 and 2000 to 2500, so a successful read must total 1000 + 500 = 1500
    // ms.
    ON_CALL(*transcript, getNetworkGaps(_)).WillByDefault([fails](auto&) {
        return fails.gaps ? failing<QList<NetworkGap>>(offline())
                          : ready(QList<NetworkGap>{{kMeeting, 0, 1000}, {kMeeting, 2000, 2500}});
    });

    // The check always says yes, so all five reads run and a snapshot is returned even when every
    // read fails.
    const std::optional<PostMeetingSnapshot> snapshot = read([] { return true; });
    ASSERT_TRUE(snapshot.has_value());
    // A failed export stays in the snapshot as a failure carrying the error's user message, unlike
    // the other parts, which become nullopt.
    if (fails.exported) {
        ASSERT_FALSE(snapshot->exported.isSuccess());
        EXPECT_EQ(snapshot->exported.failure()->error().userMessage(),
                  QStringLiteral("网络连接失败，请检查网络后重试"));
    } else {
        ASSERT_TRUE(snapshot->exported.isSuccess());
        EXPECT_EQ(snapshot->exported.success()->value(), QStringLiteral("# 纪要"));
    }
    EXPECT_EQ(snapshot->hasNote, fails.hasNote ? std::nullopt : std::optional<bool>(false));
    EXPECT_EQ(snapshot->generating, fails.generating ? std::nullopt : std::optional<bool>(true));
    // The listed importing row for kMeeting gives importing true with no message.
    EXPECT_EQ(snapshot->importStatus,
              fails.meetings ? std::nullopt : std::optional<PostMeetingImportStatus>({true, std::nullopt}));
    EXPECT_EQ(snapshot->networkGapTotalMs, fails.gaps ? std::nullopt : std::optional<qint64>(1500));
    // The export's failure adds no warning here, so the list holds only the other failing reads,
    // in order.
    EXPECT_EQ(warnings(), GetParam().warnings);
}

// TheOddReadsFail fails reads 1, 3 and 5 and expects two warnings, because read 1 is the export.
INSTANTIATE_TEST_SUITE_P(Table, PostMeetingSnapshotRead,
                         testing::Values(ReadCase{"AllAnswered", {}, {}},
                                         ReadCase{"TheOddReadsFail",
                                                  {.exported = true, .generating = true, .gaps = true},
                                                  {QStringLiteral("WARN isNoteGenerating failed"),
                                                   QStringLiteral("WARN getNetworkGaps failed")}},
                                         ReadCase{"TheEvenReadsFail",
                                                  {.hasNote = true, .meetings = true},
                                                  {QStringLiteral("WARN hasNote failed"),
                                                   QStringLiteral("WARN listMeetings failed (importing 查询降级)")}},
                                         ReadCase{"EveryReadFails", {true, true, true, true, true}, kEveryWarning}),
                         [](const testing::TestParamInfo<ReadCase>& row) { return row.param.name; });

// A list without the meeting was read: nothing holds, which clears what an
// earlier load found; only an unread list leaves the part empty.
TEST_F(PostMeetingSnapshotTest, TheMeetingsFirstEntryInTheListDecidesItsImportStatus)
{
    // One list scenario and the import status it must produce.
    struct Case {
        const char* name;
        QList<Meeting> listed;
        PostMeetingImportStatus expected;
    };
    // A list holding only other meetings gives the default status even though one of them is
    // importing. When kMeeting is listed twice, only its first row counts.
    const std::vector<Case> cases{
        {"not in the list",
         {meetingRow(QStringLiteral("other"), MeetingStatus::importing),
          meetingRow(QStringLiteral("other2"), MeetingStatus::aborted, QStringLiteral("imported"))},
         PostMeetingImportStatus{}},
        {"first entry importing",
         {meetingRow(kMeeting, MeetingStatus::importing),
          meetingRow(kMeeting, MeetingStatus::aborted, QStringLiteral("imported"))},
         PostMeetingImportStatus{true, std::nullopt}},
        {"first entry a failed import",
         {meetingRow(kMeeting, MeetingStatus::aborted, QStringLiteral("imported")),
          meetingRow(kMeeting, MeetingStatus::importing)},
         PostMeetingImportStatus{false, QStringLiteral("导入未能完成，请重新导入该文件")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass replaces the default, and the list is captured by value so it outlives the
        // loop variable.
        ON_CALL(*meetings, listMeetings()).WillByDefault([listed = c.listed] { return ready(listed); });
        // No check is passed here, so the default-constructed stillWanted is used.
        const std::optional<PostMeetingSnapshot> snapshot = read();
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->importStatus, std::optional<PostMeetingImportStatus>(c.expected));
    }
}

} // namespace
} // namespace cf
