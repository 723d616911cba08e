// main() for GoogleTest binaries that build widgets (offscreen platform).

#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The stand-in core's threads (a note still generating, a conversion)
    // may outlive the tests, as they outlive the application, which leaves
    // the same way: no destructors of statics run under their feet.
    std::fflush(nullptr);
    std::quick_exit(result);
}
