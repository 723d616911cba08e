#include "app/startup/window_geometry.h"

#include <ostream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/crash_log.h"
#include "ui/window/frameless_window.h"

namespace cf {
namespace {

struct MinimumCase {
    QSizeF window;
    QSizeF expected;
};

void PrintTo(const MinimumCase& row, std::ostream* out)
{
    *out << row.window.width() << 'x' << row.window.height();
}

class MinimumWindowSizeTest : public testing::TestWithParam<MinimumCase> {};

TEST_P(MinimumWindowSizeTest, NeverExceedsTheSizeTheWindowOpensWith)
{
    EXPECT_EQ(minimumWindowSizeWithin(GetParam().window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MinimumWindowSizeTest,
                         testing::Values(MinimumCase{{1440, 800}, {1024, 600}}, MinimumCase{{1356, 718}, {1024, 600}},
                                         // 1920x1080 at twice the scale, less the margin.
                                         MinimumCase{{950, 530}, {950, 530}}, MinimumCase{{1270, 590}, {1024, 590}},
                                         MinimumCase{{1000, 700}, {1000, 600}}));

// The application's screen here is 1920x1080 at twice the scale: 960x540
// logical pixels, less than the usual minimum window (see main below).
TEST(FitWindowToScreenTest, TheWindowStaysInsideAScreenSmallerThanTheUsualMinimum)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->availableGeometry().size(), QSize(960, 540));
    FramelessWindow window;
    fitWindowToScreen(window, screen);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(950, 530));
    EXPECT_TRUE(screen->availableGeometry().contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    // Content that asks for more than that does not push the window out.
    auto* content = new QWidget;
    content->setMinimumSize(kMinimumWindowSize.toSize());
    window.setContent(content);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->availableGeometry().contains(window.frameGeometry()))
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
}

} // namespace
} // namespace cf

int main(int argc, char** argv)
{
    // One offscreen screen as large as a common laptop's, at twice the scale.
    QTemporaryDir folder;
    const QString config = QDir(folder.path()).filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"windowFrameMargins": false,
                   "screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("CF_TEST_MODE", "1");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
