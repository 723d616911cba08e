// An import run on its own: what it tells its page, the upload it drops
// when its page went before the upload started, and the terms lane that
// goes on with the core after the page is left.

#include "features/importing/logic/import_run.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config/config_service.h"
#include "core/ready_tasks.h"
#include "features/terms/logic/hotword_service.h"
#include "native/api_error.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_import_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/stream.h"
#include "support/run_task.h"

namespace cf::test {
namespace {

using testing::_;
using testing::NiceMock;

// The id the stubbed meetings port hands every run. The tests compare it with what the watcher was
// told.
const QString kMeetingId = QStringLiteral("m-1");

// Records what the run tells; `goneOnIdentified` makes the page go as soon
// as the import has its id.
class RecordingWatcher final : public ImportRunWatcher {
public:
    // present() and shown() both follow `gone`, so one flag makes the run see its page as left,
    // both before and after the upload starts.
    bool present() const override { return !gone; }
    bool shown() const override { return !gone; }
    void identified(const QString& meetingId) override
    {
        identifiedAs.push_back(meetingId);
        // Setting `gone` here leaves the page between the id being known and the upload starting.
        // That is the window the cancellation test needs.
        if (goneOnIdentified)
            gone = true;
    }
    // Only the step name is kept, so a test can tell which call ended the run.
    void startFailed(const Fail&, const QString& step) override { failedSteps.push_back(step); }
    void uploadItem(const QString&, const ImportProgress&) override { ++items; }
    void uploadFailed(const Fail&) override { ++uploadFailures; }
    void termsSkipped() override { ++skipped; }
    void termsDone(const QString& meetingId) override { doneFor.push_back(meetingId); }

    bool gone = false;
    bool goneOnIdentified = false;
    std::vector<QString> identifiedAs;
    std::vector<QString> failedSteps;
    std::vector<QString> doneFor;
    int items = 0;
    int uploadFailures = 0;
    int skipped = 0;
};

class ImportRunTest : public testing::Test {
protected:
    // Gives every port the run touches a default answer. The id is ready at once. The upload
    // returns the controller's stream, so tests push progress by hand. Building the hotwords waits
    // on laneGate, so the terms lane stays open until a test releases it. Marking phrases done and
    // reading the work background answer at once.
    ImportRunTest()
    {
        ON_CALL(*meetings, generateMeetingId()).WillByDefault([] { return ready(kMeetingId); });
        ON_CALL(*importing, importAudioUpload(_, _, _, _, _, _))
            .WillByDefault([this](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return upload.stream();
            });
        ON_CALL(*importing, buildImportHotwords()).WillByDefault([this]() -> QCoro::Task<QList<Hotword>> {
            // Suspends until release() is called, and until then the terms lane cannot finish.
            co_await GateAwaiter{*laneGate};
            co_return QList<Hotword>{};
        });
        ON_CALL(*hotwords, markPhrasesDone(_, _, _)).WillByDefault([](const auto&, const auto&, const auto&) {
            return readyVoid();
        });
        ON_CALL(*settings, getWorkBackground()).WillByDefault([] { return ready(std::optional<QList<QString>>()); });
    }

    // Builds a fresh run over the mocks and drives start() to its end. The run itself is a local
    // and is gone on return, yet the lane test shows the lane still reaches the core afterwards.
    // An empty optional means the run ended with no upload subscription.
    std::optional<StreamSubscription> start()
    {
        const ImportRun run(std::make_shared<ImportService>(importing, meetings),
                            std::make_shared<HotwordService>(hotwords, importing,
                                                             std::make_shared<ConfigService>(settings)));
        ImportUpload form{QStringLiteral("/media/talk.mp3"), QString(), QStringLiteral("周会"), QString(), {}, {}};
        return runTask(run.start(std::move(form), HotwordSources{QStringLiteral("周会"), std::nullopt, {}, std::nullopt},
                                 watcher));
    }

    // Spins the event loop briefly so that queued stream events and resumed coroutines run before
    // the checks.
    static void settle() { spinFor(std::chrono::milliseconds(10)); }

    std::shared_ptr<NiceMock<MockImportPort>> importing = std::make_shared<NiceMock<MockImportPort>>();
    std::shared_ptr<NiceMock<MockHotwordsPort>> hotwords = std::make_shared<NiceMock<MockHotwordsPort>>();
    std::shared_ptr<NiceMock<MockMeetingsPort>> meetings = std::make_shared<NiceMock<MockMeetingsPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> settings = std::make_shared<NiceMock<MockSettingsPort>>();
    // Stands for the core's upload. isCancelled() shows whether the run dropped its subscription.
    StreamController<ImportProgress> upload;
    std::shared_ptr<Gate> laneGate = std::make_shared<Gate>();
    std::shared_ptr<RecordingWatcher> watcher = std::make_shared<RecordingWatcher>();
};

TEST_F(ImportRunTest, ARunningImportIsIdentifiedFollowedAndItsLaneEnds)
{
    const std::optional<StreamSubscription> subscription = start();
    ASSERT_TRUE(subscription);
    // The id is told before any progress arrives.
    EXPECT_EQ(watcher->identifiedAs, std::vector<QString>{kMeetingId});
    upload.add(ImportProgress{ImportProgress::Uploading{1, 2}});
    settle();
    EXPECT_EQ(watcher->items, 1);
    EXPECT_TRUE(watcher->doneFor.empty()) << "the lane waits for its hotwords";
    laneGate->release();
    settle();
    EXPECT_EQ(watcher->doneFor, std::vector<QString>{kMeetingId});
    EXPECT_TRUE(watcher->failedSteps.empty());
}

TEST_F(ImportRunTest, AnUploadWhosePageWentBeforeItStartedIsCancelled)
{
    watcher->goneOnIdentified = true;
    // The page left right after the id, so start() hands back no subscription and the stream it
    // had was cancelled.
    EXPECT_FALSE(start());
    EXPECT_TRUE(upload.isCancelled());
}

TEST_F(ImportRunTest, TheTermsLaneGoesOnWithTheCoreAfterItsPageWent)
{
    EXPECT_CALL(*hotwords, markPhrasesDone(kMeetingId, _, _)).Times(1);
    ASSERT_TRUE(start());
    // The page goes after the upload started but while the lane still waits on its hotwords.
    watcher->gone = true;
    laneGate->release();
    settle();
    // markPhrasesDone is still called once, as expected above, but termsDone is not told.
    EXPECT_TRUE(watcher->doneFor.empty()) << "nobody shows the import any more";
}

TEST_F(ImportRunTest, AMeetingIdThatCannotBeHadEndsTheRunBeforeTheUpload)
{
    ON_CALL(*meetings, generateMeetingId()).WillByDefault([] {
        return failing<QString>(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
    });
    // Failing to get an id must stop the run before any upload is asked for.
    EXPECT_CALL(*importing, importAudioUpload(_, _, _, _, _, _)).Times(0);
    EXPECT_FALSE(start());
    // The failure names the step, the call that could not be had.
    EXPECT_EQ(watcher->failedSteps, std::vector<QString>{QStringLiteral("generateMeetingId")});
    EXPECT_TRUE(watcher->identifiedAs.empty());
}

} // namespace
} // namespace cf::test
