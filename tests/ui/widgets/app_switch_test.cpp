/*
 * Qt Test checks of AppSwitch as a user meets it: mouse clicks and the space key flip it one step
 * at a time, a disabled switch ignores clicks, the on, off, disabled and focused looks each paint
 * differently, and accessibility reports a checkable button with its name and live checked state.
 * initTestCase applies the app theme once, so the pixel checks can compare against
 * AppColorScheme::of(). init and cleanup build and delete a shown window around each test, so
 * every test starts from a newly made switch.
 */
#include "ui/widgets/app_switch.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "ui/theme/app_theme.h"

namespace cf {

class AppSwitchTest final : public QObject {
    Q_OBJECT

private slots:
    // The colour assertions in onAndOffPaintDifferently read AppColorScheme::of(), so they assume
    // this theme is in force before any switch is created.
    void initTestCase() { AppTheme::apply(*qApp, AppTheme::buildTheme()); }

    void init()
    {
        m_window = new QWidget;
        auto* layout = new QHBoxLayout(m_window);
        m_switch = new AppSwitch(m_window);
        layout->addWidget(m_switch);
        m_window->show();
        // Waiting for exposure gives the switch a real size, which the synthetic clicks and the
        // grab() images below need.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // The window owns its layout and the switch, so this one delete frees both; m_switch dangles
    // until the next init assigns it.
    void cleanup() { delete m_window; }

    void aClickTogglesOnceEachWay()
    {
        QSignalSpy toggled(m_switch, &AppSwitch::toggled);
        QVERIFY(!m_switch->isChecked());
        QTest::mouseClick(m_switch, Qt::LeftButton);
        QVERIFY(m_switch->isChecked());
        QCOMPARE(toggled.count(), 1);
        // The spy keeps each emission's argument list: at(0).at(0) is the bool carried by the
        // first toggled signal.
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QTest::mouseClick(m_switch, Qt::LeftButton);
        QVERIFY(!m_switch->isChecked());
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
    }

    void spaceTogglesTheFocusedSwitch()
    {
        // Key events go to the focused widget of the active window, and focus arrives
        // asynchronously, so the test activates the window, sets focus and then waits for it.
        m_window->activateWindow();
        m_switch->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([this] { return m_switch->hasFocus(); }));
        // Counting clicked rather than toggled shows that each space press counts as one click as
        // well as flipping the state.
        QSignalSpy clicked(m_switch, &AppSwitch::clicked);
        QTest::keyClick(m_switch, Qt::Key_Space);
        QVERIFY(m_switch->isChecked());
        QCOMPARE(clicked.count(), 1);
        QTest::keyClick(m_switch, Qt::Key_Space);
        QVERIFY(!m_switch->isChecked());
        QCOMPARE(clicked.count(), 2);
    }

    void aDisabledSwitchIgnoresClicks()
    {
        m_switch->setEnabled(false);
        QSignalSpy toggled(m_switch, &AppSwitch::toggled);
        QTest::mouseClick(m_switch, Qt::LeftButton);
        QVERIFY(!m_switch->isChecked());
        QCOMPARE(toggled.count(), 0);
    }

    // The knob sits at the end that says on or off, and the track turns
    // the primary colour when on.
    void onAndOffPaintDifferently()
    {
        const QImage off = m_switch->grab().toImage();
        m_switch->setChecked(true);
        const QImage on = m_switch->grab().toImage();
        QVERIFY(on != off);
        const QColor primary = AppColorScheme::of().primary;
        // The sample points sit 14 pixels either side of the centre on the middle row; for a 52×32
        // switch they are (12,16) and (40,16). The assertions expect primary at the left point and
        // surface at the right one when on, and outlineVariant at the right point when off.
        const QPoint trackStart(m_switch->width() / 2 - 14, m_switch->height() / 2);
        QCOMPARE(QColor(on.pixel(trackStart)), primary);
        QVERIFY(QColor(off.pixel(trackStart)) != primary);
        const QPoint trackEnd(m_switch->width() / 2 + 14, m_switch->height() / 2);
        QCOMPARE(QColor(off.pixel(trackEnd)), AppColorScheme::of().outlineVariant);
        QCOMPARE(QColor(on.pixel(trackEnd)), AppColorScheme::of().surface);
    }

    void disabledAndFocusedLooksDiffer()
    {
        // Focus is cleared first so the baseline image has no focus styling, which the focused
        // grab at the end is compared against.
        m_switch->clearFocus();
        QVERIFY(!m_switch->hasFocus());
        const QImage normal = m_switch->grab().toImage();
        m_switch->setEnabled(false);
        const QImage disabled = m_switch->grab().toImage();
        QVERIFY(disabled != normal);
        m_switch->setEnabled(true);
        m_window->activateWindow();
        m_switch->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([this] { return m_switch->hasFocus(); }));
        QVERIFY(m_switch->grab().toImage() != normal);
    }

    void screenReadersSeeACheckableButtonWithItsName()
    {
        m_switch->setAccessibleName(QStringLiteral("启用备份"));
        // One interface is queried and read both before and after setChecked, so the last check
        // shows the checked state is read live.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_switch);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("启用备份"));
        QVERIFY(accessible->state().checkable);
        QVERIFY(!accessible->state().checked);
        m_switch->setChecked(true);
        QVERIFY(accessible->state().checked);
    }

private:
    QWidget* m_window = nullptr;
    AppSwitch* m_switch = nullptr;
};

} // namespace cf

// QTEST_MAIN creates the QApplication and runs the private slots in order; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(cf::AppSwitchTest)
#include "app_switch_test.moc"
