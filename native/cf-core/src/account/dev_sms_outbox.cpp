/*
 * Appends each login code as one line, made of the UTC time, the masked number and the code, to a
 * file in the data root. The file is opened append-only without following symbolic links and
 * forced to owner-only rights. Any failure to open, narrow or write it returns false with a reason
 * for the caller.
 */
#include "account/dev_sms_outbox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "account/phone_number.h"

namespace cfcore {

namespace {

std::string utcTimeText(std::int64_t nowMs)
{
    // Milliseconds are truncated to whole seconds; for example, 1,999 ms gives second 1.
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A write interrupted by a signal is retried. Any other error, or a write of zero bytes,
        // gives up.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string devSmsOutboxPath(const std::string& dataRoot)
{
    return dataRoot + "/dev_sms_outbox.txt";
}

bool appendToDevSmsOutbox(const std::string& dataRoot, const std::string& phone, const std::string& code,
                          std::int64_t nowMs, std::string* error)
{
    const std::string line = utcTimeText(nowMs) + " " + maskPhoneNumber(phone) + " " + code + "\n";
    const std::string path = devSmsOutboxPath(dataRoot);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // An outbox left by hand with wider rights is narrowed: it holds codes.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, line);
    // errno is saved before close, because close could overwrite it and lose the reason for the
    // failure.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(savedErrno);
        return false;
    }
    if (std::getenv("CF_CORE_DEV_STDERR"))
        std::fprintf(stderr, "[dev sms] %s", line.c_str());
    return true;
}

} // namespace cfcore
