// The post-meeting transcript on the stand-in core: a recorded meeting's
// finals loaded through the providers, a replace-all that changes the
// stored transcript by the count the find field showed, and its undo that
// puts every stored text back.

#include <chrono>
#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_match.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "native/generated/confera_api_port.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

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

    const ReplaceAllResult result = runTask(edits->replaceAll(id, find, replacement));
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

    EXPECT_EQ(runTask(edits->undo(id)), std::optional<QString>(label));
    EXPECT_EQ(textsOf(runTask(port->getFinalSegments(id))), before) << "undo put every stored text back";
    EXPECT_EQ(textsOf(transcript->state().segments), before);
    EXPECT_TRUE(edits->state().records.isEmpty());

    // An edit of one segment, undone the same way; an empty find is refused.
    const TranscriptSegment& first = loaded.segments.front();
    EXPECT_EQ(runTask(edits->updateSegment(id, first.segmentId, QStringLiteral("改写"), first.text)), 1u);
    EXPECT_EQ(transcript->state().segments.front().text, QStringLiteral("改写"));
    EXPECT_EQ(runTask(edits->undo(id)), std::optional<QString>(QStringLiteral("编辑 1 段")));
    EXPECT_EQ(textsOf(runTask(port->getFinalSegments(id))), before);
    EXPECT_THROW(runTask(edits->replaceAll(id, QString(), QStringLiteral("x"))), ApiError);
}

} // namespace
} // namespace cf
