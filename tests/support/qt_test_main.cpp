// main() for GoogleTest binaries that need a Qt event loop: replies of the
// core arrive as queued events on the thread that runs QCoreApplication.

#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The stand-in core's threads (a note still generating, a conversion)
    // may outlive the tests, as they outlive the application, which leaves
    // the same way: no destructors of statics run under their feet.
    std::fflush(nullptr);
    std::quick_exit(result);
}
