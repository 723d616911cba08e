#include "ui/widgets/app_markdown_body.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"

namespace cf {

namespace {

// Every image object of the document, by the name it would load.
QStringList imageNames(const QTextDocument* document)
{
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
    const QTextCursor found = document->find(text);
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

} // namespace

class AppMarkdownBodyTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
        QVERIFY(m_files.isValid());
        m_picture = m_files.filePath(QStringLiteral("secret.png"));
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_picture));
    }

    void imagesBecomePlaceholdersAndLoadNothing_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("alt text") << QStringLiteral("![会议白板](%1)") << QStringLiteral("会议白板");
        QTest::newRow("no alt text") << QStringLiteral("![](%1)") << QStringLiteral("（图片已屏蔽）");
        QTest::newRow("inside a paragraph") << QStringLiteral("见图 ![草图](%1) 所示") << QStringLiteral("草图");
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
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QTextDocument* document = body.document();
        QVERIFY(document->toPlainText().contains(shown));
        for (const QString& name : imageNames(document))
            QCOMPARE(name, QStringLiteral("cf-markdown:image-placeholder"));
        QVERIFY(document->resource(QTextDocument::ImageResource, url).isNull());
        QVERIFY(formatAt(document, shown).fontItalic());
        // One placeholder per image.
        QCOMPARE(imageNames(document).size(), 1);
    }

    // Lines of a paragraph stand 1.55 times the 15 px text apart, also for
    // Chinese text whose font brings a tall line spacing of its own.
    void paragraphLinesStandOnePointFiveFiveTimesTheTextApart()
    {
        AppMarkdownBody body(QString(400, QChar(0x4F1A)));
        body.resize(300, 600);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        const QTextBlock block = body.document()->begin();
        QTextLayout* layout = block.layout();
        QVERIFY(layout && layout->lineCount() > 2);
        const qreal spacing = layout->lineAt(2).y() - layout->lineAt(1).y();
        QVERIFY2(spacing >= 15 * 1.55 - 1 && spacing <= 15 * 1.55 + 1, qPrintable(QString::number(spacing)));
    }

    void emptyBracketsOutsideImagesStayAsWritten()
    {
        AppMarkdownBody body(QStringLiteral("代码 `![](x)` 与 \\![] 原样\n\n```\n![](y)\n```"));
        const QString text = body.document()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("![](x)")));
        QVERIFY(text.contains(QStringLiteral("![](y)")));
        QVERIFY(!text.contains(QChar(0x2063)));
        QVERIFY(imageNames(body.document()).isEmpty());
    }

    void documentNeverReadsFiles()
    {
        AppMarkdownBody body;
        const QUrl url = QUrl::fromLocalFile(m_picture);
        QVERIFY(body.document()->resource(QTextDocument::ImageResource, url).isNull());
        QVERIFY(body.document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("secret.png"))).isNull());
    }

    void rawHtmlStaysLiteral()
    {
        AppMarkdownBody body(QStringLiteral("前 <b>粗</b> 后\n\n<img src=\"x.png\">\n\n<script>alert(1)</script>"));
        const QString text = body.document()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("<b>粗</b>")));
        QVERIFY(text.contains(QStringLiteral("<img src=\"x.png\">")));
        QVERIFY(text.contains(QStringLiteral("<script>")));
        QVERIFY(imageNames(body.document()).isEmpty());
    }

    void linksAreStyledButInert()
    {
        AppMarkdownBody body(QStringLiteral("打开 [官网](https://example.com) 查看"));
        body.resize(500, 80);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        const QTextCharFormat link = formatAt(body.document(), QStringLiteral("官网"));
        QVERIFY(link.isAnchor());
        QCOMPARE(link.foreground().color(), AppColorScheme::light().primary);
        QVERIFY(link.fontUnderline());
        auto* view = body.findChild<QTextEdit*>();
        QVERIFY(!(view->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        QVERIFY(!(view->textInteractionFlags() & Qt::LinksAccessibleByKeyboard));
        const QString before = body.document()->toPlainText();
        const QRect linkRect = view->cursorRect(body.document()->find(QStringLiteral("官网")));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, linkRect.center());
        QCOMPARE(body.document()->toPlainText(), before);
        QCOMPARE(body.data(), QStringLiteral("打开 [官网](https://example.com) 查看"));
    }

    void headingsCodeAndTables()
    {
        AppMarkdownBody body(QStringLiteral("# 一级\n\n## 二级\n\n### 三级\n\n正文 `代码` 文字\n\n| 项 | 负责人 |\n|---|---|\n| 纪要 | 张三 |\n"),
                             std::nullopt, QColor(Qt::yellow));
        const QTextDocument* document = body.document();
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
        QCOMPARE(table->format().border(), 0.8);
        QCOMPARE(table->format().borderBrush().color(), AppColorScheme::light().outlineVariant);
        QCOMPARE(table->cellAt(1, 0).format().toTableCellFormat().leftPadding(), 12.0);
        // The first header starts on the first line of its cell.
        QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("项"));
        QCOMPARE(formatAt(document, QStringLiteral("负责人")).fontWeight(), int(QFont::DemiBold));
        QCOMPARE(formatAt(document, QStringLiteral("张三")).fontWeight(), int(QFont::Normal));
    }

    void textColourIsTheCallersOrOnSurface()
    {
        AppMarkdownBody body(QStringLiteral("内容"));
        QCOMPARE(formatAt(body.document(), QStringLiteral("内容")).foreground().color(), AppColorScheme::light().onSurface);
        body.setTextColor(QColor(Qt::darkGreen));
        QCOMPARE(formatAt(body.document(), QStringLiteral("内容")).foreground().color(), QColor(Qt::darkGreen));
    }

    void growsWithItsContentInsideAScrollView()
    {
        QScrollArea scroll;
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
        QTRY_VERIFY(body->height() > shortHeight * 20);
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
        QVERIFY2(layouts.count() <= 4, qPrintable(QString::number(layouts.count())));
        QVERIFY(body.document()->blockCount() >= 600);
    }

private:
    QTemporaryDir m_files;
    QString m_picture;
};

} // namespace cf

QTEST_MAIN(cf::AppMarkdownBodyTest)
#include "app_markdown_body_test.moc"
