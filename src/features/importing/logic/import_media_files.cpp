/*
 * Rules for importing media files: one fixed list of extensions drives both the check on dropped
 * files and the file-dialog filter. Dropped items are split into media and other material, and the
 * remaining helpers turn sizes, progress and names into display strings.
 */
#include "features/importing/logic/import_media_files.h"

#include <cmath>

namespace cf {

const QStringList& allowedMediaExtensions()
{
    static const QStringList extensions{
        QStringLiteral("mp3"),  QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("wma"),
        QStringLiteral("aac"),  QStringLiteral("ogg"),  QStringLiteral("amr"),  QStringLiteral("flac"),
        QStringLiteral("aiff"), QStringLiteral("mp4"),  QStringLiteral("wmv"),  QStringLiteral("m4v"),
        QStringLiteral("flv"),  QStringLiteral("rmvb"), QStringLiteral("dat"),  QStringLiteral("mov"),
        QStringLiteral("mkv"),  QStringLiteral("webm"), QStringLiteral("avi"),  QStringLiteral("mpeg"),
        QStringLiteral("3gp"),
    };
    return extensions;
}

bool isAllowedMediaFileName(const QString& name)
{
    // The extension is what follows the last dot: "a.b.MP3" gives "mp3" and passes; "clip" and
    // "clip." fail; ".mp3" passes.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return false;
    return allowedMediaExtensions().contains(name.mid(dot + 1).toLower());
}

QString mediaFileDialogFilter()
{
    QStringList patterns;
    for (const QString& extension : allowedMediaExtensions())
        patterns << QStringLiteral("*.") + extension;
    // Each extension appears twice, e.g. "*.mp3" and "*.MP3"; a mixed case such as "*.Mp3" is not
    // listed, though isAllowedMediaFileName accepts it.
    for (const QString& extension : allowedMediaExtensions())
        patterns << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("音视频文件 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

SplitDrop splitDroppedItems(const QList<DroppedItem>& items)
{
    SplitDrop split;
    for (const DroppedItem& item : items) {
        // Items that are not files are dropped; files without an allowed extension are kept by
        // path as material.
        if (!item.isFile)
            continue;
        if (isAllowedMediaFileName(item.name))
            split.media.push_back(item);
        else
            split.materialPaths.push_back(item.path);
    }
    return split;
}

QString formatFileSize(std::int64_t bytes)
{
    constexpr std::int64_t kKibibyte = 1024;
    constexpr std::int64_t kMebibyte = 1024 * 1024;
    // 1023 gives "1023 B", 1536 gives "1.5 KB", 1048576 gives "1.0 MB"; there is no step above MB.
    if (bytes < kKibibyte)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kMebibyte)
        return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / kKibibyte, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / kMebibyte, 0, 'f', 1);
}

QString uploadPercentText(double progress)
{
    // progress is a fraction: 0.456 becomes 45.6, rounds to 46 and reads "46%"; it is not clamped.
    return QStringLiteral("%1%").arg(static_cast<qint64>(std::round(progress * 100.0)));
}

std::optional<QString> fileExtensionOf(const std::optional<QString>& fileName)
{
    if (!fileName)
        return std::nullopt;
    const qsizetype dot = fileName->lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName->size() - 1)
        return std::nullopt;
    // Upper case for display: "talk.m4a" gives "M4A".
    return fileName->mid(dot + 1).toUpper();
}

QString fileMetadata(const std::optional<QString>& fileName, std::optional<std::int64_t> fileSize)
{
    QStringList parts;
    if (const std::optional<QString> extension = fileExtensionOf(fileName))
        parts << *extension;
    if (fileSize)
        parts << formatFileSize(*fileSize);
    // E.g. "MP3 · 1.5 KB"; an empty string when neither part is known.
    return parts.join(QStringLiteral(" · "));
}

} // namespace cf
