/*
 * Drives AppConfirmDialog through each way of closing it and checks the ConfirmOutcome it reports,
 * then checks its buttons, text handling, sizing and how it ends when its window is deleted. The
 * outcome holds true for confirm, false for the second choice (the secondary button when there is
 * one, otherwise cancel) and nothing for Escape, an outside click, a deleted parent or cancel in
 * the three-button form. show returns a QCoro task that runTask drives to its value; open returns
 * the dialog itself, which reports through the outcomeReady signal. openDialog finds the live
 * dialog as a child of the test window.
 */
#include "ui/widgets/app_confirm_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/run_task.h"
#include "support/window_clicks.h"
#include "ui/theme/app_theme.h"

// ConfirmOutcome and, below, Choice are registered with the meta-type system so QTest data columns
// can carry them.
Q_DECLARE_METATYPE(cf::ConfirmOutcome)

namespace cf::test {
// Names the user action that each data row of outcomes performs on the open dialog.
enum class Choice { cancel, secondary, confirm, escape, outside, enter };
} // namespace cf::test

Q_DECLARE_METATYPE(cf::test::Choice)

namespace cf {

using test::Choice;

namespace {

// Builds the options shared by the cases; withSecondary adds a third button with its own label and
// key, otherwise only cancel and confirm exist.
AppConfirmDialogOptions options(bool withSecondary)
{
    AppConfirmDialogOptions o;
    o.title = QStringLiteral("结束会议？");
    o.message = QStringLiteral("结束后将生成会议纪要。");
    o.confirmLabel = QStringLiteral("结束");
    o.cancelKey = QStringLiteral("end-cancel");
    o.confirmKey = QStringLiteral("end-confirm");
    if (withSecondary) {
        o.secondaryLabel = QStringLiteral("不保存");
        o.secondaryKey = QStringLiteral("end-discard");
    }
    return o;
}

// Returns null once the dialog has been deleted, which the last check in outcomes waits for.
AppConfirmDialog* openDialog(QWidget* window)
{
    AppConfirmDialog* dialog = window->findChild<AppConfirmDialog*>();
    return dialog;
}

} // namespace

class AppConfirmDialogTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
    }

    void outcomes_data()
    {
        QTest::addColumn<bool>("withSecondary");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<ConfirmOutcome>("expected");
        QTest::newRow("two buttons: confirm") << false << Choice::confirm << ConfirmOutcome(true);
        QTest::newRow("two buttons: cancel") << false << Choice::cancel << ConfirmOutcome(false);
        QTest::newRow("two buttons: escape") << false << Choice::escape << ConfirmOutcome();
        QTest::newRow("two buttons: click outside") << false << Choice::outside << ConfirmOutcome();
        QTest::newRow("three buttons: confirm") << true << Choice::confirm << ConfirmOutcome(true);
        QTest::newRow("three buttons: secondary") << true << Choice::secondary << ConfirmOutcome(false);
        // With a secondary button, cancel yields no value, since false is taken by the secondary
        // choice.
        QTest::newRow("three buttons: cancel") << true << Choice::cancel << ConfirmOutcome();
        QTest::newRow("three buttons: escape") << true << Choice::escape << ConfirmOutcome();
        QTest::newRow("three buttons: click outside") << true << Choice::outside << ConfirmOutcome();
        // Enter, where the dialog opened with the focus, confirms.
        QTest::newRow("two buttons: enter") << false << Choice::enter << ConfirmOutcome(true);
        QTest::newRow("three buttons: enter") << true << Choice::enter << ConfirmOutcome(true);
    }

    void outcomes()
    {
        QFETCH(bool, withSecondary);
        QFETCH(Choice, choice);
        QFETCH(ConfirmOutcome, expected);

        QWidget window;
        window.resize(800, 600);
        window.show();
        // The dialog opens at once, so it can be found right after this call; the task only
        // finishes when the dialog closes.
        QCoro::Task<ConfirmOutcome> task = AppConfirmDialog::show(&window, options(withSecondary));
        AppConfirmDialog* dialog = openDialog(&window);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Window modality blocks input to this window only, not to the whole application.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        switch (choice) {
        case Choice::cancel:
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            break;
        case Choice::secondary:
            QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
            break;
        case Choice::confirm:
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            break;
        case Choice::escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Choice::enter:
            // Enter relies on the confirm button holding the focus when the dialog opens, so that
            // is checked before the key is sent.
            QCOMPARE(dialog->focusWidget(), dialog->confirmButton());
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            break;
        case Choice::outside:
            // The helper clicks at positions around the dialog, so the dialog must be exposed
            // first.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            test::clickInsideDialog(dialog);
            // A click inside must leave the dialog open; only the following outside click counts
            // as the dismissal.
            QVERIFY(dialog->isVisible());
            test::clickOutsideDialog(dialog);
            break;
        }
        // runTask gives the value the task finished with once the chosen action has closed the
        // dialog.
        QCOMPARE(test::runTask(std::move(task)), expected);
        // The dialog goes once it has closed.
        QTRY_VERIFY(!openDialog(&window));
    }

    void buttonsStandCancelSecondaryConfirmWithTheirKeys()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // open returns the dialog without a task, so its buttons can be read while it stays up.
        AppConfirmDialog* dialog = AppConfirmDialog::open(&window, options(true));
        QCOMPARE(dialog->cancelButton()->objectName(), QStringLiteral("end-cancel"));
        QCOMPARE(dialog->secondaryButton()->objectName(), QStringLiteral("end-discard"));
        QCOMPARE(dialog->confirmButton()->objectName(), QStringLiteral("end-confirm"));
        // The cancel label comes from the dialog itself, since the options set none.
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("取消"));
        // Comparing x positions fixes the order left to right: cancel, secondary, confirm.
        QVERIFY(dialog->cancelButton()->x() < dialog->secondaryButton()->x());
        QVERIFY(dialog->secondaryButton()->x() < dialog->confirmButton()->x());
        // Style properties are read back as strings, so the boolean destructive flag compares as
        // the text false.
        QCOMPARE(dialog->confirmButton()->property("cfVariant").toString(), QStringLiteral("filled"));
        QCOMPARE(dialog->confirmButton()->property("cfDestructive").toString(), QStringLiteral("false"));
        dialog->reject();
    }

    void titleAndMessageArePlainText()
    {
        QWidget window;
        AppConfirmDialogOptions o = options(false);
        // Markup in title and message must be shown as typed, not rendered as rich text or a link.
        o.title = QStringLiteral("<i>标题</i>");
        o.message = QStringLiteral("<a href=\"x\">链接</a>");
        AppConfirmDialog* dialog = AppConfirmDialog::open(&window, o);
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-title"));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-message"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), o.message);
        dialog->reject();
    }

    void destructiveExtraAndWidthLimits()
    {
        QWidget window;
        window.resize(800, 600);
        AppConfirmDialogOptions o = options(false);
        o.isDestructive = true;
        // Four hundred copies of one character make a message far longer than one line, so only
        // wrapping keeps the label inside the width limit.
        o.message = QString(400, QChar(0x5220));
        auto* extra = new QCheckBox(QStringLiteral("同时删除录音"));
        // The extra widget is created without a parent; the check below expects the dialog to take
        // it into its own tree.
        o.extra = extra;
        AppConfirmDialog* dialog = AppConfirmDialog::open(&window, o);
        QCOMPARE(dialog->confirmButton()->property("cfDestructive").toString(), QStringLiteral("true"));
        // Enter must not destroy: it waits on the cancel button.
        QCOMPARE(dialog->focusWidget(), dialog->cancelButton());
        QVERIFY(dialog->cancelButton()->isDefault());
        QVERIFY(!dialog->confirmButton()->isDefault());
        QVERIFY(dialog->isAncestorOf(extra));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-message"));
        // However long the message, its label must stay within 560 minus 48, that is 512 pixels.
        QVERIFY(message->width() <= 560 - 48);
        dialog->reject();
    }

    void shortContentFitsWithoutScrolling()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        AppConfirmDialogOptions o = options(true);
        o.message = QStringLiteral("结束后将停止录音并开始生成会议纪要。未保存的转写修改会丢失。");
        o.extra = new QCheckBox(QStringLiteral("同时保留本地录音"));
        AppConfirmDialog* dialog = AppConfirmDialog::open(&window, o);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The dialog places its content in a scroll area; a short message with one extra must fit
        // without scrolling.
        auto* scroll = dialog->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        // The viewport is at least as tall as its content, so no part of the content is cut off.
        QVERIFY(scroll->viewport()->height() >= scroll->widget()->height());
        dialog->reject();
    }

    void closingTheWindowEndsTheTaskWithoutAValue()
    {
        // The window is on the heap so it can be deleted while its dialog is still open.
        auto* window = new QWidget;
        window->show();
        QCoro::Task<ConfirmOutcome> task = AppConfirmDialog::show(window, options(true));
        QVERIFY(openDialog(window));
        // Deleting the window takes its child dialog with it; the task must still finish, with no
        // value.
        delete window;
        QCOMPARE(test::runTask(std::move(task)), ConfirmOutcome());
    }

    void openReportsTheOutcomeBySignal()
    {
        QWidget window;
        window.show();
        AppConfirmDialog* dialog = AppConfirmDialog::open(&window, options(false));
        ConfirmOutcome reported = std::nullopt;
        int reports = 0;
        connect(dialog, &AppConfirmDialog::outcomeReady, this, [&](ConfirmOutcome outcome) {
            reported = outcome;
            ++reports;
        });
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // One click reports exactly once, with the value the task form would give.
        QCOMPARE(reports, 1);
        QCOMPARE(reported, ConfirmOutcome(true));
    }
};

} // namespace cf

QTEST_MAIN(cf::AppConfirmDialogTest)
#include "app_confirm_dialog_test.moc"
