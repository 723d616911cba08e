// The post-meeting page on scripted core ports: the note loaded and shown,
// edited and saved with its preview, the load error with its retry, the
// generation offered for a meeting without a note, sharing and exporting,
// the side panel's layouts by width, its questions beside the Q&A page's,
// and the page's shortcuts.

#include "features/postmeeting/ui/postmeeting_page.h"

#include <memory>
#include <optional>

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "app/router/app_routes.h"
#include "app/router/router_view.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "core/session/import_failures.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_answer_settle.h"
#include "features/qa/ui/qa_page.h"
#include "features/qa/ui/qa_question_input.h"
#include "features/qa/ui/rag_qa_view.h"
#include "features/speakers/logic/speakers_controller.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_notes_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/meeting_samples.h"
#include "support/run_task.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

using testing::_;

// The meeting id used by the route, the mocks and the proposed export file name, which ends with
// this id and the format's suffix.
const QString kMeeting = QStringLiteral("m-7f3a");
// Carries an HTML tag that the rendered note must show as literal text, not as formatting.
const QString kNote = QStringLiteral("# 会议纪要\n\n## 要点\n\n- 张三：下周上线 <b>新版</b>\n");

// An ended live meeting that has a note; tests copy and alter it for the aborted import and the
// second meeting.
Meeting meetingEntry()
{
    Meeting meeting{};
    meeting.id = kMeeting;
    meeting.title = QStringLiteral("周会");
    meeting.startedAtMs = 1'700'000'000'000;
    meeting.status = MeetingStatus::ended;
    meeting.source = QStringLiteral("live");
    meeting.hasNote = 1;
    return meeting;
}

// A segment of kMeeting lasting exactly 1000 ms from startMs.
TranscriptSegment segment(const QString& id, qint64 startMs, const QString& text)
{
    TranscriptSegment s{};
    s.segmentId = id;
    s.meetingId = kMeeting;
    s.text = text;
    s.startMs = startMs;
    s.endMs = startMs + 1000;
    return s;
}

} // namespace

// Drives the page against mocked core ports; init sets the default answers each test may override
// before opening the page.
class PostMeetingPageTest final : public QObject {
    Q_OBJECT

private:
    // A fresh container per test, torn down after the window in cleanup.
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<MockAreaPorts> m_port;
    // The test pushes meeting state events through it, standing in for the core's event stream.
    std::unique_ptr<StreamController<MeetingState>> m_meetingStates;
    std::unique_ptr<Router> m_router;
    QPointer<QWidget> m_window;
    QPointer<PostMeetingPage> m_page;
    AppSnackBarHost* m_host = nullptr;
    // The stored note: noteExport answers it and noteSave overwrites it, so a reload after a save
    // sees the saved text.
    QString m_storedNote;
    // The answer to hasNote; tests flip it to make a later reload find or miss the note.
    bool m_hasNote = true;
    // How many of the next noteExport calls fail; each failure uses one up.
    int m_exportFailures = 0;
    // What getFinalSegments answers for the transcript.
    QList<TranscriptSegment> m_segments;

    // First descendant of the page with that object name and type, or null.
    template <typename W = QWidget>
    W* child(const QString& key) const
    {
        return m_page->findChild<W*>(key);
    }

    AppMarkdownBody* noteBody() const
    {
        return m_page->findChild<AppMarkdownBody*>(QStringLiteral("postmeeting-note-markdown"));
    }

    // True if any widget with the key is visible relative to the window; several widgets may share
    // a name, and isVisibleTo ignores whether the window itself is shown.
    bool visible(const QString& key) const
    {
        for (QWidget* widget : m_page->findChildren<QWidget*>(key)) {
            if (widget->isVisibleTo(m_window))
                return true;
        }
        return false;
    }

    QPushButton* button(const char* key) const { return child<QPushButton>(QString::fromLatin1(key)); }

    QWidget* sidePanel() const { return child(QStringLiteral("postmeeting-side-panel")); }

    // The key goes to the focused widget and reaches the page only when left there.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        // With nothing focused, the key goes straight to the page.
        QWidget* target = m_window->focusWidget() ? m_window->focusWidget() : m_page.data();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // Opens the export menu and picks its first format (Markdown).
    bool exportAsFirstFormat() const
    {
        // The menu is found under the page by object name and must be visible before it is
        // clicked; false if it never appears.
        button("postmeeting-export")->click();
        QMenu* menu = nullptr;
        if (!test::waitUntil([&] {
                menu = m_page->findChild<QMenu*>(QStringLiteral("postmeeting-export-menu"));
                return menu && menu->isVisible();
            }))
            return false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(0)).center());
        return true;
    }

    QString snackText() const
    {
        // Empty when no snack bar is showing.
        const AppSnackBar* bar = m_host->currentSnackBar();
        return bar ? bar->message() : QString();
    }

    // Width 0 keeps the 1200 px set in init; the page is sized by hand because the window has no
    // layout here.
    void open(int width = 0)
    {
        if (width > 0)
            m_window->resize(width, 800);
        m_page = new PostMeetingPage(*m_container, m_router.get(), kMeeting, nullptr, m_window);
        m_page->resize(m_window->size());
        m_window->show();
    }

    // The window shows the router's pages, as the application does.
    RouterView* showRoutedPages()
    {
        // Pages are built through the application's own route factory, inside a shell holding a
        // stacked area, as the app shows them.
        auto* view = new RouterView(
            m_router.get(),
            [this](const RouteState& route) { return buildAppPage(*m_container, *m_router, route); },
            [] {
                auto* shell = new QWidget;
                auto* area = new QStackedWidget(shell);
                (new QVBoxLayout(shell))->addWidget(area);
                return RouterView::Shell{shell, area};
            },
            m_window);
        (new QVBoxLayout(m_window))->addWidget(view);
        m_window->show();
        return view;
    }

    // Ready means a controller exists, its note is loaded and nothing is busy; waitUntil returns
    // false on timeout.
    bool loaded() const
    {
        return test::waitUntil([this] { return m_page->controller() && m_page->controller()->note().loaded && !m_page->controller()->state().busy; });
    }

private slots:
    // The ports and overrides are set up before any page exists, so the page's first reads already
    // hit these answers.
    void init()
    {
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<MockAreaPorts>();
        m_meetingStates = std::make_unique<StreamController<MeetingState>>();
        test::usePort(*m_container, m_port);
        // Replaces the core's meeting state stream with one the test feeds, as the note arrival
        // test does.
        m_container->overrideWith(meetingStateStreamProvider, [this](Ref) { return m_meetingStates->stream(); });
        m_storedNote = kNote;
        m_hasNote = true;
        m_exportFailures = 0;
        m_segments.clear();

        // With m_exportFailures at 1, the first load fails with an internal error and the retry's
        // call returns the stored note.
        ON_CALL(m_port->notes(), noteExport(_, _)).WillByDefault([this](const QString&, const QString&) {
            if (m_exportFailures > 0) {
                --m_exportFailures;
                return test::failing<QString>(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db locked")));
            }
            return test::ready(m_storedNote);
        });
        // Saving writes through to m_storedNote, which later reloads and assertions read.
        ON_CALL(m_port->notes(), noteSave(_, _)).WillByDefault([this](const QString&, const QString& content) {
            m_storedNote = content;
            return test::readyVoid();
        });
        ON_CALL(m_port->notes(), hasNote(_)).WillByDefault([this](const QString&) { return test::ready(m_hasNote); });
        ON_CALL(m_port->notes(), isNoteGenerating(_)).WillByDefault([](const QString&) { return test::ready(false); });
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([] { return test::ready(QList<Meeting>{meetingEntry()}); });
        ON_CALL(m_port->transcript(), getNetworkGaps(_)).WillByDefault([](const QString&) { return test::ready(QList<NetworkGap>{}); });
        ON_CALL(m_port->transcript(), getFinalSegments(_)).WillByDefault([this](const QString&) { return test::ready(m_segments); });
        ON_CALL(m_port->transcript(), getKeySegments(_)).WillByDefault([](const QString&) {
            return test::ready(QList<KeySegment>{});
        });
        ON_CALL(m_port->transcript(), getSpeakers(_)).WillByDefault([](const QString&) { return test::ready(QList<Speaker>{}); });
        // The side panel's questions read their history and a stored preference.
        ON_CALL(m_port->chat(), chatHistoryLoad(_, _)).WillByDefault([](const QString&, std::int64_t) {
            return test::ready(QList<ChatMessage>{});
        });
        ON_CALL(m_port->settings(), configGet(_)).WillByDefault([](const QString&) { return test::ready(std::optional<QString>()); });

        // Starts on kMeeting's post-meeting page; the guard lambda returns no redirect for any
        // route.
        m_router = std::make_unique<Router>(appRoutes(), postMeetingRoute(kMeeting),
                                            [](const RouteState&) { return std::optional<QString>(); });
        m_router->start();
        m_window = new QWidget;
        m_window->resize(1200, 760);
        // The snack bar host sits on the window so snackText can read what the page reports.
        m_host = new AppSnackBarHost(m_window);
    }

    // Tear-down order: snack bars and their host, then pending deferred deletions, then the window
    // with its pages, then the router, container, stream and ports the pages read.
    void cleanup()
    {
        // The bars go before the window that holds them.
        m_host->clearSnackBars();
        delete m_host;
        // Runs pending deleteLater calls now, while the window and container they may touch still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_window;
        m_router.reset();
        m_container.reset();
        m_meetingStates.reset();
        m_port.reset();
    }

    // The loading view is checked right after open, before the event loop has run the load.
    void noteLoadsEditsAndSaves()
    {
        open();
        QVERIFY(visible(QStringLiteral("postmeeting-loading")));
        QVERIFY(loaded());
        QTRY_COMPARE(child<QLabel>(QStringLiteral("postmeeting-title"))->text(), QStringLiteral("周会"));
        QVERIFY(visible(QStringLiteral("postmeeting-rename")));
        // The rename button follows the title rather than the middle of the bar.
        QCoreApplication::processEvents();
        auto* title = child<QLabel>(QStringLiteral("postmeeting-title"));
        // x of the end of the title's drawn text in window coordinates; the rename button must
        // start at or after it and less than 80 px away.
        const int titleEnd = title->mapTo(m_window, QPoint(title->fontMetrics().horizontalAdvance(title->text()), 0)).x();
        const int renameStart = button("postmeeting-rename")->mapTo(m_window, QPoint(0, 0)).x();
        QVERIFY2(renameStart >= titleEnd && renameStart - titleEnd < 80,
                 qPrintable(QStringLiteral("%1 %2").arg(titleEnd).arg(renameStart)));
        QVERIFY(button("postmeeting-export")->isEnabled());
        QVERIFY(button("postmeeting-share")->isEnabled());

        // Rendered as Markdown, its HTML left as text.
        auto* body = noteBody();
        QVERIFY(body && body->isVisibleTo(m_window));
        QCOMPARE(body->data(), kNote);
        // The tag appears in the plain text of the rendered document, so the Markdown body did not
        // interpret it as HTML.
        QVERIFY(body->document()->toPlainText().contains(QStringLiteral("<b>新版</b>")));

        button("postmeeting-edit")->click();
        auto* editor = child<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        QVERIFY(editor && editor->isVisibleTo(m_window));
        QCOMPARE(editor->toPlainText(), kNote);
        QVERIFY(!visible(QStringLiteral("postmeeting-edit")));
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("- 李四负责测试\n"));
        // Typing alone marks the note dirty; nothing is saved until done is clicked.
        QVERIFY(m_page->controller()->note().dirty);
        // The hidden rendered note is not rendered again on every keystroke.
        QCOMPARE(body->data(), kNote);

        button("postmeeting-edit-done")->click();
        // The save completing is seen by its snack; then the stored text is the note plus the
        // typed line.
        QTRY_COMPARE(snackText(), QStringLiteral("已保存"));
        QCOMPARE(m_storedNote, kNote + QStringLiteral("- 李四负责测试\n"));
        QVERIFY(!m_page->controller()->note().dirty);
        QTRY_VERIFY(!editor->isVisibleTo(m_window));
        // After the save the rendered body shows the stored text, including the new line.
        QCOMPARE(body->data(), m_storedNote);
    }

    // The core rewrites where the note names the meeting or a speaker; the
    // note on screen follows a rename from the toolbar and a speaker's name.
    void noteFollowsARenameAndASpeakersName()
    {
        // The rename mock rewrites the stored note with the new title, standing in for the core;
        // the body can only follow by reloading the note.
        ON_CALL(m_port->meetings(), meetingRename(_, _)).WillByDefault([this](const QString&, const QString& title) {
            m_storedNote = QStringLiteral("# 会议纪要：") + title + QStringLiteral("\n\n## 要点\n\n- **发言人 1**：下周上线\n");
            return test::readyVoid();
        });
        open();
        QVERIFY(loaded());
        button("postmeeting-rename")->click();
        QWidget* dialog = nullptr;
        // The rename dialog is searched from the top-level window, as it may not be a child of the
        // page.
        QTRY_VERIFY((dialog = m_window->window()->findChild<QWidget*>(QStringLiteral("meeting-rename-dialog"))));
        dialog->findChild<QLineEdit*>(QStringLiteral("meeting-rename-field"))->setText(QStringLiteral("季度复盘"));
        dialog->findChild<QPushButton*>(QStringLiteral("meeting-rename-confirm"))->click();
        QTRY_VERIFY(noteBody()->data().startsWith(QStringLiteral("# 会议纪要：季度复盘\n")));

        // The stored note is changed before the label is set, so whatever reload the label change
        // brings reads the new name; a reload is not an edit, so dirty stays false.
        const std::shared_ptr<SpeakersController> speakers = m_container->controller(speakersControllerProvider);
        speakers->load({SpeakerEntry{0, std::nullopt}, SpeakerEntry{1, std::nullopt}});
        m_storedNote.replace(QStringLiteral("**发言人 1**"), QStringLiteral("**王磊**"));
        speakers->setLabel(0, QStringLiteral("王磊"));
        QTRY_VERIFY(noteBody()->data().contains(QStringLiteral("- **王磊**：")));
        QVERIFY(!m_page->controller()->note().dirty);
    }

    // The router may build the page before the core is open: it opens and
    // waits in its loading view, and nothing of it throws.
    void opensBeforeTheCoreIsOpen()
    {
        // A container with no core port behind it; building the page must still work.
        ProviderContainer withoutCore;
        // Owned by the unique_ptr, which deletes it at the end of the test; the page leaves its
        // parent window on deletion.
        std::unique_ptr<PostMeetingPage> page =
            std::make_unique<PostMeetingPage>(withoutCore, m_router.get(), kMeeting, nullptr, m_window);
        m_window->show();
        QTRY_VERIFY(page->controller());
        QCoreApplication::processEvents();
        // processEvents lets any queued layout or visibility change land before checking that the
        // page stays in its loading view.
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("postmeeting-loading"))->isVisibleTo(m_window));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("postmeeting-rename"))->isVisibleTo(m_window));
        QVERIFY(!page->controller()->state().sidePanelOpen);
    }

    // Every character is replaced and then cancelled: the editor and the body must both go back to
    // the stored note, not clean.
    void cancelPutsTheSavedTextBack()
    {
        open();
        QVERIFY(loaded());
        button("postmeeting-edit")->click();
        auto* editor = child<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        editor->selectAll();
        editor->insertPlainText(QStringLiteral("全部改掉"));
        button("postmeeting-edit-cancel")->click();
        QVERIFY(!editor->isVisibleTo(m_window));
        QCOMPARE(editor->toPlainText(), kNote);
        QCOMPARE(noteBody()->data(), kNote);
        QVERIFY(!m_page->controller()->note().dirty);
    }

    // The reason of a failed import wraps inside the room it is given and is
    // centred, at the page sizes of the smallest and the default window,
    // short or long, inside a file's name too.
    void importFailedReasonKeepsItsLines_data()
    {
        // One row per page size for an empty reason, a long sentence and a long file name; an
        // empty reason falls back to the default text.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("reason");
        for (const auto& [name, size] : test::smallAndDefaultPageSizes()) {
            QTest::newRow(name + " unknown reason") << size << QString();
            QTest::newRow(name + " long reason") << size << test::kLongImportFailureReason;
            QTest::newRow(name + " long file name") << size << test::kLongSidecarRefusal;
        }
    }

    void importFailedReasonKeepsItsLines()
    {
        QFETCH(QSize, size);
        QFETCH(QString, reason);
        // An imported meeting that was aborted without a note, so the page shows the import
        // failure view.
        Meeting failed = meetingEntry();
        failed.status = MeetingStatus::aborted;
        failed.source = QStringLiteral("imported");
        failed.hasNote = 0;
        m_hasNote = false;
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([failed] { return test::ready(QList<Meeting>{failed}); });
        // The reason is handed to the failure reasons provider as an aborted state of this
        // meeting; with no reason nothing is recorded.
        if (!reason.isEmpty())
            m_container->read(importFailureReasonsProvider)
                ->note(MeetingState{kMeeting, MeetingStateStatus::aborted, false, reason, false});
        m_window->resize(size);
        open();
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-import-failed")));
        QCoreApplication::processEvents();
        auto* label = child<QLabel>(QStringLiteral("postmeeting-import-failed-reason"));
        QCOMPARE(label->text(), reason.isEmpty() ? QStringLiteral("导入未能完成，请重新导入该文件") : reason);
        // The label is at least as tall as its text needs when wrapped at its actual width, so no
        // line is clipped.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 px high, its text needs %2 at %3 px")
                                .arg(label->height())
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->width())));
        QVERIFY(label->width() <= 480);
        // The width it needs to show every part of its text is the width it has.
        QVERIFY2(label->minimumSizeHint().width() <= label->width(),
                 qPrintable(QStringLiteral("%1 px wide, its text needs %2")
                                .arg(label->width())
                                .arg(label->minimumSizeHint().width())));
        const QWidget* view = child(QStringLiteral("postmeeting-import-failed"));
        QVERIFY2(view->rect().contains(QRect(label->mapTo(view, QPoint(0, 0)), label->size())),
                 "the reason lies outside the page");
        // Distance in view coordinates between the label's centre and the view's centre; a 2 px
        // allowance covers rounding.
        const int offCentre = label->mapTo(view, label->rect().center()).x() - view->rect().center().x();
        QVERIFY2(qAbs(offCentre) <= 2, qPrintable(QStringLiteral("%1 px off centre").arg(offCentre)));
        // The buttons below stay clear of the text.
        const QWidget* retry = child(QStringLiteral("postmeeting-import-retry"));
        // The retry button's top is at or below the label's bottom, so the two never overlap.
        QVERIFY(retry->mapTo(view, QPoint(0, 0)).y() >= label->mapTo(view, QPoint(0, label->height())).y());
    }

    void failedLoadShowsTheErrorAndRetries()
    {
        // Only the first noteExport fails, so the retry below succeeds.
        m_exportFailures = 1;
        open();
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-retry")));
        QVERIFY(!child<QLabel>(QStringLiteral("postmeeting-load-error"))->text().isEmpty());
        // Nothing to export while no note is loaded.
        QVERIFY(!button("postmeeting-export")->isEnabled());
        QVERIFY(!visible(QStringLiteral("postmeeting-rename")));
        button("postmeeting-retry")->click();
        QVERIFY(loaded());
        QCOMPARE(noteBody()->data(), kNote);
    }

    void meetingWithoutANoteOffersTheGeneration()
    {
        m_hasNote = false;
        m_storedNote.clear();
        open();
        QVERIFY(loaded());
        QVERIFY(visible(QStringLiteral("postmeeting-generate-empty")));
        QVERIFY(!visible(QStringLiteral("postmeeting-edit")));
        QVERIFY(!button("postmeeting-export")->isEnabled());

        // Exactly one generation call is expected; it stores the note and flips hasNote, so the
        // reload after the generation finds it.
        EXPECT_CALL(m_port->notes(), regenerateNote(kMeeting, _)).WillOnce([this](const QString&, const auto&) {
            m_storedNote = kNote;
            m_hasNote = true;
            return test::ready(MeetingNote{});
        });
        button("postmeeting-generate-empty")->click();
        QTRY_COMPARE(noteBody()->data(), kNote);
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-edit")));
        // The cooldown holds the button back after an attempt.
        QVERIFY(m_page->controller()->inRegenCooldown());
    }

    // Refused for the cloud features being off, the generation says so
    // once, under the button, with the way to the switch; the button, held
    // back for the cooldown as after any attempt, keeps the reason beside it.
    void aGenerationRefusedForTheCloudSaysSoOnceWithTheWayToTheSettings()
    {
        // Refusal code mapped to a fixed message; the count over visible labels must be 1, so the
        // reason is not also shown in the page's general error label.
        m_hasNote = false;
        m_storedNote.clear();
        open();
        QVERIFY(loaded());
        EXPECT_CALL(m_port->notes(), regenerateNote(kMeeting, _)).WillOnce([](const QString&, const auto&) {
            return test::failing<MeetingNote>(ApiError(QStringLiteral("CLOUD_DISABLED"), QStringLiteral("cloud off")));
        });
        button("postmeeting-generate-empty")->click();
        const QString refusal = QStringLiteral("云端功能已停用，可在「设置 → 云端功能」开启后使用");
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-generate-error")));
        QCOMPARE(child<QLabel>(QStringLiteral("postmeeting-generate-error"))->text(), refusal);
        int shown = 0;
        for (const QLabel* label : m_page->findChildren<QLabel*>()) {
            if (label->isVisibleTo(m_window) && label->text() == refusal)
                ++shown;
        }
        QCOMPARE(shown, 1);
        // Held back by the cooldown right after the refused attempt.
        QVERIFY(!button("postmeeting-generate-empty")->isEnabled());
        QVERIFY(visible(QStringLiteral("postmeeting-generate-settings")));

        button("postmeeting-generate-settings")->click();
        // The settings link opens the settings route with the cloud features section as its
        // landing argument.
        QTRY_COMPARE(m_router->current().location, QString::fromLatin1(kSettingsRoute));
        QCOMPARE(m_router->current().argument.as<SettingsLanding>(), std::optional(SettingsLanding::cloudFeatures));
    }

    // Any other failure says why under the button, without the way to the settings.
    void aFailedGenerationSaysWhyOnceWithoutTheWayToTheSettings()
    {
        m_hasNote = false;
        m_storedNote.clear();
        open();
        QVERIFY(loaded());
        const QString diskFull = QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试");
        // An internal error's message is shown as given, under the button; neither the general
        // error nor the settings link appears.
        EXPECT_CALL(m_port->notes(), regenerateNote(kMeeting, _)).WillOnce([diskFull](const QString&, const auto&) {
            return test::failing<MeetingNote>(ApiError(QStringLiteral("INTERNAL_ERROR"), diskFull));
        });
        button("postmeeting-generate-empty")->click();
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-generate-error")));
        QCOMPARE(child<QLabel>(QStringLiteral("postmeeting-generate-error"))->text(), diskFull);
        QVERIFY(!visible(QStringLiteral("postmeeting-error")));
        QVERIFY(!visible(QStringLiteral("postmeeting-generate-settings")));
        QVERIFY(!button("postmeeting-generate-empty")->isEnabled());
    }

    // While a generation or a save runs, a 16 px progress circle takes the
    // place of the button's icon; the label stays beside it.
    void busyButtonsShowAProgressCircle()
    {
        m_hasNote = false;
        m_storedNote.clear();
        open();
        QVERIFY(loaded());
        // The gate holds the generation's task open until released, so the busy state can be seen
        // on screen.
        auto generationGate = std::make_shared<test::Gate>();
        EXPECT_CALL(m_port->notes(), regenerateNote(kMeeting, _))
            .WillOnce([this, generationGate](const QString&, const auto&) {
                m_storedNote = kNote;
                m_hasNote = true;
                // Immediately invoked coroutine lambda taking the gate as a parameter: parameters
                // are copied into the coroutine frame, whereas captures would live in the
                // temporary lambda, destroyed before the task resumes.
                return [](std::shared_ptr<test::Gate> gate) -> QCoro::Task<MeetingNote> {
                    co_await test::GateAwaiter{*gate};
                    co_return MeetingNote{};
                }(generationGate);
            });
        QPushButton* generate = button("postmeeting-generate-empty");
        auto* generating = child(QStringLiteral("postmeeting-generate-empty-progress"));
        QVERIFY(generating && !generating->isVisibleTo(m_window));
        generate->click();
        QTRY_COMPARE(generate->text(), QStringLiteral("生成中..."));
        QVERIFY(generating->isVisibleTo(m_window));
        QCOMPARE(generating->size(), QSize(16, 16));
        QVERIFY(generate->rect().contains(generating->geometry()));
        // Beside the label, not over it.
        const int labelWidth =
            generate->iconSize().width() + 4 + generate->fontMetrics().horizontalAdvance(generate->text());
        const int labelLeft = (generate->width() - labelWidth) / 2 + generate->iconSize().width();
        QVERIFY(generating->geometry().right() < labelLeft + 4);
        generationGate->release();
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-edit")));
        QVERIFY(!generating->isVisibleTo(m_window));

        auto saveGate = std::make_shared<test::Gate>();
        // The default save is replaced with a gated one so the saving state can be observed.
        ON_CALL(m_port->notes(), noteSave(_, _)).WillByDefault([this, saveGate](const QString&, const QString& content) {
            m_storedNote = content;
            return [](std::shared_ptr<test::Gate> gate) -> QCoro::Task<void> {
                co_await test::GateAwaiter{*gate};
            }(saveGate);
        });
        button("postmeeting-edit")->click();
        child<QPlainTextEdit>(QStringLiteral("postmeeting-content"))->insertPlainText(QStringLiteral("补充"));
        auto* saving = child(QStringLiteral("postmeeting-edit-done-progress"));
        QVERIFY(saving && !saving->isVisibleTo(m_window));
        button("postmeeting-edit-done")->click();
        QTRY_VERIFY(saving->isVisibleTo(m_window));
        // While saving the label keeps its text and the button is disabled, preventing a second
        // save.
        QCOMPARE(button("postmeeting-edit-done")->text(), QStringLiteral("完成编辑"));
        QVERIFY(!button("postmeeting-edit-done")->isEnabled());
        saveGate->release();
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-edit")));
        QVERIFY(!saving->isVisibleTo(m_window));
    }

    // Going from one meeting's page to another's shows the other meeting,
    // also when the first one's note answers only after the switch.
    void routerShowsTheNextMeetingsPage()
    {
        // The first meeting's note is held by a gate so it answers only after the router has moved
        // to the other meeting; the other answers at once.
        const QString other = QStringLiteral("m-91c2");
        const QString otherNote = QStringLiteral("# 评审会纪要\n\n- 方案通过\n");
        auto firstGate = std::make_shared<test::Gate>();
        ON_CALL(m_port->notes(), noteExport(_, _))
            .WillByDefault([other, otherNote, firstGate](const QString& meetingId, const QString&) {
                if (meetingId == other)
                    return test::ready(otherNote);
                return [](std::shared_ptr<test::Gate> gate) -> QCoro::Task<QString> {
                    co_await test::GateAwaiter{*gate};
                    co_return kNote;
                }(firstGate);
            });
        ON_CALL(m_port->meetings(), listMeetings()).WillByDefault([other] {
            Meeting second = meetingEntry();
            second.id = other;
            second.title = QStringLiteral("评审会");
            return test::ready(QList<Meeting>{meetingEntry(), second});
        });
        RouterView* view = showRoutedPages();
        // The page the router view currently shows, or null if it is not a post-meeting page.
        const auto shownPage = [view] { return qobject_cast<PostMeetingPage*>(view->currentPage()); };
        QTRY_VERIFY(shownPage() && shownPage()->controller() && shownPage()->controller()->meetingId() == kMeeting);

        m_router->go(postMeetingRoute(other));
        QTRY_VERIFY(shownPage() && shownPage()->controller() && shownPage()->controller()->meetingId() == other);
        m_page = shownPage();
        QVERIFY(loaded());
        QTRY_COMPARE(child<QLabel>(QStringLiteral("postmeeting-title"))->text(), QStringLiteral("评审会"));
        QCOMPARE(noteBody()->data(), otherNote);

        // The first meeting's late answer must neither replace the shown page nor overwrite the
        // other meeting's note and title.
        firstGate->release();
        QCoreApplication::processEvents();
        QCOMPARE(shownPage(), m_page.data());
        QCOMPARE(m_page->controller()->note().content, otherNote);
        QCOMPARE(noteBody()->data(), otherNote);
        QCOMPARE(child<QLabel>(QStringLiteral("postmeeting-title"))->text(), QStringLiteral("评审会"));
    }

    // Which dialog button is clicked, whether leaving starts from the toolbar or the router, and
    // whether the page is left and the edits stored.
    void leavingWithUnsavedEditsAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fromTheToolbar");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<bool>("saved");
        QTest::newRow("cancel stays with the edits") << QStringLiteral("postmeeting-dirty-cancel") << true << false << false;
        QTest::newRow("discard leaves") << QStringLiteral("postmeeting-dirty-discard") << false << true << false;
        QTest::newRow("save stores, then leaves") << QStringLiteral("postmeeting-dirty-save") << false << true << true;
    }

    // Going elsewhere drops the page with its editor: the sidebar, the
    // toolbar and a citation ask first while the note has unsaved edits.
    void leavingWithUnsavedEditsAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, fromTheToolbar);
        QFETCH(bool, leaves);
        QFETCH(bool, saved);
        RouterView* view = showRoutedPages();
        QTRY_VERIFY((m_page = qobject_cast<PostMeetingPage*>(view->currentPage())));
        QVERIFY(loaded());

        // Nothing to lose: the way out is not held up.
        spawn(m_router->requestGo(postMeetingRoute(kMeeting)));
        QTRY_VERIFY(view->currentPage() != m_page.data());
        QTRY_VERIFY((m_page = qobject_cast<PostMeetingPage*>(view->currentPage())));
        QVERIFY(loaded());

        button("postmeeting-edit")->click();
        auto* editor = child<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("- 李四负责测试\n"));
        // Two ways out: the toolbar's meetings button or a router request, as the sidebar or a
        // citation would make.
        if (fromTheToolbar)
            button("postmeeting-meetings")->click();
        else
            spawn(m_router->requestGo(QString::fromLatin1(kMeetingsRoute)));
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<AppConfirmDialog*>()));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-message"))->text(),
                 QStringLiteral("当前纪要已修改但未保存，离开 前是否先保存？"));
        // While the dialog is open the router has not moved yet.
        QCOMPARE(m_router->current().pattern, QString::fromLatin1(kPostMeetingRoute));
        dialog->findChild<QPushButton*>(answer)->click();
        if (leaves) {
            QTRY_COMPARE(m_router->current().location, QString::fromLatin1(kMeetingsRoute));
        } else {
            // Gives a wrong navigation time to happen before checking that cancel kept the page,
            // its editor text and its dirty state.
            QTest::qWait(50);
            QCOMPARE(m_router->current().pattern, QString::fromLatin1(kPostMeetingRoute));
            QCOMPARE(view->currentPage(), m_page.data());
            QCOMPARE(editor->toPlainText(), kNote + QStringLiteral("- 李四负责测试\n"));
            QVERIFY(m_page->controller()->note().dirty);
        }
        // The stored note changes only when the user chose to save.
        QCOMPARE(m_storedNote, saved ? kNote + QStringLiteral("- 李四负责测试\n") : kNote);
    }

    void renameThenLeavingThePageKeepsTheAppAlive_data()
    {
        QTest::addColumn<QString>("closeWith");
        QTest::newRow("saved") << QStringLiteral("meeting-rename-confirm");
        QTest::newRow("cancelled") << QStringLiteral("meeting-rename-cancel");
    }

    // The page's own weak references must stay balanced across the dialog:
    // one released twice frees the page's bookkeeping while the page lives,
    // and leaving it then corrupts the heap.
    void renameThenLeavingThePageKeepsTheAppAlive()
    {
        QFETCH(QString, closeWith);
        // Fails the test if Qt warns that a shared QObject was deleted directly, the sign of
        // unbalanced weak references.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("shared QObject was deleted directly")));
        ON_CALL(m_port->meetings(), meetingRename(_, _)).WillByDefault([](const QString&, const QString&) {
            return test::readyVoid();
        });
        RouterView* view = showRoutedPages();
        QTRY_VERIFY(qobject_cast<PostMeetingPage*>(view->currentPage()));
        m_page = qobject_cast<PostMeetingPage*>(view->currentPage());
        QVERIFY(loaded());
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-rename")));
        button("postmeeting-rename")->click();
        QWidget* dialog = nullptr;
        QVERIFY(test::waitUntil([&] {
            dialog = m_window->findChild<QWidget*>(QStringLiteral("meeting-rename-dialog"));
            return dialog && dialog->isVisible();
        }));
        dialog->findChild<QLineEdit*>(QStringLiteral("meeting-rename-field"))->setText(QStringLiteral("周会（定稿）"));
        dialog->findChild<QPushButton*>(closeWith)->click();
        // Waits until the dialog is gone, so its references to the page are released before
        // leaving.
        QTRY_VERIFY(!m_window->findChild<QWidget*>(QStringLiteral("meeting-rename-dialog")));
        if (closeWith == QStringLiteral("meeting-rename-confirm"))
            QTRY_COMPARE(snackText(), QStringLiteral("已重命名"));

        // Only the page itself holds its weak bookkeeping now.
        m_page.clear();
        m_router->go(QString::fromLatin1(kMeetingsRoute));
        QTRY_VERIFY(!qobject_cast<PostMeetingPage*>(view->currentPage()));
        // Runs the page's deferred deletion, after which no post-meeting page may remain under the
        // window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_window->findChildren<PostMeetingPage*>().isEmpty());
    }

    void shareShowsLinkAndPasswordAndCopies()
    {
        // Sharing answers a fixed link and password.
        ON_CALL(m_port->notes(), shareNote(_, _)).WillByDefault([](const QString&, const QString&) {
            return test::ready(ShareNoteResponse{QStringLiteral("https://notes.confera.invalid/s/abc"),
                                                 QStringLiteral("4821")});
        });
        open();
        QVERIFY(loaded());
        button("postmeeting-share")->click();
        QWidget* dialog = nullptr;
        QVERIFY(test::waitUntil([&] {
            dialog = m_window->findChild<QWidget*>(QStringLiteral("share-note-dialog"));
            return dialog != nullptr;
        }));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("share-link"))->text(),
                 QStringLiteral("https://notes.confera.invalid/s/abc"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("share-password"))->text(), QStringLiteral("4821"));
        dialog->findChild<QPushButton*>(QStringLiteral("share-copy-password"))->click();
        // The copy button puts the password on the system clipboard and reports it with a snack;
        // the dialog stays open.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("4821"));
        QCOMPARE(snackText(), QStringLiteral("已复制密码"));
        QVERIFY(dialog->isVisible());
        dialog->close();
    }

    void exportPicksAFormatAndAPath()
    {
        // The export goes into a temporary folder removed at the end of the test.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("周会纪要.md"));
        open();
        QList<QStringList> asked;
        // Replaces the real save dialog; records the title, proposed name and extension it was
        // asked with, and answers the fixed path.
        m_page->setSavePathChooser([&asked, path](QString title, QString name, QString extension) {
            asked.append({title, name, extension});
            return test::ready(std::optional<QString>(path));
        });
        QVERIFY(loaded());
        QVERIFY(exportAsFirstFormat());
        QTRY_COMPARE(snackText(), QStringLiteral("已导出到 ") + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The written file holds exactly the note the export returned, read as UTF-8.
        QCOMPARE(QString::fromUtf8(file.readAll()), kNote);
        QVERIFY(!m_page->controller()->state().busy);
        QCOMPARE(asked.size(), 1);
        // Proposed name is the meeting id with the format's suffix; the extension is passed
        // without its dot.
        QCOMPARE(asked[0].value(1), QStringLiteral("confera_note_m-7f3a.md"));
        QCOMPARE(asked[0].value(2), QStringLiteral("md"));
    }

    // A folder that will not take the file is said with the file system's
    // reason, which tells the user to pick another place; a retry alone
    // would fail the same way.
    void anExportIntoAFolderThatRefusesTheFileSaysWhy_data()
    {
        // A folder that does not exist inside the temporary folder, and an absolute folder of the
        // system.
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << QStringLiteral("missing/folder/周会纪要.md");
        QTest::newRow("folder refusing new files") << QStringLiteral("/sys/周会纪要.md");
    }

    void anExportIntoAFolderThatRefusesTheFileSaysWhy()
    {
        QFETCH(QString, path);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A relative path is placed in the temporary folder, which has no such subfolders; the
        // absolute one needs /sys/kernel to exist, else the row is skipped.
        if (!path.startsWith(u'/'))
            path = folder.filePath(path);
        else if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
            QSKIP("no /sys to refuse the file");
        open();
        m_page->setSavePathChooser(
            [path](QString, QString, QString) { return test::ready(std::optional<QString>(path)); });
        QVERIFY(loaded());
        QVERIFY(exportAsFirstFormat());
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-error")));
        const QString shown = child<QLabel>(QStringLiteral("postmeeting-error"))->text();
        // The message is a fixed prefix followed by a non-empty reason.
        QVERIFY2(shown.startsWith(QStringLiteral("导出失败: ")), qPrintable(shown));
        QVERIFY2(shown.size() > QStringLiteral("导出失败: ").size(), qPrintable(shown));
        // A refused export leaves no file behind.
        QVERIFY(!QFile::exists(path));
        QVERIFY(!m_page->controller()->state().busy);
    }

    // A window 1920 px wide sits the panel beside the note at 600 px and the
    // preview beside the editor; 1280 px covers the note with the panel and
    // switches between editor and preview.
    void layoutFollowsTheWidth_data()
    {
        // Whether the side panel sits beside the note at this window width.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        QTest::newRow("1920") << 1920 << true;
        QTest::newRow("1280") << 1280 << false;
    }

    // A selected panel switch shows its filled icon in the primary colour.
    void panelSwitchesShowTheirSelection()
    {
        open(1000);
        QVERIFY(loaded());
        // Renders the icon at 18 px for the state; counts opaque pixels (alpha 250 or more) and,
        // of those, pixels whose summed channel difference from the primary colour is under 12.
        const auto inkOf = [](QPushButton* toggle, QIcon::State state) {
            const QImage image = toggle->icon().pixmap(QSize(18, 18), QIcon::Normal, state).toImage();
            int ink = 0;
            int primary = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() < 250)
                        continue;
                    ++ink;
                    const QColor wanted = AppColorScheme::of().primary;
                    if (qAbs(pixel.red() - wanted.red()) + qAbs(pixel.green() - wanted.green())
                            + qAbs(pixel.blue() - wanted.blue())
                        < 12)
                        ++primary;
                }
            }
            return std::pair{ink, primary};
        };
        for (const char* key : {"postmeeting-transcript-toggle", "postmeeting-qa-toggle"}) {
            QPushButton* toggle = button(key);
            QVERIFY(!toggle->isChecked());
            const auto [outline, outlinePrimary] = inkOf(toggle, QIcon::Off);
            const auto [filled, filledPrimary] = inkOf(toggle, QIcon::On);
            // The filled icon must have over 1.5 times the outline's ink; 40 outline pixels need
            // over 60 filled. All filled ink is primary; none of the outline's is.
            QVERIFY2(filled > outline * 3 / 2, key);
            QCOMPARE(filledPrimary, filled);
            QCOMPARE(outlinePrimary, 0);
            // Clicking each toggle in turn; checking the Q&A toggle leaves the transcript toggle
            // unchecked, as the final check shows.
            toggle->click();
            QTRY_VERIFY(toggle->isChecked());
        }
        QVERIFY(!button("postmeeting-transcript-toggle")->isChecked());
    }

    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, beside);
        open(width);
        QVERIFY(loaded());
        // The load opens the panel by itself only where it fits beside the note.
        QCOMPARE(m_page->controller()->state().sidePanelOpen, beside);
        if (!beside)
            button("postmeeting-transcript-toggle")->click();
        QTRY_VERIFY(sidePanel()->isVisible());
        QVERIFY(button("postmeeting-transcript-toggle")->isChecked());
        QVERIFY(!button("postmeeting-qa-toggle")->isChecked());
        QVERIFY(visible(QStringLiteral("postmeeting-drawer-tab")));
        QWidget* area = sidePanel()->parentWidget();
        if (beside) {
            // Beside the note the panel is 600 px wide, flush with the right edge of its area, and
            // has no close button.
            QCOMPARE(sidePanel()->width(), 600);
            QCOMPARE(sidePanel()->geometry().right(), area->rect().right());
            QVERIFY(!visible(QStringLiteral("postmeeting-transcript-close")));
        } else {
            // Narrow: the panel covers the whole area and brings its own close button.
            QCOMPARE(sidePanel()->geometry(), area->rect());
            QVERIFY(visible(QStringLiteral("postmeeting-transcript-close")));
            QCOMPARE(child<QLabel>(QStringLiteral("postmeeting-side-panel-title"))->text(), QStringLiteral("转写原文"));
            // The Q&A toggle switches the panel's title while it stays open.
            button("postmeeting-qa-toggle")->click();
            QCOMPARE(child<QLabel>(QStringLiteral("postmeeting-side-panel-title"))->text(), QStringLiteral("智能问答"));
            button("postmeeting-transcript-close")->click();
            QVERIFY(!sidePanel()->isVisible());
            QVERIFY(!m_page->controller()->state().sidePanelOpen);
        }

        button("postmeeting-edit")->click();
        auto* editor = child<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        QWidget* preview = child(QStringLiteral("postmeeting-preview"));
        QTRY_VERIFY(editor->isVisibleTo(m_window));
        if (beside) {
            // The panel leaves 1319 px of body: switched there; closing it gives the editor the room.
            QVERIFY(visible(QStringLiteral("postmeeting-editor-tab")));
            button("postmeeting-transcript-toggle")->click();
            QTRY_VERIFY(!visible(QStringLiteral("postmeeting-editor-tab")));
            QVERIFY(preview->isVisibleTo(m_window));
            // Side by side, editor and preview split the width to within 1 px.
            QVERIFY(qAbs(editor->width() - preview->width()) <= 1);
        } else {
            QVERIFY(visible(QStringLiteral("postmeeting-editor-tab")));
            QVERIFY(!preview->isVisibleTo(m_window));
            auto* tab = child(QStringLiteral("postmeeting-editor-tab"));
            // The tab's second button switches to the preview.
            tab->findChildren<QPushButton*>().at(1)->click();
            QVERIFY(preview->isVisibleTo(m_window));
            QVERIFY(!editor->isVisibleTo(m_window));
            // The tab choice survives leaving and re-entering edit mode.
            button("postmeeting-edit-cancel")->click();
            button("postmeeting-edit")->click();
            QVERIFY(preview->isVisibleTo(m_window));
            QVERIFY(!editor->isVisibleTo(m_window));
        }
    }

    void previewFollowsTheEditorAndShowsAHintWhenEmpty()
    {
        // At 1920 px the panel opens on load; clicking its toggle closes it, so the preview shows
        // beside the editor.
        open(1920);
        QVERIFY(loaded());
        button("postmeeting-transcript-toggle")->click();
        button("postmeeting-edit")->click();
        auto* editor = child<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        auto* preview = child<AppMarkdownBody>(QStringLiteral("postmeeting-preview-markdown"));
        QCOMPARE(preview->data(), kNote);
        editor->selectAll();
        editor->insertPlainText(QStringLiteral("# 新标题"));
        // The preview follows the editor's text.
        QTRY_COMPARE(preview->data(), QStringLiteral("# 新标题"));
        editor->clear();
        // The body stays while editing an empty text.
        QTRY_VERIFY(visible(QStringLiteral("postmeeting-preview-hint")));
        QVERIFY(editor->isVisibleTo(m_window));
        QVERIFY(!visible(QStringLiteral("postmeeting-empty-guide")));
    }

    // Esc with the page focused closes the panel; with the note editor focused it leaves the panel
    // open.
    void escClosesThePanelUnlessATextFieldHasTheFocus()
    {
        open();
        QVERIFY(loaded());
        QVERIFY(!m_page->controller()->state().sidePanelOpen);
        button("postmeeting-qa-toggle")->click();
        // A user click marks the panel as touched.
        QVERIFY(m_page->controller()->state().sidePanelTouched);
        QVERIFY(button("postmeeting-qa-toggle")->isChecked());
        m_page->setFocus();
        press(Qt::Key_Escape);
        QVERIFY(!m_page->controller()->state().sidePanelOpen);
        // Without an editable transcript Ctrl+F is left to others.
        press(Qt::Key_F, Qt::ControlModifier);

        button("postmeeting-qa-toggle")->click();
        button("postmeeting-edit")->click();
        auto* editor = child<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        editor->setFocus();
        press(Qt::Key_Escape);
        QVERIFY(m_page->controller()->state().sidePanelOpen);
    }

    // The side panel's questions and the Q&A page's, both open on their own
    // sessions: each streams its answer into its own view while both are on
    // screen, while the panel shows the transcript instead, and while the
    // Q&A page is hidden and the panel shows its questions again.
    void theSidePanelAndTheQaPageKeepTheirOwnConversations()
    {
        // One stored topic, which the Q&A page opens on.
        const QString topicId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
        ON_CALL(m_port->chat(), chatTopicsList()).WillByDefault([topicId] {
            return test::ready(QList<ChatTopic>{{topicId, QStringLiteral("周会问答"), 0, 0, 1, QString()}});
        });
        // One answer stream per session: the topic for the Q&A page, the meeting id for the side
        // panel.
        QHash<QString, std::shared_ptr<StreamController<QString>>> answers{
            {topicId, std::make_shared<StreamController<QString>>()},
            {kMeeting, std::make_shared<StreamController<QString>>()}};
        QList<QStringList> asked;
        // Records the session, question and scope of each ask and answers with that session's
        // stream.
        ON_CALL(m_port->chat(), ragAsk(_, _, _, _))
            .WillByDefault([&](const QString& session, const QString& question, const QString& scope, bool) {
                asked.append({session, question, scope});
                return answers.value(session)->stream();
            });
        open(1600);
        QVERIFY(loaded());
        // Opens the Q&A side only if the load did not already leave it open.
        if (!button("postmeeting-qa-toggle")->isChecked())
            button("postmeeting-qa-toggle")->click();
        RagQaView* side = nullptr;
        QTRY_VERIFY((side = child<RagQaView>(QStringLiteral("rag-qa-view"))) && side->isVisible());
        QWidget qaWindow;
        auto* qaPage = new QaPage(*m_container, m_router.get(), &qaWindow);
        qaWindow.resize(1000, 700);
        qaPage->resize(1000, 700);
        qaWindow.show();
        QTRY_VERIFY(qaPage->conversation() && qaPage->conversation()->isVisible());
        RagQaView* own = qaPage->conversation();
        // True once the view's controller is on the given session and no longer loading.
        const auto loadedOn = [](RagQaView* view, const QString& session) {
            return view->controller()->sessionId() == session && !view->controller()->state().loading;
        };
        QTRY_VERIFY(loadedOn(own, topicId));
        QTRY_VERIFY(loadedOn(side, kMeeting));

        const auto ask = [](RagQaView* view, const QString& question) {
            auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
            input->setPlainText(question);
            QTest::keyClick(input, Qt::Key_Return);
        };
        const auto shown = [](RagQaView* view) { return view->renderedAnswer(); };
        ask(own, QStringLiteral("上线时间？"));
        ask(side, QStringLiteral("结论？"));
        QTRY_COMPARE(asked.size(), 2);
        // The Q&A page asks with the recent scope on its topic; the side panel asks with the
        // current scope on the meeting.
        QCOMPARE(asked.at(0), (QStringList{topicId, QStringLiteral("上线时间？"), QStringLiteral("recent")}));
        QCOMPARE(asked.at(1), (QStringList{kMeeting, QStringLiteral("结论？"), QStringLiteral("current")}));

        answers[topicId]->add(QStringLiteral("下月中"));
        answers[kMeeting]->add(QStringLiteral("预算通过"));
        // While an answer streams, the rendered text ends with the cursor glyph.
        QTRY_COMPARE(shown(own), QStringLiteral("下月中") + answerCursorGlyph());
        QTRY_COMPARE(shown(side), QStringLiteral("预算通过") + answerCursorGlyph());

        button("postmeeting-transcript-toggle")->click();
        QTRY_VERIFY(!side->isVisible());
        answers[kMeeting]->add(QStringLiteral("，下周执行"));
        answers[topicId]->add(QStringLiteral("上线"));
        // The end marker finishes the answer; the cursor glyph is gone from the rendered text.
        answers[topicId]->add(QStringLiteral("[DONE]"));
        QTRY_COMPARE(shown(own), QStringLiteral("下月中上线"));
        // Hidden behind the transcript, the side panel still gathers its chunks into its last
        // message.
        QTRY_COMPARE(side->controller()->state().messages.last().content, QStringLiteral("预算通过，下周执行"));

        qaWindow.hide();
        button("postmeeting-qa-toggle")->click();
        QTRY_VERIFY(side->isVisible());
        answers[kMeeting]->add(QStringLiteral("[DONE]"));
        QTRY_COMPARE(shown(side), QStringLiteral("预算通过，下周执行"));
        QTRY_VERIFY(!side->controller()->state().sending);

        // The message texts of a view, question then answer, in order.
        const auto texts = [](RagQaView* view) {
            QStringList contents;
            for (const RagQaMessage& message : view->controller()->state().messages)
                contents.push_back(message.content);
            return contents;
        };
        QCOMPARE(texts(own), (QStringList{QStringLiteral("上线时间？"), QStringLiteral("下月中上线")}));
        QCOMPARE(texts(side), (QStringList{QStringLiteral("结论？"), QStringLiteral("预算通过，下周执行")}));
        QCOMPARE(own->controller()->sessionId(), std::optional<QString>(topicId));
        QCOMPARE(side->controller()->sessionId(), std::optional<QString>(kMeeting));
        QCOMPARE(own->shownMessageCount(), 2);
        QCOMPARE(side->shownMessageCount(), 2);
    }

    // Without a note the body shows the editable transcript; the generation offer and the Q&A
    // toggle stay, the transcript toggle and edit button do not.
    void meetingWithoutANoteShowsItsEditableTranscript()
    {
        m_hasNote = false;
        m_storedNote = QStringLiteral("张三：下周上线");
        m_segments = {segment(QStringLiteral("s1"), 0, QStringLiteral("下周上线")),
                      segment(QStringLiteral("s2"), 2000, QStringLiteral("李四负责测试"))};
        open();
        QVERIFY(loaded());
        QVERIFY(visible(QStringLiteral("postmeeting-generate")));
        QVERIFY(!visible(QStringLiteral("postmeeting-transcript-toggle")));
        QVERIFY(!visible(QStringLiteral("postmeeting-edit")));
        QVERIFY(m_page->editableDrawer() != nullptr);
        QVERIFY(m_page->editableDrawer()->isEditable());
        QTRY_VERIFY(child(QStringLiteral("transcript-find-field")) != nullptr);

        m_page->setFocus();
        // Ctrl+F opens the drawer's find and replace row and moves the focus to its find field.
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(m_page->editableDrawer()->isReplaceBarShown());
        QTRY_COMPARE(m_window->focusWidget()->objectName(), QStringLiteral("transcript-find-field"));

        // Without a note the panel holds the questions alone.
        button("postmeeting-qa-toggle")->click();
        QVERIFY(!visible(QStringLiteral("postmeeting-drawer-tab")));
        // Esc first closes the find row, then the panel.
        m_page->setFocus();
        press(Qt::Key_Escape);
        QVERIFY(!m_page->editableDrawer()->isReplaceBarShown());
        QVERIFY(m_page->controller()->state().sidePanelOpen);
        press(Qt::Key_Escape);
        QVERIFY(!m_page->controller()->state().sidePanelOpen);
    }

    // Whether the segment save fails, whether a transcript reload is in flight when the note
    // arrives, and whether the page's own reload after the note is held.
    void openTranscriptEditSurvivesTheNotesArrival_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::addColumn<bool>("reloading");
        // The page's own reload after the note is slow: it takes the line
        // away before the save that the note's arrival asked for.
        QTest::addColumn<bool>("slowReload");
        QTest::newRow("stored") << false << false << false;
        QTest::newRow("stored once the transcript has reloaded") << false << true << false;
        QTest::newRow("stored after the page's own slow reload") << false << false << true;
        QTest::newRow("refused") << true << false << false;
    }

    // The note arrives (an ended event after the generation) while a line of
    // the transcript is being edited: the typed text is stored before the
    // transcript makes way; a refused save keeps the editor with the text
    // until the user saves or cancels.
    void openTranscriptEditSurvivesTheNotesArrival()
    {
        QFETCH(bool, saveFails);
        QFETCH(bool, reloading);
        QFETCH(bool, slowReload);
        m_hasNote = false;
        m_storedNote = QStringLiteral("张三：下周上线");
        m_segments = {segment(QStringLiteral("s1"), 0, QStringLiteral("下周上线")),
                      segment(QStringLiteral("s2"), 2000, QStringLiteral("李四负责测试"))};
        QList<QPair<QString, QString>> updates;
        bool failing = saveFails;
        // Fails with a network error while failing is set; otherwise records the update and writes
        // the text into m_segments.
        ON_CALL(m_port->transcript(), transcriptUpdateSegment(_, _, _))
            .WillByDefault([&](const QString&, const QString& id, const QString& text) {
                if (failing)
                    return test::failing<std::uint32_t>(
                        ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")));
                updates.append({id, text});
                for (TranscriptSegment& s : m_segments) {
                    if (s.segmentId == id)
                        s.text = text;
                }
                return test::ready(std::uint32_t{1});
            });
        open();
        QVERIFY(loaded());
        TranscriptDrawerView* drawer = m_page->editableDrawer();
        QVERIFY(drawer);
        QTRY_VERIFY(drawer->model()->rowCount() == 2);
        // Opens line s2 for editing and types new text without saving it.
        spawn(drawer->startEdit(QStringLiteral("s2")));
        QTRY_VERIFY(drawer->editField());
        drawer->editField()->setPlainText(QStringLiteral("李四负责回归测试"));

        // Reloads of the transcript on their way when the note arrives: the
        // line is stored once its segment is back, with its true old text.
        bool holdReloads = reloading || slowReload;
        QList<std::shared_ptr<test::Gate>> reloads;
        ON_CALL(m_port->transcript(), getFinalSegments(_)).WillByDefault([&](const QString&) {
            if (!holdReloads)
                return test::ready(m_segments);
            reloads.append(std::make_shared<test::Gate>());
            // The segments are passed by value, so later changes to m_segments do not change this
            // answer.
            return [](std::shared_ptr<test::Gate> gate, QList<TranscriptSegment> segments)
                       -> QCoro::Task<QList<TranscriptSegment>> {
                co_await test::GateAwaiter{*gate};
                co_return segments;
            }(reloads.last(), m_segments);
        });
        // Starts a transcript reload before the note arrives, so it is still loading then.
        if (reloading) {
            spawn(m_container->controller(postMeetingTranscriptControllerProvider)->load(kMeeting));
            QVERIFY(m_container->read(postMeetingTranscriptControllerProvider).loading);
        }
        m_hasNote = true;
        m_storedNote = kNote;
        // Pushes an ended state for the meeting, after which the page reloads and finds the note.
        m_meetingStates->add(MeetingState{kMeeting, MeetingStateStatus::ended, true, std::nullopt, false});
        if (reloading) {
            QTRY_VERIFY(m_page->controller()->state().hasNote && !m_page->controller()->state().busy);
            // While the reload is held, the drawer stays and nothing has been saved yet.
            QCOMPARE(m_page->editableDrawer(), drawer);
            QVERIFY(updates.isEmpty());
            holdReloads = false;
            for (const std::shared_ptr<test::Gate>& gate : reloads)
                gate->release();
        }
        if (slowReload) {
            QTRY_VERIFY(!reloads.isEmpty());
            // Lets the held reload sit for 50 ms before releasing it.
            QTest::qWait(50);
            holdReloads = false;
            for (const std::shared_ptr<test::Gate>& gate : reloads)
                gate->release();
        }

        if (!saveFails) {
            QTRY_VERIFY(visible(QStringLiteral("postmeeting-note-markdown")));
            // Exactly one update: line s2 with the typed text.
            QCOMPARE(updates, (QList<QPair<QString, QString>>{{QStringLiteral("s2"), QStringLiteral("李四负责回归测试")}}));
            QTRY_VERIFY(!m_page->editableDrawer());
            QCOMPARE(snackText(), QStringLiteral("纪要已生成，转写修改已保存"));
            return;
        }
        QTRY_VERIFY(m_page->controller()->state().hasNote && !m_page->controller()->state().busy);
        // A network error is reported as the network failure snack; the drawer keeps the typed
        // text and the generation offer goes away.
        QTRY_COMPARE(snackText(), QStringLiteral("网络连接失败，请检查网络后重试"));
        QVERIFY(m_page->editableDrawer() == drawer);
        QVERIFY(drawer->isVisible());
        QCOMPARE(drawer->editField()->toPlainText(), QStringLiteral("李四负责回归测试"));
        QVERIFY(!visible(QStringLiteral("postmeeting-generate")));
        // The user's own save, once the core takes it, lets the note in.
        failing = false;
        child<QToolButton>(QStringLiteral("transcript-edit-save-s2"))->click();
        QTRY_VERIFY(!m_page->editableDrawer());
        QVERIFY(visible(QStringLiteral("postmeeting-note-markdown")));
        // Still one update: the user's own save, after which the note replaces the drawer.
        QCOMPARE(updates.size(), 1);
    }

    // A citation opens the meeting at the cited line: a segment is marked
    // in the transcript (beside the note, or the transcript itself without
    // a note) and scrolled into view, a note line is marked in the note.
    void citationOpensAtTheCitedLine_data()
    {
        QTest::addColumn<bool>("hasNote");
        QTest::addColumn<QString>("segmentId");
        QTest::addColumn<QString>("text");
        QTest::newRow("segment beside the note") << true << "s35" << "第 35 段";
        QTest::newRow("segment without a note") << false << "s35" << "第 35 段";
        QTest::newRow("note line") << true << "" << "张三：下周上线 <b>新版</b>";
    }

    void citationOpensAtTheCitedLine()
    {
        QFETCH(bool, hasNote);
        QFETCH(QString, segmentId);
        QFETCH(QString, text);
        m_hasNote = hasNote;
        // Forty segments 5 s apart, so the 35th lies below the first screen of the list.
        for (int i = 1; i <= 40; ++i)
            m_segments.append(segment(QStringLiteral("s%1").arg(i), i * 5000, QStringLiteral("第 %1 段").arg(i)));
        open(1400);
        // The citation is given before the load finishes; the page must apply it once loaded.
        m_page->showCitedPassage({segmentId, text});
        QVERIFY(loaded());
        if (segmentId.isEmpty()) {
            QTRY_COMPARE(noteBody()->markedText(), text);
            return;
        }
        // With a note the cited segment goes to the panel's drawer; without, to the editable
        // drawer in the body.
        const auto drawerOf = [&] { return hasNote ? m_page->panelDrawer() : m_page->editableDrawer(); };
        QTRY_VERIFY(drawerOf() && drawerOf()->isVisibleTo(m_window));
        TranscriptDrawerView* drawer = drawerOf();
        if (hasNote) {
            QVERIFY(m_page->controller()->state().sidePanelOpen);
            QVERIFY(!m_page->controller()->state().sidePanelShowsQa);
        }
        QTRY_COMPARE(drawer->markedSegmentId(), segmentId);
        TranscriptDrawerList* list = drawer->listView();
        // The cited row intersects the visible area, and the scroll bar moved from the top to get
        // there.
        QTRY_VERIFY(list->viewport()->rect().intersects(list->rowRect(segmentId)));
        QVERIFY2(list->verticalScrollBar()->value() > 0, "the 35th of 40 segments is further down");
    }

    void emptyNoteGuideCountsAndOpensThePanel()
    {
        // An empty stored note with hasNote still true gives the empty guide, counting one segment
        // and no speakers.
        m_storedNote.clear();
        m_segments = {segment(QStringLiteral("s1"), 0, QStringLiteral("下周上线"))};
        open();
        QVERIFY(loaded());
        QVERIFY(visible(QStringLiteral("postmeeting-empty-guide")));
        QTRY_COMPARE(child<QLabel>(QStringLiteral("postmeeting-guide-counts"))->text(),
                     QStringLiteral("共 1 段转写 · 0 位说话人"));
        // The guide's button opens the panel on the transcript and checks its toggle.
        button("postmeeting-view-transcript")->click();
        QVERIFY(m_page->controller()->state().sidePanelOpen);
        QVERIFY(!m_page->controller()->state().sidePanelShowsQa);
        QVERIFY(button("postmeeting-transcript-toggle")->isChecked());
    }
};

} // namespace cf

// Creates the application and runs the private slots; the moc include is needed for the Q_OBJECT
// class in this .cpp.
QTEST_MAIN(cf::PostMeetingPageTest)
#include "postmeeting_page_test.moc"
