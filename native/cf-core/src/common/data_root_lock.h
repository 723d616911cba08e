#pragma once

#include <string>

namespace cfcore {

// An exclusive lock on the folder that holds every account's data, so two
// processes never work on the same files. A second process is refused; the
// same process asking again for the same folder keeps the lock it has.
class DataRootLock final {
public:
    DataRootLock() = default;
    ~DataRootLock();
    DataRootLock(const DataRootLock&) = delete;
    DataRootLock& operator=(const DataRootLock&) = delete;

    enum class Outcome { acquired, alreadyHeld, heldByAnotherProcess, failed };
    Outcome acquire(const std::string& folder, std::string* error);
    void release();

    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    int m_fd = -1;
};

} // namespace cfcore
