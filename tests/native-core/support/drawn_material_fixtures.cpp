/*
 * Draws known text with Qt into files for text-reading code. writePdf paints each string as one A4
 * page, and writeTextImage renders a string into a white image sized to fit it. Both split at
 * "\n", step down one font line spacing per line and use the same CJK font.
 */
#include "support/drawn_material_fixtures.h"

#include <algorithm>
#include <stdexcept>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace cfcore::test {

void writePdf(const std::string& path, const std::vector<std::string>& pages)
{
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one PDF unit is one point, so the x of 50 and first baseline of 60 below are in
    // points.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(14);
    painter.setFont(font);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The writer already stands on the first page, so a new one is opened only before each
        // later entry.
        if (i > 0)
            writer.newPage();
        const QStringList lines = QString::fromStdString(pages[i]).split('\n');
        int y = 60;
        for (const QString& line : lines) {
            painter.drawText(50, y, line);
            y += lineHeight;
        }
    }
    painter.end();
}

void writeTextImage(const std::string& path, const std::string& text, int pixelSize)
{
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(pixelSize);
    const QStringList lines = QString::fromStdString(text).split('\n');
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The margin is one pixelSize on every side. At size 48, two lines advancing 200 and 300 with
    // a line spacing of 70 give a 396 by 236 image.
    QImage image(width + 2 * pixelSize, static_cast<int>(lines.size()) * metrics.lineSpacing() + 2 * pixelSize,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText puts the baseline at y, so the first line is moved down by the ascent to sit inside
    // the top margin.
    int y = pixelSize + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(pixelSize, y, line);
        y += metrics.lineSpacing();
    }
    painter.end();
    if (!image.save(QString::fromStdString(path)))
        throw std::runtime_error("cannot write " + path);
}

} // namespace cfcore::test
