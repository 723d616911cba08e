/*
 * Checks that an AppButtonKeys object installed on the application makes Return or keypad Enter
 * click the focused push or tool button, while letters, Ctrl+Return and check boxes are left
 * alone. initTestCase applies the theme and creates the handler once, so every later case runs
 * with it in place. Each case builds a window with one focused button, sends a single key click
 * and counts the clicked signals that follow.
 */
#include "ui/widgets/app_button_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"

namespace cf {

class AppButtonKeysTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppTheme::apply(*qApp, AppTheme::buildTheme());
        // Parented to qApp, the handler lives for the whole run, needs no delete and sees key
        // events sent to every test window.
        new AppButtonKeys(qApp);
    }

    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("tool");
        QTest::addColumn<int>("clicks");
        // Each row gives the key, its modifiers as an int, whether to build a tool button rather
        // than a push button, and how many clicked signals must follow.
        QTest::newRow("return on a push button") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1;
        QTest::newRow("return on a tool button") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 1;
        QTest::newRow("ctrl+return is not a press") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << 0;
        QTest::newRow("a letter is not a press") << int(Qt::Key_A) << int(Qt::NoModifier) << false << 0;
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, tool);
        QFETCH(int, clicks);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Both branches are cast to QAbstractButton so the same spy and key click serve either
        // kind of button.
        QAbstractButton* button = tool ? static_cast<QAbstractButton*>(new QToolButton(&window))
                                       : static_cast<QAbstractButton*>(new QPushButton(QStringLiteral("发送验证码"), &window));
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        window.show();
        // Focus and key delivery need a shown window, so the case waits for it to be exposed
        // before focusing the button.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setFocus();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (clicks > 0) {
            // QTRY_COMPARE polls the event loop, so a click that is emitted after the key press
            // returns still counts.
            QTRY_COMPARE(clicked.count(), clicks);
            return;
        }
        // A press shows the button down at once, before its click follows.
        QVERIFY(!button->isDown());
        QCOMPARE(clicked.count(), 0);
    }

    void checkBoxesKeepEnterForTheirDialog()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new QCheckBox(QStringLiteral("记住我的选择"), &window);
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        // The check box is neither pressed down nor toggled: Return on it is left for the
        // surrounding dialog to handle.
        QVERIFY(!box->isDown());
        QVERIFY(!box->isChecked());
    }
};

} // namespace cf

QTEST_MAIN(cf::AppButtonKeysTest)
#include "app_button_keys_test.moc"
