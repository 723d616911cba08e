#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include <QByteArray>

#include "native/bridge/core_errors.h"
#include "native/bridge/port_registry.h"
#include "native/wire/client_codec.h"
#include "platform/async/stream.h"

namespace cf {

// Turns one message on a stream's port into an item, the end, or the one
// error after which the stream ends. Returns false once the stream is over.
template <typename T>
bool deliverStreamMessage(StreamController<T>& controller, const QByteArray& message)
{
    try {
        cfwire::WireDeserializer reader(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                        static_cast<std::size_t>(message.size()));
        const std::uint8_t action = reader.readU8();
        switch (action) {
        case 0:
            controller.add(cfwire::Codec<T>::read(reader));
            return true;
        case 1:
            controller.addError(std::make_exception_ptr(CoreMessageError(cfwire::Codec<QString>::read(reader))));
            return false;
        case 2:
            controller.close();
            return false;
        case 3:
            controller.addError(std::make_exception_ptr(CorePanicError(cfwire::Codec<QString>::read(reader))));
            return false;
        default:
            controller.addError(std::make_exception_ptr(
                CoreGenericError("Unsupported message (action=" + std::to_string(action) + ")")));
            return false;
        }
    } catch (...) {
        controller.addError(std::current_exception());
        return false;
    }
}

// The client end of one stream: a receive port that takes any number of
// messages and the stream the caller listens to. The port is read from the
// moment the sink is written into a request, so nothing the core posts
// before the caller listens is lost.
template <typename T>
class CoreStreamSink final {
public:
    void writeTo(cfwire::WireSerializer& writer)
    {
        StreamController<T> controller = m_controller;
        m_port = PortRegistry::instance().open(false, [controller](std::int64_t port, const QByteArray& message) mutable {
            if (!deliverStreamMessage(controller, message))
                PortRegistry::instance().close(port);
        });
        m_controller.setOnCancel([port = m_port] { PortRegistry::instance().close(port); });
        writer.writeString(std::to_string(m_port));
    }

    // What a failed call reply of the sink's request does: the stream's
    // error item and its end. False when the stream is over already.
    std::function<bool(std::exception_ptr)> failure() const
    {
        return [controller = m_controller, port = m_port](std::exception_ptr error) mutable {
            PortRegistry::instance().close(port);
            if (controller.isClosed())
                return false;
            controller.addError(std::move(error));
            return true;
        };
    }

    Stream<T> stream() const
    {
        if (m_port == 0)
            throw BridgeStateError("The stream is not ready yet: its sink has not been sent");
        return m_controller.stream();
    }

private:
    StreamController<T> m_controller;
    std::int64_t m_port = 0;
};

} // namespace cf
