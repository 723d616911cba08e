#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "native/bridge/reply_decoding.h"
#include "native/wire/client_codec.h"

namespace cf {

class ConferaApi;

// Builds and sends one request. The arguments are written straight into a
// byte vector of the core library; send() dispatches at once, so the request
// is on its way when the call stub returns, and the returned task completes
// with the decoded reply.
class CallBuilder final {
public:
    // Checks that the bridge is initialised (a state error otherwise, before
    // anything is encoded), then writes the handle by reference.
    static CallBuilder onHandle(const ConferaApi& api);
    // init and exitNow: no handle.
    static CallBuilder withoutHandle();

    cfwire::WireSerializer& writer() { return m_writer; }

    template <typename R>
    QCoro::Task<R> send(std::int32_t functionId, ErrorDecoding decoding)
    {
        return awaitReply<R>(dispatch(functionId), decoding, [](cfwire::WireDeserializer& reader) -> R {
            if constexpr (!std::is_void_v<R>)
                return cfwire::Codec<R>::read(reader);
            else
                (void)reader;
        });
    }

    template <typename R, typename Decoder>
    QCoro::Task<R> sendWithDecoder(std::int32_t functionId, ErrorDecoding decoding, Decoder decoder)
    {
        return awaitReply<R>(dispatch(functionId), decoding, std::move(decoder));
    }

    // The call reply of a stream operation reaches no caller: a success is
    // decoded and dropped; a failure is the stream's error item and its end
    // (an uncaught error when the stream is over already).
    template <typename R, typename Sink>
    void sendDroppingReply(std::int32_t functionId, const Sink& sink)
    {
        dispatchDroppingReply(
            functionId,
            [](cfwire::WireDeserializer& reader) {
                if constexpr (!std::is_void_v<R>)
                    (void)cfwire::Codec<R>::read(reader);
                else
                    (void)reader;
            },
            sink.failure());
    }

private:
    explicit CallBuilder(cfwire::WireSerializer writer) : m_writer(std::move(writer)) {}

    std::shared_ptr<ReplySlot> dispatch(std::int32_t functionId);
    void dispatchDroppingReply(std::int32_t functionId, void (*decode)(cfwire::WireDeserializer&),
                               std::function<bool(std::exception_ptr)> failStream);

    template <typename R, typename Decoder>
    static QCoro::Task<R> awaitReply(std::shared_ptr<ReplySlot> slot, ErrorDecoding decoding, Decoder decoder)
    {
        const QByteArray message = co_await ReplyAwaiter(slot);
        cfwire::WireDeserializer reader(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                        static_cast<std::size_t>(message.size()));
        checkCallReply(reader, message, decoding);
        if constexpr (std::is_void_v<R>)
            decoder(reader);
        else
            co_return decoder(reader);
    }

    cfwire::WireSerializer m_writer;
};

} // namespace cf
