#pragma once

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArray>

#include "native/wire/wire_primitives.h"

namespace cf {

// Whether an operation's error reply carries an ApiError. Four operations
// have no error decoder; their error replies surface as a generic error.
enum class ErrorDecoding { apiError, none };

enum class ReplyAction : std::uint8_t { data = 0, error = 1, endOfStream = 2, panic = 3 };

// Reads the action byte of a call reply. Returns normally only for data,
// with the deserializer positioned at the payload; throws the typed error
// for everything else (ApiError, CorePanicError, CoreGenericError, or a
// decoding error for a message too short).
void checkCallReply(cfwire::WireDeserializer& reader, const QByteArray& message, ErrorDecoding decoding);

// The shared slot between a pending call and the port its reply arrives on.
struct ReplySlot {
    std::optional<QByteArray> message;
    std::coroutine_handle<> waiter;
};

// Awaits the reply in a slot. If the awaiting coroutine is destroyed before
// the reply comes, the slot forgets it, so a late reply resumes nothing.
class ReplyAwaiter final {
public:
    explicit ReplyAwaiter(std::shared_ptr<ReplySlot> slot) : m_slot(std::move(slot)) {}
    ReplyAwaiter(ReplyAwaiter&& other) noexcept : m_slot(std::move(other.m_slot)) {}
    ReplyAwaiter(const ReplyAwaiter&) = delete;
    ReplyAwaiter& operator=(const ReplyAwaiter&) = delete;
    ReplyAwaiter& operator=(ReplyAwaiter&&) = delete;
    ~ReplyAwaiter();

    bool await_ready() const noexcept { return m_slot->message.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_slot->waiter = waiter; }
    QByteArray await_resume();

private:
    std::shared_ptr<ReplySlot> m_slot;
};

} // namespace cf
