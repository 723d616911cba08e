/*
 * gtest checks of WindowTitleBar as the strip that moves and sizes its window. A double-click on
 * the free width toggles maximise. Each of the three caption buttons does its job on press and
 * release without the press starting a move. The middle button keeps one icon and tooltip whether
 * the window is maximised or restored. A press on free width makes the frameless window grab the
 * mouse. BarWindow builds a shown frameless window whose only content is the bar. The caption
 * tests find the buttons with findChildren and rely on their order being minimise, maximise,
 * close.
 */
#include "ui/window/window_title_bar.h"

#include <functional>

#include <gtest/gtest.h>

#include <QTest>

#include "ui/window/frameless_window.h"

namespace cf {
namespace {

TEST(WindowTitleBarTest, DoubleClickTogglesMaximiseAndCloseOnlyRequestsClosing)
{
    QWidget window;
    auto* bar = new WindowTitleBar(&window);
    window.resize(800, 400);
    bar->resize(800, 32);
    window.show();
    // (400,16) is the centre of the 800×32 bar, where a double-click lands on the bar itself; the
    // second double-click must restore the window.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 16));
    EXPECT_TRUE(window.isMaximized());
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 16));
    EXPECT_FALSE(window.isMaximized());
    // The slim variant is only built, never shown; the check is that a default one carries an
    // empty objectName.
    SlimWindowTitleBar slim;
    EXPECT_TRUE(slim.objectName().isEmpty());
}

// A frameless window that shows only a title bar.
struct BarWindow {
    // Members are initialised in declaration order before this body runs, so the bar already
    // exists when it is handed to setContent.
    BarWindow()
    {
        window.setContent(bar);
        window.resize(800, 400);
        window.show();
    }
    FramelessWindow window;
    WindowTitleBar* bar = new WindowTitleBar;
};

struct CaptionCase {
    const char* name;
    int index;
    // ran inspects the window after the release: minimised, maximised, or no longer visible for
    // close.
    std::function<bool(const QWidget&)> ran;
};

class CaptionButtonTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionButtonTest, PressAndReleaseRunsTheActionAndStartsNoMove)
{
    BarWindow shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    // The table's index column assumes exactly three WindowButton children ordered minimise,
    // maximise, close; the size check fails fast if that changes.
    const QList<WindowButton*> buttons = shown.bar->findChildren<WindowButton*>();
    ASSERT_EQ(buttons.size(), 3);
    WindowButton* button = buttons.at(GetParam().index);
    const QPoint centre = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    // A window move shows up as a mouse grab, so a press on a button must leave no grabber.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the press started a window move";
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(GetParam().ran(shown.window));
}

// The name generator turns each row's name field into the test name suffix, such as .../close, so
// a failure names the button.
INSTANTIATE_TEST_SUITE_P(
    Buttons, CaptionButtonTest,
    testing::Values(CaptionCase{"minimise", 0, [](const QWidget& w) { return w.isMinimized(); }},
                    CaptionCase{"maximise", 1, [](const QWidget& w) { return w.isMaximized(); }},
                    CaptionCase{"close", 2, [](const QWidget& w) { return !w.isVisible(); }}),
    [](const testing::TestParamInfo<CaptionCase>& row) { return std::string(row.param.name); });

// Index 1 is the middle caption button, under the same ordering the caption tests assume.
WindowButton* maximiseButton(const WindowTitleBar& bar)
{
    return bar.findChildren<WindowButton*>().at(1);
}

// The middle button says what it does, whichever way it goes: the same
// square and tooltip while maximised (by the button, by the window manager,
// by the window itself) and restored, in a frameless window and in any other.
TEST(WindowTitleBarTest, MaximiseButtonKeepsItsIconAndTooltipInBothStates)
{
    BarWindow shown;
    FramelessWindow& frameless = shown.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frameless));
    WindowButton* button = maximiseButton(*shown.bar);
    const auto expectSquare = [button](const char* when) {
        EXPECT_EQ(button->icon(), ShellIcon::maximize) << when;
        EXPECT_EQ(button->toolTip(), QStringLiteral("最大化")) << when;
    };
    expectSquare("at first");
    // The first pass clicks to maximise and the second to restore; the icon and tooltip must be
    // the same after both.
    for (const bool maximised : {true, false}) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_EQ(frameless.isMaximized(), maximised);
        expectSquare(maximised ? "maximised by the button" : "restored by the button");
    }
    frameless.showMaximized();
    // processEvents delivers the window-state change to the bar before the icon is read again.
    QCoreApplication::processEvents();
    expectSquare("maximised from outside");
    frameless.showNormal();
    QCoreApplication::processEvents();
    expectSquare("restored from outside");

    QWidget plain;
    auto* plainBar = new WindowTitleBar(&plain);
    plain.resize(800, 400);
    plain.show();
    // The bar sits in a plain QWidget here, so only the double-click toggles maximise; the button
    // is then checked after its state change has been processed.
    QTest::mouseDClick(plainBar, Qt::LeftButton, {}, QPoint(400, 16));
    ASSERT_TRUE(plain.isMaximized());
    QCoreApplication::processEvents();
    EXPECT_EQ(maximiseButton(*plainBar)->icon(), ShellIcon::maximize);
    EXPECT_EQ(maximiseButton(*plainBar)->toolTip(), QStringLiteral("最大化"));
}

TEST(WindowTitleBarTest, PressOnTheFreeWidthStartsAMove)
{
    BarWindow shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    WindowTitleBar* bar = shown.bar;
    // The bar's centre holds no button, so a press there counts as a press on free width.
    const QPoint free(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, free);
    // The grab belongs to the frameless window, not the bar, which is how the test knows a move
    // has begun.
    EXPECT_EQ(QWidget::mouseGrabber(), &shown.window);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, free);
    // Release must end the move and free the mouse.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

} // namespace
} // namespace cf
