// The post-meeting transcript on the stand-in core: a recorded meeting's
// finals loaded through the providers, a replace-all that changes the
// stored transcript by the count the find field showed, and its undo that
// puts every stored text back; edits the core must refuse.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "core/errors/cf_exception.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_match.h"
#include "features/speakers/logic/speaker_service.h"
#include "native/api_error.h"
#include "native/bridge/call_builder.h"
#include "native/bridge/confera_api.h"
#include "native/generated/confera_api_port.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

// The value of a call that succeeded.
template <typename T>
T valueOf(const Result<T>& result)
{
    EXPECT_TRUE(result.isSuccess());
    return result.isSuccess() ? result.success()->value() : T{};
}

using test::runTask;

const QString kUser = QStringLiteral("3a6e1c2d-4b5f-4a7e-8c9d-0e1f2a3b4c5d");

QList<QString> textsOf(const QList<TranscriptSegment>& segments)
{
    QList<QString> texts;
    for (const TranscriptSegment& s : segments)
        texts.append(s.text);
    return texts;
}

// The most frequent two-character piece of the texts, so the replace-all
// has several matches to find.
QString frequentPiece(const QList<TranscriptSegment>& segments)
{
    QHash<QString, int> counts;
    for (const TranscriptSegment& s : segments) {
        for (qsizetype i = 0; i + 2 <= s.text.size(); ++i) {
            const QString piece = s.text.mid(i, 2);
            if (!piece.front().isPunct() && !piece.back().isPunct() && !piece.front().isSpace())
                ++counts[piece];
        }
    }
    QString best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (best.isEmpty() || it.value() > counts.value(best) || (it.value() == counts.value(best) && it.key() < best))
            best = it.key();
    }
    return best;
}

TEST(PostMeetingTranscriptCoreTest, ReplaceAllAndUndoChangeAndRestoreTheStoredTranscript)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    // The transcript to edit comes from the live transcription, which runs
    // with the cloud features on.
    runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(true));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::shared_ptr<const MeetingService> meetings = container.read(meetingServiceProvider);

    const QString id = runTask(port->generateMeetingId());
    ASSERT_TRUE(runTask(meetings->start(id, QStringLiteral("周会"))).isSuccess());
    ASSERT_GT(test::burstMeeting(10 * 60'000), 5);
    ASSERT_TRUE(runTask(meetings->endFast(id)).isSuccess());
    test::spinFor(std::chrono::milliseconds(50));

    const std::shared_ptr<PostMeetingTranscriptController> transcript =
        container.controller(postMeetingTranscriptControllerProvider);
    const std::shared_ptr<TranscriptEditController> edits = container.controller(transcriptEditControllerProvider);
    transcript->clear();
    edits->clear();
    runTask(transcript->load(id));
    const PostMeetingTranscriptState loaded = transcript->state();
    ASSERT_FALSE(loaded.loading);
    ASSERT_EQ(loaded.error, std::nullopt);
    ASSERT_FALSE(loaded.segments.isEmpty());
    const QList<QString> before = textsOf(loaded.segments);

    const QString find = frequentPiece(loaded.segments);
    const QString replacement = QStringLiteral("【") + find + QStringLiteral("】");
    const qsizetype shownCount = transcriptMatchCount(loaded.segments, find);
    ASSERT_GT(shownCount, 1) << find.toStdString();

    const Result<ReplaceAllResult> replaced = runTask(edits->replaceAll(id, find, replacement));
    ASSERT_TRUE(replaced.isSuccess());
    const ReplaceAllResult result = replaced.success()->value();
    EXPECT_EQ(static_cast<qsizetype>(result.replacedCount), shownCount) << "the core replaced what the count showed";
    const QList<QString> stored = textsOf(runTask(port->getFinalSegments(id)));
    ASSERT_EQ(stored.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        QString expected = before[i];
        expected.replace(find, replacement);
        EXPECT_EQ(stored[i], expected);
    }
    EXPECT_EQ(textsOf(transcript->state().segments), stored) << "the holder refreshed itself";
    EXPECT_EQ(transcriptMatchCount(transcript->state().segments, replacement), shownCount);
    const QString label = QStringLiteral("替换 ") + find + QStringLiteral("→") + replacement + QStringLiteral("（")
        + QString::number(shownCount) + QStringLiteral(" 处）");
    ASSERT_EQ(edits->state().records.size(), 1);
    EXPECT_EQ(edits->state().records.front().label, label);

    EXPECT_EQ(valueOf(runTask(edits->undo(id))), std::optional<QString>(label));
    EXPECT_EQ(textsOf(runTask(port->getFinalSegments(id))), before) << "undo put every stored text back";
    EXPECT_EQ(textsOf(transcript->state().segments), before);
    EXPECT_TRUE(edits->state().records.isEmpty());

    // An edit of one segment, undone the same way; an empty find is refused.
    const TranscriptSegment& first = loaded.segments.front();
    EXPECT_EQ(valueOf(runTask(edits->updateSegment(id, first.segmentId, QStringLiteral("改写"), first.text))), 1u);
    EXPECT_EQ(transcript->state().segments.front().text, QStringLiteral("改写"));
    EXPECT_EQ(valueOf(runTask(edits->undo(id))), std::optional<QString>(QStringLiteral("编辑 1 段")));
    EXPECT_EQ(textsOf(runTask(port->getFinalSegments(id))), before);
    EXPECT_FALSE(runTask(edits->replaceAll(id, QString(), QStringLiteral("x"))).isSuccess());
}

// The core refuses a text beyond its limit before any work, and the user
// reads why in Chinese, not the database's own words; the stored transcript,
// the undo stack and the speaker's name stay as they were.
TEST(PostMeetingTranscriptCoreTest, EditsBeyondTheLimitsAreRefusedWithAMessageAndChangeNothing)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    // The transcript to edit comes from the live transcription, which runs
    // with the cloud features on.
    runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(true));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::shared_ptr<const MeetingService> meetings = container.read(meetingServiceProvider);
    const QString id = runTask(port->generateMeetingId());
    ASSERT_TRUE(runTask(meetings->start(id, QStringLiteral("长会"))).isSuccess());
    ASSERT_GT(test::burstMeeting(5 * 60'000), 2);
    ASSERT_TRUE(runTask(meetings->endFast(id)).isSuccess());
    test::spinFor(std::chrono::milliseconds(50));

    const std::shared_ptr<PostMeetingTranscriptController> transcript =
        container.controller(postMeetingTranscriptControllerProvider);
    const std::shared_ptr<TranscriptEditController> edits = container.controller(transcriptEditControllerProvider);
    transcript->clear();
    edits->clear();
    runTask(transcript->load(id));
    const QList<TranscriptSegment> loaded = transcript->state().segments;
    ASSERT_FALSE(loaded.isEmpty());
    const QList<QString> before = textsOf(loaded);
    const TranscriptSegment& first = loaded.front();

    // Each match of one character growing to a whole segment's length, as
    // a replacement over a 1 MiB segment once grew a transcript to a gigabyte.
    const QString piece = first.text.left(1);
    const Result<ReplaceAllResult> grown = runTask(edits->replaceAll(id, piece, QString(5'000, QChar(0x5F88))));
    ASSERT_NE(grown.failure(), nullptr) << "the replace-all went through";
    EXPECT_EQ(grown.failure()->error().code(), CfErrorCode::contentTooLong);
    EXPECT_EQ(grown.failure()->error().userMessage(),
              QStringLiteral("替换后有段落超过 5000 字或替换结果超过 50 万字，未做替换，请缩短替换内容"));
    const Result<std::uint32_t> huge =
        runTask(edits->updateSegment(id, first.segmentId, QString(20 << 20, QLatin1Char('a')), first.text));
    ASSERT_NE(huge.failure(), nullptr) << "the 20 MiB segment was stored";
    EXPECT_EQ(huge.failure()->error().userMessage(), QStringLiteral("一段转写不能超过 5000 字，请分段后再保存"));
    EXPECT_TRUE(edits->state().records.isEmpty());
    EXPECT_EQ(textsOf(runTask(port->getFinalSegments(id))), before);

    const std::shared_ptr<const SpeakerService> speakers = container.read(speakerServiceProvider);
    ASSERT_TRUE(runTask(speakers->label(id, 0, QStringLiteral("王总"))).isSuccess());
    const Result<void> refused = runTask(speakers->label(id, 0, QString(1 << 20, QChar(0x738B))));
    ASSERT_NE(refused.failure(), nullptr);
    EXPECT_EQ(refused.failure()->error().userMessage(), QStringLiteral("发言人称呼不能超过 50 字"));
    const QList<Speaker> named = runTask(port->getSpeakers(id));
    ASSERT_FALSE(named.isEmpty());
    EXPECT_EQ(named.front().label, std::optional<QString>(QStringLiteral("王总")));
}

// An edit of a segment or a speaker the meeting does not have is refused,
// never answered as done; and the core, the last guard of what it stores,
// refuses a request whose text is not UTF-8 before any handler sees it,
// whichever text argument it is in.
TEST(PostMeetingTranscriptCoreTest, EditsOfWhatIsNotThereAndTextThatIsNotUtf8AreRefused)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    // The transcript to edit comes from the live transcription, which runs
    // with the cloud features on.
    runTask(container.read(apiPortProvider)->setCloudFeaturesEnabled(true));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::optional<QString> recorded = test::recordEndedMeeting(container, QStringLiteral("评审会"));
    ASSERT_TRUE(recorded);
    const QString id = *recorded;
    test::spinFor(std::chrono::milliseconds(50));
    const QList<TranscriptSegment> before = runTask(port->getFinalSegments(id));
    ASSERT_FALSE(before.isEmpty());
    const QList<Speaker> speakersBefore = runTask(port->getSpeakers(id));

    const std::shared_ptr<TranscriptEditController> edits = container.controller(transcriptEditControllerProvider);
    edits->clear();
    const Result<std::uint32_t> noSegment =
        runTask(edits->updateSegment(id, QStringLiteral("0"), QStringLiteral("改写"), {}));
    ASSERT_NE(noSegment.failure(), nullptr) << "an edit of segment 0 succeeded";
    EXPECT_EQ(noSegment.failure()->error().code(), CfErrorCode::badRequest);
    EXPECT_EQ(noSegment.failure()->error().message(), QStringLiteral("转写片段不存在"));
    EXPECT_TRUE(edits->state().records.isEmpty());
    try {
        runTask(port->speakerLabel(id, 4'000'000'000u, QStringLiteral("王总")));
        ADD_FAILURE() << "speaker 4,000,000,000 was named";
    } catch (const ApiError& e) {
        EXPECT_EQ(e, ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("发言人不存在")));
    }

    // Written as the bridge writes every call, one text replaced by bytes
    // that are not UTF-8: a lone continuation byte, an overlong slash, a
    // surrogate, a sequence cut short.
    const ConferaApi& api = *test::sharedStandInCore(kUser).api;
    const std::string meeting = id.toStdString();
    const std::string segment = before.front().segmentId.toStdString();
    struct Case {
        const char* operation;
        std::int32_t functionId;
        std::function<void(cfwire::WireSerializer&)> write;
    };
    const std::vector<Case> cases = {
        {"transcriptUpdateSegment", 88,
         [&](cfwire::WireSerializer& w) {
             w.writeString(meeting);
             w.writeString(segment);
             w.writeString("改\x80写");
         }},
        {"transcriptReplaceAll", 86,
         [&](cfwire::WireSerializer& w) {
             w.writeString(meeting);
             w.writeString("\xC0\xAF");
             w.writeString("x");
         }},
        {"speakerLabel", 80,
         [&](cfwire::WireSerializer& w) {
             w.writeString(meeting);
             w.writeU32(0);
             w.writeBool(true);
             w.writeString("王\xED\xA0\x80");
         }},
        {"meetingRename", 58,
         [&](cfwire::WireSerializer& w) {
             w.writeString(meeting);
             w.writeString("周会\xE4\xBC");
         }},
        {"transcriptUpdateSegment", 88,
         [&](cfwire::WireSerializer& w) {
             w.writeString(meeting);
             w.writeString("\xFF");
             w.writeString("改写");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        CallBuilder call = CallBuilder::onHandle(api);
        c.write(call.writer());
        try {
            runTask(call.send<void>(c.functionId, ErrorDecoding::apiError));
            ADD_FAILURE() << "the core took the text";
        } catch (const ApiError& e) {
            EXPECT_EQ(e, ApiError(QStringLiteral("BAD_REQUEST"),
                                  QStringLiteral("请求参数有误：文本不是有效的 UTF-8 编码（%1）")
                                      .arg(QString::fromLatin1(c.operation))));
        }
    }
    EXPECT_EQ(textsOf(runTask(port->getFinalSegments(id))), textsOf(before));
    EXPECT_EQ(runTask(port->getSpeakers(id)), speakersBefore);
    bool stillNamed = false;
    for (const Meeting& m : runTask(port->listMeetings()))
        stillNamed = stillNamed || (m.id == id && m.title == QStringLiteral("评审会"));
    EXPECT_TRUE(stillNamed);
}

} // namespace
} // namespace cf
