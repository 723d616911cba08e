#pragma once

#include <cstdint>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

namespace cf {

// The accepted extensions: the first nine are audio, the rest video.
const QStringList& allowedMediaExtensions();
inline constexpr int kAudioExtensionCount = 9;

// True when the text after the last "." is, lower-cased, an accepted
// extension; names without one or ending with "." are not media.
bool isAllowedMediaFileName(const QString& name);

// The open-file dialog's filter: every extension in lower and upper case,
// as the dialog's matching is case-sensitive on Linux.
QString mediaFileDialogFilter();

struct DroppedItem {
    QString path;
    QString name;
    bool isFile = true;
};

struct SplitDrop {
    // Files with an accepted name, in drop order.
    QList<DroppedItem> media;
    // Paths of every other file; folders are skipped.
    QStringList materialPaths;
};

SplitDrop splitDroppedItems(const QList<DroppedItem>& items);

QString formatFileSize(std::int64_t bytes);

// The share uploaded as a whole percentage, nearest, e.g. "13%".
QString uploadPercentText(double progress);

// The upper-cased extension of `fileName`, none when there is no "." or it
// is the last character.
std::optional<QString> fileExtensionOf(const std::optional<QString>& fileName);

// Extension and size, each when present, joined by " · ".
QString fileMetadata(const std::optional<QString>& fileName, std::optional<std::int64_t> fileSize);

} // namespace cf
