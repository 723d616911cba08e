/*
 * Tests for AppMarkdownBody, a widget that renders Markdown into a QTextDocument shown by a
 * read-only QTextEdit child. The unnamed-namespace helpers compare rendered documents:
 * documentDifference walks two documents block by block and returns the first mismatch in text,
 * block or character formats, list items or table cells. It is used to check that calling setData
 * again on one body, which re-reads only changed blocks, shows exactly what a fresh body built
 * from the whole text shows. initTestCase applies the theme and writes a real image to disk, so
 * image tests can prove that nothing is ever loaded. Other tests measure pixels, layout passes and
 * the characters replaced by one keystroke.
 */
#include "ui/widgets/app_markdown_body.h"

#include <utility>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// Every image object of the document, by the name it would load.
QStringList imageNames(const QTextDocument* document)
{
    // Document blocks form one chain that also runs through table cells, so images anywhere in the
    // body are found; an image used twice is listed twice.
    QStringList names;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names << format.toImageFormat().name();
        }
    }
    return names;
}

QTextCharFormat formatAt(const QTextDocument* document, const QString& text)
{
    // Returns the format of the first character of the first match: a cursor's charFormat is that
    // of the character before its position, so a cursor at match start + 1 reads the matched
    // character; for a match at 10 the cursor goes to 11 and reads character 10.
    const QTextCursor found = document->find(text);
    // The cursor is only read from; the cast is needed because QTextCursor takes a non-const
    // document.
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}


// Formats compared across documents: the index of a list or table object
// differs from one document to the next.
QTextFormat withoutObject(QTextFormat format)
{
    // Only the object index is cleared; every other property still takes part in comparisons.
    format.clearProperty(QTextFormat::ObjectIndex);
    return format;
}

QString describe(const QTextBlock& block)
{
    return QStringLiteral("block %1 \"%2\"").arg(block.blockNumber()).arg(block.text());
}

// Lists each property of the expected format whose value differs, as its hex key with shown and
// expected values, then marks with a plus each key that only the shown format has. A key missing
// from the shown format prints an empty shown value.
QString formatDifference(const QTextFormat& shown, const QTextFormat& expected)
{
    QStringList differences;
    const auto shownProperties = shown.properties();
    const auto expectedProperties = expected.properties();
    for (auto it = expectedProperties.cbegin(); it != expectedProperties.cend(); ++it) {
        if (shownProperties.value(it.key()) != it.value())
            differences << QStringLiteral("0x%1: %2, expected %3")
                               .arg(it.key(), 0, 16)
                               .arg(shownProperties.value(it.key()).toString(), it.value().toString());
    }
    for (auto it = shownProperties.cbegin(); it != shownProperties.cend(); ++it) {
        if (!expectedProperties.contains(it.key()))
            differences << QStringLiteral("+0x%1").arg(it.key(), 0, 16);
    }
    // An empty result means both formats hold the same properties.
    return differences.join(u',');
}

// Where the character format changes within a block, and to what: Qt may
// or may not join neighbouring pieces of the same format, and the first
// character of a table cell may be typed as the cell's format or not.
std::vector<std::pair<int, QTextCharFormat>> formatRuns(const QTextBlock& block)
{
    std::vector<std::pair<int, QTextCharFormat>> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Copying the properties into a fresh character format drops the type of the source
        // format, so a fragment typed as a table cell format compares equal to an ordinary one
        // with the same properties.
        QTextCharFormat format;
        const auto properties = withoutObject(fragment.charFormat()).properties();
        for (auto property = properties.cbegin(); property != properties.cend(); ++property)
            format.setProperty(property.key(), property.value());
        // Neighbouring fragments with equal formats merge into one run whose offset is relative to
        // the block start; fragments plain "ab", plain "c", bold "d" give runs (0, plain) and (3,
        // bold), however Qt split them.
        if (runs.empty() || runs.back().second != format)
            runs.emplace_back(fragment.position() - block.position(), format);
    }
    return runs;
}

// The first difference between two rendered documents, empty when they
// show the same: text, block and character formats, lists and tables.
QString documentDifference(QTextDocument* shown, QTextDocument* expected)
{
    // Text is compared first so a mismatch shows both texts in full, and the later steps may
    // assume both documents hold the same characters.
    if (shown->toPlainText() != expected->toPlainText())
        return QStringLiteral("text:\n%1\n--- expected:\n%2").arg(shown->toPlainText(), expected->toPlainText());
    // Equal block counts let the loop below advance a and b in step without either running out
    // early.
    if (shown->blockCount() != expected->blockCount())
        return QStringLiteral("blocks: %1, expected %2").arg(shown->blockCount()).arg(expected->blockCount());
    QTextBlock a = shown->begin();
    for (QTextBlock b = expected->begin(); b.isValid(); b = b.next(), a = a.next()) {
        if (a.position() != b.position())
            return describe(b) + QStringLiteral(": position");
        // Block formats are compared whole, so format type counts too; only the object index is
        // ignored.
        if (withoutObject(a.blockFormat()) != withoutObject(b.blockFormat()))
            return describe(b) + QStringLiteral(": block format ") + formatDifference(a.blockFormat(), b.blockFormat());
        // Compared as property maps rather than as formats, so a block character format typed
        // differently but holding the same properties passes.
        if (withoutObject(a.charFormat()).properties() != withoutObject(b.charFormat()).properties())
            return describe(b) + QStringLiteral(": block character format ") +
                   formatDifference(a.charFormat(), b.charFormat());
        // Presence is checked first because the next check dereferences both lists only when the
        // expected block has one.
        if (bool(a.textList()) != bool(b.textList()))
            return describe(b) + QStringLiteral(": list");
        // Item number and list length catch a block that sits in a list of the right style but at
        // a different place in it.
        if (b.textList() && (a.textList()->format() != b.textList()->format() ||
                             a.textList()->itemNumber(a) != b.textList()->itemNumber(b) ||
                             a.textList()->count() != b.textList()->count()))
            return describe(b) + QStringLiteral(": list item");
        // A cursor at the block start finds the table around the block, if any.
        QTextCursor cursorA(a);
        QTextCursor cursorB(b);
        const QTextTable* tableA = cursorA.currentTable();
        const QTextTable* tableB = cursorB.currentTable();
        if (bool(tableA) != bool(tableB))
            return describe(b) + QStringLiteral(": table");
        if (tableB) {
            // Cells are looked up by each block's position so row, column and cell format are
            // compared for the cell the block actually sits in.
            const QTextTableCell cellA = tableA->cellAt(a.position());
            const QTextTableCell cellB = tableB->cellAt(b.position());
            if (withoutObject(tableA->format()) != withoutObject(tableB->format()) || cellA.row() != cellB.row() ||
                cellA.column() != cellB.column() || withoutObject(cellA.format()) != withoutObject(cellB.format()))
                return describe(b) + QStringLiteral(": table cell");
        }
        // Character formats are compared as runs, so how Qt splits fragments within a block does
        // not matter, only where formatting changes.
        const auto runsA = formatRuns(a);
        const auto runsB = formatRuns(b);
        if (runsA.size() != runsB.size())
            return describe(b) + QStringLiteral(": character formats");
        for (std::size_t i = 0; i < runsB.size(); ++i) {
            if (runsA[i].first != runsB[i].first || runsA[i].second != runsB[i].second)
                return describe(b) + QStringLiteral(": characters from %1 ").arg(runsB[i].first) +
                       formatDifference(runsA[i].second, runsB[i].second);
        }
    }
    // Reached only when every block passed every check.
    return QString();
}

// One note holding each kind of block once: headings, paragraphs with bold, code and link, a
// bullet and an ordered list, a table, a fenced code block, a quote, two images and a closing
// paragraph.
const QString kNote = QStringLiteral(
    "# 会议纪要\n\n第一段文字，**加粗** 和 `代码`。\n\n第二段 [链接](https://example.com)。\n\n- 要点一\n- 要点二\n\n"
    "1. 第一\n2. 第二\n\n## 小节\n\n| 项 | 负责人 |\n|---|---|\n| 纪要 | 张三 |\n\n```\n代码块\n```\n\n> 引用\n\n"
    "![白板](x.png) 与 ![](y.png)\n\n结尾段落。\n");

// Replaces every occurrence of from; if from is absent the note comes back unchanged, so the data
// rows use pieces that occur exactly once.
QString edited(const QString& from, const QString& to)
{
    QString note = kNote;
    return note.replace(from, to);
}

} // namespace

class AppMarkdownBodyTest final : public QObject {
    Q_OBJECT

private slots:
    // The theme is applied before any body is built; colour checks below compare against the light
    // scheme.
    void initTestCase()
    {
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
        QVERIFY(m_files.isValid());
        // A real, readable image on disk: image tests point at it so that a null resource proves
        // the document chose not to load it, not that the file was missing.
        m_picture = m_files.filePath(QStringLiteral("secret.png"));
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_picture));
    }

    // Each markdown value has %1 replaced by the file URL of the picture; shown is the text
    // expected in place of the image, and an image without alt text shows a fixed placeholder
    // text.
    void imagesBecomePlaceholdersAndLoadNothing_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("alt text") << QStringLiteral("![会议白板](%1)") << QStringLiteral("会议白板");
        QTest::newRow("no alt text") << QStringLiteral("![](%1)") << QStringLiteral("（图片已屏蔽）");
        QTest::newRow("inside a paragraph") << QStringLiteral("见图 ![草图](%1) 所示") << QStringLiteral("草图");
        // Markers inside the alt text are dropped, leaving the words only.
        QTest::newRow("emphasis in the alt text") << QStringLiteral("![**白板** 照片](%1)") << QStringLiteral("白板 照片");
        QTest::newRow("reference style without alt")
            << QStringLiteral("![][pic]\n\n[pic]: %1") << QStringLiteral("（图片已屏蔽）");
    }

    void imagesBecomePlaceholdersAndLoadNothing()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        const QUrl url = QUrl::fromLocalFile(m_picture);
        AppMarkdownBody body(markdown.arg(url.toString()));
        body.resize(600, 100);
        body.show();
        // Waiting for the window makes layout and any image lookup happen before the checks.
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QTextDocument* document = body.document();
        QVERIFY(document->toPlainText().contains(shown));
        for (const QString& name : imageNames(document))
            QCOMPARE(name, QStringLiteral("cf-markdown:image-placeholder"));
        // A null resource for the picture's URL means the document neither loaded nor cached the
        // file.
        QVERIFY(document->resource(QTextDocument::ImageResource, url).isNull());
        // The text standing in for the image is set in italics.
        QVERIFY(formatAt(document, shown).fontItalic());
        // One placeholder per image.
        QCOMPARE(imageNames(document).size(), 1);
    }

    // Lines of a paragraph stand 1.55 times the 15 px text apart, also for
    // Chinese text whose font brings a tall line spacing of its own.
    void paragraphLinesStandOnePointFiveFiveTimesTheTextApart()
    {
        // 400 copies of one CJK character, so the paragraph wraps into more than two lines at a
        // width of 300 px.
        AppMarkdownBody body(QString(400, QChar(0x4F1A)));
        body.resize(300, 600);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        const QTextBlock block = body.document()->begin();
        QTextLayout* layout = block.layout();
        QVERIFY(layout && layout->lineCount() > 2);
        // Measured between the second and third lines, both wholly inside the paragraph.
        const qreal spacing = layout->lineAt(2).y() - layout->lineAt(1).y();
        // 15 × 1.55 = 23.25 px, so spacings from 22.25 to 24.25 pass.
        QVERIFY2(spacing >= 15 * 1.55 - 1 && spacing <= 15 * 1.55 + 1, qPrintable(QString::number(spacing)));
    }

    void emptyBracketsOutsideImagesStayAsWritten()
    {
        // Three places where image syntax is not an image: inline code, a backslash escape and a
        // fenced block; each must keep its characters and create no image object.
        AppMarkdownBody body(QStringLiteral("代码 `![](x)` 与 \\![] 原样\n\n```\n![](y)\n```"));
        const QString text = body.document()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("![](x)")));
        QVERIFY(text.contains(QStringLiteral("![](y)")));
        QVERIFY(!text.contains(QChar(0x2063)));
        QVERIFY(imageNames(body.document()).isEmpty());
    }

    void documentNeverReadsFiles()
    {
        // An empty body: neither the absolute file URL nor a bare relative name of the picture
        // resolves to an image.
        AppMarkdownBody body;
        const QUrl url = QUrl::fromLocalFile(m_picture);
        QVERIFY(body.document()->resource(QTextDocument::ImageResource, url).isNull());
        QVERIFY(body.document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("secret.png"))).isNull());
    }

    void rawHtmlStaysLiteral()
    {
        // HTML tags, an image tag and a script tag must all appear as typed text, and the image
        // tag must not create an image.
        AppMarkdownBody body(QStringLiteral("前 <b>粗</b> 后\n\n<img src=\"x.png\">\n\n<script>alert(1)</script>"));
        const QString text = body.document()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("<b>粗</b>")));
        QVERIFY(text.contains(QStringLiteral("<img src=\"x.png\">")));
        QVERIFY(text.contains(QStringLiteral("<script>")));
        QVERIFY(imageNames(body.document()).isEmpty());
    }

    // A bullet stands clear of its text: Chinese text touched it.
    void bulletsKeepAGapBeforeTheirText()
    {
        AppMarkdownBody body(QStringLiteral("- 王磊负责跟进\n- 李娜"));
        body.resize(400, 120);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        // The view is the body's QTextEdit child; its cursor rect at the first block gives the
        // first line's height and where its text begins.
        auto* view = body.findChild<QTextEdit*>();
        QTextCursor start(body.document()->begin());
        const QRect caret = view->cursorRect(start);
        const QImage image = view->viewport()->grab().toImage();
        // Columns with ink on the first line, from the left: the bullet, a
        // gap, then the text. The view paints no background of its own.
        const auto inked = [&](int column) {
            for (int y = caret.top(); y <= caret.bottom(); ++y) {
                const QColor pixel = image.pixelColor(column, y);
                if (pixel.alpha() > 128 && pixel.lightness() < 160)
                    return true;
            }
            return false;
        };
        // Scans from the left past blank columns, past the bullet's ink, then past the gap,
        // leaving x at the text; bullet ink at columns 10 to 14 and text from 22 give bulletEnd 15
        // and a gap of 7, which passes.
        int x = 0;
        while (x < image.width() && !inked(x))
            ++x;
        while (x < image.width() && inked(x))
            ++x;
        const int bulletEnd = x;
        while (x < image.width() && !inked(x))
            ++x;
        // The bullet must end left of where the caret puts the text.
        QVERIFY2(bulletEnd < caret.left(), "no bullet drawn left of the text");
        QVERIFY2(x - bulletEnd >= 6, qPrintable(QStringLiteral("a gap of %1 px").arg(x - bulletEnd)));
    }

    void linksAreStyledButInert()
    {
        AppMarkdownBody body(QStringLiteral("打开 [官网](https://example.com) 查看"));
        body.resize(500, 80);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        const QTextCharFormat link = formatAt(body.document(), QStringLiteral("官网"));
        QVERIFY(link.isAnchor());
        // Links take the theme's primary colour and an underline, yet neither the mouse nor the
        // keyboard can open them.
        QCOMPARE(link.foreground().color(), AppColorScheme::light().primary);
        QVERIFY(link.fontUnderline());
        auto* view = body.findChild<QTextEdit*>();
        QVERIFY(!(view->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        QVERIFY(!(view->textInteractionFlags() & Qt::LinksAccessibleByKeyboard));
        // Read-only text shows no caret and is no Tab stop, yet selects and copies.
        QVERIFY(!(view->textInteractionFlags() & Qt::TextSelectableByKeyboard));
        QVERIFY(!(view->focusPolicy() & Qt::TabFocus));
        // Select all and copy must put the whole plain text on the clipboard even though keyboard
        // selection is off.
        view->selectAll();
        view->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), body.document()->toPlainText());
        const QString before = body.document()->toPlainText();
        const QRect linkRect = view->cursorRect(body.document()->find(QStringLiteral("官网")));
        // Clicking the middle of the link leaves both the shown text and the source Markdown
        // unchanged.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkRect.center());
        QCOMPARE(body.document()->toPlainText(), before);
        QCOMPARE(body.data(), QStringLiteral("打开 [官网](https://example.com) 查看"));
    }

    void headingsCodeAndTables()
    {
        // The third argument sets the background of inline code, checked below as yellow.
        AppMarkdownBody body(QStringLiteral("# 一级\n\n## 二级\n\n### 三级\n\n正文 `代码` 文字\n\n| 项 | 负责人 |\n|---|---|\n| 纪要 | 张三 |\n"),
                             std::nullopt, QColor(Qt::yellow));
        const QTextDocument* document = body.document();
        // Headings of levels one to three are 21, 18 and 16 px and body text 15 px, all read from
        // the pixel-size property.
        QCOMPARE(formatAt(document, QStringLiteral("一级")).property(QTextFormat::FontPixelSize).toInt(), 21);
        QCOMPARE(formatAt(document, QStringLiteral("二级")).property(QTextFormat::FontPixelSize).toInt(), 18);
        QCOMPARE(formatAt(document, QStringLiteral("三级")).property(QTextFormat::FontPixelSize).toInt(), 16);
        QCOMPARE(formatAt(document, QStringLiteral("一级")).fontWeight(), int(QFont::DemiBold));
        QCOMPARE(formatAt(document, QStringLiteral("正文")).property(QTextFormat::FontPixelSize).toInt(), 15);
        const QTextCharFormat code = formatAt(document, QStringLiteral("代码"));
        QCOMPARE(code.fontFamilies().toStringList().value(0), QStringLiteral("JetBrains Mono"));
        QCOMPARE(code.background().color(), QColor(Qt::yellow));

        QTextCursor cursor = document->find(QStringLiteral("负责人"));
        QTextTable* table = cursor.currentTable();
        QVERIFY(table);
        // Tables use a 0.8 px border in the scheme's outline-variant colour and 12 px left padding
        // in body cells.
        QCOMPARE(table->format().border(), 0.8);
        QCOMPARE(table->format().borderBrush().color(), AppColorScheme::light().outlineVariant);
        QCOMPARE(table->cellAt(1, 0).format().toTableCellFormat().leftPadding(), 12.0);
        // The first header starts on the first line of its cell.
        QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("项"));
        // Header cells are DemiBold, body cells Normal.
        QCOMPARE(formatAt(document, QStringLiteral("负责人")).fontWeight(), int(QFont::DemiBold));
        QCOMPARE(formatAt(document, QStringLiteral("张三")).fontWeight(), int(QFont::Normal));
    }

    // The note is read again block by block as it changes: each step must
    // show what reading the whole text at once shows.
    void changedBlocksRenderLikeTheWholeText_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("typing inside a paragraph") << kNote << edited(QStringLiteral("第一段文字"), QStringLiteral("第一段文字字"));
        QTest::newRow("splitting a paragraph") << kNote << edited(QStringLiteral("，**加粗**"), QStringLiteral("，\n\n**加粗**"));
        QTest::newRow("joining paragraphs") << kNote << edited(QStringLiteral("`。\n\n第二段"), QStringLiteral("`。第二段"));
        // One fence opened above the heading turns what follows into code, and the old closing
        // fence then opens a new one, so a small edit changes blocks far below it.
        QTest::newRow("opening a fence") << kNote << edited(QStringLiteral("## 小节"), QStringLiteral("```\n## 小节"));
        QTest::newRow("closing a fence") << edited(QStringLiteral("## 小节"), QStringLiteral("```\n## 小节"))
                                         << edited(QStringLiteral("## 小节"), QStringLiteral("```\n\n```\n## 小节"));
        QTest::newRow("blank lines inside a fence")
            << kNote << edited(QStringLiteral("代码块\n"), QStringLiteral("代码块\n\n\n- 不是列表\n\n"));
        QTest::newRow("editing a list item") << kNote << edited(QStringLiteral("要点二"), QStringLiteral("要点二补充"));
        QTest::newRow("a list item after a blank line")
            << kNote << edited(QStringLiteral("- 要点二\n"), QStringLiteral("- 要点二\n\n- 要点三\n"));
        QTest::newRow("an indented continuation")
            << kNote << edited(QStringLiteral("2. 第二\n"), QStringLiteral("2. 第二\n\n   补充说明\n"));
        QTest::newRow("a paragraph becoming a list item")
            << kNote << edited(QStringLiteral("\n第二段"), QStringLiteral("\n- 第二段"));
        QTest::newRow("editing a heading") << kNote << edited(QStringLiteral("## 小节"), QStringLiteral("### 小节改"));
        QTest::newRow("editing a table cell") << kNote << edited(QStringLiteral("张三 |"), QStringLiteral("张三丰 |"));
        QTest::newRow("adding a table row")
            << kNote << edited(QStringLiteral("| 纪要 | 张三 |\n"), QStringLiteral("| 纪要 | 张三 |\n| 发布 | 李四 |\n"));
        // The definition lands in a later block but changes how the link in the block above
        // renders.
        QTest::newRow("adding a reference link")
            << kNote << edited(QStringLiteral("结尾段落。"), QStringLiteral("结尾 [官网][site]。\n\n[site]: https://example.com"));
        QTest::newRow("removing a reference link")
            << edited(QStringLiteral("结尾段落。"), QStringLiteral("结尾 [官网][site]。\n\n[site]: https://example.com"))
            << kNote;
        QTest::newRow("editing the first block") << kNote << edited(QStringLiteral("# 会议纪要"), QStringLiteral("# 会议纪要改"));
        QTest::newRow("removing the first block") << kNote << edited(QStringLiteral("# 会议纪要\n\n"), QString());
        QTest::newRow("a new first block") << kNote << QStringLiteral("前言\n\n") + kNote;
        QTest::newRow("a list first") << kNote << QStringLiteral("- 首项\n- 次项\n\n") + kNote;
        QTest::newRow("a table first") << kNote << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n") + kNote;
        QTest::newRow("an image first") << kNote << QStringLiteral("![图](z.png)\n\n") + kNote;
        QTest::newRow("a code block first") << kNote << QStringLiteral("```\nx\n```\n\n") + kNote;
        QTest::newRow("typing at the end") << kNote << kNote + QStringLiteral("\n字");
        QTest::newRow("a table at the end") << kNote << kNote + QStringLiteral("\n| a |\n|---|\n| 1 |\n");
        QTest::newRow("typing after a table")
            << kNote << edited(QStringLiteral("```\n代码块"), QStringLiteral("表后\n\n```\n代码块"));
        QTest::newRow("removing a table at the end")
            << kNote + QStringLiteral("\n| a |\n|---|\n| 1 |\n") << kNote;
        // A bare "-" is an empty list item; these rows change text next to one, alone, first, and
        // inside a quote.
        QTest::newRow("typing after an empty list item")
            << edited(QStringLiteral("- 要点二\n"), QStringLiteral("- 要点二\n-\n"))
            << edited(QStringLiteral("- 要点二\n\n1."), QStringLiteral("- 要点二\n-\n\n新段\n\n1."));
        QTest::newRow("typing behind an empty list item")
            << QStringLiteral("- 甲\n-\n\n段落\n") << QStringLiteral("- 甲\n-\n\n段落改\n");
        QTest::newRow("typing behind a lone empty list item")
            << QStringLiteral("标题\n\n-\n\n段落\n\n后文\n") << QStringLiteral("标题\n\n-\n\n段落改\n\n后文\n");
        QTest::newRow("removing what follows an empty list item")
            << QStringLiteral("标题\n\n1.\n\n段落\n") << QStringLiteral("标题\n\n1.\n");
        QTest::newRow("an empty list item first")
            << QStringLiteral("-\n\n段落\n") << QStringLiteral("-\n\n段落改\n");
        QTest::newRow("an empty list item in a quote")
            << QStringLiteral("标题\n\n> -\n\n段落\n\n后文\n") << QStringLiteral("标题\n\n> -\n\n段落改\n\n后文\n");
        QTest::newRow("removing the last block") << kNote << edited(QStringLiteral("\n\n结尾段落。\n"), QString());
        QTest::newRow("everything blank") << kNote << QStringLiteral("\n\n  \n");
        QTest::newRow("from blank") << QStringLiteral(" \n") << kNote;
        // Blocks that run on over blank lines.
        QTest::newRow("a nested loose list")
            << QStringLiteral("- 一\n\n  - 甲\n\n  - 乙\n\n- 二\n\n段落\n")
            << QStringLiteral("- 一\n\n  - 甲\n\n  - 乙改\n\n- 二\n\n段落\n");
        QTest::newRow("an ordered list over blank lines")
            << QStringLiteral("3. 三\n\n4. 四\n\n段落\n") << QStringLiteral("3. 三\n\n4. 四\n\n5. 五\n\n段落\n");
        QTest::newRow("an indented code block") << QStringLiteral("段落\n\n    代码一\n\n    代码二\n\n后文\n")
                                                << QStringLiteral("段落\n\n    代码一\n\n    代码二改\n\n后文\n");
        QTest::newRow("a fence inside a list item")
            << QStringLiteral("- 项\n\n  ```\n  一\n\n  二\n  ```\n\n后文\n")
            << QStringLiteral("- 项\n\n  ```\n  一\n\n  二改\n  ```\n\n后文\n");
        QTest::newRow("a tilde fence holding backticks")
            << QStringLiteral("~~~\n```\n\n段\n~~~\n\n后文\n") << QStringLiteral("~~~\n```\n\n段改\n~~~\n\n后文\n");
        QTest::newRow("a fence line indented as code")
            << QStringLiteral("```\n    ```\n\n仍是代码\n```\n\n后文\n")
            << QStringLiteral("```\n    ```\n\n仍是代码改\n```\n\n后文\n");
        QTest::newRow("a quoted fence") << QStringLiteral("> ```\n> 一\n>\n> 二\n> ```\n\n后文\n")
                                        << QStringLiteral("> ```\n> 一\n>\n> 二改\n> ```\n\n后文\n");
        QTest::newRow("an open fence at the end")
            << QStringLiteral("段落\n\n```\n代码\n\n\n") << QStringLiteral("段落改\n\n```\n代码\n\n\n");
        QTest::newRow("quotes apart") << QStringLiteral("> 一\n\n> 二\n") << QStringLiteral("> 一\n\n> 二改\n");
        QTest::newRow("a setext heading and a rule")
            << QStringLiteral("标题\n===\n\n---\n\n正文\n") << QStringLiteral("标题改\n===\n\n---\n\n正文\n");
        QTest::newRow("a task list") << QStringLiteral("- [ ] 待办\n- [x] 完成\n\n后文\n")
                                     << QStringLiteral("- [ ] 待办\n- [x] 完成\n\n- [ ] 新增\n\n后文\n");
        QTest::newRow("a task list before a plain list")
            << QStringLiteral("- [x] 完成\n\n段落\n\n1. 普通\n") << QStringLiteral("- [x] 完成\n\n段落改\n\n1. 普通\n");
        QTest::newRow("a definition inside a list item")
            << QStringLiteral("- 见 [甲]\n\n段落\n") << QStringLiteral("- 见 [甲]\n\n  [甲]: https://example.com\n\n段落\n");
        QTest::newRow("tables side by side")
            << QStringLiteral("| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |\n\n后文\n")
            << QStringLiteral("| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 3 |\n\n后文\n");
        // Line ends as CR LF, then as lone CRs and as form feeds in the rows that follow.
        QTest::newRow("windows line ends") << QStringLiteral("一\r\n\r\n- 二\r\n\r\n三\r\n")
                                           << QStringLiteral("一\r\n\r\n- 二改\r\n\r\n三\r\n");
        QTest::newRow("a fence under a table row without bars")
            << QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n后文\n")
            << QStringLiteral("| a | b |\n|---|---|\n行\n```\n代码\n\n```\n\n> 引用\n\n后文\n");
        QTest::newRow("a fence after carriage returns alone")
            << QStringLiteral("段落\n\n后文\n") << QStringLiteral("\r\r```\n> 引用\n\n后文\n2. 项\n");
        QTest::newRow("a line of form feeds between paragraphs")
            << QStringLiteral("段落\n\n后文\n") << QStringLiteral("段落\n\f\f\n后文\n");
        QTest::newRow("replacing everything") << kNote << QStringLiteral("全新内容\n\n- 一\n");
    }

    void changedBlocksRenderLikeTheWholeText()
    {
        // The body first takes before through setData and must match a fresh body; only then is
        // after applied, so a mismatch there comes from the update alone.
        QFETCH(QString, before);
        QFETCH(QString, after);
        AppMarkdownBody body;
        body.setData(before);
        AppMarkdownBody wholeBefore(before);
        QString difference = documentDifference(body.document(), wholeBefore.document());
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("before: ") + difference));
        body.setData(after);
        AppMarkdownBody wholeAfter(after);
        difference = documentDifference(body.document(), wholeAfter.document());
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("after: ") + difference));
    }

    void textColourIsTheCallersOrOnSurface()
    {
        // Text takes the scheme's on-surface colour until setTextColor is called, which also
        // recolours text already shown.
        AppMarkdownBody body(QStringLiteral("内容"));
        QCOMPARE(formatAt(body.document(), QStringLiteral("内容")).foreground().color(), AppColorScheme::light().onSurface);
        body.setTextColor(QColor(Qt::darkGreen));
        QCOMPARE(formatAt(body.document(), QStringLiteral("内容")).foreground().color(), QColor(Qt::darkGreen));
    }

    // Blocks read before the theme changed do not keep its colours.
    void aNewThemeRecoloursTheBlocksKept()
    {
        // The first paragraph is read under the default theme and kept when only the second
        // paragraph changes after the theme switch; it must still show the new on-surface colour.
        AppMarkdownBody body;
        body.setData(QStringLiteral("第一段\n\n第二段"));
        AppThemeData theme = AppTheme::buildTheme();
        theme.colorScheme.onSurface = QColor(Qt::darkMagenta);
        AppTheme::apply(*qApp, theme);
        body.setData(QStringLiteral("第一段\n\n第二段改"));
        const QColor kept = formatAt(body.document(), QStringLiteral("第一段")).foreground().color();
        // The default theme is restored before the comparison, because a failing QCOMPARE returns
        // at once and would leave the altered theme to later tests.
        AppTheme::apply(*qApp, AppTheme::buildTheme());
        QCOMPARE(kept, QColor(Qt::darkMagenta));
    }

    void growsWithItsContentInsideAScrollView()
    {
        QScrollArea scroll;
        // With a resizable widget the column follows the scroll area's width, and the stretch
        // below the body keeps it from filling the height on its own.
        scroll.setWidgetResizable(true);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* body = new AppMarkdownBody(QStringLiteral("一行"));
        layout->addWidget(body);
        layout->addStretch(1);
        scroll.setWidget(column);
        scroll.resize(400, 300);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        const int shortHeight = body->height();
        QString longText;
        for (int i = 0; i < 60; ++i)
            longText += QStringLiteral("第 %1 段会议内容。\n\n").arg(i);
        body->setData(longText);
        // Retried because the height follows after layout; 60 paragraphs against one line must
        // grow it more than twenty times.
        QTRY_VERIFY(body->height() > shortHeight * 20);
        // The column must hold the whole body so the scroll area can scroll through it.
        QVERIFY(column->height() >= body->height());
    }

    // A long note is laid out a fixed number of times per render, not once
    // more for every block the Markdown reader inserts.
    void aLongNoteIsLaidOutOncePerPass()
    {
        AppMarkdownBody body;
        body.resize(600, 400);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QString note;
        for (int i = 0; i < 300; ++i)
            note += QStringLiteral("## 第 %1 节\n\n- **要点**：进度正常\n\n").arg(i);
        QSignalSpy layouts(body.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged);
        body.setData(note);
        // The spy counts size changes during the single setData call; at most 4 are allowed
        // however many blocks are inserted.
        QVERIFY2(layouts.count() <= 4, qPrintable(QString::number(layouts.count())));
        QVERIFY(body.document()->blockCount() >= 600);
    }

    // Random keystrokes over a note of mixed blocks, each step compared
    // with reading the whole text.
    void randomEditsRenderLikeTheWholeText()
    {
        const QStringList pieces = {
            QStringLiteral("# 标题"), QStringLiteral("段落 **粗** `码`"), QStringLiteral("- 甲\n- 乙"),
            QStringLiteral("1. 一\n2. 二"), QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"),
            QStringLiteral("```\n代码\n```"), QStringLiteral("> 引用"), QStringLiteral("![图](x.png)"),
            QStringLiteral("- [ ] 待办"), QStringLiteral("    缩进代码"), QStringLiteral("---"),
            QStringLiteral("  - 嵌套"), QStringLiteral("~~~"), QStringLiteral("标题\n==="),
        };
        // No strike-through marks: where one pairs with a mark inside a link
        // target, Qt's reader carries the strike-through over into later
        // blocks, which reading them one by one does not.
        const QString keys = QStringLiteral("\n\n\n -*|`#>1.字 ![]");
        // A fixed seed makes every run produce the same edits, so a failing step can be replayed.
        QRandomGenerator random(7);
        AppMarkdownBody body;
        QString text;
        for (int step = 0; step < 1000; ++step) {
            // Every 30th step, 34 times over 1000 steps, builds a new note of 8 random pieces;
            // other steps type or delete one character.
            if (step % 30 == 0) {
                QStringList note;
                for (int i = 0; i < 8; ++i)
                    note << pieces.at(random.bounded(int(pieces.size())));
                text = note.join(QStringLiteral("\n\n"));
            } else {
                // at runs from 0 to the text's length; one draw in three deletes there unless at
                // is past the end, in which case a key is inserted instead.
                const int at = random.bounded(int(text.size()) + 1);
                if (random.bounded(3) == 0 && at < text.size())
                    text.remove(at, 1);
                else
                    text.insert(at, keys.at(random.bounded(int(keys.size()))));
            }
            body.setData(text);
            AppMarkdownBody whole(text);
            const QString difference = documentDifference(body.document(), whole.document());
            // The message holds the step and the full text, so the failing note can be copied into
            // a data row.
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("step %1:\n%2\n%3").arg(step).arg(text, difference)));
        }
    }

    // A keystroke in a long note re-reads the paragraph it lands in, not the
    // whole note.
    void aKeystrokeReplacesOnlyItsBlock()
    {
        QString note;
        for (int i = 0; i < 300; ++i)
            note += QStringLiteral("## 第 %1 节\n\n- **要点**：进度正常\n\n").arg(i);
        AppMarkdownBody body;
        // A note of 300 sections, some thousands of characters, ending in a plain paragraph.
        body.setData(note + QStringLiteral("结尾"));
        QSignalSpy changes(body.document(), &QTextDocument::contentsChange);
        body.setData(note + QStringLiteral("结尾字"));
        QVERIFY(!changes.isEmpty());
        int touched = 0;
        for (const QList<QVariant>& change : changes)
            touched += change.at(1).toInt() + change.at(2).toInt();
        // Re-reading the whole note would rewrite thousands of characters; under 100 means only
        // the last paragraph was replaced.
        QVERIFY2(touched < 100, qPrintable(QString::number(touched)));
        QVERIFY(body.document()->toPlainText().endsWith(QStringLiteral("结尾字")));
    }

private:
    // Lives for the whole test run, so the picture written in initTestCase stays on disk for every
    // test.
    QTemporaryDir m_files;
    QString m_picture;
};

} // namespace cf

QTEST_MAIN(cf::AppMarkdownBodyTest)
#include "app_markdown_body_test.moc"
