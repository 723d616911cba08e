#include "ui/widgets/app_markdown_body.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>

#include "core/format/markdown_blocks.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

const QString kPlaceholderIcon = QStringLiteral("cf-markdown:image-placeholder");

// Qt's Markdown reader only creates an image when it has alt text, so an
// image without one would vanish instead of showing its placeholder. Such
// images get this invisible mark as alt text; wherever the mark lands in
// ordinary text (code, escaped brackets) it is taken out again.
constexpr QChar kNoAltMark(0x2063);
constexpr int kBodyPixels = 15;
constexpr qreal kBodyLineHeight = 1.55;
constexpr int kCodePixels = 13;

// A document that never fetches anything: Qt's default would read local
// files (and relative paths) named by image links in the text.
class InertTextDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

int headingPixels(int level)
{
    switch (level) {
    case 1:
        return 21;
    case 2:
        return 18;
    case 3:
        return 16;
    default:
        return kBodyPixels;
    }
}

bool isCodeBlock(const QTextBlockFormat& format)
{
    return format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage);
}

struct Colours {
    QColor text;
    QColor code;
    QColor link;
    QColor quote;
    QColor placeholder;
    QColor tableBorder;

    QList<QColor> all() const { return {text, code, link, quote, placeholder, tableBorder}; }
};

struct FormatSpan {
    int position;
    int length;
    QTextCharFormat format;
};

// An image to replace (length = its object characters) or a mark to drop.
struct Replacement {
    int position;
    int length;
    bool image;
    QString altText;
    QString name;
};

void setPixelSize(QTextCharFormat& format, int pixels)
{
    format.clearProperty(QTextFormat::FontPointSize);
    format.clearProperty(QTextFormat::FontSizeAdjustment);
    format.setProperty(QTextFormat::FontPixelSize, pixels);
}

QTextCharFormat styledFragment(QTextCharFormat format, const QTextBlock& block, bool headerCell, const Colours& colours)
{
    const QTextBlockFormat blockFormat = block.blockFormat();
    const int level = blockFormat.headingLevel();
    const bool code = format.fontFixedPitch() || isCodeBlock(blockFormat) ||
                      format.fontFamilies().toStringList().contains(QStringLiteral("monospace"));
    if (code) {
        format.setFontFamilies(appMonoFontFamilies());
        format.setFontFixedPitch(true);
        setPixelSize(format, kCodePixels);
        if (!isCodeBlock(blockFormat))
            format.setBackground(colours.code);
    } else {
        format.setFontFamilies(appFontFamilies());
        setPixelSize(format, headingPixels(level));
    }
    if (level > 0 || headerCell)
        format.setFontWeight(QFont::DemiBold);
    format.setForeground(colours.text);
    if (format.isAnchor()) {
        format.setForeground(colours.link);
        format.setFontUnderline(true);
        format.setUnderlineColor(colours.link);
    }
    return format;
}

// The toolkit leaves one space of the block's own font between a bullet
// and its text, which in the CJK faces is so narrow that "•王磊" touch. A
// monospaced face's space is wide enough; the block's font draws only the
// bullet, the text keeps its own.
void spaceBulletFromText(QTextCursor& cursor, const QTextBlock& block)
{
    const QTextListFormat::Style style = block.textList()->format().style();
    if (style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle &&
        style != QTextListFormat::ListSquare)
        return;
    QTextCharFormat bullet = block.charFormat();
    bullet.setFontFamilies(appMonoFontFamilies());
    bullet.clearProperty(QTextFormat::FontPointSize);
    bullet.setProperty(QTextFormat::FontPixelSize, kBodyPixels);
    cursor.setPosition(block.position());
    cursor.setBlockCharFormat(bullet);
}

void styleBlock(QTextCursor& cursor, const QTextBlock& block, const Colours& colours)
{
    QTextBlockFormat format = block.blockFormat();
    if (isCodeBlock(format)) {
        format.setBackground(colours.code);
    } else if (format.headingLevel() == 0) {
        // 1.55 times the text's size: a proportional height would multiply
        // the font's own line spacing, which for CJK faces is already about
        // 1.4 times its size and would leave the lines far apart.
        format.setLineHeight(kBodyLineHeight * kBodyPixels, QTextBlockFormat::MinimumHeight);
    }
    if (format.property(QTextFormat::BlockQuoteLevel).toInt() > 0)
        format.setBackground(colours.quote);
    // Qt's reader carries the check mark of a task list's last item over to
    // the paragraphs after the list, where it means nothing; and whether it
    // states a margin of 0 or none depends on the blocks before. Left out,
    // both are the same for every reading of the block.
    if (!block.textList())
        format.clearProperty(QTextFormat::BlockMarker);
    else
        spaceBulletFromText(cursor, block);
    for (const int margin : {QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin}) {
        if (format.hasProperty(margin) && format.doubleProperty(margin) == 0)
            format.clearProperty(margin);
    }
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
}

void styleTable(QTextTable* table, const Colours& colours)
{
    QTextTableFormat format = table->format();
    format.setBorder(0.8);
    format.setBorderBrush(colours.tableBorder);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.clearColumnWidthConstraints();
    format.setWidth(QTextLength());
    table->setFormat(format);
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setPadding(0);
            cellFormat.setLeftPadding(12);
            cellFormat.setRightPadding(12);
            cellFormat.setTopPadding(6);
            cellFormat.setBottomPadding(6);
            // With collapsed borders each cell draws its own edges.
            cellFormat.setBorder(0.8);
            cellFormat.setBorderBrush(colours.tableBorder);
            cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cell.setFormat(cellFormat);
        }
    }
}

// Qt's reader leaves an empty paragraph in front of the first cell's text,
// which pushes the first header down a line.
void dropEmptyLeadingBlocks(QTextTable* table)
{
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            QTextCursor cursor = cell.firstCursorPosition();
            const QTextBlock first = cursor.block();
            if (first.length() == 1 && first.position() + first.length() < cell.lastPosition() + 1 &&
                table->cellAt(first.next().position()) == cell)
                cursor.deleteChar();
        }
    }
}

void collectTables(QTextFrame* frame, std::vector<QTextTable*>& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            tables.push_back(table);
        collectTables(child, tables);
    }
}

bool isHeaderCell(QTextDocument* document, const QTextBlock& block)
{
    QTextCursor cursor(document);
    cursor.setPosition(block.position());
    const QTextTable* table = cursor.currentTable();
    return table && table->cellAt(block.position()).row() == 0;
}

// Qt's reader makes one image object per piece of alt text (emphasis in the
// alt text splits it); consecutive objects of one image become one
// placeholder with the whole alt text.
void collectImage(const QTextFragment& fragment, const QTextImageFormat& format, std::vector<Replacement>& out)
{
    QString alt = format.property(QTextFormat::ImageAltText).toString();
    alt.remove(kNoAltMark);
    int first = 0;
    if (!out.empty()) {
        Replacement& last = out.back();
        if (last.image && last.position + last.length == fragment.position() && last.name == format.name()) {
            last.length += 1;
            last.altText += alt;
            first = 1;
        }
    }
    // Identical images side by side share one fragment: one placeholder each.
    for (int i = first; i < fragment.length(); ++i)
        out.push_back({fragment.position() + i, 1, true, alt, format.name()});
}

void collectMarks(const QTextFragment& fragment, std::vector<Replacement>& out)
{
    const QString text = fragment.text();
    for (qsizetype i = text.indexOf(kNoAltMark); i >= 0; i = text.indexOf(kNoAltMark, i + 1))
        out.push_back({fragment.position() + static_cast<int>(i), 1, false, QString(), QString()});
}

QImage placeholderIcon(const QColor& color)
{
    // The 16 px icon and the 6 px gap after it, drawn at twice the size for
    // sharp output on high-density screens.
    constexpr qreal ratio = 2;
    QImage image(QSize(22, 16) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, QRectF(0, 0, 16, 16), AppIcon::image, color);
    return image;
}


Colours coloursFor(const std::optional<QColor>& textColor, const std::optional<QColor>& codeBackground)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    Colours colours;
    colours.text = textColor.value_or(scheme.onSurface);
    colours.code = codeBackground.value_or(scheme.surfaceContainerHighest);
    colours.link = scheme.primary;
    colours.quote = withOpacity(scheme.surfaceContainerHighest, 0.5);
    colours.placeholder = scheme.outlineVariant;
    colours.tableBorder = scheme.outlineVariant;
    return colours;
}

void clearDocument(QTextDocument& document)
{
    document.clear();
    document.setDefaultFont(appFont(AppTextStyle::body));
}

void addPlaceholderIcon(QTextDocument& document, const Colours& colours)
{
    document.addResource(QTextDocument::ImageResource, QUrl(kPlaceholderIcon), placeholderIcon(colours.placeholder));
}

// Reads `markdown` into the emptied `document` and styles it.
void renderMarkdown(QTextDocument& document, const QString& markdown, const Colours& colours)
{
    // The reading in an edit block of its own: the view lays the text out
    // once at its end, not again after every block the reader inserts (ten
    // times the reading itself for a long note). The reader's tables are
    // complete only after it.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    clearDocument(document);
    QString source = markdown;
    source.replace(QStringLiteral("![]"), QStringLiteral("![") + kNoAltMark + QStringLiteral("]"));
    document.setMarkdown(source, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                 QTextDocument::MarkdownNoHTML));
    cursor.endEditBlock();

    std::vector<FormatSpan> spans;
    std::vector<Replacement> replacements;
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        styleBlock(cursor, block, colours);
        const bool headerCell = isHeaderCell(&document, block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                collectImage(fragment, format.toImageFormat(), replacements);
                continue;
            }
            collectMarks(fragment, replacements);
            spans.push_back({fragment.position(), fragment.length(), styledFragment(format, block, headerCell, colours)});
        }
    }
    for (const FormatSpan& span : spans) {
        cursor.setPosition(span.position);
        cursor.setPosition(span.position + span.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(span.format);
    }

    // Replace from the end so that earlier positions stay valid.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        if (!it->image) {
            cursor.removeSelectedText();
            continue;
        }
        QTextCharFormat text;
        text.setFontFamilies(appFontFamilies());
        setPixelSize(text, kBodyPixels);
        text.setFontItalic(true);
        text.setForeground(colours.placeholder);
        QTextImageFormat icon;
        icon.setName(kPlaceholderIcon);
        icon.setWidth(22);
        icon.setHeight(16);
        icon.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertImage(icon);
        cursor.insertText(AppMarkdownBody::imagePlaceholderText(it->altText.trimmed()), text);
    }
    // Last, as it removes characters before positions collected above.
    std::vector<QTextTable*> tables;
    collectTables(document.rootFrame(), tables);
    for (QTextTable* table : tables) {
        dropEmptyLeadingBlocks(table);
        styleTable(table, colours);
    }
    cursor.endEditBlock();
}

} // namespace

std::unique_ptr<QTextDocument> makeInertTextDocument()
{
    auto document = std::make_unique<InertTextDocument>();
    document->setResourceProvider([](const QUrl&) { return QVariant(); });
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    return document;
}

void renderInertMarkdown(QTextDocument& document, const QString& markdown, std::optional<QColor> textColor,
                         std::optional<QColor> codeBackground)
{
    const Colours colours = coloursFor(textColor, codeBackground);
    renderMarkdown(document, markdown, colours);
    addPlaceholderIcon(document, colours);
}

AppMarkdownBody::AppMarkdownBody(const QString& data, std::optional<QColor> textColor,
                                 std::optional<QColor> codeBackground, QWidget* parent)
    : QWidget(parent)
    , m_data(data)
    , m_textColor(std::move(textColor))
    , m_codeBackground(std::move(codeBackground))
    , m_document(new InertTextDocument(this))
    , m_view(new QTextEdit(this))
{
    // Nor may a resource provider installed elsewhere in the process load
    // anything for this document.
    m_document->setResourceProvider([](const QUrl&) { return QVariant(); });
    m_document->setDocumentMargin(0);

    m_view->setObjectName(QStringLiteral("app-markdown-body-view"));
    m_view->setDocument(m_document);
    m_view->setReadOnly(true);
    setScrollBarStyle(m_view);
    // Selectable, but links are not clickable: no link is ever opened. Not
    // by keyboard: that shows a text caret in what cannot be edited, and
    // makes the body a Tab stop with nothing to show for it.
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_view->setFocusPolicy(Qt::ClickFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // As tall as the text, never stretched by the layout around it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AppMarkdownBody::fitHeight);
    // The view lays the text out again for its new width in its own resize
    // handling; the height follows once that has run.
    m_view->viewport()->installEventFilter(this);
    render();
}

QTextDocument* AppMarkdownBody::document() const
{
    return m_document;
}

int AppMarkdownBody::markText(const QString& text)
{
    const QString wanted = text.trimmed();
    const QTextCursor found = wanted.isEmpty() ? QTextCursor() : m_document->find(wanted);
    if (found.isNull())
        return -1;
    QTextEdit::ExtraSelection mark;
    mark.cursor = found;
    const QColor highlight = m_view->palette().color(QPalette::Highlight);
    mark.format.setBackground(QColor(highlight.red(), highlight.green(), highlight.blue(), 48));
    m_view->setExtraSelections({mark});
    return m_view->mapTo(this, m_view->cursorRect(found).topLeft()).y();
}

QString AppMarkdownBody::markedText() const
{
    const QList<QTextEdit::ExtraSelection> marks = m_view->extraSelections();
    return marks.isEmpty() ? QString() : marks.first().cursor.selectedText();
}

QString AppMarkdownBody::imagePlaceholderText(const QString& altText)
{
    return altText.isEmpty() ? QStringLiteral("（图片已屏蔽）") : altText;
}

void AppMarkdownBody::setData(const QString& data)
{
    if (data == m_data)
        return;
    m_data = data;
    update();
}

void AppMarkdownBody::setTextColor(std::optional<QColor> color)
{
    m_textColor = std::move(color);
    render();
}

void AppMarkdownBody::setCodeBackground(std::optional<QColor> color)
{
    m_codeBackground = std::move(color);
    render();
}

void AppMarkdownBody::render()
{
    const Colours colours = coloursFor(m_textColor, m_codeBackground);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Text, colours.text);
    m_view->setPalette(palette);
    renderMarkdown(*m_document, m_data, colours);
    addPlaceholderIcon(*m_document, colours);
    m_blocks.clear();
    m_document->setModified(false);
    m_document->clearUndoRedoStacks();
    fitHeight();
}

namespace {

// Reads `source` on its own and inserts it at `position`, the end of a block
// of `document`, as the blocks after that one. Returns the characters it
// takes up after the paragraph separator in front of it, -1 when it cannot
// be read on its own.
int insertBlock(QTextCursor& cursor, int position, const QString& source, const Colours& colours)
{
    // A paragraph in front makes the copy start with a paragraph separator
    // that carries the first block's own format; a copy that started inside
    // the first block would take the format of the block it lands in.
    InertTextDocument scratch;
    scratch.setResourceProvider([](const QUrl&) { return QVariant(); });
    renderMarkdown(scratch, QStringLiteral("x\n\n") + source, colours);
    // Nothing to read (an empty code block): how Qt's reader joins that to
    // its neighbours is left to reading the whole text.
    if (scratch.blockCount() < 2)
        return -1;
    QTextCursor copy(&scratch);
    copy.setPosition(scratch.begin().length() - 1);
    copy.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const int before = cursor.document()->characterCount();
    cursor.setPosition(position);
    cursor.insertFragment(QTextDocumentFragment(copy));
    return cursor.document()->characterCount() - before - 1;
}

// Reads `source` as the start of a text and inserts it at the start of the
// emptied first block of `document`. Returns the characters it takes up,
// -1 when it reads to nothing.
int insertFirstBlock(QTextCursor& cursor, const QString& source, const Colours& colours)
{
    // Read without anything in front, as Qt's reader treats the start of a
    // text in its own ways; a copy from the very start hands the first
    // block's format over to the block it lands in.
    InertTextDocument scratch;
    scratch.setResourceProvider([](const QUrl&) { return QVariant(); });
    renderMarkdown(scratch, source, colours);
    if (scratch.isEmpty())
        return -1;
    QTextCursor copy(&scratch);
    copy.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const int before = cursor.document()->characterCount();
    cursor.setPosition(0);
    cursor.insertFragment(QTextDocumentFragment(copy));
    // Not handed over when a table follows the first block at once.
    const QTextBlock first = scratch.begin();
    if (!first.textList()) {
        cursor.setPosition(0);
        cursor.setBlockFormat(first.blockFormat());
        cursor.setBlockCharFormat(first.charFormat());
    }
    return cursor.document()->characterCount() - before;
}

} // namespace

void AppMarkdownBody::update()
{
    const std::optional<QStringList> sources = splitMarkdownBlocks(m_data);
    if (!sources || sources->isEmpty()) {
        render();
        return;
    }
    const Colours colours = coloursFor(m_textColor, m_codeBackground);
    // A theme changed since: every block in the new colours.
    if (colours.all() != m_blockColours)
        m_blocks.clear();
    if (m_blocks.isEmpty()) {
        QPalette palette = m_view->palette();
        palette.setColor(QPalette::Text, colours.text);
        m_view->setPalette(palette);
        clearDocument(*m_document);
        addPlaceholderIcon(*m_document, colours);
        m_blockColours = colours.all();
    }

    // The blocks alike at the start and at the end stay as they are.
    const qsizetype oldCount = m_blocks.size();
    const qsizetype newCount = sources->size();
    qsizetype same = 0;
    while (same < oldCount && same < newCount && m_blocks[same].source == (*sources)[same])
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < oldCount - same && sameAtEnd < newCount - same &&
           m_blocks[oldCount - 1 - sameAtEnd].source == (*sources)[newCount - 1 - sameAtEnd])
        ++sameAtEnd;
    if (same == oldCount && same == newCount)
        return;
    // A change at the very start reads the new first block again, as the
    // start of the text.
    if (same == 0 && sameAtEnd > 0 && (sameAtEnd == oldCount || sameAtEnd == newCount))
        --sameAtEnd;

    int start = 0;
    for (qsizetype i = 0; i < same; ++i)
        start += m_blocks[i].length + 1;
    int end = start;
    for (qsizetype i = same; i < oldCount - sameAtEnd; ++i)
        end += m_blocks[i].length + 1;

    QList<RenderedBlock> inserted;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    bool spliced = true;
    if (same > 0) {
        // From the separator in front of the first changed block to the end
        // of the last one. Qt hands an emptied paragraph the format of the
        // one merged into it, so the paragraph in front gets its own back.
        if (end > start) {
            const QTextBlock kept = m_document->findBlock(start - 1);
            const QTextBlockFormat keptFormat = kept.blockFormat();
            const QTextCharFormat keptCharFormat = kept.charFormat();
            cursor.setPosition(start - 1);
            cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.setPosition(start - 1);
            cursor.setBlockFormat(keptFormat);
            cursor.setBlockCharFormat(keptCharFormat);
        }
        int position = start - 1;
        for (qsizetype i = same; spliced && i < newCount - sameAtEnd; ++i) {
            const int length = insertBlock(cursor, position, (*sources)[i], colours);
            inserted.append({(*sources)[i], length});
            position += length + 1;
            spliced = length >= 0;
        }
    } else {
        // The first block emptied, the new first block is read into it and
        // the others follow it.
        if (end > 1) {
            cursor.setPosition(0);
            cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        int position = insertFirstBlock(cursor, sources->first(), colours);
        inserted.append({sources->first(), position});
        spliced = position >= 0;
        for (qsizetype i = 1; spliced && i < newCount - sameAtEnd; ++i) {
            const int length = insertBlock(cursor, position, (*sources)[i], colours);
            inserted.append({(*sources)[i], length});
            position += length + 1;
            spliced = length >= 0;
        }
    }
    cursor.endEditBlock();
    if (!spliced) {
        render();
        return;
    }
    m_blocks = m_blocks.mid(0, same) + inserted + m_blocks.mid(oldCount - sameAtEnd);
    m_document->setModified(false);
    m_document->clearUndoRedoStacks();
    fitHeight();
}

bool AppMarkdownBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &AppMarkdownBody::fitHeight, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void AppMarkdownBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &AppMarkdownBody::fitHeight, Qt::QueuedConnection);
}

void AppMarkdownBody::fitHeight()
{
    // Until it is shown the view has no real width yet, and a height taken
    // from the text laid out in a narrow default box would be far too tall.
    if (!m_view->isVisible())
        return;
    const qreal documentHeight = m_document->documentLayout()->documentSize().height();
    const int height = static_cast<int>(std::ceil(documentHeight)) + 2 * m_view->frameWidth();
    if (m_view->height() != height || m_view->minimumHeight() != height)
        m_view->setFixedHeight(height);
}

} // namespace cf
