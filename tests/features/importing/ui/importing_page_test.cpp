// The import page over a scripted core, found by its keys: each stage's
// widgets, drops of media, materials and folders, the upload's progress,
// the failure and the way back by retry.

#include "features/importing/ui/importing_page.h"

#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "app/router/router_view.h"
#include "core/consent/sensitive_consent.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "features/importing/logic/importing_page_controller.h"
#include "features/importing/ui/audio_file_picker.h"
#include "features/importing/ui/import_elided_label.h"
#include "features/importing/ui/import_file_chooser.h"
#include "features/preparation/ui/pre_meeting_form_card.h"
#include "native/api_error.h"
#include "native/generated/mock_account_port.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_import_port.h"
#include "native/generated/mock_materials_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/fake_clock.h"
#include "support/meeting_samples.h"
#include "support/run_task.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

using testing::_;

// The one meeting id used throughout. generateMeetingId returns it, so the ids in upload failures,
// meeting states and postmeeting routes all match the page's own meeting.
const QString kMeeting = QStringLiteral("6e3b1a90-4f2c-4d8e-a5b7-9c0d1e2f3a48");

// Builds an Uploading progress event. For example, uploading(1, 8) is one eighth done.
ImportProgress uploading(std::uint64_t uploaded, std::uint64_t total)
{
    return {ImportProgress::Uploading{uploaded, total}};
}

// Stands in for materialConvert but suspends on the gate until the test calls release(). It then
// yields the same result as the default mock, which lets a test watch the page while a conversion
// is still pending.
QCoro::Task<MaterialConvertResult> gatedConvert(std::shared_ptr<test::Gate> gate)
{
    co_await test::GateAwaiter{*gate};
    co_return MaterialConvertResult{QStringLiteral("mat-1"), QStringLiteral("# notes"), FileType::docx};
}

// An imported meeting in the given status, started a minute before now. The stale-import test
// bases its fake clock on startedAtMs, so only this offset depends on real time.
Meeting importingMeeting(MeetingStatus status)
{
    Meeting meeting{};
    meeting.id = kMeeting;
    meeting.title = QStringLiteral("周会录音");
    meeting.status = status;
    meeting.source = QStringLiteral("imported");
    meeting.startedAtMs = QDateTime::currentMSecsSinceEpoch() - 60'000;
    return meeting;
}

} // namespace

// A QtTest suite that drives ImportingPage through its object names. Each test gets a fresh
// provider container whose ports are gmock objects, a router started at /importing and a host
// window. The test feeds the page's streams by hand and reads the results back from the
// controller's state, the visible widgets, the snack bar and the router.
class ImportingPageTest final : public QObject {
    Q_OBJECT

private:
    // Recreated in init() for each test and reset in cleanup() after the page is gone, because the
    // page is built on a reference to it.
    std::unique_ptr<ProviderContainer> m_container;
    // All port mocks. The ON_CALL defaults from init() apply unless a test replaces them before
    // open().
    std::shared_ptr<MockAreaPorts> m_port;
    // Serves meetingStateStreamProvider. The test pushes MeetingState values here to end or abort
    // the import.
    std::unique_ptr<StreamController<MeetingState>> m_meetingStates;
    // The stream that every importAudioUpload call returns. Tests add Uploading, UploadCompleted
    // or Failed events to it by hand.
    std::unique_ptr<StreamController<ImportProgress>> m_upload;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<AppSnackBarHost> m_snackBars;
    // A QPointer because the window, or a RouterView, owns the page. It turns null if its owner
    // deletes the page first.
    QPointer<ImportingPage> m_page;
    // Read by the picker override each time the picker runs, so it must be set before the pick
    // button is clicked. An empty value means nothing was picked.
    std::optional<PickedMediaFile> m_picked;
    // When true, the picker override throws instead of returning a file.
    bool m_pickerFails = false;
    // The value cloudFeaturesEnabled reports. It is read on each call, so a test can change it
    // before open().
    bool m_cloudOn = true;
    // Every path passed to the default materialConvert, in call order. A test can use it to prove
    // that a drop converted nothing.
    QStringList m_converted;

    // Runs pending events and queued work so that coroutine results and signals reach the widgets
    // before the next check.
    static void settle() { test::drainEvents(); }

    // True if any widget with this object name would show once the window is shown. Several
    // widgets can share a key across stages, so one hidden match does not decide the result.
    bool visible(const QString& key) const
    {
        for (QWidget* widget : m_window->findChildren<QWidget*>(key)) {
            if (widget->isVisibleTo(m_window.get()))
                return true;
        }
        return false;
    }

    // Returns the first visible widget of type W with this key, or nullptr. Callers that use the
    // result directly assume the widget is present.
    template <typename W>
    W* child(const QString& key) const
    {
        for (W* widget : m_window->findChildren<W*>(key)) {
            if (widget->isVisibleTo(m_window.get()))
                return widget;
        }
        return nullptr;
    }

    // An ImportElidedLabel is read through fullText(); otherwise a QLabel's text is used. A
    // missing widget gives a "<missing key>" marker, so QCOMPARE fails with the key in its message
    // instead of dereferencing null.
    QString text(const QString& key) const
    {
        if (auto* elided = child<ImportElidedLabel>(key))
            return elided->fullText();
        auto* label = child<QLabel>(key);
        return label ? label->text() : QStringLiteral("<missing %1>").arg(key);
    }

    void click(const QString& key)
    {
        // Waits up to 2 s, since buttons appear only after asynchronous stage changes. On failure
        // the macro returns from this helper only.
        QVERIFY2(QTest::qWaitFor([&] { return child<QPushButton>(key) != nullptr; }, 2000), qPrintable(key));
        child<QPushButton>(key)->click();
        settle();
    }

    // The current snack bar's message, or an empty string if none is shown.
    QString snackBar() const
    {
        AppSnackBar* bar = m_snackBars->currentSnackBar();
        return bar ? bar->message() : QString();
    }

    // The page is parented to the window but is not in a layout, so it is sized to the window by
    // hand. An optional meeting id opens the page for an existing import, and an optional clock
    // replaces the real one.
    void open(std::optional<QString> meetingId = std::nullopt, std::unique_ptr<Clock> clock = nullptr)
    {
        m_page = new ImportingPage(*m_container, m_router.get(), std::move(meetingId), std::move(clock),
                                   m_window.get());
        m_page->resize(m_window->size());
        m_window->show();
        settle();
    }

    // Sends a drag-enter and then a drop with local-file URLs at the target's centre. sendEvent is
    // synchronous, so the stack-held QMimeData outlives both events.
    void drop(QWidget* target, const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        settle();
    }

    // Places the file in m_picked and then clicks the pick button, which makes the picker override
    // return it. The /media/ path never has to exist on disk.
    void selectFile(const QString& name, std::int64_t size)
    {
        m_picked = PickedMediaFile{name, QStringLiteral("/media/") + name, size};
        click(QStringLiteral("import-pick-button"));
    }

    // Picks a 4096-byte MP3, confirms the privacy prompt and waits until the stage leaves
    // selected. This assumes the default cloudOn = true; otherwise the privacy button never
    // appears and click() fails.
    void startUpload()
    {
        selectFile(QStringLiteral("talk.mp3"), 4096);
        click(QStringLiteral("import-start-upload"));
        click(QStringLiteral("import-privacy-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage != ImportStage::selected; }, 2000));
    }

private slots:
    void init()
    {
        // Everything is rebuilt per test, so an override or a stream from one test cannot reach
        // the next.
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<MockAreaPorts>();
        m_meetingStates = std::make_unique<StreamController<MeetingState>>();
        m_upload = std::make_unique<StreamController<ImportProgress>>();
        test::usePort(*m_container, m_port);
        m_container->overrideWith(meetingStateStreamProvider, [this](Ref) { return m_meetingStates->stream(); });
        // The picker provider returns a function that reads m_pickerFails and m_picked at the
        // moment it is called, not when the override is installed.
        m_container->overrideWith(audioFilePickerProvider, [this](Ref) -> AudioFilePicker {
            return [this](QWidget*) {
                if (m_pickerFails)
                    throw std::runtime_error("no portal");
                return test::ready(m_picked);
            };
        });
        // Resets the flags that the picker and the settings mock read, because the test object
        // lives across all tests.
        m_picked.reset();
        m_pickerFails = false;
        m_converted.clear();
        m_cloudOn = true;

        // These are defaults only. A test that wants different behaviour installs its own ON_CALL
        // or EXPECT_CALL before open().
        ON_CALL(m_port->account(), sensitiveConsentVersion()).WillByDefault([] {
            return test::ready(std::optional<QString>(QString::fromLatin1(kSensitiveConsentVersion)));
        });
        ON_CALL(m_port->settings(), cloudFeaturesEnabled()).WillByDefault([this] { return test::ready(m_cloudOn); });
        ON_CALL(m_port->settings(), getWorkBackground()).WillByDefault([] { return test::ready(std::optional<QList<QString>>()); });
        ON_CALL(m_port->meetings(), generateMeetingId()).WillByDefault([] { return test::ready(kMeeting); });
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([] { return test::ready(QList<Meeting>{}); });
        // Every upload attaches to the same m_upload stream, so the test alone decides what
        // progress the page sees and when.
        ON_CALL(m_port->import(), importAudioUpload(_, _, _, _, _, _))
            .WillByDefault([this](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&) {
                return m_upload->stream();
            });
        ON_CALL(m_port->import(), buildImportHotwords()).WillByDefault([] { return test::ready(QList<Hotword>{}); });
        ON_CALL(m_port->hotwords(), markPhrasesDone(_, _, _)).WillByDefault([](const auto&, const auto&, const auto&) {
            return test::readyVoid();
        });
        // Records each path and then returns a finished conversion at once. Tests that need the
        // conversion to wait replace this with gatedConvert.
        ON_CALL(m_port->materials(), materialConvert(_)).WillByDefault([this](const QString& path) {
            m_converted.append(path);
            return test::ready(MaterialConvertResult{QStringLiteral("mat-1"), QStringLiteral("# notes"), FileType::docx});
        });

        // Starts at /importing, so tests can compare the current pattern after a navigation.
        m_router = std::make_unique<Router>(appRoutes(), QStringLiteral("/importing"), nullptr);
        m_router->start();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 900);
        m_snackBars = std::make_unique<AppSnackBarHost>(m_window.get());
    }

    void cleanup()
    {
        // The page holds references to the container and the router, so it is destroyed first. If
        // it is already gone, the QPointer makes this a delete of nullptr.
        delete m_page.data();
        m_snackBars.reset();
        m_window.reset();
        m_router.reset();
        m_upload.reset();
        m_meetingStates.reset();
        m_container.reset();
        // Checks any EXPECT_CALL a test set, such as Times(0), before the mocks are released.
        m_port->verifyAndClearExpectations();
        m_port.reset();
    }

    void idleStageShowsTheDropCardAndTheGuide()
    {
        open();
        // The page is found by this object name elsewhere, so the name is part of what is checked.
        QVERIFY(m_page->objectName() == QStringLiteral("page-importing"));
        // The page's heading, in the heading size, not that of a card title.
        auto* title = child<QLabel>(QStringLiteral("import-page-title"));
        QVERIFY(title);
        QCOMPARE(title->font().pixelSize(), 20);
        for (const char* key : {"file-picker-card", "import-pick-button", "idle-privacy-policy-link"})
            QVERIFY2(visible(QString::fromLatin1(key)), key);
        for (const char* key : {"import-title-field", "import-floating-bar", "import-progress-card", "run-in-background",
                                "import-processing-pill", "import-background-hint"})
            QVERIFY2(!visible(QString::fromLatin1(key)), key);
        QStringList chips;
        for (QLabel* chip : m_window->findChildren<QLabel*>(QStringLiteral("import-format-chip")))
            chips.append(chip->text());
        // Only the count and the two ends of the chip list are pinned, which also pins their
        // order.
        QCOMPARE(chips.size(), 21);
        QCOMPARE(chips.first(), QStringLiteral("MP3"));
        QCOMPARE(chips.last(), QStringLiteral("3GP"));

        // The card as a whole opens the picker too.
        m_picked = PickedMediaFile{QStringLiteral("x.wav"), QStringLiteral("/media/x.wav"), 10};
        QWidget* card = child<QWidget>(QStringLiteral("file-picker-card"));
        // Clicks near the card's corner, away from the pick button, so it is the card's own click
        // handling that opens the picker.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
        // The picker's result arrives asynchronously, hence the wait instead of a direct compare.
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::selected; }, 2000));
        // An untouched form empties without a confirmation, unlike the filled form in the next
        // test.
        click(QStringLiteral("import-cancel-selected"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::idle);

        click(QStringLiteral("idle-privacy-policy-link"));
        QCOMPARE(m_router->current().pattern, QStringLiteral("/privacy"));
    }

    // A dialog that cannot be opened leaves the page idle with one message.
    void aPickerThatCannotOpenShowsOneMessage()
    {
        // The failing flag is set after open(), so only the click runs the throwing picker.
        open();
        m_pickerFails = true;
        click(QStringLiteral("import-pick-button"));
        // QTRY_COMPARE polls, because the exception surfaces through the asynchronous pick.
        QTRY_COMPARE(snackBar(), QStringLiteral("文件选择失败，请重试"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::idle);
        // After the failure the controller must be neither busy nor stuck, or the next pick would
        // be blocked.
        QVERIFY(!m_page->controller().state().busy);

        m_pickerFails = false;
        selectFile(QStringLiteral("talk.mp3"), 10);
        QCOMPARE(m_page->controller().state().stage, ImportStage::selected);
    }

    void pickedFileShowsTheFormAndTheFloatingBar()
    {
        open();
        // The name has two dots. The metadata below shows that the type is taken from the last
        // one: MP3, not FINAL.
        selectFile(QStringLiteral("talk.final.mp3"), 1536);
        QCOMPARE(m_page->controller().state().stage, ImportStage::selected);
        QVERIFY(!visible(QStringLiteral("file-picker-card")));
        for (const char* key : {"import-title-field", "import-agenda-field", "import-participant-add",
                                "import-cancel-selected", "import-repick", "import-start-upload"})
            QVERIFY2(visible(QString::fromLatin1(key)), key);
        QCOMPARE(text(QStringLiteral("import-selected-file-name")), QStringLiteral("talk.final.mp3"));
        // 1536 bytes / 1024 = 1.5, shown as 1.5 KB.
        QCOMPARE(text(QStringLiteral("import-selected-file-metadata")), QStringLiteral("MP3 · 1.5 KB"));

        // setText reaches the controller at once: the next line compares without settle().
        child<QLineEdit>(QStringLiteral("import-title-field"))->setText(QStringLiteral("周会"));
        QCOMPARE(m_page->controller().state().title, QStringLiteral("周会"));

        // Declining the upload leaves the form as it was.
        click(QStringLiteral("import-start-upload"));
        // Cancelling the privacy prompt must neither reset the title nor leave the start button
        // disabled.
        click(QStringLiteral("import-privacy-cancel"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::selected);
        QCOMPARE(child<QLineEdit>(QStringLiteral("import-title-field"))->text(), QStringLiteral("周会"));
        QVERIFY(child<QPushButton>(QStringLiteral("import-start-upload"))->isEnabled());

        // A filled form asks before it is emptied.
        click(QStringLiteral("import-cancel-selected"));
        // With a title typed, cancelling asks first; only confirming returns the page to idle and
        // clears the title in the state.
        click(QStringLiteral("import-cancel-confirm"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::idle);
        QVERIFY(visible(QStringLiteral("file-picker-card")));
        // The form's field is gone from the visible tree, not only emptied.
        QCOMPARE(child<QLineEdit>(QStringLiteral("import-title-field")), nullptr);
        QCOMPARE(m_page->controller().state().title, QString());
    }

    void dropsSplitIntoMediaAndMaterialsAndSkipFolders()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Real files are needed here, unlike with the picker, since a drop inspects the paths: the
        // upper-case extension, a second media file, a material and a folder.
        for (const char* name : {"a.MP3", "b.wav", "notes.docx"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0123456789");
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        open();

        drop(child<QWidget>(QStringLiteral("file-picker-card")),
             {dir.filePath(QStringLiteral("a.MP3")), dir.filePath(QStringLiteral("b.wav")),
              dir.filePath(QStringLiteral("notes.docx")), dir.filePath(QStringLiteral("folder"))});
        // The first media file in drop order wins. Its extension is matched regardless of case,
        // and its metadata shows the real 10-byte size.
        QCOMPARE(m_page->controller().state().stage, ImportStage::selected);
        QCOMPARE(text(QStringLiteral("import-selected-file-name")), QStringLiteral("a.MP3"));
        QCOMPARE(text(QStringLiteral("import-selected-file-metadata")), QStringLiteral("MP3 · 10 B"));
        // One message reports both the ignored second media file and the one material that cannot
        // be added yet.
        QCOMPARE(snackBar(), QStringLiteral("一次仅支持导入一个音视频文件，已选择 a.MP3，忽略其余 1 个音视频文件；"
                                            "1 个材料文件可在选定音视频后再拖入添加"));
        // On the drop card a material is only counted, never converted.
        QVERIFY(m_converted.isEmpty());
        // Cleared so that the next snackBar() check sees only the message from the second drop.
        m_snackBars->clearSnackBars();

        // On the selected card a material is converted and a folder is left out.
        drop(child<QWidget>(QStringLiteral("import-selected-card")),
             {dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("notes.docx"))});
        // Only the .docx reaches materialConvert, and the folder produces no call.
        QCOMPARE(m_converted, QStringList{dir.filePath(QStringLiteral("notes.docx"))});
        QCOMPARE(m_page->controller().state().materials.size(), 1);
        QCOMPARE(m_page->controller().state().materials.first().fileName, QStringLiteral("notes.docx"));
        QCOMPARE(snackBar(), QStringLiteral("已添加 1 个材料"));
        // Adding a material leaves the selected media file unchanged.
        QCOMPARE(text(QStringLiteral("import-selected-file-name")), QStringLiteral("a.MP3"));
    }

    void aConversionDisablesOnlyTheStartButton()
    {
        QTemporaryDir dir;
        // An empty file is enough, since the gated mock never reads it.
        QFile file(dir.filePath(QStringLiteral("notes.docx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto gate = std::make_shared<test::Gate>();
        ON_CALL(m_port->materials(), materialConvert(_)).WillByDefault([gate](const QString&) { return gatedConvert(gate); });
        open();
        selectFile(QStringLiteral("talk.mp3"), 4096);

        drop(child<QWidget>(QStringLiteral("import-selected-card")), {file.fileName()});
        // Only the start button waits for the conversion; cancel and repick stay enabled.
        QVERIFY(!child<QPushButton>(QStringLiteral("import-start-upload"))->isEnabled());
        QVERIFY(child<QPushButton>(QStringLiteral("import-cancel-selected"))->isEnabled());
        QVERIFY(child<QPushButton>(QStringLiteral("import-repick"))->isEnabled());
        // Cancel is enabled but refuses while a material is converting: a message is shown and the
        // stage stays selected.
        click(QStringLiteral("import-cancel-selected"));
        QCOMPARE(snackBar(), QStringLiteral("材料正在处理中，请稍后再试"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::selected);

        // Releasing the gate finishes the conversion; settle() lets its result reach the page.
        gate->release();
        settle();
        QVERIFY(child<QPushButton>(QStringLiteral("import-start-upload"))->isEnabled());
        QCOMPARE(m_page->controller().state().materials.size(), 1);
    }

    void openedForARunningImportShowsItTranscribing()
    {
        // listMeetings reports the meeting as importing, so opening the page for its id resumes
        // that import instead of starting at idle.
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([] {
            return test::ready(QList<Meeting>{importingMeeting(MeetingStatus::importing)});
        });
        open(kMeeting);
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::transcribing; }, 2000));
        settle();
        // When resumed, the file name shown is the meeting's title, and no metadata line is shown.
        QCOMPARE(text(QStringLiteral("import-file-name")), QStringLiteral("周会录音"));
        QVERIFY(!visible(QStringLiteral("import-file-metadata")));
        QCOMPARE(text(QStringLiteral("import-lane-upload-status")), QStringLiteral("已完成"));
        QCOMPARE(text(QStringLiteral("import-lane-terms-status")), QStringLiteral("已完成"));
        QCOMPARE(text(QStringLiteral("import-lane-terms-subtitle")),
                 QStringLiteral("参考过往会议的常用词，人名和术语识别更准"));
        QCOMPARE(text(QStringLiteral("import-lane-transcription-status")), QStringLiteral("转写中"));

        // Running in the background leaves the import page for /home.
        click(QStringLiteral("run-in-background"));
        QCOMPARE(m_router->current().pattern, QStringLiteral("/home"));
    }

    void openedForAnEndedImportGoesToItsMeeting()
    {
        // The same meeting, now ended, sends the page straight to its postmeeting route.
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([] {
            return test::ready(QList<Meeting>{importingMeeting(MeetingStatus::ended)});
        });
        open(kMeeting);
        QVERIFY(QTest::qWaitFor([&] { return m_router->current().pattern == QStringLiteral("/postmeeting/:meetingId"); },
                                2000));
        QCOMPARE(m_router->current().parameter(QStringLiteral("meetingId")), kMeeting);
    }

    void uploadShowsItsProgressThenTranscribingThenLeavesWhenEnded()
    {
        open();
        startUpload();
        QCOMPARE(m_page->controller().state().stage, ImportStage::uploading);
        for (const char* key : {"import-progress-card", "run-in-background", "import-processing-pill",
                                "import-background-hint", "import-lane-upload-bar"})
            QVERIFY2(visible(QString::fromLatin1(key)), key);
        // During the upload the floating bar of the selected stage is hidden.
        QVERIFY(!visible(QStringLiteral("import-floating-bar")));
        QCOMPARE(text(QStringLiteral("import-file-name")), QStringLiteral("talk.mp3"));
        // 4096 / 1024 = 4, shown with one decimal as 4.0 KB.
        QCOMPARE(text(QStringLiteral("import-file-metadata")), QStringLiteral("MP3 · 4.0 KB"));
        // The rule under the file is a light line, not one in the text colour.
        for (const QFrame* frame : child<QWidget>(QStringLiteral("import-progress-card"))->findChildren<QFrame*>()) {
            // Checks each horizontal rule in the progress card: its foreground colour must differ
            // from the palette's text colour.
            if (frame->frameShape() == QFrame::HLine)
                QVERIFY(frame->palette().color(frame->foregroundRole()) != frame->palette().color(QPalette::WindowText));
        }

        // 1 of 8 is 12.5%. The label rounds it to 13%, while the bar holds 125, which is 1000 × 1
        // / 8.
        m_upload->add(uploading(1, 8));
        settle();
        QCOMPARE(text(QStringLiteral("import-lane-upload-status")), QStringLiteral("13%"));
        QCOMPARE(child<QProgressBar>(QStringLiteral("import-lane-upload-bar"))->value(), 125);
        QCOMPARE(text(QStringLiteral("import-lane-transcription-status")), QStringLiteral("等待中"));
        QCOMPARE(text(QStringLiteral("import-lane-terms-subtitle")),
                 QStringLiteral("参考过往会议的常用词，人名和术语识别更准"));

        // Completing the upload moves the page to transcribing on its own; no meeting state is
        // needed.
        m_upload->add({ImportProgress::UploadCompleted{QStringLiteral("obj")}});
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::transcribing; }, 2000));
        settle();
        QCOMPARE(text(QStringLiteral("import-lane-upload-status")), QStringLiteral("已完成"));
        // The upload bar is hidden once the upload lane is complete.
        QVERIFY(!visible(QStringLiteral("import-lane-upload-bar")));
        QCOMPARE(text(QStringLiteral("import-lane-terms-status")), QStringLiteral("已完成"));
        QCOMPARE(text(QStringLiteral("import-lane-transcription-status")), QStringLiteral("转写中"));

        // An ended state for another meeting id must be ignored; the route stays /importing.
        m_meetingStates->add(MeetingState{QStringLiteral("other"), MeetingStateStatus::ended, false, std::nullopt, false});
        settle();
        QCOMPARE(m_router->current().pattern, QStringLiteral("/importing"));
        // Only an ended state for kMeeting leads to its postmeeting page.
        m_meetingStates->add(MeetingState{kMeeting, MeetingStateStatus::ended, false, std::nullopt, false});
        QVERIFY(QTest::qWaitFor([&] { return m_router->current().pattern == QStringLiteral("/postmeeting/:meetingId"); },
                                2000));
        QCOMPARE(m_router->current().parameter(QStringLiteral("meetingId")), kMeeting);
    }

    // The failed card's reason wraps inside the room it is given, at the page
    // sizes of the smallest and the default window, short or long.
    void failedReasonKeepsItsLines_data()
    {
        // Each row pairs a window size with one of three reasons.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("reason");
        // Three rows per page size: a short reason, a long one and one holding a long file name.
        for (const auto& [name, size] : test::smallAndDefaultPageSizes()) {
            QTest::newRow(name + " short reason") << size << QStringLiteral("文件格式无法识别");
            QTest::newRow(name + " long reason") << size << test::kLongImportFailureReason;
            QTest::newRow(name + " long file name") << size << test::kLongSidecarRefusal;
        }
    }

    void failedReasonKeepsItsLines()
    {
        QFETCH(QSize, size);
        QFETCH(QString, reason);
        // The window is resized before open(), so the page takes the row's size.
        m_window->resize(size);
        open();
        startUpload();
        m_upload->add({ImportProgress::Failed{kMeeting, reason}});
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::failed; }, 2000));
        settle();
        auto* label = child<QLabel>(QStringLiteral("import-failed-text"));
        QVERIFY(label);
        QCOMPARE(label->text(), reason);
        // The label must be at least as tall as its text needs at its current width; otherwise
        // lines would be cut off.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 px high, its text needs %2")
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()))));
        // The width it needs to show every part of its text is the width it has.
        QVERIFY2(label->minimumSizeHint().width() <= label->width(),
                 qPrintable(QStringLiteral("%1 px wide, its text needs %2")
                                .arg(label->width())
                                .arg(label->minimumSizeHint().width())));
        // Nothing of it lies outside the card, nor the card outside the page.
        auto* card = child<QWidget>(QStringLiteral("import-progress-card"));
        QVERIFY(card);
        // The label's rectangle in card coordinates; the card must contain it.
        const QRect inCard(label->mapTo(card, QPoint(0, 0)), label->size());
        QVERIFY2(card->rect().contains(inCard),
                 qPrintable(QStringLiteral("the reason spans x %1..%2 of a %3 px card")
                                .arg(inCard.left())
                                .arg(inCard.right())
                                .arg(card->width())));
        // The same check, one level up: the card's rectangle in page coordinates.
        const QRect inPage(card->mapTo(m_page, QPoint(0, 0)), card->size());
        QVERIFY2(m_page->rect().contains(inPage),
                 qPrintable(QStringLiteral("the card spans x %1..%2 of a %3 px page")
                                .arg(inPage.left())
                                .arg(inPage.right())
                                .arg(m_page->width())));
    }

    void failureShowsItsTextAndRetryReturnsToTheDropCard()
    {
        open();
        startUpload();
        m_upload->add({ImportProgress::Failed{kMeeting, QStringLiteral("文件格式无法识别")}});
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::failed; }, 2000));
        settle();
        // A failed import offers neither background running nor the processing pill.
        QVERIFY(!visible(QStringLiteral("run-in-background")));
        QVERIFY(!visible(QStringLiteral("import-processing-pill")));
        QCOMPARE(text(QStringLiteral("import-failed-title")), QStringLiteral("导入失败"));
        QCOMPARE(text(QStringLiteral("import-failed-text")), QStringLiteral("文件格式无法识别"));
        QCOMPARE(child<QPushButton>(QStringLiteral("import-retry"))->text(), QStringLiteral("重试"));
        // An ordinary failure shows no settings button; that button is kept for a cloud refusal.
        QVERIFY(!visible(QStringLiteral("import-open-settings")));
        QCOMPARE(text(QStringLiteral("import-file-name")), QStringLiteral("talk.mp3"));

        // Retry goes back to idle and to the drop card, not to the selected form.
        click(QStringLiteral("import-retry"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::idle);
        QVERIFY(visible(QStringLiteral("file-picker-card")));
        QVERIFY(!visible(QStringLiteral("import-progress-card")));
    }

    void cloudFeaturesOffAreSaidBeforeAnyConsentAndLeadToTheSettings()
    {
        m_cloudOn = false;
        // Neither the consent nor a meeting id is asked for. The cloud check comes first, and the
        // upload stops before both.
        EXPECT_CALL(m_port->account(), sensitiveConsentVersion()).Times(0);
        EXPECT_CALL(m_port->meetings(), generateMeetingId()).Times(0);
        open();
        selectFile(QStringLiteral("talk.mp3"), 4096);
        click(QStringLiteral("import-start-upload"));
        QVERIFY(!visible(QStringLiteral("import-privacy-confirm")));
        // With cloud features off, the start button opens a prompt whose confirm button leads to
        // the settings.
        click(QStringLiteral("import-cloud-settings-confirm"));
        QVERIFY(QTest::qWaitFor([&] { return m_router->current().pattern == QStringLiteral("/settings"); }, 2000));
        // verifyAndClearExpectations returns whether the Times(0) expectations held, so they are
        // checked here, inside the test.
        QVERIFY(m_port->verifyAndClearExpectations());
    }

    // "去设置" opens the settings over the import page; coming back finds
    // the picked file and the typed form as they were.
    void theWayToTheSettingsAndBackKeepsTheFileAndTheForm()
    {
        m_cloudOn = false;
        // Real routing through a RouterView. Only the importing route builds the app's page; every
        // other route gets a labelled QLabel so that navigation stays visible.
        RouterView view(
            m_router.get(),
            [this](const RouteState& route) -> QWidget* {
                if (route.pattern == QString::fromLatin1(kImportingRoute))
                    return buildAppPage(*m_container, *m_router, route);
                auto* other = new QLabel(route.location);
                other->setObjectName(QStringLiteral("other-page"));
                return other;
            },
            [] {
                auto* shell = new QWidget;
                auto* area = new QStackedWidget(shell);
                (new QVBoxLayout(shell))->addWidget(area);
                return RouterView::Shell{shell, area};
            },
            m_window.get());
        view.resize(m_window->size());
        m_window->show();
        // The page is taken from the view, because this test does not use open(). Setting m_page
        // lets the helpers and cleanup() reach it.
        const QPointer<ImportingPage> page = qobject_cast<ImportingPage*>(view.currentPage());
        QVERIFY(page);
        m_page = page;
        settle();
        selectFile(QStringLiteral("talk.mp3"), 4096);
        auto* title = child<QLineEdit>(QStringLiteral("import-title-field"));
        QVERIFY(title);
        title->setFocus();
        // The title is entered as an input-method commit instead of setText, so it goes through
        // the field's own input handling.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("周会录音"));
        QApplication::sendEvent(title, &typed);
        click(QStringLiteral("import-start-upload"));
        click(QStringLiteral("import-cloud-settings-confirm"));

        // No timeout is given, so QTest's default applies.
        QVERIFY(QTest::qWaitFor([&] { return m_router->current().location == QString::fromLatin1(kSettingsRoute); }));
        // The settings route carries the landing as its argument, here the cloud features section.
        QCOMPARE(m_router->current().argument.as<SettingsLanding>(), std::optional(SettingsLanding::cloudFeatures));
        // The QPointer is still set: the import page was kept under the settings page, not
        // destroyed.
        QVERIFY2(page, "the import page waits under the settings");
        QVERIFY(!page->isVisible());

        // Popping the settings must show the same page instance again, with its file, typed title
        // and stage intact.
        m_router->pop();
        settle();
        QCOMPARE(view.currentPage(), page.data());
        QVERIFY(page->isVisible());
        QCOMPARE(text(QStringLiteral("import-selected-file-name")), QStringLiteral("talk.mp3"));
        QCOMPARE(child<QLineEdit>(QStringLiteral("import-title-field"))->text(), QStringLiteral("周会录音"));
        QCOMPARE(page->controller().state().stage, ImportStage::selected);
        QCOMPARE(page->controller().state().title, QStringLiteral("周会录音"));
    }

    void aCloudRefusalOffersTheSettingsBesideTheRetry()
    {
        // Every generateMeetingId fails with CLOUD_DISABLED. startUpload still ends in failed once
        // the privacy prompt is confirmed.
        ON_CALL(m_port->meetings(), generateMeetingId()).WillByDefault([] {
            return test::failing<QString>(ApiError(QStringLiteral("CLOUD_DISABLED"), QStringLiteral("off")));
        });
        open();
        startUpload();
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::failed; }, 2000));
        settle();
        // A cloud refusal shows the retry button and also a settings button.
        QVERIFY(visible(QStringLiteral("import-retry")));
        QCOMPARE(child<QPushButton>(QStringLiteral("import-open-settings"))->text(), QStringLiteral("去设置"));
        click(QStringLiteral("import-open-settings"));
        QVERIFY(QTest::qWaitFor([&] { return m_router->current().pattern == QStringLiteral("/settings"); }, 2000));
    }

    void abortedAfterTheUploadReadsAsATranscriptionFailure()
    {
        open();
        startUpload();
        m_upload->add({ImportProgress::UploadCompleted{QStringLiteral("obj")}});
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::transcribing; }, 2000));
        // An aborted state after a finished upload counts as a transcription failure, not an
        // import failure.
        m_meetingStates->add(MeetingState{kMeeting, MeetingStateStatus::aborted, false, std::nullopt, false});
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::failed; }, 2000));
        settle();
        QCOMPARE(text(QStringLiteral("import-failed-title")), QStringLiteral("转写失败"));
        QCOMPARE(text(QStringLiteral("import-failed-text")), QStringLiteral("转写失败，请重试"));
    }

    // Four rows: each drop target, with the drag either leaving or dropping.
    void aDragLightsTheDropTargetUntilItLeavesOrDrops_data()
    {
        QTest::addColumn<bool>("onSelectedCard");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("drop card, left") << false << false;
        QTest::newRow("drop card, dropped") << false << true;
        QTest::newRow("selected card, left") << true << false;
        QTest::newRow("selected card, dropped") << true << true;
    }

    void aDragLightsTheDropTargetUntilItLeavesOrDrops()
    {
        QFETCH(bool, onSelectedCard);
        QFETCH(bool, dropped);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString media = dir.filePath(QStringLiteral("next.wav"));
        QFile file(media);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        open();
        if (onSelectedCard)
            selectFile(QStringLiteral("talk.mp3"), 4096);
        QWidget* target = child<QWidget>(onSelectedCard ? QStringLiteral("import-selected-card")
                                                        : QStringLiteral("file-picker-card"));
        QVERIFY(target);
        // The two targets are different card types, so the highlight is read through whichever
        // cast succeeds.
        const auto highlighted = [target] {
            if (auto* card = qobject_cast<ImportDropCard*>(target))
                return card->isHighlighted();
            return qobject_cast<FormCard*>(target)->isHighlighted();
        };
        const QPoint at = target->rect().center();

        // Text is no file: the drag is refused and nothing lights up.
        QMimeData words;
        // Text-only mime data carries no URLs and must be refused without any highlight.
        words.setText(QStringLiteral("会议纪要"));
        QDragEnterEvent wordsEnter(at, Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &wordsEnter);
        QVERIFY(!wordsEnter.isAccepted());
        QVERIFY(!highlighted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(media)});
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        // An accepted enter sets the controller's hover flag and lights the card at the same time.
        QVERIFY(m_page->controller().state().dragHovering);
        QVERIFY(highlighted());

        if (dropped) {
            QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            settle();
            // On either card a dropped media file becomes the selected file.
            QCOMPARE(text(QStringLiteral("import-selected-file-name")), QStringLiteral("next.wav"));
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            settle();
            // A leave changes no stage: idle stays idle and selected stays selected.
            QCOMPARE(m_page->controller().state().stage, onSelectedCard ? ImportStage::selected : ImportStage::idle);
        }
        QVERIFY(!m_page->controller().state().dragHovering);
        QVERIFY(!highlighted());
        // findChild ignores visibility, so the drop card is checked even when it is hidden behind
        // the selected card.
        auto* chooser = m_window->findChild<ImportDropCard*>(QStringLiteral("file-picker-card"));
        QVERIFY(chooser && !chooser->isHighlighted());
    }

    void foldersAloneAreNoMediaForTheDropCard()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A directory whose name ends in .mp3 must not count as a media file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("recordings.mp3")));
        open();
        drop(child<QWidget>(QStringLiteral("file-picker-card")), {dir.filePath(QStringLiteral("recordings.mp3"))});
        QCOMPARE(m_page->controller().state().stage, ImportStage::idle);
        QCOMPARE(snackBar(), QStringLiteral("仅支持音视频文件，请检查文件格式"));
        QVERIFY(!m_page->controller().state().dragHovering);
        QVERIFY(m_converted.isEmpty());
    }

    void aStaleImportTimesOutAndStaysFailed()
    {
        const Meeting meeting = importingMeeting(MeetingStatus::importing);
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([meeting] { return test::ready(QList<Meeting>{meeting}); });
        // The first tick reads three hours to the millisecond, the next one
        // a millisecond more.
        test::FakeClock clock;
        // Starts one check period before startedAtMs + kImportStaleLimitMs.
        clock.setNow(QDateTime::fromMSecsSinceEpoch(meeting.startedAtMs + kImportStaleLimitMs)
                         .addSecs(-kImportStaleCheckPeriod.count()));
        open(std::nullopt, clock.clock());
        startUpload();
        m_upload->add({ImportProgress::UploadCompleted{QStringLiteral("obj")}});
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::transcribing; }, 2000));
        // Reaching transcribing starts exactly one pending timer on the fake clock.
        QCOMPARE(clock.pending(), std::size_t(1));

        // This tick lands exactly on the limit, and the stage stays transcribing, so reaching the
        // limit alone does not fail the import.
        clock.advance(kImportStaleCheckPeriod);
        settle();
        QCOMPARE(m_page->controller().state().stage, ImportStage::transcribing);

        // Moves back by one period and forward 1 ms, so the next tick lands 1 ms past the limit
        // and the import times out.
        clock.setNow(clock.now().addSecs(-kImportStaleCheckPeriod.count()).addMSecs(1));
        clock.advance(kImportStaleCheckPeriod);
        QVERIFY(QTest::qWaitFor([&] { return m_page->controller().state().stage == ImportStage::failed; }, 2000));
        settle();
        // Once timed out, no timer is left pending.
        QCOMPARE(clock.pending(), std::size_t(0));
        QVERIFY(!visible(QStringLiteral("run-in-background")));
        QCOMPARE(text(QStringLiteral("import-failed-title")), QStringLiteral("转写超时"));
        QCOMPARE(text(QStringLiteral("import-failed-text")),
                 QStringLiteral("转写已超过 3 小时未完成，可能是网络中断或服务异常，可重新导入该文件"));
        // After a timeout the retry button's label changes.
        QCOMPARE(child<QPushButton>(QStringLiteral("import-retry"))->text(), QStringLiteral("重新导入"));

        // What the core says late does not bring the transcription back.
        m_upload->add(uploading(1, 2));
        m_upload->add({ImportProgress::UploadCompleted{QStringLiteral("obj")}});
        settle();
        QCOMPARE(m_page->controller().state().stage, ImportStage::failed);
        QCOMPARE(text(QStringLiteral("import-failed-title")), QStringLiteral("转写超时"));

        click(QStringLiteral("import-retry"));
        QCOMPARE(m_page->controller().state().stage, ImportStage::idle);
        // Retry clears the timeout flag along with returning to idle.
        QVERIFY(!m_page->controller().state().timedOut);
    }
};

} // namespace cf

QTEST_MAIN(cf::ImportingPageTest)
#include "importing_page_test.moc"
