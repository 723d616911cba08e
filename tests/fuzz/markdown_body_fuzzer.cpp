// Feeds arbitrary bytes as Markdown from the core or a user to the shared
// Markdown view: any text must render without a crash, and a text changed
// in place (as a streamed answer or an edited note is) must read exactly
// as the same text read whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTextDocument>

#include "ui/widgets/app_markdown_body.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte splits the rest into the text shown first and the
    // text it then becomes.
    const std::size_t rest = size - 1;
    const std::size_t split = rest == 0 ? 0 : data[0] % (rest + 1);
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const QString before = QString::fromUtf8(text, static_cast<qsizetype>(split));
    const QString after = QString::fromUtf8(text + split, static_cast<qsizetype>(rest - split));

    static cf::AppMarkdownBody* changed = new cf::AppMarkdownBody();
    changed->setData(before);
    changed->setData(after);
    const cf::AppMarkdownBody whole(after);
    if (changed->document()->toPlainText() != whole.document()->toPlainText()) {
        std::fprintf(stderr, "changed in place:\n%s\nread whole:\n%s\n",
                     qPrintable(changed->document()->toPlainText()), qPrintable(whole.document()->toPlainText()));
        std::abort();
    }
    return 0;
}
