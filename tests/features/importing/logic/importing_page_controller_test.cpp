/*
 * Drives ImportingPageController through its import flow, using mocked ports, a fake host with
 * scripted dialog answers, a fake clock, and a stream controller that hands upload progress items
 * in one at a time. Each `open()` builds a fresh controller over services that wrap the shared
 * mocks. Tests then push progress items, meeting-state events and clock ticks, calling `settle()`
 * after each so queued coroutines finish before the view state is read. Setting `laneGate` holds
 * the terms lane's `buildImportHotwords` call open, so a test can choose whether the lane or the
 * upload finishes last. The cases cover start gating, the path into transcribing, failures that
 * stick, stale timeouts, resuming by route id, drops, picking and cancel.
 */
#include "features/importing/logic/importing_page_controller.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/config/config_service.h"
#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/consent/sensitive_consent_service.h"
#include "core/consent/start_gate.h"
#include "features/importing/logic/import_service.h"
#include "features/preparation/logic/material_service.h"
#include "features/terms/logic/hotword_service.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_import_port.h"
#include "native/generated/mock_materials_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/stream.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

namespace cf::test {
namespace {

using testing::_;
using testing::NiceMock;

// Every dialog answers from a public flag. Consent, upload and settings prompts also bump a
// counter. Toasts and navigations go into vectors that tests compare whole, so any extra or
// missing message fails the test.
class FakeImportingPageHost final : public ImportingPageHost {
public:
    bool isShown() const override { return shown; }
    void showInfo(const QString& message) override { infos.push_back(message); }
    void showSuccess(const QString& message) override { successes.push_back(message); }
    void showError(const QString& message) override { errors.push_back(message); }
    // When `pickerFails` is set the pick carries no file plus an error text. Otherwise it returns
    // whatever `picked` holds, so leaving `picked` as nullopt acts like a dialog the user
    // cancelled.
    QCoro::Task<MediaFilePick> pickMediaFile() override
    {
        if (pickerFails)
            co_return MediaFilePick{std::nullopt, QStringLiteral("no portal")};
        co_return MediaFilePick{picked, std::nullopt};
    }
    QCoro::Task<bool> confirmDiscardForm() override { co_return discard; }
    QCoro::Task<bool> confirmUpload() override
    {
        ++uploadAsked;
        co_return upload;
    }
    QCoro::Task<bool> askSensitiveConsent() override
    {
        ++consentAsked;
        co_return agreeToConsent;
    }
    QCoro::Task<CloudOffChoice> offerCloudSettings() override
    {
        ++settingsOffered;
        co_return goToSettings ? CloudOffChoice::openSettings : CloudOffChoice::cancel;
    }
    void go(const QString& location) override { locations.push_back(location); }
    // Pushes the same "/settings" entry into `locations` as a navigation would, so tests see both
    // routes to the settings page in one list.
    void openCloudSettings() override { locations.push_back(QStringLiteral("/settings")); }

    // Defaults make every prompt agree, so a test only flips the one answer it exercises.
    bool shown = true;
    bool pickerFails = false;
    std::optional<PickedMediaFile> picked;
    bool discard = true;
    bool upload = true;
    bool agreeToConsent = true;
    bool goToSettings = true;
    int consentAsked = 0;
    int uploadAsked = 0;
    int settingsOffered = 0;
    std::vector<QString> infos;
    std::vector<QString> successes;
    std::vector<QString> errors;
    std::vector<QString> locations;
};

// Serves both as each test meeting's start time and as the initial wall clock, so a meeting's age
// is simply the wall time minus this value.
constexpr std::int64_t kStartedAt = 1'700'000'000'000;

// Builds a meeting with the fixed start time and the "imported" source, for feeding `listMeetings`
// results in resume and stale-check cases.
Meeting meetingOf(const QString& id, MeetingStatus status, const QString& title = QString())
{
    Meeting m{};
    m.id = id;
    m.title = title;
    m.startedAtMs = kStartedAt;
    m.status = status;
    m.source = QStringLiteral("imported");
    return m;
}

// A zero `total` or `uploaded` > `total` is allowed, so tests can check how the controller turns
// odd counts into a progress fraction.
ImportProgress uploading(std::uint64_t uploaded, std::uint64_t total)
{
    return {ImportProgress::Uploading{uploaded, total}};
}
ImportProgress uploadCompleted() { return {ImportProgress::UploadCompleted{QStringLiteral("obj")}}; }
// The failed item names "m-1", the id the default `generateMeetingId` hands out, so the controller
// treats it as its own import.
ImportProgress uploadFailed(const QString& error) { return {ImportProgress::Failed{QStringLiteral("m-1"), error}}; }

class ImportingPageTest : public testing::Test {
public:
    // Installs default mock answers that let an import run end to end. Individual tests override
    // single calls with their own ON_CALL or EXPECT_CALL.
    ImportingPageTest()
    {
        setWallMs(kStartedAt);
        // Every start gets the meeting id "m-1", which the state events, stale checks and
        // navigation checks below all rely on.
        ON_CALL(*meetings, generateMeetingId()).WillByDefault([] { return ready(QStringLiteral("m-1")); });
        ON_CALL(*meetings, listMeetings()).WillByDefault([this] { return ready(meetingList); });
        // Reads the `upload` member only when called, so replacing `upload` before `started()`
        // gives that start a fresh stream.
        ON_CALL(*importing, importAudioUpload(_, _, _, _, _, _))
            .WillByDefault([this](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return upload->stream();
            });
        // While `laneGate` is set, the past-meetings hotword build waits until the test releases
        // the gate, keeping `termsBuilding` true. Without a gate it returns an empty list at once.
        ON_CALL(*importing, buildImportHotwords()).WillByDefault([this]() -> QCoro::Task<QList<Hotword>> {
            if (laneGate)
                co_await GateAwaiter{*laneGate};
            co_return QList<Hotword>{};
        });
        // Extraction yields one hotword, so the title-based path never ends with an empty list.
        ON_CALL(*hotwords, hotwordExtract(_, _)).WillByDefault([](const QString&, bool) {
            return ready(QList<Hotword>{{QStringLiteral("季度目标"), 5}});
        });
        ON_CALL(*hotwords, createPhrases(_, _)).WillByDefault([](const QList<Hotword>&, const QString&) {
            return ready(PhrasesResponse{QStringLiteral("phrase-1"), true});
        });
        ON_CALL(*hotwords, markPhrasesDone(_, _, _)).WillByDefault([](const auto&, const auto&, const auto&) {
            return readyVoid();
        });
        // `workTerms` starts as nullopt, meaning no work background. Tests that need terms set it
        // before the lane runs.
        ON_CALL(*settings, getWorkBackground()).WillByDefault([this] { return ready(workTerms); });
        ON_CALL(*settings, cloudFeaturesEnabled()).WillByDefault([] { return ready(true); });
        // No consent on record: every start's gate shows the notice.
        ON_CALL(*account, sensitiveConsentVersion()).WillByDefault([] { return ready(std::optional<QString>()); });
        ON_CALL(*account, giveSensitiveConsent(_)).WillByDefault([](const QString&) { return readyVoid(); });
    }

    // Destroys the controller before settling, so any coroutine or timer still queued runs against
    // a gone page rather than outliving the mocks it calls.
    ~ImportingPageTest() override
    {
        page.reset();
        settle();
    }

    // Each call replaces the previous controller, which lets looped cases start over while keeping
    // the same mocks, host and clock.
    ImportingPageController& open(std::optional<QString> routeId = std::nullopt)
    {
        page = std::make_unique<ImportingPageController>(
            ImportingPageServices{std::make_shared<ImportService>(importing, meetings),
                                  std::make_shared<HotwordService>(hotwords, importing,
                                                                   std::make_shared<ConfigService>(settings)),
                                  std::make_shared<MaterialService>(materials),
                                  std::make_shared<CloudFeaturesService>(settings),
                                  std::make_shared<SensitiveConsentService>(account)},
            host, std::move(routeId), clock.clock());
        // `opened()` may start async work such as resuming `routeId`. Settling here means callers
        // see its result.
        page->opened();
        settle();
        return *page;
    }

    // Opens the page and starts an upload of a selected file.
    ImportingPageController& started()
    {
        open();
        page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
        // `confirmAndStart` runs to completion here. Stream items and the lane's end still need
        // later `settle()` calls.
        runTask(page->confirmAndStart());
        settle();
        return *page;
    }

    // Spins the event loop for 10 ms so ready coroutines, stream deliveries and expired fake-clock
    // timers get processed.
    static void settle() { spinFor(std::chrono::milliseconds(10)); }
    void feed(ImportProgress item)
    {
        upload->add(std::move(item));
        settle();
    }
    void emitState(MeetingStateStatus status, std::optional<QString> message = std::nullopt,
                   QString id = QStringLiteral("m-1"))
    {
        // Builds the event with fixed false flags, so only the status, message and meeting id vary
        // between tests.
        page->onMeetingState(MeetingState{std::move(id), status, false, std::move(message), false});
    }
    const ImportingPageViewState& s() const { return page->state(); }
    void setWallMs(std::int64_t epochMs) { clock.setNow(QDateTime::fromMSecsSinceEpoch(epochMs)); }
    // The next stale tick, one period ahead, reads `epochMs` on the wall clock.
    void tickAt(std::int64_t epochMs)
    {
        // Example: for a 300 000 ms period, `tickAt(T)` sets the wall clock to T − 300 000, then
        // advances 300 000, so the tick reads exactly T.
        setWallMs(epochMs - std::chrono::milliseconds(kImportStaleCheckPeriod).count());
        clock.advance(kImportStaleCheckPeriod);
        settle();
    }

    // Collects log lines by category, so tests can check warning and error lines under
    // "importing".
    LogCapture log;
    std::shared_ptr<NiceMock<MockImportPort>> importing = std::make_shared<NiceMock<MockImportPort>>();
    std::shared_ptr<NiceMock<MockHotwordsPort>> hotwords = std::make_shared<NiceMock<MockHotwordsPort>>();
    std::shared_ptr<NiceMock<MockMeetingsPort>> meetings = std::make_shared<NiceMock<MockMeetingsPort>>();
    std::shared_ptr<NiceMock<MockMaterialsPort>> materials = std::make_shared<NiceMock<MockMaterialsPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> settings = std::make_shared<NiceMock<MockSettingsPort>>();
    std::shared_ptr<NiceMock<MockAccountPort>> account = std::make_shared<NiceMock<MockAccountPort>>();
    // A hand-driven stream: `add()` pushes progress items and `addError()` ends it with an
    // exception.
    std::shared_ptr<StreamController<ImportProgress>> upload = std::make_shared<StreamController<ImportProgress>>();
    std::shared_ptr<Gate> laneGate;
    std::optional<QList<QString>> workTerms;
    QList<Meeting> meetingList;
    // Held by value and handed to the controller. Tests that reset it with a new object do so
    // before `open()`.
    FakeImportingPageHost host;
    FakeClock clock;
    std::unique_ptr<ImportingPageController> page;
};

TEST_F(ImportingPageTest, UploadRunsThroughTheTermsLaneToTranscribing)
{
    started();
    // Right after the start, the upload stage and meeting id are set, while `termsBuilding` is
    // already false because the ungated lane finished inside `settle()`.
    EXPECT_EQ(s().stage, ImportStage::uploading);
    EXPECT_EQ(s().importMeetingId, std::optional<QString>(QStringLiteral("m-1")));
    EXPECT_FALSE(s().filePath);
    EXPECT_FALSE(s().termsBuilding);
    // A total of 0 leaves the progress at 0 instead of dividing by zero.
    feed(uploading(5, 0));
    EXPECT_EQ(s().uploadProgress, 0);
    feed(uploading(1, 8));
    // 1 of 8 bytes is 0.125, which the lane status shows as "13%".
    EXPECT_EQ(uploadLaneStatus(s()), QStringLiteral("13%"));
    // 12 of 8 would be 1.5 and is clamped to 1.
    feed(uploading(12, 8));
    EXPECT_EQ(s().uploadProgress, 1) << "progress is clamped";
    feed(uploadCompleted());
    EXPECT_EQ(s().stage, ImportStage::transcribing);
    EXPECT_TRUE(page->staleCheckRunning());
    // An ended event for a different meeting id is ignored, so no navigation is recorded.
    emitState(MeetingStateStatus::ended, std::nullopt, QStringLiteral("other"));
    EXPECT_TRUE(host.locations.empty());
    // The matching id ends the import and sends the host to the meeting's post-meeting page.
    emitState(MeetingStateStatus::ended);
    EXPECT_EQ(host.locations, std::vector<QString>{QStringLiteral("/postmeeting/m-1")});
}

TEST_F(ImportingPageTest, TheLaterOfUploadAndLaneMovesToTranscribing)
{
    // The gate keeps the terms lane busy, so the upload is guaranteed to finish first.
    laneGate = std::make_shared<Gate>();
    started();
    EXPECT_TRUE(s().termsBuilding);
    feed(uploadCompleted());
    // A finished upload alone only sets `uploadDone`. The stage waits for the lane as well.
    EXPECT_EQ(s().stage, ImportStage::uploading);
    EXPECT_TRUE(s().uploadDone);
    laneGate->release();
    settle();
    // Releasing the lane completes both halves, which moves the stage to transcribing and starts
    // the stale check.
    EXPECT_EQ(s().stage, ImportStage::transcribing);
    EXPECT_TRUE(page->staleCheckRunning());
}

// Late events of a failed import must not bring back "转写中".
TEST_F(ImportingPageTest, AFailedImportStaysFailedUntilRetried)
{
    // Each case fails the import in a different way, then replays late upload progress, completion
    // and the lane's end, which must leave the failed stage and zero progress in place.
    struct Case {
        const char* name;
        std::function<void(ImportingPageTest&)> fail;
        const char* errorText;
    };
    const std::vector<Case> cases{
        {"failed item", [](ImportingPageTest& t) { t.feed(uploadFailed(QString())); }, "上传失败，请重试"},
        {"failed item with text", [](ImportingPageTest& t) { t.feed(uploadFailed(QStringLiteral("文件损坏"))); },
         "文件损坏"},
        {"aborted state",
         [](ImportingPageTest& t) { t.emitState(MeetingStateStatus::aborted, QString()); },
         "转写失败，请重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream and gate per case stop items and releases from the previous case reaching
        // the new controller.
        upload = std::make_shared<StreamController<ImportProgress>>();
        laneGate = std::make_shared<Gate>();
        started();
        c.fail(*this);
        // An empty error text falls back to the default upload-failure text. A non-empty text is
        // shown as given.
        EXPECT_EQ(s().stage, ImportStage::failed);
        EXPECT_EQ(s().errorText, std::optional<QString>(QString::fromUtf8(c.errorText)));
        feed(uploading(1, 2));
        feed(uploadCompleted());
        laneGate->release();
        settle();
        EXPECT_EQ(s().stage, ImportStage::failed);
        EXPECT_EQ(s().uploadProgress, 0);
        // Retry returns to idle and clears the meeting id, so the next start gets a fresh import.
        page->retry();
        EXPECT_EQ(s().stage, ImportStage::idle);
        EXPECT_FALSE(s().importMeetingId);
        // Drops the controller before the next case opens a new one.
        page.reset();
    }
}

TEST_F(ImportingPageTest, StreamErrorAfterUploadShowsTranscriptionFailure)
{
    laneGate = std::make_shared<Gate>();
    started();
    feed(uploadCompleted());
    // The stream ends with an error only after the upload completed, so the failure is reported as
    // a transcription failure, not an upload failure.
    upload->addError(std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))));
    settle();
    EXPECT_EQ(s().stage, ImportStage::failed);
    EXPECT_EQ(failedTitle(s()), QStringLiteral("转写失败"));
    EXPECT_TRUE(s().errorText && !s().errorText->isEmpty());
    laneGate->release();
    settle();
    EXPECT_EQ(s().stage, ImportStage::failed);
}

TEST_F(ImportingPageTest, StartFailuresEndInTheFailedStage)
{
    // Id generation fails before any upload is opened, so the failure is reported under the
    // import-failed title and `busy` must still be cleared.
    ON_CALL(*meetings, generateMeetingId()).WillByDefault([] {
        return failing<QString>(std::runtime_error("boom"));
    });
    started();
    EXPECT_EQ(s().stage, ImportStage::failed);
    EXPECT_EQ(s().errorText, std::optional<QString>(QStringLiteral("上传失败，请重试")));
    EXPECT_EQ(failedTitle(s()), QStringLiteral("导入失败"));
    EXPECT_FALSE(s().busy);
}

TEST_F(ImportingPageTest, DeclinedConsentOrUploadLeavesTheFormUntouched)
{
    // One pass declines consent with the upload prompt set to agree. The other agrees to consent
    // and declines the upload. Either way the start stops before a meeting id is made.
    for (const bool declineConsent : {true, false}) {
        host.agreeToConsent = !declineConsent;
        host.upload = declineConsent;
        EXPECT_CALL(*meetings, generateMeetingId()).Times(0);
        open();
        page->setTitle(QStringLiteral("周会"));
        page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
        runTask(page->confirmAndStart());
        // The stage stays selected and the typed title survives, so the user can try again without
        // re-entering anything.
        EXPECT_EQ(s().stage, ImportStage::selected);
        EXPECT_EQ(s().title, QStringLiteral("周会"));
        EXPECT_FALSE(s().busy);
        // Clears the Times(0) expectation so each pass checks its own start.
        testing::Mock::VerifyAndClearExpectations(meetings.get());
    }
}

TEST_F(ImportingPageTest, CloudFeaturesOffStopsBeforeTheConsentAndOffersTheSettings)
{
    struct Case {
        const char* name;
        bool readFails;
        bool enabled;
        bool goToSettings;
        int settingsOffered;
        int consentAsked;
        std::vector<QString> locations;
    };
    const std::vector<Case> cases{
        {"off, to settings", false, false, true, 1, 0, {QStringLiteral("/settings")}},
        {"off, stays", false, false, false, 1, 0, {}},
        // The core's own refusal reaches the failed section then.
        {"unreadable", true, false, true, 0, 1, {}},
        {"on", false, true, true, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh host so the prompt counters and locations begin at zero.
        host = FakeImportingPageHost{};
        host.goToSettings = c.goToSettings;
        // Declining the upload stops every case that passes the cloud check right after consent,
        // so no import is started.
        host.upload = false;
        // A throw inside the coroutine becomes the task's exception, standing in for a failed read
        // of the setting.
        ON_CALL(*settings, cloudFeaturesEnabled()).WillByDefault([c]() -> QCoro::Task<bool> {
            if (c.readFails)
                throw std::runtime_error("core gone");
            co_return c.enabled;
        });
        open();
        page->setTitle(QStringLiteral("周会"));
        page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
        runTask(page->confirmAndStart());
        EXPECT_EQ(host.settingsOffered, c.settingsOffered);
        EXPECT_EQ(host.consentAsked, c.consentAsked);
        // Consent is always granted here, so the upload prompt appears exactly when consent was
        // asked.
        EXPECT_EQ(host.uploadAsked, c.consentAsked);
        EXPECT_EQ(host.locations, c.locations);
        EXPECT_EQ(s().stage, ImportStage::selected);
        EXPECT_EQ(s().title, QStringLiteral("周会"));
        EXPECT_FALSE(s().busy);
    }
}

TEST_F(ImportingPageTest, ACloudRefusalOffersTheSettingsBesideTheRetry)
{
    // A CLOUD_DISABLED error thrown while opening the upload stream is the one failure that adds
    // the cloud-settings link to the failed section.
    ON_CALL(*importing, importAudioUpload(_, _, _, _, _, _))
        .WillByDefault([](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&)
                           -> Stream<ImportProgress> {
            throw ApiError(QStringLiteral("CLOUD_DISABLED"), QStringLiteral("云端功能已停用"));
        });
    started();
    EXPECT_EQ(s().stage, ImportStage::failed);
    EXPECT_TRUE(offersCloudSettings(s()));
    EXPECT_EQ(retryLabel(s()), QStringLiteral("重试"));
    page->openCloudSettings();
    EXPECT_EQ(host.locations, std::vector<QString>{QStringLiteral("/settings")});
    // Retry clears the cloud-settings offer together with the failure.
    page->retry();
    EXPECT_FALSE(offersCloudSettings(s()));

    // Any other failure offers only the retry.
    ON_CALL(*importing, importAudioUpload(_, _, _, _, _, _))
        .WillByDefault([this](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&) {
            // Puts back the hand-fed stream so the second start fails through a failed progress
            // item instead.
            return upload->stream();
        });
    page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
    runTask(page->confirmAndStart());
    feed(uploadFailed(QStringLiteral("网络错误")));
    EXPECT_EQ(s().stage, ImportStage::failed);
    EXPECT_FALSE(offersCloudSettings(s()));
}

// One row per lane path: whether extraction fails and with which error code, whether extraction or
// the past-meetings build is expected, and the lane's final skip flag and subtitle.
struct LaneCase {
    const char* name;
    const char* title;
    bool extractFails;
    const char* extractCode;
    bool expectExtract;
    bool expectSkipped;
    const char* subtitle;
};

class TermsLaneTest : public ImportingPageTest, public testing::WithParamInterface<LaneCase> {};

TEST_P(TermsLaneTest, EveryStepDegrades)
{
    const LaneCase& c = GetParam();
    // Work terms keep the hotword list non-empty even when extraction fails or the build returns
    // nothing, so `createPhrases` runs and `markPhrasesDone` gets "phrase-1" in every row.
    workTerms = QList<QString>{QStringLiteral("KPI")};
    if (c.extractFails) {
        ON_CALL(*hotwords, hotwordExtract(_, _)).WillByDefault([&c](const QString&, bool) {
            return failing<QList<Hotword>>(ApiError(QString::fromLatin1(c.extractCode), QStringLiteral("x")));
        });
    }
    // A title long enough for extraction calls `hotwordExtract` with false. A shorter one uses
    // `buildImportHotwords` instead, never both.
    EXPECT_CALL(*hotwords, hotwordExtract(_, false)).Times(c.expectExtract ? 1 : 0);
    EXPECT_CALL(*importing, buildImportHotwords()).Times(c.expectExtract ? 0 : 1);
    EXPECT_CALL(*hotwords, markPhrasesDone(QStringLiteral("m-1"), QStringLiteral("phrase-1"), _)).Times(1);
    open();
    page->setTitle(QString::fromUtf8(c.title));
    page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
    runTask(page->confirmAndStart());
    settle();
    EXPECT_FALSE(s().termsBuilding);
    EXPECT_EQ(s().termsSkipped, c.expectSkipped);
    EXPECT_EQ(termsLaneSubtitle(s()), QString::fromUtf8(c.subtitle));
    EXPECT_EQ(termsLaneStatus(s()), c.expectSkipped ? QStringLiteral("已跳过") : QStringLiteral("已完成"));
    const std::vector<QString> lines = log.lines(QStringLiteral("importing"));
    const bool cloudOffLogged = std::find(lines.cbegin(), lines.cend(),
                                          QStringLiteral("INFO 云端功能已停用，跳过热词提取（#192）")) != lines.cend();
    // Only the CLOUD_DISABLED row logs the INFO line that extraction was skipped because cloud
    // features are off.
    EXPECT_EQ(cloudOffLogged, QString::fromLatin1(c.extractCode) == QStringLiteral("CLOUD_DISABLED"));
    const bool failureLogged = std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line == QStringLiteral("WARN hotwordExtract failed, degrade to empty") ||
               line == QStringLiteral("WARN buildImportHotwords failed, degrade to empty");
    });
    // Only the NETWORK_ERROR row logs a degrade-to-empty warning. A cloud refusal is not logged as
    // a failure.
    EXPECT_EQ(failureLogged, QString::fromLatin1(c.extractCode) == QStringLiteral("NETWORK_ERROR"));
}

// 19 and 20 code points of title.
INSTANTIATE_TEST_SUITE_P(
    Lanes, TermsLaneTest,
    testing::Values(
        LaneCase{"past", "一二三四五六七八九十一二三四五六七八九", false, "", false, false,
                 "参考过往会议的常用词，人名和术语识别更准"},
        LaneCase{"extract", "一二三四五六七八九十一二三四五六七八九十", false, "", true, false,
                 "已结合会议标题，本场人名和术语会识别得更准"},
        LaneCase{"cloudOff", "一二三四五六七八九十一二三四五六七八九十", true, "CLOUD_DISABLED", true, true,
                 "本场未能智能提取专属词，已填写的参会人与术语仍会辅助识别"},
        LaneCase{"failed", "一二三四五六七八九十一二三四五六七八九十", true, "NETWORK_ERROR", true, true,
                 "本场未能智能提取专属词，已填写的参会人与术语仍会辅助识别"}),
    [](const testing::TestParamInfo<LaneCase>& row) { return std::string(row.param.name); });

TEST_F(ImportingPageTest, EmptyHotwordsSkipPhrasesButStillMarkDone)
{
    EXPECT_CALL(*hotwords, createPhrases(_, _)).Times(0);
    // With no title terms and no work terms the hotword list is empty. No phrase set is created,
    // yet the lane still marks phrases done, with an empty phrase id and an empty list.
    EXPECT_CALL(*hotwords, markPhrasesDone(QStringLiteral("m-1"), QString(), std::optional<QList<Hotword>>(QList<Hotword>{}))).Times(1);
    started();
}

TEST_F(ImportingPageTest, FailingPhraseCallsDoNotStopTheLane)
{
    workTerms = QList<QString>{QStringLiteral("KPI")};
    // Both the work-background read and the final mark fail. The lane must still finish unskipped,
    // so the completed upload moves the import to transcribing.
    ON_CALL(*settings, getWorkBackground()).WillByDefault([] {
        return failing<std::optional<QList<QString>>>(std::runtime_error("db"));
    });
    ON_CALL(*hotwords, markPhrasesDone(_, _, _)).WillByDefault([](const auto&, const auto&, const auto&) {
        return failingVoid(std::runtime_error("db"));
    });
    started();
    feed(uploadCompleted());
    EXPECT_EQ(s().stage, ImportStage::transcribing);
    EXPECT_FALSE(s().termsSkipped);
}

TEST_F(ImportingPageTest, StaleCheckFailsOnlyPastThreeHours)
{
    started();
    feed(uploadCompleted());
    meetingList = {meetingOf(QStringLiteral("m-1"), MeetingStatus::importing)};
    // An age of exactly the limit is not stale: the check needs the wall clock strictly past start
    // + limit.
    tickAt(kStartedAt + kImportStaleLimitMs);
    EXPECT_EQ(s().stage, ImportStage::transcribing);
    // The next tick is due one period after the last, so the wall clock set here reaches start +
    // limit + 1 only once a full 300 000 ms passes, as the next two steps check.
    setWallMs(kStartedAt + kImportStaleLimitMs + 1 - 300'000);
    clock.advance(std::chrono::seconds(299));
    settle();
    EXPECT_EQ(s().stage, ImportStage::transcribing) << "no tick before the period";
    // The 300th second completes the period. The tick sees the meeting still importing and past
    // the limit, so it fails the import as timed out and stops the timer.
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_EQ(s().stage, ImportStage::failed);
    EXPECT_TRUE(s().timedOut);
    EXPECT_EQ(failedTitle(s()), QStringLiteral("转写超时"));
    EXPECT_EQ(retryLabel(s()), QStringLiteral("重新导入"));
    EXPECT_FALSE(page->staleCheckRunning());
}

// A tick past the limit fails the import only while the core still has it importing.
TEST_F(ImportingPageTest, StaleCheckPastTheLimitNeedsTheImportStillImporting)
{
    // Each case leaves the core not reporting the meeting as importing, or makes the list call
    // fail. The tick must then leave the page transcribing with the timer still running.
    struct Case {
        const char* name;
        std::optional<MeetingStatus> status;
        bool listFails;
    };
    const std::vector<Case> cases{
        {"ended meanwhile", MeetingStatus::ended, false},
        {"aborted meanwhile", MeetingStatus::aborted, false},
        {"deleted meanwhile", std::nullopt, false},
        {"list unavailable", MeetingStatus::importing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        upload = std::make_shared<StreamController<ImportProgress>>();
        meetingList.clear();
        if (c.status)
            meetingList = {meetingOf(QStringLiteral("m-1"), *c.status)};
        // Reads `meetingList` only when called, so each case's list is what the tick sees.
        ON_CALL(*meetings, listMeetings()).WillByDefault([this, fails = c.listFails]() -> QCoro::Task<QList<Meeting>> {
            if (fails)
                return failing<QList<Meeting>>(std::runtime_error("db closed"));
            return ready(meetingList);
        });
        // Resets the wall clock because the previous case's tick moved it past the limit.
        setWallMs(kStartedAt);
        started();
        feed(uploadCompleted());
        // One millisecond past the limit, which would time out an import that is still importing.
        tickAt(kStartedAt + kImportStaleLimitMs + 1);
        EXPECT_EQ(s().stage, ImportStage::transcribing);
        EXPECT_FALSE(s().timedOut);
        EXPECT_TRUE(page->staleCheckRunning());
        if (c.listFails) {
            const std::vector<QString> lines = log.lines(QStringLiteral("importing"));
            EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
                return line.startsWith(QStringLiteral("ERROR stale check listMeetings failed: "));
            }));
        }
    }
}

TEST_F(ImportingPageTest, AStaleImportFailsWithTheTimeoutText)
{
    started();
    feed(uploadCompleted());
    meetingList = {meetingOf(QStringLiteral("m-1"), MeetingStatus::importing)};
    tickAt(kStartedAt + kImportStaleLimitMs + 1);
    ASSERT_EQ(s().stage, ImportStage::failed);
    EXPECT_EQ(s().errorText,
              std::optional<QString>(QStringLiteral("转写已超过 3 小时未完成，可能是网络中断或服务异常，可重新导入该文件")));
    EXPECT_EQ(failedText(s()), *s().errorText);
    // Late news of the upload changes nothing, and no further tick asks the core.
    EXPECT_CALL(*meetings, listMeetings()).Times(0);
    feed(uploadCompleted());
    // A late importing event does not bring back transcribing either.
    emitState(MeetingStateStatus::importing);
    clock.advance(kImportStaleCheckPeriod * 3);
    settle();
    EXPECT_EQ(s().stage, ImportStage::failed);
    EXPECT_TRUE(s().timedOut);
}

TEST_F(ImportingPageTest, StaleTickOutsideTranscribingDoesNotCallTheCore)
{
    // The gated lane keeps the import from reaching transcribing before the stream error fails it.
    laneGate = std::make_shared<Gate>();
    started();
    feed(uploadCompleted());
    upload->addError(std::make_exception_ptr(std::runtime_error("pipe")));
    settle();
    ASSERT_EQ(s().stage, ImportStage::failed);
    EXPECT_CALL(*meetings, listMeetings()).Times(0);
    // 900 s covers several periods. No tick may ask the core about an import that is not
    // transcribing.
    clock.advance(std::chrono::seconds(900));
    settle();
    laneGate->release();
    settle();
}

// One row per status found when resuming by route id: the meeting's age, then the expected stage,
// timeout flag, timer state and navigation target (nullptr when there is none).
struct ResumeCase {
    const char* name;
    MeetingStatus status;
    std::int64_t ageMs;
    ImportStage stage;
    bool timedOut;
    bool timer;
    const char* location;
};

class ResumeTest : public ImportingPageTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, FollowsTheMeetingStatus)
{
    const ResumeCase& c = GetParam();
    // An unrelated meeting comes first, so the resume must look up the route id and not just take
    // the first entry.
    meetingList = {meetingOf(QStringLiteral("other"), MeetingStatus::ended),
                   meetingOf(QStringLiteral("m-1"), c.status)};
    // The wall clock sets the meeting's age to `ageMs`. The "young" row at exactly the limit
    // resumes as transcribing, while one more millisecond makes "stale" fail as timed out.
    setWallMs(kStartedAt + c.ageMs);
    open(QStringLiteral("m-1"));
    EXPECT_EQ(s().stage, c.stage);
    EXPECT_EQ(s().timedOut, c.timedOut);
    EXPECT_EQ(page->staleCheckRunning(), c.timer);
    if (c.location) {
        EXPECT_EQ(host.locations, std::vector<QString>{QString::fromLatin1(c.location)});
    } else {
        EXPECT_TRUE(host.locations.empty());
    }
    // A resumed import has no picked file, so a placeholder file name fills the card when it is
    // shown.
    if (c.stage == ImportStage::transcribing || c.timedOut) {
        EXPECT_EQ(s().fileName, std::optional<QString>(QStringLiteral("导入音视频")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ResumeTest,
    testing::Values(
        ResumeCase{"ended", MeetingStatus::ended, 0, ImportStage::idle, false, false, "/postmeeting/m-1"},
        ResumeCase{"young", MeetingStatus::importing, kImportStaleLimitMs, ImportStage::transcribing, false, true,
                   nullptr},
        ResumeCase{"stale", MeetingStatus::importing, kImportStaleLimitMs + 1, ImportStage::failed, true, false,
                   nullptr},
        ResumeCase{"aborted", MeetingStatus::aborted, 0, ImportStage::failed, false, false, nullptr},
        ResumeCase{"recording", MeetingStatus::recording, 0, ImportStage::idle, false, false, nullptr}),
    [](const testing::TestParamInfo<ResumeCase>& row) { return std::string(row.param.name); });

TEST_F(ImportingPageTest, ResumeOfAnUnknownMeetingStaysIdleAndLogs)
{
    // A route id missing from the meeting list leaves the page idle and logs an error naming the
    // id.
    open(QStringLiteral("gone"));
    EXPECT_EQ(s().stage, ImportStage::idle);
    EXPECT_THAT(log.lines(QStringLiteral("importing")),
                testing::Contains(QStringLiteral("ERROR resume meeting not found: gone")));
}

TEST_F(ImportingPageTest, IdleDropsPickTheFirstMediaFile)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("one.mp3"));
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A real 1536-byte file lets the drop read its size from disk. `second` names a path that is
    // never created.
    file.write(QByteArray(1536, 'x'));
    file.close();

    struct Case {
        const char* name;
        QList<DroppedItem> items;
        std::optional<QString> info;
        std::optional<QString> error;
        ImportStage stage;
    };
    const DroppedItem first{audio, QStringLiteral("one.mp3"), true};
    const DroppedItem second{dir.filePath(QStringLiteral("two.WAV")), QStringLiteral("two.WAV"), true};
    const DroppedItem pdf{dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("a.pdf"), true};
    const QString silent = dir.filePath(QStringLiteral("empty.wav"));
    QFile emptyFile(silent);
    ASSERT_TRUE(emptyFile.open(QIODevice::WriteOnly));
    emptyFile.close();
    // An existing but zero-byte file, for the empty-file error.
    const DroppedItem empty{silent, QStringLiteral("empty.wav"), true};
    const std::vector<Case> cases{
        {"two audio", {first, second}, QStringLiteral("一次仅支持导入一个音视频文件，已选择 one.mp3，忽略其余 1 个文件"),
         std::nullopt, ImportStage::selected},
        {"audio and pdf", {first, second, pdf},
         QStringLiteral("一次仅支持导入一个音视频文件，已选择 one.mp3，忽略其余 1 个音视频文件；1 "
                        "个材料文件可在选定音视频后再拖入添加"),
         std::nullopt, ImportStage::selected},
        {"pdf only", {pdf}, std::nullopt, QStringLiteral("仅支持音视频文件，请检查文件格式"), ImportStage::idle},
        {"missing file", {second}, std::nullopt, QStringLiteral("文件读取失败，请重试"), ImportStage::idle},
        {"empty file", {empty}, std::nullopt, QStringLiteral("文件为空，无法导入"), ImportStage::idle},
    };
    // Material files dropped while idle are counted in the info text but never converted.
    EXPECT_CALL(*materials, materialConvert(_)).Times(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.infos.clear();
        host.errors.clear();
        open();
        runTask(page->onDrop(c.items));
        EXPECT_EQ(s().stage, c.stage);
        // Compares only the last toast of each kind, or nullopt when none was shown.
        EXPECT_EQ(host.infos.empty() ? std::nullopt : std::optional<QString>(host.infos.back()), c.info);
        EXPECT_EQ(host.errors.empty() ? std::nullopt : std::optional<QString>(host.errors.back()), c.error);
        EXPECT_FALSE(s().busy);
        if (c.stage == ImportStage::selected) {
            // The size comes from the file on disk, not from the drop item.
            EXPECT_EQ(s().fileSize, std::optional<std::int64_t>(1536));
        }
    }
}

TEST_F(ImportingPageTest, SelectedDropsConvertMaterialsFileByFile)
{
    // Converting bad.docx fails. Any other path converts to one material.
    ON_CALL(*materials, materialConvert(_)).WillByDefault([](const QString& path) {
        if (path.endsWith(QStringLiteral("bad.docx")))
            return failing<MaterialConvertResult>(std::runtime_error("broken"));
        return ready(MaterialConvertResult{QStringLiteral("mat"), QStringLiteral("# 议程"), FileType{}});
    });
    open();
    page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
    // Items are converted one by one. The entry flagged false, named dir, adds no material, no
    // error and no count in the summary.
    runTask(page->onDrop({{QStringLiteral("/d/a.pdf"), QStringLiteral("a.pdf"), true},
                          {QStringLiteral("/d/bad.docx"), QStringLiteral("bad.docx"), true},
                          {QStringLiteral("/d/dir"), QStringLiteral("dir"), false}}));
    ASSERT_EQ(s().materials.size(), 1);
    EXPECT_EQ(s().materials[0].fileName, QStringLiteral("a.pdf"));
    // Each failed file gets its own error toast, and one summary info gives the added and failed
    // counts.
    EXPECT_EQ(host.errors, std::vector<QString>{QStringLiteral("bad.docx: 材料转换失败")});
    EXPECT_EQ(host.infos, std::vector<QString>{QStringLiteral("已添加 1 个材料（1 个失败）")});
    EXPECT_FALSE(s().materialsConverting);
    EXPECT_EQ(s().stage, ImportStage::selected);
}

TEST_F(ImportingPageTest, RetryKeepsTheFormForTheNextFile)
{
    laneGate = std::make_shared<Gate>();
    open();
    page->setTitle(QStringLiteral("周会"));
    page->addParticipant();
    // One row holding two names joined by the list separator, which `collectParticipants` below
    // counts as two participants.
    page->setParticipant(0, QStringLiteral("张三、李四"), QString());
    page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
    runTask(page->confirmAndStart());
    // The upload fails while the gated lane is still running, leaving that lane unfinished through
    // the retry.
    feed(uploadFailed(QString()));
    page->retry();
    EXPECT_EQ(s().stage, ImportStage::idle);
    EXPECT_EQ(s().title, QStringLiteral("周会"));
    EXPECT_EQ(page->collectParticipants().size(), 2);
    host.picked = PickedMediaFile{QStringLiteral("b.wav"), QStringLiteral("/media/b.wav"), 10};
    runTask(page->pickFile());
    EXPECT_EQ(s().stage, ImportStage::selected);
    EXPECT_EQ(s().fileName, std::optional<QString>(QStringLiteral("b.wav")));
    // Releasing the previous import's lane now must not touch the new selection.
    laneGate->release();
    settle();
    EXPECT_EQ(s().stage, ImportStage::selected) << "the old lane's end leaves the new selection alone";
}

TEST_F(ImportingPageTest, CancelAsksOnlyWhenTheFormHoldsInput)
{
    struct Case {
        const char* name;
        QString title;
        QString participant;
        bool converting;
        bool discard;
        ImportStage stage;
    };
    const std::vector<Case> cases{
        {"empty form", QString(), QString(), false, false, ImportStage::idle},
        {"blank title", QStringLiteral("  "), QStringLiteral(" "), false, false, ImportStage::idle},
        {"declined", QStringLiteral("周会"), QString(), false, false, ImportStage::selected},
        {"confirmed", QString(), QStringLiteral("张三"), false, true, ImportStage::idle},
        {"converting", QString(), QString(), true, true, ImportStage::selected},
    };
    // The title and participant decide whether the form counts as holding input. Whitespace-only
    // values count as empty, so no confirmation is asked and the form is cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.infos.clear();
        host.discard = c.discard;
        open();
        page->setTitle(c.title);
        page->addParticipant();
        page->setParticipant(0, c.participant, QString());
        // While materials are converting, cancel shows an info and keeps the selection, even with
        // discard confirmed.
        page->setMaterialsConverting(c.converting);
        page->enterSelected(QStringLiteral("talk.mp3"), QStringLiteral("/media/talk.mp3"), 2048);
        runTask(page->cancelSelected());
        EXPECT_EQ(s().stage, c.stage);
        if (c.stage == ImportStage::idle) {
            EXPECT_TRUE(s().title.isEmpty());
            EXPECT_TRUE(s().participantNames.isEmpty());
            EXPECT_FALSE(s().fileName);
        }
        // Only the converting case shows an info toast.
        EXPECT_EQ(host.infos.empty(), !c.converting);
    }
}

TEST_F(ImportingPageTest, PickerFailuresShowOneMessage)
{
    struct Case {
        const char* name;
        bool fails;
        std::optional<PickedMediaFile> picked;
        std::optional<QString> error;
        ImportStage stage;
    };
    const QString pickFailed = QStringLiteral("文件选择失败，请重试");
    // Cancelling the picker shows nothing. A failed picker and a pick without a path share one
    // error. An unsupported or missing extension and a zero size get their own errors, and an
    // upper-case "MP3" extension passes the format check.
    const std::vector<Case> cases{
        {"cancelled", false, std::nullopt, std::nullopt, ImportStage::idle},
        {"fails", true, std::nullopt, pickFailed, ImportStage::idle},
        {"no path", false, PickedMediaFile{QStringLiteral("a.mp3"), std::nullopt, 1}, pickFailed, ImportStage::idle},
        {"picked", false, PickedMediaFile{QStringLiteral("a.mp3"), QStringLiteral("/m/a.mp3"), 1}, std::nullopt,
         ImportStage::selected},
        // A name typed into the dialog passes its filter.
        {"typed extension", false, PickedMediaFile{QStringLiteral("a.xyz"), QStringLiteral("/m/a.xyz"), 10},
         QStringLiteral("仅支持音视频文件，请检查文件格式"), ImportStage::idle},
        {"no extension", false, PickedMediaFile{QStringLiteral("mp3"), QStringLiteral("/m/mp3"), 10},
         QStringLiteral("仅支持音视频文件，请检查文件格式"), ImportStage::idle},
        {"empty file", false, PickedMediaFile{QStringLiteral("a.MP3"), QStringLiteral("/m/a.MP3"), 0},
         QStringLiteral("文件为空，无法导入"), ImportStage::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.errors.clear();
        // Sets the host's answers before `open()`, since `pickFile` reads them when the dialog is
        // shown.
        host.pickerFails = c.fails;
        host.picked = c.picked;
        open();
        runTask(page->pickFile());
        EXPECT_EQ(s().stage, c.stage);
        EXPECT_FALSE(s().busy);
        EXPECT_EQ(host.errors, c.error ? std::vector<QString>{*c.error} : std::vector<QString>{});
    }
}

TEST_F(ImportingPageTest, DuplicateMaterialsAreReportedWhenAny)
{
    started();
    // A skipped count of 0 shows nothing. A positive count shows one info with that count.
    feed({ImportProgress::MaterialsDedupSkipped{0}});
    EXPECT_TRUE(host.infos.empty());
    feed({ImportProgress::MaterialsDedupSkipped{2}});
    EXPECT_EQ(host.infos, std::vector<QString>{QStringLiteral("2 个材料与已添加内容相同，已跳过")});
}

} // namespace
} // namespace cf::test
