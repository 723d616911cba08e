// Feeds arbitrary bytes to the decoders of call replies and stream items:
// whatever the core (or a fault in it) posts, decoding must fail cleanly
// with an exception, never crash or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <exception>

#include <QByteArray>
#include <QCoreApplication>

#include "native/bridge/core_stream_sink.h"
#include "native/bridge/reply_decoding.h"
#include "native/generated/core_types_wire.h"

namespace {

template <typename T>
void decodeAsReply(const QByteArray& message, cf::ErrorDecoding decoding)
{
    try {
        cfwire::WireDeserializer reader(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                        static_cast<std::size_t>(message.size()));
        cf::checkCallReply(reader, message, decoding);
        (void)cfwire::Codec<T>::read(reader);
    } catch (const std::exception&) {
    }
}

template <typename T>
void decodeAsStreamItem(const QByteArray& message)
{
    cf::StreamController<T> controller;
    (void)cf::deliverStreamMessage(controller, message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the decoder, the rest is the message.
    const QByteArray message(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 12) {
    case 0: decodeAsReply<QList<cf::Meeting>>(message, cf::ErrorDecoding::apiError); break;
    case 1: decodeAsReply<std::optional<QString>>(message, cf::ErrorDecoding::apiError); break;
    case 2: decodeAsReply<cf::ProxyProbeResult>(message, cf::ErrorDecoding::apiError); break;
    case 3: decodeAsReply<cf::ReplaceAllResult>(message, cf::ErrorDecoding::apiError); break;
    case 4: decodeAsReply<QList<cf::RecordingInfo>>(message, cf::ErrorDecoding::none); break;
    case 5: decodeAsReply<cf::BackupPreviewInfo>(message, cf::ErrorDecoding::apiError); break;
    case 6: decodeAsReply<QList<cf::TranscriptSegment>>(message, cf::ErrorDecoding::apiError); break;
    case 7: decodeAsStreamItem<cf::ImportProgress>(message); break;
    case 8: decodeAsStreamItem<cf::MeetingState>(message); break;
    case 9: decodeAsStreamItem<cf::TranscriptUpdate>(message); break;
    case 10: decodeAsStreamItem<cf::BackupProgressEvent>(message); break;
    default: decodeAsStreamItem<QString>(message); break;
    }
    return 0;
}
