/*
 * Tests the docx document model. A paragraph's plainText joins its runs, paragraphs() keeps only
 * the paragraph items of the content in their order, and content() returns a const copy. The style
 * helpers must map each paragraph style to its style id, text form and list flag.
 */
#include <type_traits>

#include <gmock/gmock.h>

#include "models/docx_document.h"
#include "test_support.h"

namespace paperloom {
namespace {

using test::bold;
using test::paragraph;
using test::plain;

// Another kind of content item, which both writers skip.
class PageBreakItem final : public DocxContentItem {
};

TEST(DocxParagraphTest, PlainTextJoinsRunsWithoutSeparator)
{
    // A paragraph with no runs gives an empty string.
    EXPECT_EQ(paragraph(DocxParagraphStyle::normal, {})->plainText(), QString());
    EXPECT_EQ(paragraph(DocxParagraphStyle::normal, {bold(QStringLiteral("结论")), plain(QStringLiteral("：推进"))})->plainText(),
              QStringLiteral("结论：推进"));
}

TEST(DocxDocumentTest, ParagraphsListOnlyParagraphsInOrder)
{
    // A page break between two paragraphs: paragraphs() leaves it out, while content() still
    // counts it.
    const DocxDocument doc = test::document({paragraph(DocxParagraphStyle::heading1, {plain(QStringLiteral("a"))}),
                                             std::make_shared<const PageBreakItem>(),
                                             paragraph(DocxParagraphStyle::normal, {plain(QStringLiteral("b"))})});
    const std::vector<DocxParagraph> paragraphs = doc.paragraphs();
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].plainText(), QStringLiteral("a"));
    EXPECT_EQ(paragraphs[1].plainText(), QStringLiteral("b"));
    EXPECT_EQ(doc.content().size(), 3u);
}

TEST(DocxDocumentTest, ContentCannotChangeTheDocument)
{
    // Checked at compile time: the const return type rules out changing what content() returns in
    // place.
    static_assert(std::is_const_v<decltype(std::declval<const DocxDocument &>().content())>,
                  "content() answers a copy the caller cannot change");
    const DocxDocument doc = test::document({paragraph(DocxParagraphStyle::normal, {plain(QStringLiteral("a"))})});
    // Clearing a non-const copy leaves the document with its one item.
    DocxContent copy = doc.content();
    copy.clear();
    EXPECT_EQ(doc.content().size(), 1u);
}

TEST(DocxParagraphStyleTest, IdsTextFormsAndListFlags)
{
    struct Case {
        DocxParagraphStyle style;
        const char *id;
        const char *text;
        bool list;
    };
    // Of these cases, only the two list styles have the list flag set.
    const Case cases[] = {
        {DocxParagraphStyle::normal, "Normal", "DocxParagraphStyle.normal", false},
        {DocxParagraphStyle::codeBlock, "CodeBlock", "DocxParagraphStyle.codeBlock", false},
        {DocxParagraphStyle::footnote, "Footnote", "DocxParagraphStyle.footnote", false},
        {DocxParagraphStyle::listBullet, "ListBullet", "DocxParagraphStyle.listBullet", true},
        {DocxParagraphStyle::listNumberRoman, "ListNumberRoman", "DocxParagraphStyle.listNumberRoman", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(styleId(c.style), QLatin1String(c.id));
        EXPECT_EQ(toString(c.style), QLatin1String(c.text));
        EXPECT_EQ(isList(c.style), c.list) << c.id;
    }
    EXPECT_EQ(toString(DocxAlignment::center), QStringLiteral("DocxAlignment.center"));
    EXPECT_EQ(toString(DocxScript::baseline), QStringLiteral("DocxScript.baseline"));
}

} // namespace
} // namespace paperloom
