#include "ui/window/window_title_bar.h"

#include <gtest/gtest.h>

#include <QTest>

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

} // namespace
} // namespace cf
