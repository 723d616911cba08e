/*
 * Renders a mixed Latin and Chinese note while fontconfig reads a configuration that lists no
 * fonts. It checks that ideographs come out as question marks, that no extra font is embedded and
 * that exactly one warning names the missing CJK font.
 */
#include <cstdlib>

#include <gmock/gmock.h>

#include <QFile>
#include <QTemporaryDir>

#include "markdown_conversion.h"
#include "pdf_generator.h"
#include "test_support.h"
#include "warning_sink.h"

namespace paperloom {
namespace {

// fontconfig reads its configuration once per process; this binary points it
// at a configuration without font folders before the first lookup.
class PdfWithoutCjkFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("fonts.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The configuration holds only a cache folder inside the temporary directory, so
        // fontconfig finds no fonts at all.
        file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<cachedir>"
                   + m_dir.path().toUtf8() + "</cachedir>\n</fontconfig>\n");
        file.close();
        ::setenv("FONTCONFIG_FILE", config.toLocal8Bit().constData(), 1);
        setWarningSink([this](const QString &message) { m_warnings << message; });
    }

    void TearDown() override { setWarningSink({}); }

    QTemporaryDir m_dir;
    QStringList m_warnings;
};

TEST_F(PdfWithoutCjkFontTest, FallsBackToQuestionMarksAndWarns)
{
    const QByteArray pdf = PdfGenerator().generate(markdownToDocx(QStringLiteral("# Confera 会议纪要\n正文")));
    // The \? escapes keep the runs of question marks from being read as trigraphs.
    EXPECT_TRUE(pdf.contains("(Confera) Tj\n0 0 0 rg\n/F2 24.0 Tf\n( ?\?\?\?) Tj\n"));
    EXPECT_TRUE(pdf.contains("(?\?) Tj"));
    EXPECT_FALSE(pdf.contains("/F6"));
    EXPECT_TRUE(pdf.contains("/Size 11\n"));
    ASSERT_EQ(m_warnings.size(), 1);
    EXPECT_TRUE(m_warnings.front().contains(QStringLiteral("Noto Sans CJK SC")));

    m_warnings.clear();
    // A Latin-only document needs no CJK font, so it must not warn.
    PdfGenerator().generate(markdownToDocx(QStringLiteral("Latin only")));
    EXPECT_TRUE(m_warnings.isEmpty());
}

} // namespace
} // namespace paperloom
