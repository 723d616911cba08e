// main() for GoogleTest binaries that need a Qt event loop: replies of the
// core arrive as queued events on the thread that runs QCoreApplication.

#include <gmock/gmock.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
