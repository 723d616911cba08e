// The yardstick for the application's start: the least a Qt Widgets
// program does to show a window, ended by the same probe at its first frame.

#include <QApplication>
#include <QWidget>

#include "first_paint_probe.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    cf::bench::FirstPaintProbe probe({});
    app.installEventFilter(&probe);
    QWidget window;
    window.resize(1200, 760);
    window.show();
    return QApplication::exec();
}
