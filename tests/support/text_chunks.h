#pragma once

#include <QString>
#include <QStringList>

namespace cf::test {

// The code points of `text` in chunks of 1 to 5 in turn, never splitting a
// surrogate pair: how a streamed answer arrives.
inline QStringList chunksOf(const QString& text)
{
    QStringList chunks;
    qsizetype i = 0;
    int size = 1;
    while (i < text.size()) {
        qsizetype end = i;
        for (int k = 0; k < size && end < text.size(); ++k)
            end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        chunks.append(text.mid(i, end - i));
        i = end;
        size = size % 5 + 1;
    }
    return chunks;
}

} // namespace cf::test
