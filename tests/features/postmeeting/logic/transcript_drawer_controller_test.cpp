// One transcript drawer's logic over scripted transcript and hotword ports:
// what an edit, a replace-all, an undo, a star and a hotword tell the user,
// what they count and log, saving before switching, and that an answer
// arriving after the drawer has gone shows nothing.

#include "features/postmeeting/logic/transcript_drawer_controller.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/log_capture.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "features/postmeeting/logic/transcript_drawer_source.h"
#include "features/terms/logic/hotword_service.h"
#include "native/api_error.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using testing::_;

// kOffline is the text users see for the offline ApiError. kTooLong is used both as the core's
// error message and as the expected shown text, because a too-long error's own message is what the
// drawer shows.
const QString kMeeting = QStringLiteral("m-1");
const QString kTag = QStringLiteral("transcript_drawer");
const QString kOffline = QStringLiteral("网络连接失败，请检查网络后重试");
const QString kTooLong = QStringLiteral("一段转写不能超过 5000 字，请分段后再保存");

// Each segment lasts 1000 ms from its start.
TranscriptSegment segment(const char* id, qint64 startMs, const char* text)
{
    TranscriptSegment s{};
    s.segmentId = QString::fromLatin1(id);
    s.meetingId = kMeeting;
    s.text = QString::fromUtf8(text);
    s.startMs = startMs;
    s.endMs = startMs + 1000;
    return s;
}

// What the drawer was asked to show.
class FakeTranscriptDrawerHost final : public TranscriptDrawerHost {
public:
    struct Replaced {
        QString message;
        std::optional<QString> hotword;
    };

    // Every host request is appended in order, so tests can compare the whole sequence of what was
    // shown.
    void showError(const QString& message) override { errors.push_back(message); }
    void showSuccess(const QString& message) override { successes.push_back(message); }
    void showReplaced(const QString& message, const std::optional<QString>& hotword) override
    {
        replaced.push_back({message, hotword});
    }
    void dismissReplaced() override { ++replacedDismissals; }
    void dismissNotice() override { ++noticeDismissals; }

    std::vector<QString> errors;
    std::vector<QString> successes;
    std::vector<Replaced> replaced;
    int replacedDismissals = 0;
    int noticeDismissals = 0;
};

// How the core answers the call under test.
enum class Answer { ok, nothingChanged, tooLong, offline, bridgeDown };

// ok and nothingChanged both return `value`; the caller passes 0 rows for nothingChanged. The
// other kinds return a task that fails with either an ApiError or a plain exception.
template <typename T>
QCoro::Task<T> answer(Answer kind, T value)
{
    switch (kind) {
    case Answer::tooLong:
        return failing<T>(ApiError(QStringLiteral("CONTENT_TOO_LONG"), kTooLong));
    case Answer::offline:
        return failing<T>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    case Answer::bridgeDown:
        return failing<T>(std::runtime_error("bridge down"));
    case Answer::ok:
    case Answer::nothingChanged:
        break;
    }
    return ready(std::move(value));
}

class TranscriptDrawerControllerTest : public testing::Test {
protected:
    TranscriptDrawerControllerTest()
    {
        // Reloads return the current m_segments. Texts written by the default update below
        // therefore show up in the next load.
        ON_CALL(*m_transcript, getFinalSegments(kMeeting)).WillByDefault([this] { return ready(m_segments); });
        ON_CALL(*m_transcript, getNetworkGaps(_)).WillByDefault([] { return ready(QList<NetworkGap>{}); });
        ON_CALL(*m_transcript, getKeySegments(_)).WillByDefault([] { return ready(QList<KeySegment>{}); });
        ON_CALL(*m_transcript, setSegmentKeyed(_, _, _)).WillByDefault([] { return readyVoid(); });
        // The default update writes the text into m_segments and reports one row, as if the core
        // had stored it.
        ON_CALL(*m_transcript, transcriptUpdateSegment(kMeeting, _, _))
            .WillByDefault([this](const QString&, const QString& id, const QString& text) {
                for (TranscriptSegment& s : m_segments) {
                    if (s.segmentId == id)
                        s.text = text;
                }
                return ready(std::uint32_t{1});
            });
        ON_CALL(*m_hotwords, hotwordUserCorrect(_, _)).WillByDefault([] { return readyVoid(); });
        ON_CALL(*m_settings, configGet(_)).WillByDefault([](const QString&) { return ready(std::optional<QString>()); });
        ON_CALL(*m_settings, configSet(_, _)).WillByDefault([](const QString&, const QString&) { return readyVoid(); });

        // The overrides come before the first controller is created, so every service in the
        // container reads the mock ports.
        m_container.overrideWith(postMeetingTranscriptServiceProvider,
                                 [this](Ref) { return std::make_shared<const PostMeetingTranscriptService>(m_transcript); });
        m_container.overrideWith(meetingServiceProvider, [this](Ref) {
            return std::make_shared<const MeetingService>(nullptr, m_transcript, nullptr);
        });
        m_container.overrideWith(hotwordServiceProvider,
                                 [this](Ref) { return std::make_shared<const HotwordService>(m_hotwords, nullptr, nullptr); });
        m_container.overrideWith(configServiceProvider,
                                 [this](Ref) { return std::make_shared<const ConfigService>(m_settings); });
        // Loads the meeting into the container's shared transcript controller. The drawer's
        // composed source reads from that same controller.
        test::runTask(m_container.controller(postMeetingTranscriptControllerProvider)->load(kMeeting));

        PostMeetingStatsSink sink;
        // Only event names are kept; dimensions are ignored.
        sink.log = [this](const QString& event, const StatDimensions&) { m_stats.push_back(event); };
        m_drawer = std::make_unique<TranscriptDrawerController>(composeTranscriptDrawerSource(m_container)->services(),
                                                                kMeeting, true, m_host, sink);
    }

    // Opens the editor of `id` and types `text` into it.
    void type(const char* id, const char* text)
    {
        // ASSERT inside a void helper only leaves the helper, so the calling test carries on after
        // a failed open.
        test::runTask(m_drawer->startEdit(QString::fromLatin1(id)));
        ASSERT_EQ(m_drawer->state().editingSegmentId, QString::fromLatin1(id));
        m_drawer->setEditText(QString::fromUtf8(text));
    }

    std::vector<QString> drawerLog() const { return m_log.lines(kTag); }
    std::shared_ptr<TranscriptEditController> edits() { return m_container.controller(transcriptEditControllerProvider); }

    // Members are built before the constructor body runs, so the capture also sees logs from the
    // initial load and from building the drawer.
    test::LogCapture m_log;
    QList<TranscriptSegment> m_segments{segment("a", 0, "你好世界"), segment("b", 2000, "第二段")};
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_transcript =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    std::shared_ptr<testing::NiceMock<MockHotwordsPort>> m_hotwords =
        std::make_shared<testing::NiceMock<MockHotwordsPort>>();
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_settings =
        std::make_shared<testing::NiceMock<MockSettingsPort>>();
    ProviderContainer m_container;
    FakeTranscriptDrawerHost m_host;
    std::vector<QString> m_stats;
    // Held by pointer so a test can destroy the drawer while one of its calls is still pending. It
    // is declared last, so it is destroyed first.
    std::unique_ptr<TranscriptDrawerController> m_drawer;
};

// ---- saving an edit --------------------------------------------------------

struct SaveCase {
    const char* name;
    Answer core;
    // Whether the save reached the core with a row changed. This decides saveEdit's return, the
    // stat, the pushed record and whether the editor closes.
    bool stored;
    std::vector<QString> errors;
    std::vector<QString> log;
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptDrawerSave : public TranscriptDrawerControllerTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(TranscriptDrawerSave, TellsTheUserAndCountsOnlyAStoredEdit)
{
    const SaveCase& c = GetParam();
    EXPECT_CALL(*m_transcript, transcriptUpdateSegment(kMeeting, QStringLiteral("a"), QStringLiteral("你好，世界")))
        .WillOnce([&c] { return answer(c.core, std::uint32_t{c.core == Answer::nothingChanged ? 0u : 1u}); });
    type("a", "你好，世界");
    int settled = 0;
    // editSettled is counted to check that every save announces its end, whatever the outcome.
    QObject::connect(m_drawer.get(), &TranscriptDrawerController::editSettled, [&settled] { ++settled; });

    EXPECT_EQ(test::runTask(m_drawer->saveEdit(QStringLiteral("a"))), c.stored);

    EXPECT_EQ(m_host.errors, c.errors);
    EXPECT_EQ(m_stats, c.stored ? std::vector<QString>{QStringLiteral("transcript_edited")} : std::vector<QString>{});
    EXPECT_EQ(drawerLog(), c.log);
    EXPECT_FALSE(m_drawer->state().saving);
    EXPECT_GE(settled, 1) << "the save's end is told";
    if (c.stored) {
        EXPECT_EQ(m_drawer->state().editingSegmentId, std::nullopt) << "a stored edit closes its editor";
        EXPECT_EQ(edits()->state().records.size(), 1);
    } else {
        EXPECT_EQ(m_drawer->state().editingSegmentId, QStringLiteral("a")) << "the typed text stays to be saved";
        EXPECT_EQ(m_drawer->editText(), QStringLiteral("你好，世界"));
        EXPECT_TRUE(m_drawer->hasUnsavedEdit());
        EXPECT_TRUE(edits()->state().records.isEmpty());
    }
}

// Only an unexpected exception writes an ERROR log line and shows the generic text. A too-long
// error shows the core's own message, offline shows kOffline, and 0 rows gets its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptDrawerSave,
    testing::Values(SaveCase{"Stored", Answer::ok, true, {}, {}},
                    SaveCase{"SegmentGone", Answer::nothingChanged, false,
                             {QStringLiteral("该段已不存在，请刷新后重试")}, {}},
                    SaveCase{"TooLong", Answer::tooLong, false, {kTooLong}, {}},
                    SaveCase{"Refused", Answer::offline, false, {kOffline}, {}},
                    SaveCase{"BridgeDown", Answer::bridgeDown, false, {QStringLiteral("保存失败，请重试")},
                             {QStringLiteral("ERROR updateSegment 未预期异常: bridge down")}}),
    [](const testing::TestParamInfo<SaveCase>& row) { return std::string(row.param.name); });

TEST_F(TranscriptDrawerControllerTest, AnUnchangedTextClosesTheEditorWithoutACall)
{
    // Text equal to the stored text closes the editor and counts as saved, without calling the
    // core or counting a stat.
    EXPECT_CALL(*m_transcript, transcriptUpdateSegment(_, _, _)).Times(0);
    type("a", "你好世界");
    EXPECT_TRUE(test::runTask(m_drawer->saveEdit(QStringLiteral("a"))));
    EXPECT_EQ(m_drawer->state().editingSegmentId, std::nullopt);
    EXPECT_TRUE(m_stats.empty());
}

TEST_F(TranscriptDrawerControllerTest, AnotherSegmentOpensOnlyAfterTheOpenOneIsStored)
{
    type("a", "改过的");
    // Opening b first saves a's typed text through the default update. Only after that save does b
    // open, showing b's stored text.
    test::runTask(m_drawer->startEdit(QStringLiteral("b")));
    EXPECT_EQ(m_segments.front().text, QStringLiteral("改过的"));
    EXPECT_EQ(m_drawer->state().editingSegmentId, QStringLiteral("b"));
    EXPECT_EQ(m_drawer->editText(), QStringLiteral("第二段"));
    EXPECT_FALSE(m_drawer->state().switching);

    // From now on every update is refused. The pending edit of b then stays open when a is
    // requested.
    ON_CALL(*m_transcript, transcriptUpdateSegment(_, _, _)).WillByDefault([] {
        return failing<std::uint32_t>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });
    m_drawer->setEditText(QStringLiteral("又改了"));
    test::runTask(m_drawer->startEdit(QStringLiteral("a")));
    EXPECT_EQ(m_drawer->state().editingSegmentId, QStringLiteral("b")) << "a refused save keeps its editor open";
    EXPECT_EQ(m_drawer->editText(), QStringLiteral("又改了"));
    EXPECT_EQ(m_host.errors, std::vector<QString>{kOffline});
}

// ---- replace-all and its undo ----------------------------------------------

struct ReplaceCase {
    const char* name;
    QString replacement;
    Answer core;
    // The notice offering undo and the hotword; none after a failure.
    std::optional<FakeTranscriptDrawerHost::Replaced> replaced;
    std::vector<QString> errors;
    std::vector<QString> log;
};

void PrintTo(const ReplaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptDrawerReplace : public TranscriptDrawerControllerTest,
                                public testing::WithParamInterface<ReplaceCase> {};

TEST_P(TranscriptDrawerReplace, OffersUndoAndAHotwordOnlyForAWordWorthIt)
{
    const ReplaceCase& c = GetParam();
    EXPECT_CALL(*m_transcript, transcriptReplaceAll(kMeeting, QStringLiteral("你好"), c.replacement))
        .WillOnce([&c] {
            // The answer carries one replaced occurrence and a's text from before, which becomes
            // the undo record.
            return answer(c.core, ReplaceAllResult{1, {{QStringLiteral("a"), QStringLiteral("你好世界")}}});
        });
    // An editor open with unsaved text when replace-all runs. It closes without being saved.
    type("a", "未保存");

    test::runTask(m_drawer->replaceAll(QStringLiteral("你好"), c.replacement));

    EXPECT_EQ(m_drawer->state().editingSegmentId, std::nullopt) << "an open editor closes without saving";
    EXPECT_FALSE(m_drawer->state().replacing);
    ASSERT_EQ(m_host.replaced.size(), c.replaced ? 1u : 0u);
    if (c.replaced) {
        EXPECT_EQ(m_host.replaced.front().message, c.replaced->message);
        EXPECT_EQ(m_host.replaced.front().hotword, c.replaced->hotword);
    }
    EXPECT_EQ(m_host.errors, c.errors);
    EXPECT_EQ(drawerLog(), c.log);
    EXPECT_EQ(edits()->state().records.size(), c.replaced ? 1 : 0);
}

// A hotword is offered for the trimmed replacement when it has two ideographs. One code point or
// an empty replacement offers none. A failed replace shows no notice and pushes no record.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptDrawerReplace,
    testing::Values(
        ReplaceCase{"TwoIdeographsWithSpaces", QStringLiteral(" 甲乙 "), Answer::ok,
                    FakeTranscriptDrawerHost::Replaced{QStringLiteral("已替换 1 处"), QStringLiteral("甲乙")}, {}, {}},
        ReplaceCase{"OneCodePoint", QStringLiteral("甲"), Answer::ok,
                    FakeTranscriptDrawerHost::Replaced{QStringLiteral("已替换 1 处"), std::nullopt}, {}, {}},
        ReplaceCase{"EmptyDeletes", QString(), Answer::ok,
                    FakeTranscriptDrawerHost::Replaced{QStringLiteral("已替换 1 处"), std::nullopt}, {}, {}},
        ReplaceCase{"TooLong", QStringLiteral("甲"), Answer::tooLong, std::nullopt, {kTooLong}, {}},
        ReplaceCase{"BridgeDown", QStringLiteral("甲"), Answer::bridgeDown, std::nullopt,
                    {QStringLiteral("替换失败，请重试")}, {QStringLiteral("ERROR replaceAll 未预期异常: bridge down")}}),
    [](const testing::TestParamInfo<ReplaceCase>& row) { return std::string(row.param.name); });

struct UndoCase {
    const char* name;
    Answer core;
    std::vector<QString> successes;
    std::vector<QString> errors;
    std::vector<QString> log;
    // The change is still there to undo.
    int recordsAfter;
};

void PrintTo(const UndoCase& c, std::ostream* out)
{
    *out << c.name;
}

class TranscriptDrawerUndo : public TranscriptDrawerControllerTest, public testing::WithParamInterface<UndoCase> {};

TEST_P(TranscriptDrawerUndo, TakesTheReplaceNoticeAwayAndSaysWhatWasUndone)
{
    const UndoCase& c = GetParam();
    ON_CALL(*m_transcript, transcriptReplaceAll(_, _, _)).WillByDefault([] {
        return ready(ReplaceAllResult{1, {{QStringLiteral("a"), QStringLiteral("你好世界")}}});
    });
    EXPECT_CALL(*m_transcript, transcriptRestoreSegments(kMeeting, _)).WillOnce([&c] {
        return answer(c.core, std::uint32_t{1});
    });
    // The replace pushes the only record. The editor opened on b afterwards must be closed by the
    // undo.
    test::runTask(m_drawer->replaceAll(QStringLiteral("你好"), QStringLiteral("客户")));
    type("b", "未保存");

    test::runTask(m_drawer->undo());

    // The replace notice is dismissed once whether the undo succeeds or not.
    EXPECT_EQ(m_host.replacedDismissals, 1);
    EXPECT_EQ(m_drawer->state().editingSegmentId, std::nullopt);
    EXPECT_EQ(m_host.successes, c.successes);
    EXPECT_EQ(m_host.errors, c.errors);
    EXPECT_EQ(drawerLog(), c.log);
    EXPECT_EQ(edits()->state().records.size(), c.recordsAfter);
}

// Success reports the undone record's label after a fixed prefix. An offline failure embeds
// kOffline and offers a retry. A plain exception gets the generic text, an ERROR line and the
// retry hint.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptDrawerUndo,
    testing::Values(UndoCase{"Restored", Answer::ok, {QStringLiteral("已撤销：替换 你好→客户（1 处）")}, {}, {}, 0},
                    UndoCase{"Refused", Answer::offline, {},
                             {QStringLiteral("撤销失败：") + kOffline + QStringLiteral("，可再次撤销")}, {}, 1},
                    UndoCase{"BridgeDown", Answer::bridgeDown, {}, {QStringLiteral("撤销失败，可再次撤销")},
                             {QStringLiteral("ERROR undo 未预期异常: bridge down")}, 1}),
    [](const testing::TestParamInfo<UndoCase>& row) { return std::string(row.param.name); });

TEST_F(TranscriptDrawerControllerTest, NothingToUndoSaysNothing)
{
    // With an empty stack, undo sends nothing and shows nothing.
    EXPECT_CALL(*m_transcript, transcriptRestoreSegments(_, _)).Times(0);
    test::runTask(m_drawer->undo());
    EXPECT_TRUE(m_host.successes.empty());
    EXPECT_TRUE(m_host.errors.empty());
}

// ---- stars and hotwords ----------------------------------------------------

TEST_F(TranscriptDrawerControllerTest, AStarIsCountedAndARefusedOneReported)
{
    test::runTask(m_drawer->toggleKey(QStringLiteral("b")));
    EXPECT_EQ(m_stats, std::vector<QString>{QStringLiteral("transcript_starred")});
    EXPECT_TRUE(m_host.errors.empty());

    // From now on the star's core call fails. The refused star shows an error and adds no stat.
    ON_CALL(*m_transcript, setSegmentKeyed(_, _, _)).WillByDefault([] {
        return failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });
    test::runTask(m_drawer->toggleKey(QStringLiteral("a")));
    EXPECT_EQ(m_host.errors, std::vector<QString>{QStringLiteral("标记保存失败，请重试")});
    EXPECT_EQ(m_stats.size(), 1u);
}

TEST_F(TranscriptDrawerControllerTest, AHotwordIsAddedForTheMeetingOrItsFailureShown)
{
    // Three calls get three answers in turn: success, an API refusal and a plain exception.
    EXPECT_CALL(*m_hotwords, hotwordUserCorrect(kMeeting, QStringLiteral("甲乙")))
        .WillOnce([] { return readyVoid(); })
        .WillOnce([] { return failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))); })
        .WillOnce([] { return failingVoid(std::runtime_error("bridge down")); });

    test::runTask(m_drawer->addHotword(QStringLiteral("甲乙")));
    // Adding a hotword dismisses the current notice before showing its own.
    EXPECT_EQ(m_host.noticeDismissals, 1) << "the replace notice gives way";
    EXPECT_EQ(m_host.successes, std::vector<QString>{QStringLiteral("「甲乙」已加入热词，下场会议自动生效")});

    test::runTask(m_drawer->addHotword(QStringLiteral("甲乙")));
    test::runTask(m_drawer->addHotword(QStringLiteral("甲乙")));
    // The API refusal shows kOffline. The plain exception shows the generic text and is also
    // logged.
    EXPECT_EQ(m_host.errors, (std::vector<QString>{kOffline, QStringLiteral("加入热词失败，请重试")}));
    EXPECT_THAT(drawerLog(), testing::Contains(QStringLiteral("ERROR addHotword 未预期异常: bridge down")));
}

// ---- the recording setting -------------------------------------------------

TEST_F(TranscriptDrawerControllerTest, AWriteWhileTheSettingIsReadWinsOverTheRead)
{
    test::Gate gate;
    // The read of the recording setting stays pending until the gate opens, then answers "false".
    ON_CALL(*m_settings, configGet(settings::recordingEnabled.keyText())).WillByDefault([&gate](const QString&) {
        return [](test::Gate& g) -> QCoro::Task<std::optional<QString>> {
            co_await test::GateAwaiter{g};
            co_return QStringLiteral("false");
        }(gate);
    });
    // The false flag and the missing stats sink build a drawer that has not read the setting yet.
    TranscriptDrawerController drawer(composeTranscriptDrawerSource(m_container)->services(), kMeeting, false, m_host);
    EXPECT_FALSE(drawer.state().recordingEnabled);

    const std::shared_ptr<PreferencesService> preferences = m_container.read(preferencesServiceProvider);
    // A write through the preferences service reaches the drawer's state at once, while the read
    // is still pending.
    EXPECT_TRUE(test::runTask(preferences->write(settings::recordingEnabled, true)).isSuccess());
    EXPECT_TRUE(drawer.state().recordingEnabled);
    gate.release();
    // Once released, the older read's "false" is dropped, so the newer write stands.
    EXPECT_TRUE(drawer.state().recordingEnabled) << "the older read does not undo the newer choice";
}

TEST_F(TranscriptDrawerControllerTest, TheStoredRecordingSettingIsRead)
{
    ON_CALL(*m_settings, configGet(settings::recordingEnabled.keyText())).WillByDefault([](const QString&) {
        return ready(std::optional<QString>(QStringLiteral("true")));
    });
    // A stored "true" that is ready at once is in the state as soon as construction ends.
    TranscriptDrawerController drawer(composeTranscriptDrawerSource(m_container)->services(), kMeeting, false, m_host);
    EXPECT_TRUE(drawer.state().recordingEnabled);
}

// ---- a drawer built before the core is open ---------------------------------

TEST_F(TranscriptDrawerControllerTest, ADrawerComposedBeforeTheCoreOpensAndItsCallsFailAsTheCoreCannotBeHad)
{
    // A container with no overrides, as before the core opens. Composing the source and building
    // the drawer must not throw.
    ProviderContainer withoutCore;
    std::unique_ptr<TranscriptDrawerController> early;
    ASSERT_NO_THROW(early = std::make_unique<TranscriptDrawerController>(
                        composeTranscriptDrawerSource(withoutCore)->services(), kMeeting, true, m_host));
    // With no transcript, startEdit opens nothing and does not throw.
    test::runTask(early->startEdit(QStringLiteral("a")));
    EXPECT_FALSE(early->state().editingSegmentId) << "no transcript, no segment to edit";
    EXPECT_FALSE(early->hasUnsavedEdit());
    EXPECT_FALSE(early->canSaveOpenEdit());

    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> calls{
        {"replace all", [&] { return early->replaceAll(QStringLiteral("你好"), QStringLiteral("您好")); }},
        {"undo", [&] { return early->undo(); }},
        {"hotword", [&] { return early->addHotword(QStringLiteral("您好")); }},
        {"star", [&] { return early->toggleKey(QStringLiteral("a")); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Each of the other calls throws ProviderStateError to its caller, without showing an
        // error or counting a stat.
        EXPECT_THROW(test::runTask(call()), ProviderStateError);
    }
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_TRUE(m_stats.empty());
}

// ---- a drawer that has gone ------------------------------------------------

TEST_F(TranscriptDrawerControllerTest, AnAnswerAfterTheDrawerWentShowsNothing)
{
    // Shared so the mock's lambda keeps the gate alive however long the pending task runs.
    auto gate = std::make_shared<test::Gate>();
    EXPECT_CALL(*m_transcript, transcriptUpdateSegment(_, _, _)).WillOnce([gate] {
        return [](std::shared_ptr<test::Gate> g) -> QCoro::Task<std::uint32_t> {
            co_await test::GateAwaiter{*g};
            throw std::runtime_error("bridge down");
        }(gate);
    });
    type("a", "改过的");
    // The save runs detached; `saving` stays true until the core answers.
    spawn(m_drawer->saveEdit(QStringLiteral("a")));
    EXPECT_TRUE(m_drawer->state().saving);
    // The drawer is destroyed while the save is pending. The release then makes the core throw,
    // and spinFor lets that late answer be delivered.
    m_drawer.reset();
    gate->release();
    test::spinFor(std::chrono::milliseconds(20));

    // The late failure reaches no host, stat or log.
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_TRUE(m_stats.empty());
    EXPECT_TRUE(drawerLog().empty());
}

} // namespace
} // namespace cf
