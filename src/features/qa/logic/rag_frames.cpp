/*
 * Reads the items of a streamed RAG answer. classifyRagItem sorts each item into done, thinking,
 * citations, error or plain text; the hits and error frames are single-line bracketed items.
 * parseCitationsFrame turns a hits frame's JSON array into citations and fails the whole frame on
 * any bad element. splitStoredAnswer separates a stored answer from a trailing hits line.
 */
#include "features/qa/logic/rag_frames.h"

#include <string>

#include <nlohmann/json.hpp>

namespace cf {

namespace {

const QString kDoneFrame = QStringLiteral("[DONE]");
const QString kThinkingFrame = QStringLiteral("[THINKING]");
const QString kHitsPrefix = QStringLiteral("[HITS: ");
const QString kErrorPrefix = QStringLiteral("[ERROR: ");
const QString kFailedPrefix = QStringLiteral("[FAILED: ");

bool isOneLineFrame(const QString& item, const QString& prefix)
{
    // A frame is one line that starts with its prefix and ends with ']'. "[ERROR: x]" matches,
    // while the same item with a line break inside counts as text.
    return item.startsWith(prefix) && item.endsWith(QLatin1Char(']')) && !item.contains(QLatin1Char('\n'));
}

QString innerText(const QString& item, const QString& prefix)
{
    // Drops the prefix and the final ']', so "[HITS: []]" gives "[]"; callers check the frame
    // shape first.
    return item.mid(prefix.size(), item.size() - prefix.size() - 1);
}

bool isNonEmptyString(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool isString(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

bool isInteger(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    // is_number_integer accepts signed and unsigned integers but not floating values, unlike
    // isNumber.
    return it != object.end() && it->is_number_integer();
}

bool isNumber(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number();
}

// Absent and null pass; anything else must be an integer.
bool isOptionalInteger(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() || it->is_number_integer();
}

bool hasCitationShape(const nlohmann::json& element)
{
    // Stricter than fromJson: it also demands a non-empty meetingId and sourceType, an integer
    // meetingDate and a numeric score.
    return element.is_object() && isNonEmptyString(element, "meetingId") && isString(element, "meetingTitle")
        && isString(element, "text") && isInteger(element, "meetingDate") && isNumber(element, "score")
        && isNonEmptyString(element, "sourceType");
}

QString stringOf(const nlohmann::json& object, const char* key)
{
    // Precondition: the key exists and holds a string; at and get_ref throw otherwise.
    return QString::fromStdString(object.at(key).get_ref<const std::string&>());
}

// Empty when absent or not a string: the key is only informative.
QString optionalStringOf(const nlohmann::json& object, const char* key)
{
    return isString(object, key) ? stringOf(object, key) : QString();
}

} // namespace

QString RagCitation::toString() const
{
    return QStringLiteral("RagCitation(meetingId: %1, meetingTitle: %2)").arg(meetingId, meetingTitle);
}

std::optional<RagCitation> RagCitation::fromJson(const nlohmann::json& object)
{
    // Only the two meeting fields must be strings here. startedAt and endedAt may be absent or
    // null but must not be of another type.
    if (!object.is_object() || !isString(object, "meetingId") || !isString(object, "meetingTitle"))
        return std::nullopt;
    if (!isOptionalInteger(object, "startedAt") || !isOptionalInteger(object, "endedAt"))
        return std::nullopt;
    RagCitation citation{stringOf(object, "meetingId"), stringOf(object, "meetingTitle")};
    citation.text = optionalStringOf(object, "text");
    citation.sourceType = optionalStringOf(object, "sourceType");
    citation.segmentId = optionalStringOf(object, "segmentId");
    citation.fileName = optionalStringOf(object, "fileName");
    return citation;
}

RagFrameKind classifyRagItem(const QString& item)
{
    // The exact frames are tested first. Anything not matching a frame, including a bracketed item
    // spread over several lines, is answer text.
    if (item == kDoneFrame)
        return RagFrameKind::done;
    if (item == kThinkingFrame)
        return RagFrameKind::thinking;
    if (isHitsFrame(item))
        return RagFrameKind::citations;
    if (isErrorFrame(item))
        return RagFrameKind::error;
    return RagFrameKind::text;
}

bool isHitsFrame(const QString& item)
{
    return isOneLineFrame(item, kHitsPrefix);
}

bool isErrorFrame(const QString& item)
{
    return isOneLineFrame(item, kErrorPrefix);
}

QString errorFrameDetail(const QString& item)
{
    return innerText(item, kErrorPrefix);
}

std::optional<CfErrorCode> splitErrorFrameCode(QStringView detail)
{
    const qsizetype bar = detail.indexOf(QLatin1Char('|'));
    // -1 means no bar and 0 an empty code, and both give nullopt; "X|msg" looks up "X".
    if (bar <= 0)
        return std::nullopt;
    return cfErrorCodeFromStr(detail.first(bar));
}

QString ragErrorMessage(std::optional<CfErrorCode> code)
{
    // The code's own text; unlike CfException::userMessage() a message of
    // the core never reaches the user through an answer.
    if (!code)
        return QStringLiteral("回答失败，请重试");
    return fixedUserMessage(*code);
}

std::optional<RagCitation> parseCitation(const nlohmann::json& element)
{
    if (!hasCitationShape(element))
        return std::nullopt;
    return RagCitation::fromJson(element);
}

RagCitationsParse parseCitationsFrame(const QString& item)
{
    if (!isHitsFrame(item))
        return {std::nullopt, QStringLiteral("not a citations frame")};
    // toStdString converts to UTF-8 for the JSON parser, and a parse error comes back as its
    // message rather than as an exception.
    const std::string payload = innerText(item, kHitsPrefix).toStdString();
    nlohmann::json top;
    try {
        top = nlohmann::json::parse(payload);
    } catch (const nlohmann::json::exception& error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
    if (!top.is_array())
        return {std::nullopt, QStringLiteral("citations payload is not a list")};
    QList<RagCitation> citations;
    citations.reserve(static_cast<qsizetype>(top.size()));
    for (const nlohmann::json& element : top) {
        if (!hasCitationShape(element))
            return {std::nullopt, QStringLiteral("citation 元素缺字段/类型不符（非合法 MemoryHit 形态）")};
        std::optional<RagCitation> citation = RagCitation::fromJson(element);
        // Once the shape check has passed, fromJson can fail only on startedAt or endedAt, hence
        // this message.
        if (!citation)
            return {std::nullopt, QStringLiteral("citation startedAt/endedAt 不是整数")};
        citations.push_back(std::move(*citation));
    }
    return {std::move(citations), QString()};
}

RagStoredAnswer splitStoredAnswer(const QString& stored)
{
    // Without a newline, lastIndexOf returns -1 and lineStart is 0, so a single-line answer is
    // never split. "Answer", a newline and a hits line give lineStart 7, the text "Answer" and the
    // parsed citations; the hits line is dropped even when parsing fails.
    const qsizetype lineStart = stored.lastIndexOf(QLatin1Char('\n')) + 1;
    const QString lastLine = stored.mid(lineStart);
    if (lineStart == 0 || !isHitsFrame(lastLine))
        return {stored, std::nullopt};
    RagCitationsParse parsed = parseCitationsFrame(lastLine);
    return {stored.left(lineStart - 1), std::move(parsed.citations)};
}

bool isFailureMarker(const QString& content)
{
    // Uses the same one-line rule as the other frames, with the FAILED prefix.
    return isOneLineFrame(content, kFailedPrefix);
}

} // namespace cf
