// The meeting page on scripted core ports: what it shows while a meeting
// starts and once it runs (with and without live transcription), a wrong
// entry, the pause overlay, and the page handing the logic its navigation.

#include "features/meeting/ui/meeting_page.h"

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/router/app_routes.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "core/session/meeting_controller.h"
#include "core/session/root_notice.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {

namespace {

using testing::_;

// A fixed meeting id. The generateMeetingId mock returns it, and meetingStart answers with it, so
// the page's state and the routes can be compared against it.
const QString kMeeting = QStringLiteral("6e3b1a90-4f2c-4d8e-a5b7-9c0d1e2f3a48");

// Suspends until the test releases the gate and then answers the id. The shared_ptr is taken by
// value so the gate stays alive inside the coroutine frame while it waits.
QCoro::Task<QString> gatedStart(std::shared_ptr<test::Gate> gate, QString id)
{
    co_await test::GateAwaiter{*gate};
    co_return id;
}

// A start entry with empty participant and material lists. The pass defaults to cloud, and the
// cloud-off test passes localOnly.
MeetingEntry startEntry(StartGatePass pass = StartGatePass::cloud)
{
    PreMeetingForm form;
    form.participants = std::make_shared<const QList<Participant>>();
    form.materials = std::make_shared<const QList<PreMeetingMaterialInput>>();
    return MeetingEntryStart{std::make_shared<const PreMeetingForm>(std::move(form)), pass};
}

} // namespace

// Each private slot runs as one test between init and cleanup, with new mocks, streams, router and
// window each time.
class MeetingPageTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<MockAreaPorts> m_port;
    std::unique_ptr<StreamController<MeetingState>> m_meetingStates;
    std::unique_ptr<StreamController<TranscriptUpdate>> m_transcript;
    std::unique_ptr<Router> m_router;
    // QPointer because deleting the window also deletes the page, which is its child.
    QPointer<QWidget> m_window;
    QPointer<MeetingPage> m_page;
    std::shared_ptr<test::Gate> m_startGate;

    // Runs pending events so that queued dispatches and resumed coroutines take effect before the
    // next check.
    static void settle() { test::drainEvents(); }

    // findChildren may return several widgets with the same name, and any one of them visible is
    // enough. isVisibleTo checks visibility up to m_window rather than on screen.
    bool visible(const QString& key) const
    {
        for (QWidget* widget : m_page->findChildren<QWidget*>(key)) {
            if (widget->isVisibleTo(m_window))
                return true;
        }
        return false;
    }

    // findChild returns the first match or nullptr, and the tests dereference the result directly,
    // so a missing name crashes the test.
    template <typename W>
    W* child(const QString& key) const
    {
        return m_page->findChild<W*>(key);
    }

    // The page is parented to the window and sized to fill it. Nothing the page queues runs until
    // the test calls settle.
    void open(MeetingEntry entry)
    {
        m_page = new MeetingPage(*m_container, m_router.get(), std::move(entry), m_window);
        m_page->resize(m_window->size());
        m_window->show();
    }

    // Pushes a core state for kMeeting onto the stream the page listens to. The third field is
    // true only for recording.
    void emitState(MeetingStateStatus status)
    {
        m_meetingStates->add(MeetingState{kMeeting, status, status == MeetingStateStatus::recording, std::nullopt,
                                          false});
        settle();
    }

private slots:
    // The meeting-state and transcript providers are overridden with test-owned streams, so each
    // test decides what the core reports. The root info notice answers true for any text.
    void init()
    {
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<MockAreaPorts>();
        m_meetingStates = std::make_unique<StreamController<MeetingState>>();
        m_transcript = std::make_unique<StreamController<TranscriptUpdate>>();
        test::usePort(*m_container, m_port);
        m_container->overrideWith(meetingStateStreamProvider, [this](Ref) { return m_meetingStates->stream(); });
        m_container->overrideWith(transcriptStreamProvider, [this](Ref) { return m_transcript->stream(); });
        m_container->overrideWith(rootInfoNoticeProvider,
                                  [](Ref) -> RootInfoNotice { return [](const QString&) { return true; }; });
        // A new, closed gate for each test, so every start stays pending until the test releases
        // it.
        m_startGate = std::make_shared<test::Gate>();

        // The defaults answer at once through test::ready. Only meetingStart is held back, so the
        // starting view can be seen.
        ON_CALL(m_port->account(), sensitiveConsentVersion()).WillByDefault([] {
            return test::ready(std::optional<QString>(QString::fromLatin1(kSensitiveConsentVersion)));
        });
        ON_CALL(m_port->settings(), getWorkBackground()).WillByDefault([] { return test::ready(std::optional<QList<QString>>()); });
        ON_CALL(m_port->settings(), cloudFeaturesEnabled()).WillByDefault([] { return test::ready(true); });
        ON_CALL(m_port->meetings(), generateMeetingId()).WillByDefault([] { return test::ready(kMeeting); });
        ON_CALL(m_port->meetings(), meetingStart(_, _, _, _, _, _))
            .WillByDefault([this](const QString& id, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return gatedStart(m_startGate, id);
            });
        ON_CALL(m_port->transcript(), getSpeakers(_)).WillByDefault([](const QString&) { return test::ready(QList<Speaker>{}); });
        ON_CALL(m_port->transcript(), getFinalSegments(_)).WillByDefault([](const QString&) {
            return test::ready(QList<TranscriptSegment>{});
        });
        ON_CALL(m_port->transcript(), getKeySegments(_)).WillByDefault([](const QString&) {
            return test::ready(QList<KeySegment>{});
        });
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([] { return test::ready(QList<Meeting>{}); });
        ON_CALL(m_port->meetings(), markMeetingAborted(_)).WillByDefault([](const QString&) { return test::readyVoid(); });
        ON_CALL(m_port->meetings(), meetingPause(_)).WillByDefault([](const QString&) { return test::readyVoid(); });
        ON_CALL(m_port->meetings(), meetingResume(_)).WillByDefault([](const QString&) { return test::readyVoid(); });
        ON_CALL(m_port->meetings(), isDriverAlive()).WillByDefault([] { return test::ready(true); });
        ON_CALL(m_port->meetings(), meetingEndFast(_)).WillByDefault([](const QString&) { return test::readyVoid(); });

        // The router starts at the pre-meeting route, and its redirect callback never redirects.
        m_router = std::make_unique<Router>(appRoutes(), QString::fromLatin1(kPreMeetingRoute),
                                            [](const RouteState&) { return std::optional<QString>(); });
        m_router->start();
        m_window = new QWidget;
        m_window->resize(1200, 760);
    }

    // The gate is released first so that a start still suspended can finish. The window, and with
    // it the page, is then deleted and its events drained before the router and container go. The
    // page was built on both of them, so destroying them first would leave it referring to freed
    // objects.
    void cleanup()
    {
        if (m_startGate && !m_startGate->open)
            m_startGate->release();
        delete m_window.data();
        settle();
        m_router.reset();
        m_container.reset();
    }

    // Three phases: before any settle, after settle with the start pending, and after the start
    // answers. By the last phase the controller must hold kMeeting.
    void startShowsTheStartingViewThenTheMeeting()
    {
        open(startEntry());
        QCOMPARE(m_page->objectName(), QStringLiteral("page-meeting"));
        // Before the first frame nothing has been dispatched: the meeting layout without a meeting.
        QVERIFY(visible(QStringLiteral("meeting-sidebar-placeholder")));
        QVERIFY(!visible(QStringLiteral("meeting-end-btn")));

        settle();
        QVERIFY(visible(QStringLiteral("meeting-starting-indicator")));
        QCOMPARE(child<QLabel>(QStringLiteral("meeting-starting-status"))->text(), QStringLiteral("正在连接会议..."));
        QVERIFY(!visible(QStringLiteral("meeting-top-bar")));

        m_startGate->release();
        settle();
        QVERIFY(!visible(QStringLiteral("meeting-starting-indicator")));
        QVERIFY(visible(QStringLiteral("meeting-recording-indicator")));
        QVERIFY(visible(QStringLiteral("meeting-mic-btn")));
        QVERIFY(visible(QStringLiteral("meeting-pause-btn")));
        QVERIFY(visible(QStringLiteral("meeting-end-btn")));
        QVERIFY(visible(QStringLiteral("meeting-sidebar-empty")));
        QCOMPARE(m_page->controller().state().meetingId, std::optional<QString>(kMeeting));
    }

    // The start is still pending when cancel is clicked. The meeting controller marks the
    // transition cancelled, and the route moves to the meetings list.
    void cancellingTheStartGoesToTheMeetingsList()
    {
        open(startEntry());
        settle();
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-starting-cancel")), Qt::LeftButton);
        QVERIFY(m_container->controller(meetingControllerProvider)->isTransitionCancelled());
        QCOMPARE(m_router->current().location, QString::fromLatin1(kMeetingsRoute));
    }

    // An edit-draft entry is one this page rejects. It shows the entry error, and its back button
    // leads to the meetings list.
    void aDraftEntryShowsTheEntryErrorAndLeadsBack()
    {
        open(MeetingEntryEditDraft{kMeeting});
        settle();
        QVERIFY(visible(QStringLiteral("meeting-init-error-back")));
        QCOMPARE(child<QLabel>(QStringLiteral("meeting-init-error-text"))->text(), QStringLiteral("会议入口参数错误"));
        QVERIFY(m_page->isShown());
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-init-error-back")), Qt::LeftButton);
        QCOMPARE(m_router->current().location, QString::fromLatin1(kMeetingsRoute));
        // Gone from the screen, though the widget lives on until the router's view drops it.
        QVERIFY(!m_page->isShown());
    }

    // The click must call meetingPause exactly once, but the overlay appears only after the core's
    // paused state arrives. Resume removes it. verifyAndClearExpectations checks the Times(1)
    // counts before teardown.
    void pauseBringsTheOverlayAndResumeTakesItAway()
    {
        open(startEntry());
        m_startGate->release();
        settle();
        EXPECT_CALL(m_port->meetings(), meetingPause(kMeeting)).Times(1);
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-pause-btn")), Qt::LeftButton);
        settle();
        emitState(MeetingStateStatus::paused);
        QVERIFY(visible(QStringLiteral("meeting-paused-overlay")));
        QVERIFY(visible(QStringLiteral("meeting-paused-label")));

        EXPECT_CALL(m_port->meetings(), meetingResume(kMeeting)).Times(1);
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-resume-btn")), Qt::LeftButton);
        settle();
        QVERIFY(!visible(QStringLiteral("meeting-paused-overlay")));
        QVERIFY(visible(QStringLiteral("meeting-recording-indicator")));
        QVERIFY(m_port->verifyAndClearExpectations());
    }

    // The microphone and reconnect buttons reach the live meeting's controller.
    void microphoneAndReconnectReachTheCore()
    {
        open(startEntry());
        m_startGate->release();
        settle();
        EXPECT_CALL(m_port->meetings(), setMicMuted(true)).WillOnce([](bool) { return test::ready(true); });
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-mic-btn")), Qt::LeftButton);
        settle();
        QCOMPARE(child<QPushButton>(QStringLiteral("meeting-mic-btn"))->text(), QStringLiteral("已静音"));

        m_meetingStates->add(MeetingState{kMeeting, MeetingStateStatus::recording, false,
                                          QStringLiteral("转写已暂停，正在重连"), false});
        settle();
        QVERIFY(visible(QStringLiteral("meeting-degraded-bar")));
        EXPECT_CALL(m_port->meetings(), reconnectNow(kMeeting)).WillOnce([](const QString&) { return test::readyVoid(); });
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-reconnect-btn")), Qt::LeftButton);
        settle();
        QVERIFY(m_port->verifyAndClearExpectations());
    }

    // The core may say the audio stopped (the disk is full) before the
    // start's answer reaches the page: the page says it once it shows the
    // meeting, under the header that still says the meeting runs.
    void aRecordingStoppedAtTheStartIsSaidOnceTheMeetingShows()
    {
        // The stopped-audio state arrives while the start is still pending. The notice must still
        // appear after the start answers, together with the recording indicator and end button.
        const QString diskFull =
            QStringLiteral("录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；转写仍在继续");
        open(startEntry());
        settle();
        m_meetingStates->add(MeetingState{kMeeting, MeetingStateStatus::recording, true, diskFull, true});
        settle();
        m_startGate->release();
        settle();
        QVERIFY(visible(QStringLiteral("meeting-recording-notice")));
        QCOMPARE(child<QLabel>(QStringLiteral("meeting-recording-notice-text"))->text(), diskFull);
        QVERIFY(visible(QStringLiteral("meeting-recording-indicator")));
        QVERIFY(visible(QStringLiteral("meeting-end-btn")));
    }

    // With the cloud features off the page says live transcription is off
    // and why, reports no speech link, asks no consent to cloud processing,
    // and "去设置" opens the settings over it at the switch.
    void aMeetingWithTheCloudFeaturesOffSaysItHasNoLiveTranscription()
    {
        // The override must come before open, since the page reads the setting while it starts.
        // Times(0) requires that consent is never asked.
        ON_CALL(m_port->settings(), cloudFeaturesEnabled()).WillByDefault([] { return test::ready(false); });
        EXPECT_CALL(m_port->account(), sensitiveConsentVersion()).Times(0);
        open(startEntry(StartGatePass::localOnly));
        m_startGate->release();
        settle();
        emitState(MeetingStateStatus::recording);
        QVERIFY(visible(QStringLiteral("meeting-recording-indicator")));
        QVERIFY(visible(QStringLiteral("meeting-cloud-off-bar")));
        QCOMPARE(child<QLabel>(QStringLiteral("meeting-cloud-off-text"))->text(),
                 QStringLiteral("实时转写已关闭：云端功能已关闭，本场会议的音频与文本不会上传到云端，"
                                "不显示实时转写，结束后也不会生成智能纪要。"));
        QVERIFY(!visible(QStringLiteral("meeting-asr-label")));
        QVERIFY(!visible(QStringLiteral("meeting-asr-dot")));
        // Said once: neither the transcript nor the speakers are awaited under it.
        QVERIFY(!visible(QStringLiteral("final-empty")));
        QVERIFY(!visible(QStringLiteral("meeting-sidebar-empty")));
        QVERIFY(visible(QStringLiteral("meeting-sidebar-untranscribed")));
        QVERIFY(m_port->verifyAndClearExpectations());

        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-cloud-off-settings")), Qt::LeftButton);
        // qWaitFor keeps processing events until the router reaches the settings route or the wait
        // times out. canPop and isShown show that settings was pushed over the page, not swapped
        // in for it.
        QVERIFY(QTest::qWaitFor([&] { return m_router->current().location == QString::fromLatin1(kSettingsRoute); }));
        QCOMPARE(m_router->current().argument.as<SettingsLanding>(), std::optional(SettingsLanding::cloudFeatures));
        QVERIFY2(m_router->canPop(), "pushed over the meeting page, which goes on under it");
        QVERIFY(m_page->isShown());
    }

    // With cloud features on, the empty transcript and sidebar placeholders appear in place of the
    // cloud-off bar, together with the ASR status.
    void aMeetingWithTheCloudFeaturesOnShowsItsSpeechLink()
    {
        open(startEntry());
        m_startGate->release();
        settle();
        emitState(MeetingStateStatus::recording);
        QVERIFY(!visible(QStringLiteral("meeting-cloud-off-bar")));
        QVERIFY(visible(QStringLiteral("final-empty")));
        QVERIFY(visible(QStringLiteral("meeting-sidebar-empty")));
        QVERIFY(visible(QStringLiteral("meeting-asr-label")));
        QCOMPARE(child<QLabel>(QStringLiteral("meeting-asr-label"))->text(), QStringLiteral("ASR 已连接"));
    }

    // Ending goes to the post-meeting route for this meeting's id.
    void endingGoesToTheNotes()
    {
        open(startEntry());
        m_startGate->release();
        settle();
        QTest::mouseClick(child<QPushButton>(QStringLiteral("meeting-end-btn")), Qt::LeftButton);
        settle();
        QCOMPARE(m_router->current().location, QStringLiteral("/postmeeting/") + kMeeting);
    }
};

} // namespace cf

// Runs the test object's private slots as tests. The moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(cf::MeetingPageTest)
#include "meeting_page_test.moc"
