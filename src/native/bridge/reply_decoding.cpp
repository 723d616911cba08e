/*
 * Turns the action byte that opens a call reply into a normal return for data or a thrown typed
 * error for anything else, and lets a coroutine wait on a ReplySlot. ReplyAwaiter clears the
 * slot's waiter when it resumes and when it is destroyed.
 */
#include "native/bridge/reply_decoding.h"

#include <string>

#include "native/api_error.h"
#include "native/bridge/core_errors.h"
#include "native/wire/client_codec.h"

namespace cf {

namespace {

std::string hexBytes(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// The error record as text when it reads as one; the raw bytes otherwise.
std::string errorReplyText(cfwire::WireDeserializer& reader, const QByteArray& message)
{
    try {
        // Reads code, then text, as in an ApiError reply; any decoding failure falls back to the
        // raw bytes in hex.
        const QString code = cfwire::Codec<QString>::read(reader);
        const QString text = cfwire::Codec<QString>::read(reader);
        return (code + QStringLiteral(": ") + text).toStdString();
    } catch (const std::exception&) {
        return hexBytes(message);
    }
}

} // namespace

void checkCallReply(cfwire::WireDeserializer& reader, const QByteArray& message, ErrorDecoding decoding)
{
    const std::uint8_t action = reader.readU8();
    switch (action) {
    case static_cast<std::uint8_t>(ReplyAction::data):
        return;
    case static_cast<std::uint8_t>(ReplyAction::error):
        // Even without an error decoder, the record is read for the message text before throwing.
        if (decoding == ErrorDecoding::none)
            throw CoreGenericError("An error reply arrived for an operation without an error decoder: "
                                   + errorReplyText(reader, message));
        {
            QString code = cfwire::Codec<QString>::read(reader);
            QString text = cfwire::Codec<QString>::read(reader);
            throw ApiError(std::move(code), std::move(text));
        }
    case static_cast<std::uint8_t>(ReplyAction::endOfStream):
        throw CoreGenericError("An end-of-stream message arrived as the reply of a call");
    case static_cast<std::uint8_t>(ReplyAction::panic):
        throw CorePanicError(cfwire::Codec<QString>::read(reader));
    default:
        throw CoreGenericError("Unsupported message (action=" + std::to_string(action) + ")");
    }
}

ReplyAwaiter::~ReplyAwaiter()
{
    // m_slot is null only in a moved-from awaiter.
    if (m_slot)
        m_slot->waiter = nullptr;
}

QByteArray ReplyAwaiter::await_resume()
{
    // Moves the message out of the slot, leaving a moved-from value behind.
    m_slot->waiter = nullptr;
    return std::move(*m_slot->message);
}

} // namespace cf
