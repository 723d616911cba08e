// The meeting page's body driven with plain values: which view and which
// controls are on screen in each page state, the top bar's variants, what
// each button calls, and the paused overlay holding back the input.

#include "features/meeting/ui/meeting_page_view.h"

#include <cstdlib>
#include <map>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/services/meeting_service.h"
#include "core/services/transcript_service.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

// Drives MeetingPageView directly through setValues with hand-built MeetingPageViewValues and
// checks it only by object names: which keyed widgets the window can see for each mix of entry
// error, starting, meeting id, pause and busy, plus the top bar's elapsed time, degraded strip,
// ASR label and overlay title. Every test gets a new window and view from init, built over a
// ProviderContainer whose meeting, transcript and speaker services wrap nice mocks, so the inner
// panes can build without any scripted answers. The page's actions only bump counters in m_calls,
// so a test can assert exactly which callback a button reached and how often. The paused case also
// checks that the overlay swallows clicks and keys meant for widgets under it.
const QString kMeeting = QStringLiteral("3c1f9a52-7d4e-4b8a-9e21-6f0d2c5b8a17");
// 2026-12-15 08:00 UTC: a start an hour or so back.
constexpr qint64 kStartedAtMs = 1797321600000;

// Every key whose presence the page's states decide.
const QStringList kKeys = {
    QStringLiteral("meeting-init-error-back"),  QStringLiteral("meeting-starting-indicator"),
    QStringLiteral("meeting-starting-cancel"),  QStringLiteral("meeting-top-bar"),
    QStringLiteral("meeting-sidebar-placeholder"), QStringLiteral("meeting-recording-indicator"),
    QStringLiteral("meeting-elapsed-time"),     QStringLiteral("meeting-paused-label"),
    QStringLiteral("meeting-mic-btn"),          QStringLiteral("meeting-pause-btn"),
    QStringLiteral("meeting-end-btn"),          QStringLiteral("meeting-paused-overlay"),
    QStringLiteral("meeting-resume-btn"),       QStringLiteral("meeting-paused-end-btn"),
    QStringLiteral("meeting-asr-label"),        QStringLiteral("draft-empty"),
};

} // namespace

} // namespace cf

// QTest data columns can carry MeetingPageViewValues only once it is a registered metatype, and
// the macro must stand at global scope, which is why the cf namespace is closed and reopened
// around it.
Q_DECLARE_METATYPE(cf::MeetingPageViewValues)

namespace cf {

// Each private slot is a QTest test function; init and cleanup run around every one, and each slot
// ending in _data feeds rows to the slot of the same name without that suffix.
class MeetingPageViewTest final : public QObject {
    Q_OBJECT

private:
    // Lives for the whole run; init overrides its three service providers again before each view
    // is composed from it.
    ProviderContainer m_container;
    // NiceMock lets calls that no test expects return defaults without warnings; the same two port
    // objects are handed to every service the overrides build.
    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> m_meetingsPort =
        std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_transcriptPort =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    // QPointer turns null once the window is deleted instead of dangling; the view is the window's
    // child and goes with it.
    QPointer<QWidget> m_window;
    MeetingPageView* m_view = nullptr;
    // Keyed by the name given in countingActions; comparing the whole map checks that exactly one
    // action fired and fired once.
    std::map<QString, int> m_calls;

    // Every callback is built by count, so a press anywhere shows up under its action's name; the
    // two trailing empty entries leave those content actions unset, so no test can count them.
    MeetingPageViewActions countingActions()
    {
        // The name is a string literal with static storage, so the returned closure can keep the
        // raw pointer and convert it on each call.
        const auto count = [this](const char* name) {
            return [this, name] { ++m_calls[QString::fromLatin1(name)]; };
        };
        return {count("back"), count("cancelStart"),
                MeetingContentActions{count("end"), count("pause"), count("toggleMic"), count("reconnect"),
                                      count("resume"), count("openCloudSettings"), {}, {}}};
    }

    // Several widgets may share one object name, so the key counts as shown if any of them is
    // visible relative to the window; isVisibleTo ignores whether the window itself is mapped.
    bool visible(const QString& key) const
    {
        const QList<QWidget*> found = m_view->findChildren<QWidget*>(key);
        for (QWidget* widget : found) {
            if (widget->isVisibleTo(m_window))
                return true;
        }
        return false;
    }

    // Logs the missing key before the caller dereferences null, so a crash in a test points at the
    // name that was not found.
    template <typename W>
    W* child(const QString& key) const
    {
        W* widget = m_view->findChild<W*>(key);
        if (!widget)
            qWarning("missing %s", qPrintable(key));
        return widget;
    }

    // A meeting that records, started at kStartedAtMs.
    static MeetingPageViewValues running()
    {
        // Everything not set here keeps its default, so the meeting is not paused, not busy and
        // the microphone is on.
        MeetingPageViewValues values;
        values.content.meetingId = kMeeting;
        values.content.isRecording = true;
        values.content.startedAtMs = kStartedAtMs;
        return values;
    }

    // Built on running so a paused meeting still has its id, recording flag and start time; the
    // optional text is what the topBar rows expect in the overlay title rather than in a strip.
    static MeetingPageViewValues paused(std::optional<QString> degraded = std::nullopt)
    {
        MeetingPageViewValues values = running();
        values.content.isMeetingPaused = true;
        values.content.degradedMessage = std::move(degraded);
        return values;
    }

    // setValues may leave layout and show/hide work queued; processing events first makes the
    // checks see the settled widgets.
    void show(const MeetingPageViewValues& values)
    {
        m_view->setValues(values);
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        // The panes inside reach the core through these; no test scripts them.
        m_container.overrideWith(meetingServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingService> {
            // Constructed anew on each read of the provider, all over the same two mock ports.
            return std::make_shared<MeetingService>(m_meetingsPort, m_transcriptPort, nullptr);
        });
        m_container.overrideWith(transcriptServiceProvider, [this](Ref) -> std::shared_ptr<const TranscriptService> {
            return std::make_shared<TranscriptService>(m_meetingsPort, m_transcriptPort);
        });
        m_container.overrideWith(speakerServiceProvider, [this](Ref) -> std::shared_ptr<const SpeakerService> {
            return std::make_shared<SpeakerService>(m_transcriptPort);
        });
        // Cleared before the view exists so counts never leak from the previous test.
        m_calls.clear();
        m_window = new QWidget;
        // A fixed size makes the geometry checks in actionRowCoversNothing and the button grabs
        // repeatable.
        m_window->resize(1200, 760);
        // The view is the window's child, so deleting the window in cleanup also deletes it;
        // m_view is reassigned here before any use.
        m_view = new MeetingPageView(composeLiveMeetingFeeds(m_container), countingActions(), m_window);
        m_view->resize(m_window->size());
        m_window->show();
        // Geometry, childAt and grab only give real answers once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Deleting the window takes the view, any snack bar host and added buttons with it; m_view is
    // left pointing at freed memory until the next init.
    void cleanup() { delete m_window.data(); }

    // Each row lists exactly the keys from kKeys that must be visible; every other key in kKeys
    // must be hidden.
    void visibility_data()
    {
        QTest::addColumn<MeetingPageViewValues>("values");
        QTest::addColumn<QStringList>("shown");

        // Starting and a running meeting are set too, to prove the entry error alone decides the
        // screen: only the back button is left.
        MeetingPageViewValues entryError = running();
        entryError.entryError = QStringLiteral("会议入口参数错误");
        entryError.starting = true;
        QTest::newRow("entry error wins over everything")
            << entryError << QStringList{QStringLiteral("meeting-init-error-back")};

        // No meeting id is needed for the starting screen; it shows only the indicator and its
        // cancel button.
        MeetingPageViewValues starting;
        starting.starting = true;
        starting.statusText = QStringLiteral("正在准备会议...");
        QTest::newRow("starting")
            << starting << QStringList{QStringLiteral("meeting-starting-indicator"),
                                       QStringLiteral("meeting-starting-cancel")};

        // Behind the consent dialogs of a start nothing is heard yet.
        QTest::newRow("no meeting id")
            << MeetingPageViewValues{}
            << QStringList{QStringLiteral("meeting-top-bar"), QStringLiteral("meeting-sidebar-placeholder")};

        // The full running screen: recording indicator, elapsed time, the three action buttons and
        // the empty draft hint.
        QTest::newRow("running, not busy")
            << running()
            << QStringList{QStringLiteral("meeting-top-bar"), QStringLiteral("meeting-recording-indicator"),
                           QStringLiteral("meeting-elapsed-time"), QStringLiteral("meeting-mic-btn"),
                           QStringLiteral("meeting-pause-btn"), QStringLiteral("meeting-end-btn"),
                           QStringLiteral("meeting-asr-label"), QStringLiteral("draft-empty")};

        // While busy the action row and the draft hint go, but the header still shows the
        // recording state.
        MeetingPageViewValues runningBusy = running();
        runningBusy.content.busy = true;
        QTest::newRow("running, busy")
            << runningBusy
            << QStringList{QStringLiteral("meeting-top-bar"), QStringLiteral("meeting-recording-indicator"),
                           QStringLiteral("meeting-elapsed-time"), QStringLiteral("meeting-asr-label"),
                           QStringLiteral("draft-empty")};

        // Paused hides the microphone and pause buttons and the draft hint; the row's end button
        // stays visible under the overlay, next to the overlay's own resume and end buttons.
        QTest::newRow("paused, not busy")
            << paused()
            << QStringList{QStringLiteral("meeting-top-bar"), QStringLiteral("meeting-paused-label"),
                           QStringLiteral("meeting-end-btn"), QStringLiteral("meeting-paused-overlay"),
                           QStringLiteral("meeting-resume-btn"), QStringLiteral("meeting-paused-end-btn"),
                           QStringLiteral("meeting-asr-label")};

        // Paused and busy together drop the overlay and every button, leaving only the header
        // labels.
        MeetingPageViewValues pausedBusy = paused();
        pausedBusy.content.busy = true;
        QTest::newRow("paused, busy")
            << pausedBusy << QStringList{QStringLiteral("meeting-top-bar"), QStringLiteral("meeting-paused-label"),
                                         QStringLiteral("meeting-asr-label")};
    }

    // Checks both ways for every key: a listed key that is hidden fails, and so does an unlisted
    // key that shows; the failure message names the key.
    void visibility()
    {
        QFETCH(MeetingPageViewValues, values);
        QFETCH(QStringList, shown);
        show(values);
        for (const QString& key : kKeys)
            QVERIFY2(visible(key) == shown.contains(key), qPrintable(key));
    }

    // From paused back to running the overlay goes and the controls return.
    void leavingThePauseBringsBackTheControls()
    {
        // Paused first, so what is checked is the change back, not a fresh running screen.
        show(paused());
        show(running());
        QVERIFY(!visible(QStringLiteral("meeting-paused-overlay")));
        QVERIFY(visible(QStringLiteral("meeting-mic-btn")));
        // The pause button is looked up inside the meeting-content widget and must be enabled, not
        // just visible, after the pause ends.
        QVERIFY(child<QWidget>(QStringLiteral("meeting-content"))->findChild<QWidget*>(QStringLiteral("meeting-pause-btn"))->isEnabled());
    }

    // Each row gives the values, whether the elapsed time and degraded strip show, the ASR label's
    // text, and the overlay title, where an empty title means it is not checked.
    void topBar_data()
    {
        QTest::addColumn<MeetingPageViewValues>("values");
        QTest::addColumn<bool>("elapsed");
        QTest::addColumn<bool>("degradedBar");
        QTest::addColumn<QString>("asrText");
        QTest::addColumn<QString>("overlayTitle");

        // Without a start time there is nothing to count from, so the elapsed time is hidden while
        // recording goes on.
        MeetingPageViewValues noStart = running();
        noStart.content.startedAtMs = std::nullopt;
        QTest::newRow("start unknown: no elapsed time") << noStart << false << false << QStringLiteral("ASR 已连接")
                                                        << QString();

        // A degraded message while recording brings up the strip with that message and switches
        // the ASR label to its reconnecting text.
        MeetingPageViewValues degraded = running();
        degraded.content.degradedMessage = QStringLiteral("转写已暂停，正在重连");
        QTest::newRow("degraded while recording")
            << degraded << true << true << QStringLiteral("ASR 重连中") << QString();

        // During a user pause the same kind of message shows no strip; it becomes the overlay's
        // title, and the ASR label keeps its connected text.
        QTest::newRow("degraded during a user pause: text in the overlay")
            << paused(QStringLiteral("已达单场 5 小时上限，正在自动结束并保存")) << false << false
            << QStringLiteral("ASR 已连接") << QStringLiteral("已达单场 5 小时上限，正在自动结束并保存");

        // With no message the overlay shows its own default title.
        QTest::newRow("user pause without text") << paused() << false << false << QStringLiteral("ASR 已连接")
                                                 << QStringLiteral("会议已暂停");
    }

    void topBar()
    {
        QFETCH(MeetingPageViewValues, values);
        QFETCH(bool, elapsed);
        QFETCH(bool, degradedBar);
        QFETCH(QString, asrText);
        QFETCH(QString, overlayTitle);
        show(values);
        QCOMPARE(visible(QStringLiteral("meeting-elapsed-time")), elapsed);
        QCOMPARE(visible(QStringLiteral("meeting-degraded-bar")), degradedBar);
        QCOMPARE(child<QLabel>(QStringLiteral("meeting-asr-label"))->text(), asrText);
        // Only when the strip is expected are its text and its reconnect and end buttons checked.
        if (degradedBar) {
            QCOMPARE(child<QLabel>(QStringLiteral("meeting-degraded-text"))->text(), *values.content.degradedMessage);
            QVERIFY(visible(QStringLiteral("meeting-reconnect-btn")));
            QVERIFY(visible(QStringLiteral("meeting-end-degraded-btn")));
        }
        if (!overlayTitle.isEmpty())
            QCOMPARE(child<QLabel>(QStringLiteral("meeting-paused-title"))->text(), overlayTitle);
        // The recording label is checked only for rows that are not paused.
        if (!values.content.isMeetingPaused)
            QVERIFY(visible(QStringLiteral("meeting-recording-label")));
    }

    // Neither the draft hint nor a snack bar lies under the floating buttons.
    void actionRowCoversNothing()
    {
        // The host is the window's child, so a snack bar raised from the view is placed inside
        // this window.
        auto* host = new AppSnackBarHost(m_window);
        show(running());
        // Raised from m_view while the action row is shown, so its placement has to avoid the row.
        AppSnackBar::success(m_view, QStringLiteral("已暂存，可在会议记录中找到"));
        QCoreApplication::processEvents();
        const auto rectIn = [this](const QWidget* widget) {
            return QRect(widget->mapTo(m_window, QPoint(0, 0)), widget->size());
        };
        auto* hint = child<QLabel>(QStringLiteral("draft-empty"));
        QVERIFY(hint && hint->isVisibleTo(m_window));
        AppSnackBar* bar = host->currentSnackBar();
        QVERIFY(bar);
        // surfaceRect is in the bar's own coordinates; adding the bar's position moves it into its
        // parent's, which the test compares with window coordinates.
        const QRect surface = bar->surfaceRect().translated(bar->pos());
        // Measures the drawn text from the label's left edge rather than the whole label, so a
        // wide label whose text ends before the buttons still passes.
        const QRect hintText(hint->mapTo(m_window, QPoint(0, 0)),
                             QSize(hint->fontMetrics().horizontalAdvance(hint->text()), hint->height()));
        for (const QString& key : {QStringLiteral("meeting-mic-btn"), QStringLiteral("meeting-pause-btn"),
                                   QStringLiteral("meeting-end-btn")}) {
            const QRect button = rectIn(child<QPushButton>(key));
            QVERIFY2(!button.intersects(hintText), qPrintable(key));
            QVERIFY2(!button.intersects(surface), qPrintable(key));
        }
        // The label must be at least as wide as its text, or the measured rectangle would reach
        // past what is actually painted.
        QVERIFY(hint->width() >= hintText.width());

        // Once the row is gone the bar returns to the bottom.
        MeetingPageViewValues busy = running();
        busy.content.busy = true;
        show(busy);
        // With the row hidden the bar sits 10 px above the window's bottom; QRect::bottom is
        // inclusive, hence the +1, so a 760 px window needs bottom() to be 749.
        QCOMPARE(bar->surfaceRect().translated(bar->pos()).bottom() + 1, m_window->height() - 10);
    }

    // A pill focused from the keyboard wears a ring that differs clearly
    // from its fill along its edge, and draws nothing in the corners
    // outside its rounded shape (where the toolkit's square would go).
    void pillButtonsShowTheirFocus_data()
    {
        // One row per pill button of the action row.
        QTest::addColumn<QString>("key");
        QTest::newRow("mic") << QStringLiteral("meeting-mic-btn");
        QTest::newRow("pause") << QStringLiteral("meeting-pause-btn");
        QTest::newRow("end") << QStringLiteral("meeting-end-btn");
    }

    void pillButtonsShowTheirFocus()
    {
        QFETCH(QString, key);
        show(running());
        // An active window is needed for the button to take real keyboard focus and draw its focus
        // style.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        auto* button = child<QPushButton>(key);
        QVERIFY(button && button->isVisible());
        // The unfocused grab is the baseline every pixel of the focused one is compared with.
        const QImage plain = button->grab().toImage();
        // The tab reason marks the focus as coming from the keyboard, the case in which the ring
        // is expected.
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        const QImage focused = button->grab().toImage();
        QCOMPARE(focused.size(), plain.size());
        // Grabs are in device pixels, so logical coordinates are scaled by the image's ratio
        // before sampling.
        const qreal ratio = focused.devicePixelRatio();
        const auto at = [ratio](const QImage& image, int x, int y) {
            return image.pixelColor(QPoint(x, y) * ratio);
        };
        // Sum of the per-channel differences, from 0 to 765; the edge needs at least 120, for
        // instance 40 in each of the three channels.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        const int middle = button->width() / 2;
        // Samples just inside the top and bottom edges at the horizontal middle, where a ring
        // would be drawn.
        for (const int y : {1, button->height() - 2}) {
            QVERIFY2(distance(at(focused, middle, y), at(plain, middle, y)) >= 120,
                     qPrintable(QStringLiteral("the edge at y=%1 hardly changes with the focus").arg(y)));
        }
        // Points 3 px in from each corner lie outside the rounded shape, so focusing must leave
        // them exactly as they were.
        for (const QPoint corner : {QPoint(3, 3), QPoint(button->width() - 4, 3), QPoint(3, button->height() - 4),
                                    QPoint(button->width() - 4, button->height() - 4)})
            QCOMPARE(at(focused, corner.x(), corner.y()), at(plain, corner.x(), corner.y()));
    }

    // Under the header, which still says the meeting runs, a strip says
    // in the core's words that its audio stopped; the controls stay.
    void aStoppedRecordingIsSaidUnderTheHeader()
    {
        // Without a notice in the values the strip must start hidden.
        show(running());
        QVERIFY(!visible(QStringLiteral("meeting-recording-notice")));
        MeetingPageViewValues values = running();
        // The trailing tag would vanish if the label parsed rich text, so the exact comparison
        // below also proves it is shown as plain text.
        values.content.recordingNotice =
            QStringLiteral("录音未保存：磁盘空间不足，录音已停止，停止前录下的部分仍会保留；转写仍在继续 <b>");
        show(values);
        QVERIFY(visible(QStringLiteral("meeting-recording-notice")));
        auto* text = child<QLabel>(QStringLiteral("meeting-recording-notice-text"));
        QCOMPARE(text->text(), *values.content.recordingNotice);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        for (const QString& key : {QStringLiteral("meeting-recording-label"), QStringLiteral("meeting-mic-btn"),
                                   QStringLiteral("meeting-pause-btn"), QStringLiteral("meeting-end-btn")})
            QVERIFY2(visible(key), qPrintable(key));
        const QWidget* bar = child<QWidget>(QStringLiteral("meeting-top-bar"));
        // The strip's top must be at or below the bar's bottom edge, so it never overlaps the
        // header.
        QVERIFY(child<QWidget>(QStringLiteral("meeting-recording-notice"))->mapTo(m_window, QPoint(0, 0)).y() >=
                bar->mapTo(m_window, QPoint(0, bar->height())).y());
    }

    void elapsedTimeCountsFromTheStart()
    {
        MeetingPageViewValues values = running();
        // The start is set 1 h 2 min 5 s ago; only the prefix 01:02:0 is checked, so the label may
        // tick up to 01:02:09 before being read.
        values.content.startedAtMs = QDateTime::currentMSecsSinceEpoch() - (3600 + 2 * 60 + 5) * 1000;
        show(values);
        QVERIFY(child<QLabel>(QStringLiteral("meeting-elapsed-time"))->text().startsWith(QStringLiteral("01:02:0")));
    }

    void microphoneButtonShowsTheMute_data()
    {
        // Each row pairs the mute state with the button label and the draft hint it must produce.
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("draftHint");
        QTest::newRow("on") << false << QStringLiteral("麦克风") << QStringLiteral("正在聆听，转写草稿将实时出现在这里…");
        QTest::newRow("muted") << true << QStringLiteral("已静音") << QStringLiteral("麦克风已静音，取消静音后继续转写");
    }

    void microphoneButtonShowsTheMute()
    {
        QFETCH(bool, muted);
        QFETCH(QString, label);
        QFETCH(QString, draftHint);
        MeetingPageViewValues values = running();
        // Muting changes both the button's label and the draft hint, and the hint must stay
        // visible while muted.
        values.content.isMicMuted = muted;
        show(values);
        QCOMPARE(child<QPushButton>(QStringLiteral("meeting-mic-btn"))->text(), label);
        QCOMPARE(child<QLabel>(QStringLiteral("draft-empty"))->text(), draftHint);
        QVERIFY(visible(QStringLiteral("draft-empty")));
    }

    void buttonsCallTheirActions_data()
    {
        QTest::addColumn<MeetingPageViewValues>("values");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");
        // Only the entry error is set, so the back button is the one on screen.
        MeetingPageViewValues entryError;
        entryError.entryError = QStringLiteral("初始化失败，请重试");
        MeetingPageViewValues starting;
        starting.starting = true;
        MeetingPageViewValues degraded = running();
        degraded.content.degradedMessage = QStringLiteral("转写已暂停，正在重连");
        // A copy of the degraded values with busy added, for the row where an end is already in
        // flight.
        MeetingPageViewValues degradedBusy = degraded;
        degradedBusy.content.busy = true;
        // Each row names the values, the button to click and the action name expected in m_calls.
        QTest::newRow("back") << entryError << QStringLiteral("meeting-init-error-back") << QStringLiteral("back");
        QTest::newRow("cancel") << starting << QStringLiteral("meeting-starting-cancel")
                                << QStringLiteral("cancelStart");
        QTest::newRow("mic") << running() << QStringLiteral("meeting-mic-btn") << QStringLiteral("toggleMic");
        QTest::newRow("pause") << running() << QStringLiteral("meeting-pause-btn") << QStringLiteral("pause");
        QTest::newRow("end") << running() << QStringLiteral("meeting-end-btn") << QStringLiteral("end");
        QTest::newRow("reconnect") << degraded << QStringLiteral("meeting-reconnect-btn")
                                   << QStringLiteral("reconnect");
        QTest::newRow("end from the degraded bar") << degraded << QStringLiteral("meeting-end-degraded-btn")
                                                   << QStringLiteral("end");
        // Still there while an end is in flight; the page ignores the press.
        QTest::newRow("end from the degraded bar while busy")
            << degradedBusy << QStringLiteral("meeting-end-degraded-btn") << QStringLiteral("end");
        QTest::newRow("resume") << paused() << QStringLiteral("meeting-resume-btn") << QStringLiteral("resume");
        QTest::newRow("end from the overlay") << paused() << QStringLiteral("meeting-paused-end-btn")
                                              << QStringLiteral("end");
    }

    void buttonsCallTheirActions()
    {
        QFETCH(MeetingPageViewValues, values);
        QFETCH(QString, key);
        QFETCH(QString, action);
        show(values);
        auto* button = child<QPushButton>(key);
        QVERIFY(button);
        // A button that is not visible could not be clicked by a user, so the click only counts
        // once this holds.
        QVERIFY(button->isVisibleTo(m_window));
        QTest::mouseClick(button, Qt::LeftButton);
        // The whole map must equal a single entry with count 1: any other action or a double call
        // fails; the busy degraded row still expects the view to forward the press.
        QCOMPARE(m_calls, (std::map<QString, int>{{action, 1}}));
    }

    // The end button of the action row stays under the scrim: a click there
    // and keys meant for the layout reach nothing.
    void pausedOverlayTakesTheInput()
    {
        // Loading one speaker makes the sidebar build a name field, giving the overlay something
        // under it to keep input away from.
        m_container.controller(speakersControllerProvider)->load({{0, std::nullopt}});
        show(running());
        auto* field = child<QLineEdit>(QStringLiteral("speaker-label-0-input"));
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("ab"));
        // Typing reaches the field while the meeting runs, so its later refusal is caused by the
        // pause alone.
        QCOMPARE(field->text(), QStringLiteral("ab"));

        show(paused());
        auto* endUnder = child<QPushButton>(QStringLiteral("meeting-end-btn"));
        // The row's end button is still laid out and visible, only covered.
        QVERIFY(endUnder->isVisibleTo(m_window));
        const QPoint centre = endUnder->mapTo(m_window, endUnder->rect().center());
        // childAt returns the topmost widget at that point, which is whatever covers the end
        // button; the click goes there at the matching local position, as a real click would.
        QWidget* hit = m_window->childAt(centre);
        QVERIFY(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_window, centre));
        // A second click aimed at the name field's centre also lands on whatever lies on top of
        // it.
        QTest::mouseClick(m_window->childAt(field->mapTo(m_window, field->rect().center())), Qt::LeftButton);
        QVERIFY(m_calls.empty());

        // After the pause the focus must have left the name field for another widget.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus != field);
        // Typing and three tabs from there must neither reach the field nor move focus back into
        // it.
        QTest::keyClicks(focus, QStringLiteral("cd"));
        QTest::keyClick(focus, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ef"));
        QCOMPARE(field->text(), QStringLiteral("ab"));
        QVERIFY(!field->hasFocus());
        // Tab goes round the card's buttons only.
        QWidget* card = child<QWidget>(QStringLiteral("meeting-paused-overlay"));
        // The final focus is inside the overlay card, so tabbing cycles only through its buttons.
        QVERIFY(card->isAncestorOf(QApplication::focusWidget()));
        // Neither the clicks nor the keys may have reached any action, including the covered end
        // button.
        QVERIFY(m_calls.empty());
    }
};

} // namespace cf

// Creates the application object the widgets need and runs every test slot of the class.
QTEST_MAIN(cf::MeetingPageViewTest)
#include "meeting_page_view_test.moc"
