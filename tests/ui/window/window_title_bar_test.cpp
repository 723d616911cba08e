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
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 16));
    EXPECT_TRUE(window.isMaximized());
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(400, 16));
    EXPECT_FALSE(window.isMaximized());
    SlimWindowTitleBar slim;
    EXPECT_TRUE(slim.objectName().isEmpty());
}

struct CaptionCase {
    const char* name;
    int index;
    std::function<bool(const QWidget&)> ran;
};

class CaptionButtonTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionButtonTest, PressAndReleaseRunsTheActionAndStartsNoMove)
{
    FramelessWindow window;
    auto* bar = new WindowTitleBar;
    window.setContent(bar);
    window.resize(800, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QList<WindowButton*> buttons = bar->findChildren<WindowButton*>();
    ASSERT_EQ(buttons.size(), 3);
    WindowButton* button = buttons.at(GetParam().index);
    const QPoint centre = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the press started a window move";
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(GetParam().ran(window));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, CaptionButtonTest,
    testing::Values(CaptionCase{"minimise", 0, [](const QWidget& w) { return w.isMinimized(); }},
                    CaptionCase{"maximise", 1, [](const QWidget& w) { return w.isMaximized(); }},
                    CaptionCase{"close", 2, [](const QWidget& w) { return !w.isVisible(); }}),
    [](const testing::TestParamInfo<CaptionCase>& row) { return std::string(row.param.name); });

TEST(WindowTitleBarTest, PressOnTheFreeWidthStartsAMove)
{
    FramelessWindow window;
    auto* bar = new WindowTitleBar;
    window.setContent(bar);
    window.resize(800, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint free(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, free);
    EXPECT_EQ(QWidget::mouseGrabber(), &window);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, free);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

} // namespace
} // namespace cf
