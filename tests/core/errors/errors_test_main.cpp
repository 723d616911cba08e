#include <gmock/gmock.h>

#include <QCoreApplication>

// guardServiceCall's tests await tasks that resume from the event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
