#include <gmock/gmock.h>

#include <QCoreApplication>

// QProcess, which runs the file checkers, wants an application object.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
