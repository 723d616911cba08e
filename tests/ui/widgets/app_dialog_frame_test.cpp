/*
 * Checks installAppDialogFrame, which makes a QDialog frameless, gives it an ElevatedSurface card
 * to hold its content and puts a dim overlay over the parent window while the dialog shows. An
 * option sets whether an outside click closes the dialog, and with it whether the window type is
 * Qt::Popup or Qt::Dialog. Cases cover the card's colour and corner radius, the overlay's geometry
 * and lifetime, clicks on the overlay, centring on the window, and AppConfirmDialog using the same
 * frame and overlay.
 */
#include "ui/widgets/app_dialog_frame.h"

#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/window_clicks.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_confirm_dialog.h"

namespace cf {

class AppDialogFrameTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
    }

    void frameHasNoSystemCaptionAndItsOwnCard_data()
    {
        QTest::addColumn<bool>("closesOnOutsideClick");
        QTest::newRow("modal dialog") << false;
        QTest::newRow("notice closed by an outside click") << true;
    }

    void frameHasNoSystemCaptionAndItsOwnCard()
    {
        QFETCH(bool, closesOnOutsideClick);
        QWidget window;
        window.resize(800, 600);
        auto* dialog = new QDialog(&window);
        // The designated initialiser sets only closesOnOutsideClick; every other option keeps its
        // default.
        ElevatedSurface* card = installAppDialogFrame(dialog, {.closesOnOutsideClick = closesOnOutsideClick});
        QVERIFY(card);
        // The card is a child of the dialog, and the dialog stays a child of the window it was
        // created on.
        QCOMPARE(card->parentWidget(), dialog);
        QCOMPARE(dialog->parentWidget(), &window);
        QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(dialog->windowType(), closesOnOutsideClick ? Qt::Popup : Qt::Dialog);
        QCOMPARE(card->cornerRadius(), 16.0);
        // The card colour follows the surface colour of the scheme applied in initTestCase.
        QCOMPARE(card->surfaceColor(), AppColorScheme::of().surface);
    }

    void parentIsDimmedWhileTheDialogShows()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new QDialog(&window);
        // The returned card is where the dialog's content goes, so the layout is installed on it.
        new QVBoxLayout(installAppDialogFrame(dialog));
        // Installing the frame alone adds no overlay; it appears only when the dialog opens.
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("app-dialog-dim")));
        dialog->open();
        auto* dim = window.findChild<QWidget*>(QStringLiteral("app-dialog-dim"));
        QVERIFY(dim);
        QVERIFY(dim->isVisible());
        QCOMPARE(dim->geometry(), window.rect());
        // It takes the clicks, so none reaches the page under it.
        QVERIFY(!dim->testAttribute(Qt::WA_TransparentForMouseEvents));
        // After a resize to 900 by 700 the overlay must still cover the whole window.
        window.resize(900, 700);
        QCOMPARE(dim->geometry(), window.rect());
        dialog->reject();
        QVERIFY(!dim->isVisible());
        // QPointer clears itself when its widget is destroyed, so the overlay's deletion can be
        // seen without touching freed memory.
        QPointer<QWidget> gone = dim;
        delete dialog;
        // QTRY_VERIFY polls the event loop, so an overlay removed by a deferred delete still
        // passes.
        QTRY_VERIFY(!gone);
    }

    void aClickOnTheDimmedWindowClosesOnlyDismissableDialogs_data()
    {
        QTest::addColumn<bool>("closesOnOutsideClick");
        QTest::newRow("modal dialog stays") << false;
        QTest::newRow("dismissable dialog is rejected") << true;
    }

    void aClickOnTheDimmedWindowClosesOnlyDismissableDialogs()
    {
        QFETCH(bool, closesOnOutsideClick);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* behind = new QPushButton(QStringLiteral("背后"), &window);
        // The button sits at the window's corner, under the overlay, to catch any click that leaks
        // through.
        behind->setGeometry(0, 0, 40, 40);
        behind->show();
        QSignalSpy behindClicks(behind, &QPushButton::clicked);
        auto* dialog = new QDialog(&window);
        (new QVBoxLayout(installAppDialogFrame(dialog, {.closesOnOutsideClick = closesOnOutsideClick})))
            ->addSpacing(120);
        dialog->setMinimumWidth(300);
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The point at (4, 4) of the window, on the button, must lie outside the dialog, so the
        // button is covered only by the overlay.
        QVERIFY(!dialog->geometry().contains(window.mapToGlobal(QPoint(4, 4))));

        test::clickInsideDialog(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(finished.count(), 0);

        test::clickOutsideDialog(dialog);
        QCOMPARE(dialog->isVisible(), !closesOnOutsideClick);
        // A dismissable dialog finishes once, with Rejected as its result; a modal one does not
        // finish.
        QCOMPARE(finished.count(), closesOnOutsideClick ? 1 : 0);
        if (closesOnOutsideClick)
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // The click that closed the dialog is not handed on to the page.
        QCOMPARE(behindClicks.count(), 0);
        delete dialog;
    }

    void dialogShowsCentredOnItsWindow_data()
    {
        QTest::addColumn<bool>("confirmDialog");
        QTest::newRow("frame dialog") << false;
        QTest::newRow("confirm dialog") << true;
    }

    void dialogShowsCentredOnItsWindow()
    {
        QFETCH(bool, confirmDialog);
        QWidget window;
        // The window is moved away from the screen origin, so a dialog centred on the screen
        // rather than on the window would fail.
        window.setGeometry(40, 30, 720, 540);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog* dialog = nullptr;
        if (confirmDialog) {
            AppConfirmDialogOptions options;
            options.title = QStringLiteral("退出登录");
            options.message = QStringLiteral("将清除登录态（会议数据保留），需重新登录。");
            options.confirmLabel = QStringLiteral("退出");
            dialog = AppConfirmDialog::open(&window, options);
        } else {
            dialog = new QDialog(&window);
            auto* column = new QVBoxLayout(installAppDialogFrame(dialog));
            column->setContentsMargins(24, 24, 24, 16);
            column->addWidget(new QLabel(QStringLiteral("网络代理")));
            column->addWidget(new QPushButton(QStringLiteral("关闭")));
            dialog->open();
        }
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Frame geometries are used for both, so window decorations are counted the same way on
        // each side.
        const QPoint offset = dialog->frameGeometry().center() - window.frameGeometry().center();
        // One pixel either way is rounding of the odd half.
        QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
        delete dialog;
    }

    void confirmDialogDimsItsWindowToo()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppConfirmDialogOptions options;
        options.title = QStringLiteral("标题");
        options.message = QStringLiteral("内容");
        options.confirmLabel = QStringLiteral("确定");
        AppConfirmDialog* dialog = AppConfirmDialog::open(&window, options);
        // AppConfirmDialog installs the same frame: its card, found by name, is a direct child of
        // the dialog.
        QCOMPARE(dialog->findChild<ElevatedSurface*>(QStringLiteral("app-dialog-card"))->parentWidget(), dialog);
        auto* dim = window.findChild<QWidget*>(QStringLiteral("app-dialog-dim"));
        QVERIFY(dim && dim->isVisible());
        dialog->reject();
        // Rejecting the dialog hides the overlay at once, before any deletion.
        QVERIFY(!dim->isVisible());
    }
};

} // namespace cf

QTEST_MAIN(cf::AppDialogFrameTest)
#include "app_dialog_frame_test.moc"
