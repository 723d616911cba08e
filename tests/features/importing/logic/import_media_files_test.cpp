/*
 * Checks the helpers behind picking media for an import, one at a time and without a core or
 * widgets: the extension check on a file name, the dialog filter built from the extension list,
 * the split of a drop into media and material paths, and the text shown for sizes, upload
 * percentages and file metadata. Most cases are tables of inputs with their expected answers.
 */
#include "features/importing/logic/import_media_files.h"

#include <string>

#include <gtest/gtest.h>

#include <QStringList>

namespace cf {
namespace {

// One row of the name table: a UTF-8 file name and whether it must be accepted.
struct NameCase {
    const char* name;
    bool allowed;
};

class MediaFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(MediaFileNameTest, AcceptsOnlyKnownExtensionsInAnyCase)
{
    // The name is streamed on failure because the rows are named only by their index.
    EXPECT_EQ(isAllowedMediaFileName(QString::fromUtf8(GetParam().name)), GetParam().allowed) << GetParam().name;
}

// Only the last extension counts, in any case. "song.mp3.pdf" is refused and "会议.final.WebM"
// passes. ".mp3" passes even with nothing before the dot. "x." (empty extension) and "mp3" (no
// dot) are refused.
INSTANTIATE_TEST_SUITE_P(Names, MediaFileNameTest,
                         testing::Values(NameCase{"talk.mp3", true}, NameCase{"A.MP3", true},
                                         NameCase{"会议.final.WebM", true}, NameCase{"clip.3gp", true},
                                         NameCase{"x.", false}, NameCase{"mp3", false}, NameCase{".mp3", true},
                                         NameCase{"notes.docx", false}, NameCase{"song.mp3.pdf", false},
                                         NameCase{"", false}),
                         [](const testing::TestParamInfo<NameCase>& row) { return "case" + std::to_string(row.index); });

TEST(MediaFileDialogFilter, ListsEveryExtensionInLowerAndUpperCase)
{
    const QString filter = mediaFileDialogFilter();
    // Pins the list at 21, so adding or dropping an extension makes this test fail until it is
    // looked at.
    ASSERT_EQ(allowedMediaExtensions().size(), 21);
    for (const QString& extension : allowedMediaExtensions()) {
        // Requiring a space after the lower-case pattern makes the match whole, so a shorter
        // extension cannot pass as the prefix of a longer one. It also means no lower-case pattern
        // ends the filter.
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + extension + QLatin1Char(' '))) << extension.toStdString();
        EXPECT_TRUE(filter.contains(QStringLiteral("*.") + extension.toUpper())) << extension.toStdString();
    }
}

TEST(SplitDroppedItems, KeepsDropOrderAndSkipsFolders)
{
    // Each item is a path, a name and a flag. Rows whose flag is false are folders, and
    // "folder.mp3" shows that the flag wins over a media extension.
    const QList<DroppedItem> items{
        {QStringLiteral("/d/a.pdf"), QStringLiteral("a.pdf"), true},
        {QStringLiteral("/d/one.MP3"), QStringLiteral("one.MP3"), true},
        {QStringLiteral("/d/folder.mp3"), QStringLiteral("folder.mp3"), false},
        {QStringLiteral("/d/two.wav"), QStringLiteral("two.wav"), true},
        {QStringLiteral("/d/dir"), QStringLiteral("dir"), false},
        {QStringLiteral("/d/b.docx"), QStringLiteral("b.docx"), true},
    };
    const SplitDrop split = splitDroppedItems(items);
    // Only the two media files are kept, in drop order. The other files go to materialPaths, also
    // in drop order, and both folders vanish.
    ASSERT_EQ(split.media.size(), 2);
    EXPECT_EQ(split.media[0].path, QStringLiteral("/d/one.MP3"));
    EXPECT_EQ(split.media[1].path, QStringLiteral("/d/two.wav"));
    EXPECT_EQ(split.materialPaths, (QStringList{QStringLiteral("/d/a.pdf"), QStringLiteral("/d/b.docx")}));
}

struct SizeCase {
    std::int64_t bytes;
    const char* text;
};

class FormatFileSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatFileSizeTest, PicksTheUnitByThresholds)
{
    EXPECT_EQ(formatFileSize(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// Below 1024 bytes the size is whole bytes. From 1024 it is KB with one decimal, so 1'048'575
// rounds to "1024.0 KB" rather than switching to MB. MB is the largest unit, so 3 GiB reads
// "3072.0 MB". The 3LL keeps that product 64-bit.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatFileSizeTest,
                         testing::Values(SizeCase{0, "0 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.0 KB"},
                                         SizeCase{1536, "1.5 KB"}, SizeCase{1'048'575, "1024.0 KB"},
                                         SizeCase{1'048'576, "1.0 MB"},
                                         SizeCase{3LL * 1024 * 1024 * 1024, "3072.0 MB"}),
                         [](const testing::TestParamInfo<SizeCase>& row) { return "bytes" + std::to_string(row.param.bytes); });

struct PercentCase {
    double progress;
    const char* text;
};

class UploadPercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(UploadPercentTest, RoundsToTheNearestWholeNumber)
{
    EXPECT_EQ(uploadPercentText(GetParam().progress), QString::fromUtf8(GetParam().text));
}

// 0.125 gives 12.5, which shows as "13%", so halves round up. 0.994 gives 99.4, which stays "99%".
INSTANTIATE_TEST_SUITE_P(Shares, UploadPercentTest,
                         testing::Values(PercentCase{0, "0%"}, PercentCase{0.125, "13%"}, PercentCase{0.994, "99%"},
                                         PercentCase{1, "100%"}),
                         [](const testing::TestParamInfo<PercentCase>& row) { return "case" + std::to_string(row.index); });

TEST(FileMetadata, JoinsExtensionAndSizeWhenPresent)
{
    // The extension after the last dot is upper-cased and joined to the size with " · ". "x." has
    // an empty extension and yields the size alone, and a name without an extension and without a
    // size yields an empty string.
    EXPECT_EQ(fileMetadata(QStringLiteral("talk.final.mp3"), 1536), QString::fromUtf8("MP3 · 1.5 KB"));
    EXPECT_EQ(fileMetadata(QStringLiteral("周会"), std::nullopt), QString());
    EXPECT_EQ(fileMetadata(QStringLiteral("x."), 10), QStringLiteral("10 B"));
    EXPECT_EQ(fileMetadata(std::nullopt, std::nullopt), QString());
    EXPECT_EQ(fileExtensionOf(QStringLiteral("a.WebM")), std::optional<QString>(QStringLiteral("WEBM")));
}

} // namespace
} // namespace cf
