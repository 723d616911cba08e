/*
 * Implements the handle's lifetime and the request path. A CallBuilder first checks that the
 * bridge is initialised and gets a serializer backed by the core library's allocator; for a handle
 * call it also takes a strong count and writes the address first. dispatch opens a reply port,
 * hands the byte vector to the core and returns a slot that the awaiting task resumes from once
 * the reply is posted. The dropping variant decodes the reply inside the port callback and turns a
 * failure into the stream's error. init builds the handle from the reply's address and size hint,
 * and the destructor gives the count back.
 */
#include "native/bridge/confera_api.h"

#include "native/bridge/call_builder.h"
#include "native/bridge/core_entrypoint.h"
#include "native/bridge/port_registry.h"
#include "native/generated/static_ops.h"
#include "platform/async/uncaught_error.h"

namespace cf {

ConferaApi::ConferaApi(std::uint64_t address, std::int32_t externalSizeHint)
    : m_address(address)
    , m_externalSizeHint(externalSizeHint)
{
}

ConferaApi::~ConferaApi()
{
    // Gives back the strong count that the init reply handed to this handle; each request takes
    // and releases a count of its own.
    CoreEntrypoint::instance().decrementStrongCount(m_address);
}

QCoro::Task<std::shared_ptr<ConferaApi>> ConferaApi::init(const QString& dbPath, const QString& gatewayUrl)
{
    CallBuilder call = CallBuilder::withoutHandle();
    writeInitArgs(call.writer(), gatewayUrl, dbPath);
    return call.sendWithDecoder<std::shared_ptr<ConferaApi>>(
        kFunctionIdInit, ErrorDecoding::apiError, [](cfwire::WireDeserializer& reader) {
            // The strong count this reply carries now belongs to the handle.
            const std::uint64_t address = reader.readU64();
            const std::int32_t sizeHint = reader.readI32();
            // The constructor is private, so the handle is made with new here instead of
            // make_shared.
            return std::shared_ptr<ConferaApi>(new ConferaApi(address, sizeHint));
        });
}

QCoro::Task<void> exitNow(const QString& reason)
{
    CallBuilder call = CallBuilder::withoutHandle();
    writeExitNowArgs(call.writer(), reason);
    return call.send<void>(kFunctionIdExitNow, ErrorDecoding::none);
}

CallBuilder CallBuilder::onHandle(const ConferaApi& api)
{
    CoreEntrypoint& entry = CoreEntrypoint::instance();
    entry.ensureInitialized();
    CallBuilder call{cfwire::WireSerializer(entry.requestAllocator())};
    // This count travels with the request; the core releases it.
    entry.incrementStrongCount(api.address());
    call.m_writer.writeU64(api.address());
    return call;
}

CallBuilder CallBuilder::withoutHandle()
{
    CoreEntrypoint& entry = CoreEntrypoint::instance();
    entry.ensureInitialized();
    return CallBuilder{cfwire::WireSerializer(entry.requestAllocator())};
}

std::shared_ptr<ReplySlot> CallBuilder::dispatch(std::int32_t functionId)
{
    CfDispatchFn dispatchFn = CoreEntrypoint::instance().dispatchFunction();
    auto slot = std::make_shared<ReplySlot>();
    // The callback stores the message before anything else and resumes only a waiter that is
    // already parked, so a reply that arrives before the task awaits stays in the slot.
    const std::int64_t port = PortRegistry::instance().open(true, [slot](std::int64_t, const QByteArray& message) {
        slot->message = message;
        if (auto waiter = slot->waiter) {
            // The waiter is cleared before it is resumed, so a second delivery cannot resume the
            // same coroutine twice.
            slot->waiter = nullptr;
            waiter.resume();
        }
    });
    const cfwire::WireSerializer::Buffer bytes = m_writer.release();
    // From here on the vector belongs to the library.
    dispatchFn(functionId, port, bytes.data, bytes.capacity, bytes.length);
    return slot;
}

void CallBuilder::dispatchDroppingReply(std::int32_t functionId, void (*decode)(cfwire::WireDeserializer&),
                                        std::function<bool(std::exception_ptr)> failStream)
{
    CfDispatchFn dispatchFn = CoreEntrypoint::instance().dispatchFunction();
    const std::int64_t port = PortRegistry::instance().open(
        true, [decode, failStream = std::move(failStream)](std::int64_t, const QByteArray& message) {
            try {
                cfwire::WireDeserializer reader(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                                static_cast<std::size_t>(message.size()));
                // Stream calls always decode a failed reply as an ApiError, whereas send lets its
                // caller choose the decoding.
                checkCallReply(reader, message, ErrorDecoding::apiError);
                decode(reader);
            } catch (...) {
                // A call that failed never feeds its stream; left open, the
                // stream would wait for ever.
                if (!failStream(std::current_exception()))
                    reportUncaughtError(std::current_exception());
            }
        });
    const cfwire::WireSerializer::Buffer bytes = m_writer.release();
    dispatchFn(functionId, port, bytes.data, bytes.capacity, bytes.length);
}

} // namespace cf
