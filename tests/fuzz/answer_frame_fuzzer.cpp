// Feeds arbitrary bytes as one item of an answer stream, or a stored
// answer, to the question answering's frame reader: every item must be
// classified as exactly one kind, an error frame must give a message and a
// citations frame citations with an id or a refusal, never a crash or an
// exception out of the JSON reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "features/qa/logic/rag_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString item = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)cf::isFailureMarker(item);
    switch (cf::classifyRagItem(item)) {
    case cf::RagFrameKind::error:
        if (cf::ragErrorMessage(cf::splitErrorFrameCode(cf::errorFrameDetail(item))).isEmpty())
            std::abort();
        break;
    case cf::RagFrameKind::citations: {
        const cf::RagCitationsParse parse = cf::parseCitationsFrame(item);
        if (parse.accepted()) {
            for (const cf::RagCitation& citation : *parse.citations) {
                if (citation.meetingId.isEmpty())
                    std::abort();
            }
        } else if (parse.error.isEmpty()) {
            std::abort();
        }
        break;
    }
    case cf::RagFrameKind::done:
    case cf::RagFrameKind::thinking:
    case cf::RagFrameKind::text:
        break;
    }
    return 0;
}
