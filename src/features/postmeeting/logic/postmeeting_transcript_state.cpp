/*
 * Supports the transcript state struct with copy-with setters, a readable toString, a qHash that
 * agrees with its defaulted equality, and the label texts of undo records. The listText and
 * listHash templates pick the per-type textOf and hashOf overloads. Each list field is therefore
 * printed or hashed item by item, in order.
 */
#include "features/postmeeting/logic/postmeeting_transcript_state.h"

#include <utility>

#include <QHash>
#include <QStringList>

#include "core/format/value_text.h"

namespace cf {

namespace {

// Prints only the segment id, speaker, text and time span. meetingId, source and createdAtMs are
// left out, although hashOf covers them.
QString textOf(const TranscriptSegment& s)
{
    return QStringLiteral("TranscriptSegment(%1, %2, %3, %4..%5)")
        .arg(s.segmentId, QString::number(s.speakerId), s.text, QString::number(s.startMs), QString::number(s.endMs));
}

QString textOf(const NetworkGap& g)
{
    return QStringLiteral("NetworkGap(%1..%2)").arg(QString::number(g.startMs), QString::number(g.endMs));
}

QString textOf(const KeySegment& k)
{
    return QStringLiteral("KeySegment(%1, %2, %3, %4)")
        .arg(k.segmentId, QString::number(k.startMs), QString::number(k.speakerId), k.text);
}

template <typename T>
QString listText(const QList<T>& items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const T& item : items)
        parts.append(textOf(item));
    // An empty list prints as "[]".
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::size_t hashOf(const TranscriptSegment& s, std::size_t seed)
{
    // source is an enum, cast to int so that qHashMulti hashes it as an integer.
    return qHashMulti(seed, s.segmentId, s.meetingId, s.speakerId, s.text, s.startMs, s.endMs,
                      static_cast<int>(s.source), s.createdAtMs);
}

std::size_t hashOf(const NetworkGap& g, std::size_t seed)
{
    return qHashMulti(seed, g.meetingId, g.startMs, g.endMs);
}

std::size_t hashOf(const KeySegment& k, std::size_t seed)
{
    return qHashMulti(seed, k.meetingId, k.segmentId, k.startMs, k.speakerId, k.text);
}

template <typename T>
std::size_t listHash(const QList<T>& items, std::size_t seed)
{
    // Each item's hash seeds the next one, so the result depends on order, just as list equality
    // does.
    std::size_t hash = seed;
    for (const T& item : items)
        hash = hashOf(item, hash);
    return hash;
}

} // namespace

PostMeetingTranscriptState PostMeetingTranscriptState::withLoading(bool value) const
{
    // Each with-method copies the whole state and changes one field; the original stays as it was.
    PostMeetingTranscriptState next = *this;
    next.loading = value;
    return next;
}

PostMeetingTranscriptState PostMeetingTranscriptState::withSegments(QList<TranscriptSegment> value) const
{
    PostMeetingTranscriptState next = *this;
    next.segments = std::move(value);
    return next;
}

PostMeetingTranscriptState PostMeetingTranscriptState::withGaps(QList<NetworkGap> value) const
{
    PostMeetingTranscriptState next = *this;
    next.gaps = std::move(value);
    return next;
}

PostMeetingTranscriptState PostMeetingTranscriptState::withKeySegments(QList<KeySegment> value) const
{
    PostMeetingTranscriptState next = *this;
    next.keySegments = std::move(value);
    return next;
}

PostMeetingTranscriptState PostMeetingTranscriptState::withError(std::optional<QString> value) const
{
    PostMeetingTranscriptState next = *this;
    next.error = std::move(value);
    return next;
}

QString PostMeetingTranscriptState::toString() const
{
    return QStringLiteral("PostMeetingTranscriptState(loading: %1, segments: %2, gaps: %3, keySegments: %4, error: %5)")
        .arg(boolText(loading), listText(segments), listText(gaps), listText(keySegments),
             error ? *error : QStringLiteral("null"));
}

std::size_t qHash(const PostMeetingTranscriptState& state, std::size_t seed) noexcept
{
    // has_value is hashed next to value_or, so an absent error and an empty message hash apart, as
    // equality also tells them apart.
    std::size_t hash = qHashMulti(seed, state.loading, state.error.has_value(), state.error.value_or(QString()));
    // The three lists follow in a fixed order, each seeded by the hash before it.
    hash = listHash(state.segments, hash);
    hash = listHash(state.gaps, hash);
    return listHash(state.keySegments, hash);
}

QString transcriptEditLabel()
{
    // The label of a single-segment edit record; it names no segment.
    return QStringLiteral("编辑 1 段");
}

QString transcriptReplaceLabel(const QString& find, const QString& replacement, std::uint32_t count)
{
    // find and replacement are inserted as they are, without escaping, and count is written as a
    // decimal number.
    return QStringLiteral("替换 ") + find + QStringLiteral("→") + replacement + QStringLiteral("（")
        + QString::number(count) + QStringLiteral(" 处）");
}

} // namespace cf
