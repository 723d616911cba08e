#pragma once

#include <QIODevice>
#include <QString>

class QFile;

namespace cf {

// Creates folder and the missing folders above it, each open to the user
// only (0700); folders that exist already keep their permissions. False
// when a folder can not be made.
bool createPrivateFolderPath(const QString& folder);

// Makes an existing folder of the application's own open to the user only.
bool makeFolderPrivate(const QString& folder);

// Opens file, creating it readable and writable by the user only (0600);
// a file that exists already is made so too.
bool openPrivateFile(QFile& file, QIODevice::OpenMode mode);

} // namespace cf
