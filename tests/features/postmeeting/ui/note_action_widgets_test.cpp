// The widgets of the note actions: the share dialog with its plain link and
// password and copy buttons, the export format menu, and the save dialog.

#include <memory>
#include <optional>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "features/postmeeting/ui/note_format_menu.h"
#include "features/postmeeting/ui/share_note_dialog.h"
#include "platform/async/spawn.h"
#include "support/run_task.h"

// Registers std::optional<NoteFormat> with the meta-type system so the data table of the format
// menu test can hold it as a column and QFETCH can read it back.
Q_DECLARE_METATYPE(std::optional<cf::NoteFormat>)

namespace cf {

namespace {

// Awaits the task and stores its result in the shared slot. Setting the outer optional marks
// completion, so a dismissed chooser's empty answer differs from "not answered yet". The
// shared_ptr keeps the slot alive for as long as either the coroutine or the test holds it.
template <typename T>
QCoro::Task<void> record(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> answer)
{
    *answer = co_await task;
}

} // namespace

// Each test gets a fresh, shown window with one button in it, which the format menu is placed
// against.
class NoteActionWidgetsTest final : public QObject {
    Q_OBJECT

private:
    // QPointer, so it reads null once the window is deleted.
    QPointer<QWidget> m_window;
    QPointer<QPushButton> m_anchor;

private slots:
    // Runs before every test function, so no widget or dialog carries over between rows of a data
    // table.
    void init()
    {
        m_window = new QWidget;
        m_window->resize(800, 600);
        // Parented to the window, so deleting the window in cleanup deletes the anchor too.
        m_anchor = new QPushButton(QStringLiteral("导出"), m_window);
        m_anchor->move(100, 40);
        m_window->show();
        // The menu position check maps the anchor to global coordinates, which is only meaningful
        // once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Deleting the window also deletes its children, including any dialog a test left open under
    // it.
    void cleanup() { delete m_window; }

    // Both values carry HTML tags, so the plain-text format check below means something: rich text
    // would show them as markup rather than as the literal characters.
    void shareDialogShowsPlainValuesAndCopiesEach()
    {
        const QString url = QStringLiteral("https://share.confera.invalid/s/<b>tok</b>");
        const QString password = QStringLiteral("<i>4821</i>");
        // Records each copy callback in call order, with the text and the kind of value copied.
        QList<QPair<QString, ShareNoteDialog::Copied>> copies;
        // Held in a QPointer because the dialog deletes itself on dismissal, and the last check
        // waits for this pointer to turn null.
        QPointer<ShareNoteDialog> dialog = ShareNoteDialog::open(
            m_window, url, password,
            [&copies](const QString& text, ShareNoteDialog::Copied what) { copies.append({text, what}); });
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());

        // Each pair is the label's object name and the value it must show unchanged, selectable
        // with the mouse.
        for (const auto& [key, value] : {std::pair{"share-link", url}, std::pair{"share-password", password}}) {
            auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(key));
            QVERIFY(label);
            QCOMPARE(label->text(), value);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        // The validity label is only checked to exist; its text is not fixed here.
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("share-validity")));

        // Password is clicked before link, so the expected list below also proves that each click
        // fires the callback once, in click order, with its own value and kind.
        dialog->findChild<QPushButton*>(QStringLiteral("share-copy-password"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("share-copy-link"))->click();
        QCOMPARE(copies, (QList<QPair<QString, ShareNoteDialog::Copied>>{
                             {password, ShareNoteDialog::Copied::password}, {url, ShareNoteDialog::Copied::link}}));
        // Copying leaves it open; dismissing closes and deletes it.
        QVERIFY(dialog->isVisible());
        // Escape dismisses the dialog; QTRY_VERIFY then waits for the deferred deletion to null
        // the QPointer.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
    }

    // The row is the index of the action to click; -1 means the menu is dismissed with Escape,
    // which must answer an empty optional.
    void formatMenuAnswersTheChoiceOrNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<std::optional<NoteFormat>>("expected");
        QTest::newRow("Markdown") << 0 << std::optional(NoteFormat::markdown);
        QTest::newRow("PDF") << 1 << std::optional(NoteFormat::pdf);
        QTest::newRow("Word") << 2 << std::optional(NoteFormat::word);
        QTest::newRow("dismissed") << -1 << std::optional<NoteFormat>();
    }

    void formatMenuAnswersTheChoiceOrNothing()
    {
        QFETCH(int, row);
        QFETCH(std::optional<NoteFormat>, expected);
        // Outer optional is set when the coroutine ends; the inner one is the menu's answer, empty
        // when dismissed.
        auto answer = std::make_shared<std::optional<std::optional<NoteFormat>>>();
        // Started without awaiting, so the test keeps running and drives the shown menu from
        // outside.
        spawn(record(showNoteFormatMenu(m_anchor), answer));
        // Found as a child of the anchor by object name, so the menu must be parented to the
        // widget passed in.
        auto* menu = m_anchor->findChild<QMenu*>(QStringLiteral("postmeeting-export-menu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("Markdown (.md)"));
        QCOMPARE(actions[1]->text(), QStringLiteral("PDF (.pdf)"));
        QCOMPARE(actions[2]->text(), QStringLiteral("Word (.docx)"));
        // Under the button, at its left edge.
        QCOMPARE(menu->pos(), m_anchor->mapToGlobal(QPoint(0, m_anchor->height() + 4)));
        // Clicks the centre of the chosen action's rectangle, as a user would.
        if (row >= 0)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[row]).center());
        else
            QTest::keyClick(menu, Qt::Key_Escape);
        // The answer arrives through the event loop; waitUntil spins it until the coroutine has
        // stored a value.
        QVERIFY(test::waitUntil([&] { return answer->has_value(); }));
        // Double dereference: outer optional for completion, inner one for the chosen format.
        QCOMPARE(**answer, expected);
    }

    // The typed name, whether the dialog is accepted, and the expected file name in the folder; an
    // empty expectation means no path comes back.
    void saveDialogAnswersThePathAsNamedOrNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << QStringLiteral("note.pdf") << true << QStringLiteral("note.pdf");
        // Written as named: a suffix added after the dialog could replace a
        // file of that name that the dialog never asked about.
        QTest::newRow("no extension") << QStringLiteral("note") << true << QStringLiteral("note");
        // A name is typed but the dialog is rejected, so the answer must still be empty.
        QTest::newRow("cancelled") << QStringLiteral("note.pdf") << false << QString();
    }

    void saveDialogAnswersThePathAsNamedOrNothing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, expected);
        // Removed with its contents when it goes out of scope at the end of the test.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Same two-level slot as in the menu test: outer for completion, inner for the chosen
        // path.
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        // Arguments are the dialog title, the proposed file name and the extension; the typed name
        // then replaces the proposal.
        spawn(record(chooseNoteSavePath(m_window, QStringLiteral("导出纪要"), QStringLiteral("confera_note_m1.pdf"),
                                        QStringLiteral("pdf")),
                     answer));
        // The dialog must be a QFileDialog child of the parent window with this object name for
        // the test to drive it.
        auto* dialog = m_window->findChild<QFileDialog*>(QStringLiteral("postmeeting-save-dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("导出纪要"));
        dialog->setDirectory(folder.path());
        dialog->selectFile(folder.filePath(typed));
        // accept is invoked through the meta-object as a slot; reject is called directly.
        if (accept)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
        QVERIFY(test::waitUntil([&] { return answer->has_value(); }));
        // For the row typed without extension the expected path stays "note", even though "pdf"
        // was passed as the extension.
        if (expected.isEmpty())
            QCOMPARE(**answer, std::optional<QString>());
        else
            QCOMPARE(**answer, std::optional<QString>(QDir(folder.path()).filePath(expected)));
    }
};

} // namespace cf

// Creates the application and runs every private slot as a test; the moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(cf::NoteActionWidgetsTest)
#include "note_action_widgets_test.moc"
