#include "core/accounts/file_accounts_store.h"

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <qcoro/qcorothread.h>

#include "core/app_paths.h"
#include "core/logging/cf_log.h"

namespace cf {

namespace detail {

// Lets one registry write run at a time, in the order they were asked for.
class AccountsWriteQueue final {
public:
    // A constructor, not an aggregate: see src/platform/async/README.md.
    class Acquire {
    public:
        explicit Acquire(AccountsWriteQueue& queue) : m_queue(queue) {}
        bool await_ready() const
        {
            if (m_queue.m_busy)
                return false;
            m_queue.m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { m_queue.m_waiting.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        AccountsWriteQueue& m_queue;
    };

    Acquire acquire() { return Acquire(*this); }

    // Hands the turn to the next writer, who then runs at once.
    void release()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        next.resume();
    }

private:
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace detail

namespace {

const QString kTag = QStringLiteral("accounts");
const QString kRegistryFileName = QStringLiteral("accounts.json");

class WriteTurn final {
public:
    explicit WriteTurn(detail::AccountsWriteQueue& queue) : m_queue(queue) {}
    ~WriteTurn() { m_queue.release(); }
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;

private:
    detail::AccountsWriteQueue& m_queue;
};

QString joinUnder(const QString& root, std::initializer_list<QString> parts)
{
    QString path = root;
    for (const QString& part : parts) {
        if (path.isEmpty())
            path = part;
        else if (path.endsWith(QLatin1Char('/')))
            path += part;
        else
            path += QLatin1Char('/') + part;
    }
    return path;
}

QString registryPathUnder(const QString& root)
{
    return joinUnder(root, {QStringLiteral("Confera"), kRegistryFileName});
}

QString errnoText(const char* step, const QString& path)
{
    return QString::fromUtf8(step) + QLatin1Char(' ') + path + QStringLiteral(": ")
           + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Temporary file, flushed to the disk, renamed over the registry, then the
// folder flushed so the rename itself survives a power cut. Runs off the UI
// thread; gives the failure's text.
std::optional<QString> writeFileDurably(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create folder ") + folder;
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // Whatever lies under the temporary name (a write cut off earlier, a
    // link to somewhere else) goes first: the new file is always one of
    // its own, never written through a link.
    if (::unlink(temporaryName.constData()) != 0 && errno != ENOENT)
        return errnoText("cannot remove", temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errnoText("cannot open", temporary);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const QString failure = errnoText("cannot write", temporary);
        ::close(fd);
        return failure;
    }
    if (::close(fd) != 0)
        return errnoText("cannot close", temporary);
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0)
        return errnoText("cannot rename to", path);
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errnoText("cannot open folder", folder);
    const bool synced = ::fsync(folderFd) == 0;
    const QString failure = synced ? QString() : errnoText("cannot flush folder", folder);
    ::close(folderFd);
    if (!synced)
        return failure;
    return std::nullopt;
}

QCoro::Task<void> writeDurably(QString path, QByteArray bytes)
{
    auto failure = std::make_shared<std::optional<QString>>();
    std::unique_ptr<QThread> thread(QThread::create([path, bytes, failure] { *failure = writeFileDurably(path, bytes); }));
    thread->start();
    co_await qCoro(thread.get()).waitForFinished();
    thread->wait();
    if (*failure)
        throw AccountsWriteError((**failure).toStdString());
}

bool sameContent(const QFileInfo& candidate, const QByteArray& bytes)
{
    if (candidate.size() != bytes.size())
        return false;
    QFile file(candidate.filePath());
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

// A whole copy of a damaged registry, flushed to the disk before anything
// may replace the registry; a copy cut off by a full disk is removed, so
// that none stands for the damaged content that it does not hold.
bool writeCopy(const QString& copyPath, const QByteArray& bytes)
{
    QFile file(copyPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written)
        QFile::remove(copyPath);
    return written;
}

// Keeps one copy of each damaged content: the file stays damaged until a
// write replaces it, and every start reads it again. False when no whole
// copy of it exists: the damaged file may still hold the account list, so
// it must then not be replaced.
bool copyAsideOnce(const QString& path, const std::optional<QByteArray>& bytes)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto copyName = [&](int step) { return path + QStringLiteral(".corrupt.") + QString::number(now + step); };
    if (!bytes)
        return QFile::copy(path, copyName(0));
    const QFileInfo registry(path);
    const QFileInfoList copies = registry.dir().entryInfoList({kRegistryFileName + QStringLiteral(".corrupt.*")},
                                                              QDir::Files | QDir::Hidden);
    for (const QFileInfo& copy : copies) {
        if (sameContent(copy, *bytes))
            return true;
    }
    // Another damaged content copied in the same millisecond keeps its own
    // copy under the next free time.
    for (int step = 0; step < 10; ++step) {
        const QString copyPath = copyName(step);
        if (QFileInfo::exists(copyPath) || QFileInfo(copyPath).isSymLink())
            continue;
        return writeCopy(copyPath, *bytes);
    }
    return false;
}

struct LoadedRegistry {
    AccountsRegistryData data;
    // Damaged, and no whole copy of it kept aside.
    bool mustNotReplace = false;
};

LoadedRegistry readRegistry(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    QString failure;
    std::optional<QByteArray> bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            failure = file.errorString();
            bytes.reset();
        }
    } else {
        failure = file.errorString();
    }
    if (bytes) {
        if (std::optional<AccountsRegistryData> data = decodeAccountsRegistry(*bytes, failure))
            return {*data};
    }
    cfError(kTag, QStringLiteral("accounts.json 损坏，回退为空（current=null）"), failure);
    return {{}, !copyAsideOnce(path, bytes)};
}

AccountsRegistryData loadRegistry(const QString& path)
{
    return readRegistry(path).data;
}

// Reads the registry when its turn has come, lets `change` edit it and
// writes it back when `change` says so.
using RegistryChange = std::function<bool(AccountsRegistryData& data, bool fileExists)>;

QCoro::Task<void> changeRegistry(QString root, std::shared_ptr<detail::AccountsWriteQueue> queue,
                                 RegistryChange change)
{
    co_await queue->acquire();
    const WriteTurn turn(*queue);
    const QString path = registryPathUnder(root);
    LoadedRegistry loaded = readRegistry(path);
    if (!change(loaded.data, QFileInfo::exists(path)))
        co_return;
    if (loaded.mustNotReplace)
        throw AccountsWriteError(("the damaged registry could not be copied aside, so it is kept in place: "
                                  + path).toStdString());
    co_await writeDurably(path, encodeAccountsRegistry(loaded.data));
}

} // namespace

QString accountsRegistryRoot()
{
    return appDataRoot();
}

FileAccountsStore::FileAccountsStore(QString root)
    : m_root(std::move(root))
    , m_writes(std::make_shared<detail::AccountsWriteQueue>())
{
}

FileAccountsStore::~FileAccountsStore() = default;

QString FileAccountsStore::registryPath() const
{
    return registryPathUnder(m_root);
}

AccountsRegistryData FileAccountsStore::load()
{
    return loadRegistry(registryPath());
}

QString FileAccountsStore::dbPathForCurrent()
{
    const AccountsRegistryData data = load();
    const QString folder = data.current && AccountsRegistry::isValidUuidV4(*data.current) ? *data.current
                                                                                          : QStringLiteral("_unauth");
    return joinUnder(m_root, {QStringLiteral("Confera"), QStringLiteral("data"), folder, QStringLiteral("confera.db")});
}

QCoro::Task<void> FileAccountsStore::setCurrent(QString userId, QString phoneMasked)
{
    return changeRegistry(m_root, m_writes, [userId, phoneMasked](AccountsRegistryData& data, bool) {
        data.accounts.removeIf([&](const AccountEntry& entry) { return entry.userId == userId; });
        data.accounts.push_back(AccountEntry{userId, phoneMasked});
        data.current = userId;
        return true;
    });
}

QCoro::Task<void> FileAccountsStore::clearCurrent()
{
    return changeRegistry(m_root, m_writes, [](AccountsRegistryData& data, bool fileExists) {
        data.current.reset();
        return fileExists;
    });
}

} // namespace cf
