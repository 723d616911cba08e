#include "ui/widgets/app_dialog_frame.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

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
        ElevatedSurface* card = installAppDialogFrame(dialog, {.closesOnOutsideClick = closesOnOutsideClick});
        QVERIFY(card);
        QCOMPARE(card->parentWidget(), dialog);
        QCOMPARE(dialog->parentWidget(), &window);
        QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(dialog->windowType(), closesOnOutsideClick ? Qt::Popup : Qt::Dialog);
        QCOMPARE(card->cornerRadius(), 16.0);
        QCOMPARE(card->surfaceColor(), AppColorScheme::of().surface);
    }

    void parentIsDimmedWhileTheDialogShows()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new QDialog(&window);
        new QVBoxLayout(installAppDialogFrame(dialog));
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("app-dialog-dim")));
        dialog->open();
        auto* dim = window.findChild<QWidget*>(QStringLiteral("app-dialog-dim"));
        QVERIFY(dim);
        QVERIFY(dim->isVisible());
        QCOMPARE(dim->geometry(), window.rect());
        QVERIFY(dim->testAttribute(Qt::WA_TransparentForMouseEvents));
        dialog->reject();
        QVERIFY(!dim->isVisible());
        QPointer<QWidget> gone = dim;
        delete dialog;
        QTRY_VERIFY(!gone);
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
        auto* dim = window.findChild<QWidget*>(QStringLiteral("app-dialog-dim"));
        QVERIFY(dim && dim->isVisible());
        dialog->reject();
        QVERIFY(!dim->isVisible());
    }
};

} // namespace cf

QTEST_MAIN(cf::AppDialogFrameTest)
#include "app_dialog_frame_test.moc"
