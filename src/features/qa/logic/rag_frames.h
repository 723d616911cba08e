#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include "core/errors/cf_error_code.h"

namespace cf {

// One cited passage of an answer, as its citation chip shows it: the
// chip is labelled by the passage and opens the meeting at it.
struct RagCitation {
    // Never empty once accepted; a chip opens "/postmeeting/" + this id.
    QString meetingId;
    // May be empty.
    QString meetingTitle;
    // The cited passage; empty when the frame gave none.
    QString text{};
    // "segment", "key_segment", "note", "material", or what else the core
    // names.
    QString sourceType{};
    // The cited transcript segment, when the core names one.
    QString segmentId{};
    // The cited material's file name, when the core names one.
    QString fileName{};

    bool operator==(const RagCitation&) const = default;

    // "RagCitation(meetingId: ..., meetingTitle: ...)".
    QString toString() const;

    // Takes "meetingId", "meetingTitle", "text" and "sourceType", and the
    // optional strings "segmentId" and "fileName"; none unless "startedAt"
    // and "endedAt", when present and not null, are integers. Expects an
    // element that passed parseCitation's shape test.
    static std::optional<RagCitation> fromJson(const nlohmann::json& object);
};

// What one item of an answer stream is. Control frames count only as whole
// single items, compared exactly as received.
enum class RagFrameKind { done, thinking, citations, error, text };

RagFrameKind classifyRagItem(const QString& item);

// "[HITS: " … "]" on one line.
bool isHitsFrame(const QString& item);
// "[ERROR: " … "]" on one line.
bool isErrorFrame(const QString& item);

// The inner text of an error frame (without "[ERROR: " and the final "]").
QString errorFrameDetail(const QString& item);
// The wire code before the first "|" of the detail; none without a "|", with
// nothing before it, or for a text that is not exactly a wire code.
std::optional<CfErrorCode> splitErrorFrameCode(QStringView detail);
// The plain per-code text shown for a failed answer; "回答失败，请重试"
// without a code. Never a message of the core.
QString ragErrorMessage(std::optional<CfErrorCode> code);

// The outcome of reading a citations frame: the citations in element order,
// or the reason it was refused as a whole (for the log).
struct RagCitationsParse {
    std::optional<QList<RagCitation>> citations;
    QString error;

    bool accepted() const { return citations.has_value(); }
};

RagCitationsParse parseCitationsFrame(const QString& item);
// None unless the element is an object with a non-empty string
// "meetingId", strings "meetingTitle" and "text", an integer "meetingDate",
// a number "score" and a non-empty string "sourceType", and fromJson
// accepts it.
std::optional<RagCitation> parseCitation(const nlohmann::json& element);

// A stored answer: its Markdown and the citations the core kept with it
// on a last line of its own (a citations frame). Without such a line the
// whole text is the answer and there are no citations; a frame that is
// refused is still taken off the text.
struct RagStoredAnswer {
    QString content;
    std::optional<QList<RagCitation>> citations;
};

RagStoredAnswer splitStoredAnswer(const QString& stored);

// A stored assistant message the core wrote in place of an answer that
// failed while nobody listened: "[FAILED: " … "]" on one line.
bool isFailureMarker(const QString& content);

} // namespace cf
