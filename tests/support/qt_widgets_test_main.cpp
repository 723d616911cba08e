// main() for GoogleTest binaries that build widgets (offscreen platform).

#include <gmock/gmock.h>

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
