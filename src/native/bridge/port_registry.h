#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QByteArray>
#include <QMutex>

namespace cf {

// The receive ports the core posts replies and stream items to. A port is a
// number in a thread-safe table; numbers are never reused. Posting copies
// the message and queues it onto the UI thread, in the order of the posts;
// the handler then runs there. A one-shot port closes with its first
// message. Posting to a closed or unknown port reports false.
class PortRegistry final {
public:
    using Handler = std::function<void(std::int64_t port, const QByteArray& message)>;

    static PortRegistry& instance();

    // UI thread.
    std::int64_t open(bool oneShot, Handler handler);
    void close(std::int64_t port);
    bool isOpen(std::int64_t port) const;

    // Any thread; this is what the core library calls.
    bool post(std::int64_t port, const std::uint8_t* data, std::int64_t length);
    static bool postFromCore(std::int64_t port, const std::uint8_t* data, std::int64_t length);

private:
    struct Port {
        bool oneShot;
        Handler handler;
        std::atomic<bool> open{true};
    };

    mutable QMutex m_mutex;
    std::unordered_map<std::int64_t, std::shared_ptr<Port>> m_ports;
    std::atomic<std::int64_t> m_next{1};
};

} // namespace cf
