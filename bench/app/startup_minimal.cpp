// The yardsticks for the application's start: the least a Qt Widgets
// program does to show a window, ended by the same probe at its first frame.
//   cf_startup_minimal_bench [intro-text]
// With intro-text the window also holds the first-run intro's texts in the
// application's fonts and sizes, as word-wrapped labels, and nothing else.
// Its distance to the bare window is what the toolkit needs to draw that
// text at all on a first frame (the font database, the Chinese faces,
// shaping and the glyphs); the application's distance to it is the rest of
// its own start.

#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "first_paint_probe.h"
#include "ui/theme/app_fonts.h"

namespace {

struct Line {
    const char16_t* text;
    int pixelSize;
    QFont::Weight weight;
};

// The intro's lines, each in the size and weight the intro shows it in.
constexpr Line kIntroLines[] = {
    {u"欢迎使用 Confera", 30, QFont::DemiBold},
    {u"隐私优先的智能会议助手", 14, QFont::Normal},
    {u"数据加密存储于本机", 15, QFont::DemiBold},
    {u"会议录音和转写内容均存储在本机加密数据库中。", 13, QFont::Normal},
    {u"转写经云端服务实时处理，完成后即销毁，云端不留存。", 13, QFont::Normal},
    {u"已阅读并同意《服务条款》与《隐私政策》", 13, QFont::Normal},
    {u"开始使用", 13, QFont::DemiBold},
    {u"勾选同意后继续", 12, QFont::Normal},
};

void addIntroText(QWidget& window)
{
    auto* column = new QVBoxLayout(&window);
    for (const Line& line : kIntroLines) {
        auto* label = new QLabel(QString::fromUtf16(line.text), &window);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        label->setFont(cf::appFont(line.pixelSize, line.weight));
        column->addWidget(label);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool introText = argc > 1 && std::strcmp(argv[1], "intro-text") == 0;
    QApplication app(argc, argv);
    cf::bench::FirstPaintProbe probe({});
    app.installEventFilter(&probe);
    QWidget window;
    window.resize(1200, 760);
    if (introText)
        addIntroText(window);
    window.show();
    return QApplication::exec();
}
