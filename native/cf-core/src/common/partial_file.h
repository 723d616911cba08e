#pragma once

// A file written for the user beside the target they chose (a backup, an
// exported recording) and renamed onto it when complete. A crash leaves it
// behind, so it is named ".<target name>.confera-partial-<pid>-<random>" and,
// while it is written, a record in the data folder names it: the next start
// removes the partial files of processes that are gone, and the next export
// to a folder removes the stale ones there. Nothing whose name does not
// match exactly is ever removed.

#include <string>
#include <string_view>

#include "common/file_ops.h"

namespace cfcore {

// The records' folder in a data root.
std::string partialFileRecordsOf(const std::string& dataRoot);

// A failure to create a file in a folder that says the folder cannot be
// written (read-only, no permission, missing): the user is told
// user_texts::folderNotWritable.
bool isFolderNotWritable(const FileError& error);

class PartialFile final {
public:
    // Removes stale partial files beside `target`, then creates a new one
    // (mode 0600) and its record in `recordFolder`. Throws FileError.
    PartialFile(const std::string& target, const std::string& recordFolder);
    // Removes the file unless it was committed, and its record.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    const std::string& target() const { return m_target; }

    // Makes the content durable and renames the file onto the target.
    void commit();

private:
    std::string m_target;
    std::string m_path;
    std::string m_record;
    UniqueFd m_fd;
    bool m_committed = false;
};

// The pid and random part of a partial file's name; false for any other
// name.
bool parsePartialFileName(std::string_view name, long* pid, std::string* random);

// At start: removes the partial files of exports whose process is gone, and
// their records. Never throws.
void removeAbandonedPartialFiles(const std::string& recordFolder) noexcept;

} // namespace cfcore
