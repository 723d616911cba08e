// Feeds arbitrary bytes as Markdown from the core or a user to the block
// splitter of the Markdown view: any text must split without a crash, and
// the blocks must be the text's own pieces, in order, with nothing but
// blank lines left between and around them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/format/markdown_blocks.h"

namespace {

bool isBlankRun(QStringView text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QStringList> blocks = cf::splitMarkdownBlocks(text);
    if (!blocks)
        return 0;
    qsizetype at = 0;
    for (const QString& block : *blocks) {
        const qsizetype found = block.isEmpty() ? -1 : text.indexOf(block, at);
        if (found < 0 || !isBlankRun(QStringView(text).mid(at, found - at))) {
            std::fprintf(stderr, "block not the text's next piece at %lld:\n%s\n", static_cast<long long>(at),
                         qPrintable(block));
            std::abort();
        }
        at = found + block.size();
    }
    if (!isBlankRun(QStringView(text).mid(at))) {
        std::fprintf(stderr, "text left out after %lld\n", static_cast<long long>(at));
        std::abort();
    }
    return 0;
}
