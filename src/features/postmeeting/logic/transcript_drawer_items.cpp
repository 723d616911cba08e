/*
 * Builds what the transcript drawer lists and labels: segments and network gaps merged into one
 * time-ordered list, the wording of gap tiles and star chips, the hotword length check, and the
 * list model that holds the rows. setContent turns fresh segments, gaps, stars and the open editor
 * into rows keyed by segment id or gap ordinal. When the keys match the stored ones position by
 * position, only rows whose contents differ are replaced; otherwise every row is reset. Speaker
 * labels and the recording setting are held by the model and change every row's painted text at
 * once.
 */
#include "features/postmeeting/logic/transcript_drawer_items.h"

#include <cmath>

#include <QTextBoundaryFinder>

#include "core/transcript/transcript_controller.h"

namespace cf {

namespace {

// Counted in UTF-16 units, as QString::size counts, not in characters.
constexpr qsizetype kChipTextUnits = 12;
// Counted in code points after trimming, so an emoji outside the BMP counts once.
constexpr qsizetype kHotwordMinCodePoints = 2;
constexpr qsizetype kHotwordMaxCodePoints = 10;

// The prefixes keep the two key spaces apart, so a segment whose id looks like a number never
// shares a key with a gap.
const QString kSegmentKeyPrefix = QStringLiteral("seg:");
const QString kGapKeyPrefix = QStringLiteral("gap:");

// Where a chip's text longer than kChipTextUnits is cut: never inside a
// character, so an emoji is not split into a broken half and a letter
// keeps its accent; at most kChipTextUnits units. A first character longer
// than that is cut after its last whole code point.
qsizetype chipCut(const QString& text)
{
    // Only called when the text is longer than kChipTextUnits, so units 11 and 12 both exist.
    // Example: ten letters then an emoji in units 11 and 12; position 12 is inside that emoji, the
    // previous boundary is 11, and the cut is at 11.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(kChipTextUnits);
    if (!graphemes.isAtBoundary() && graphemes.toPreviousBoundary() > 0)
        return graphemes.position();
    // Reached at a grapheme boundary, where no pair is split and the result is 12, or when the
    // first grapheme runs past 12 units and toPreviousBoundary found only position 0.
    const bool splitsPair = text.at(kChipTextUnits - 1).isHighSurrogate() && text.at(kChipTextUnits).isLowSurrogate();
    return splitsPair ? kChipTextUnits - 1 : kChipTextUnits;
}

} // namespace

// Assumes both lists are already sorted by start.
QList<TranscriptDrawerItem> mergeSegmentsAndGaps(const QList<TranscriptSegment>& segments,
                                                 const QList<NetworkGap>& gaps)
{
    QList<TranscriptDrawerItem> items;
    items.reserve(segments.size() + gaps.size());
    qsizetype cursor = 0;
    for (const TranscriptSegment& segment : segments) {
        // Strictly less: a gap starting at the same ms as a segment is placed after it. Example:
        // segments at 0 and 5000, gaps at 3000 and 5000 give seg 0, gap 3000, seg 5000, gap 5000.
        while (cursor < gaps.size() && gaps.at(cursor).startMs < segment.startMs)
            items.append(gaps.at(cursor++));
        items.append(segment);
    }
    // Gaps that start after the last segment, or all gaps when there are no segments.
    for (; cursor < gaps.size(); ++cursor)
        items.append(gaps.at(cursor));
    return items;
}

QString networkGapDurationLabel(qint64 ms)
{
    const QString underOneSecond = QStringLiteral("不足 1 秒");
    if (ms <= 0)
        return underOneSecond;
    // Halves away from zero; ms is positive here.
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds == 0)
        return underOneSecond;
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString networkGapMessage(const QString& durationLabel, bool recordingEnabled)
{
    // The closing sentence points to the recordings when they are kept, otherwise to the setting
    // that keeps them.
    return QStringLiteral("网络中断约 ") + durationLabel + QStringLiteral("，该时段转写缺失。")
        + (recordingEnabled ? QStringLiteral("可在设置 > 录音管理中回顾音频补全。")
                            : QStringLiteral("可在设置中开启「录音本地备份」，以便会后回顾音频。"));
}

QList<KeySegment> shownKeySegments(const QList<KeySegment>& keySegments, const QList<TranscriptSegment>& segments)
{
    // A set of the loaded ids keeps the check linear; the result keeps the order of keySegments,
    // not of segments.
    QSet<QString> loaded;
    loaded.reserve(segments.size());
    for (const TranscriptSegment& segment : segments)
        loaded.insert(segment.segmentId);
    QList<KeySegment> shown;
    for (const KeySegment& key : keySegments) {
        if (loaded.contains(key.segmentId))
            shown.append(key);
    }
    return shown;
}

QString keySegmentChipLabel(const KeySegment& key)
{
    // A chip is one line.
    QString text = key.text;
    // Done before measuring, so each replaced break counts as one unit of the 12.
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    if (text.size() > kChipTextUnits)
        text = text.first(chipCut(text)) + QStringLiteral("…");
    return transcriptTimestamp(key.startMs) + QStringLiteral("  ") + text;
}

bool hotwordEligible(const QString& replacement)
{
    const QString word = replacement.trimmed();
    // Trimmed first, so surrounding spaces neither make a one-letter word eligible nor push a
    // ten-letter one over.
    const auto codePoints = static_cast<qsizetype>(word.toUcs4().size());
    return codePoints >= kHotwordMinCodePoints && codePoints <= kHotwordMaxCodePoints;
}

TranscriptDrawerListModel::TranscriptDrawerListModel(QObject* parent)
    : ListModelBase<TranscriptDrawerRow>(parent)
{
}

TranscriptDrawerListModel::~TranscriptDrawerListModel() = default;

void TranscriptDrawerListModel::setContent(const QList<TranscriptSegment>& segments, const QList<NetworkGap>& gaps,
                                           const QSet<QString>& starredIds,
                                           const std::optional<QString>& editingId)
{
    const QList<TranscriptDrawerItem> items = mergeSegmentsAndGaps(segments, gaps);
    QList<TranscriptDrawerRow> rows;
    rows.reserve(items.size());
    qsizetype gapOrdinal = 0;
    QSet<QString> keys;
    keys.reserve(items.size());
    // Set to false as soon as any key differs from the stored key at the same position, or when
    // the counts differ.
    bool sameKeys = items.size() == size();
    for (const TranscriptDrawerItem& item : items) {
        TranscriptDrawerRow row{item, false, false, 0};
        if (std::holds_alternative<NetworkGap>(item))
            row.gapOrdinal = gapOrdinal++;
        if (const auto* segment = std::get_if<TranscriptSegment>(&item)) {
            row.starred = starredIds.contains(segment->segmentId);
            row.editing = editingId && *editingId == segment->segmentId;
        }
        const QString key = keyOf(row);
        // Two segments of one id would share a key; show only the first.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        // at(rows.size()) is in range: sameKeys still true means items.size() equals size(), and
        // rows holds fewer rows than items processed.
        if (sameKeys && keyOf(at(rows.size())) != key)
            sameKeys = false;
        rows.append(std::move(row));
    }
    // A skipped duplicate makes rows shorter than the stored list, which also forces a reset.
    if (!sameKeys || rows.size() != size()) {
        resetRows(std::move(rows));
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TranscriptDrawerRow& current = at(i);
        const TranscriptDrawerRow& next = rows.at(i);
        // Same keys at every position: only rows whose item, star, editor or ordinal changed are
        // replaced, so untouched rows keep their views.
        if (current.item != next.item || current.starred != next.starred || current.editing != next.editing
            || current.gapOrdinal != next.gapOrdinal)
            replaceAt(i, next);
    }
}

void TranscriptDrawerListModel::setSpeakerLabels(QHash<int, std::optional<QString>> labels)
{
    if (labels == m_labels)
        return;
    m_labels = std::move(labels);
    // Labels feed PrefixRole of every segment row, so every row is told.
    changeAll();
}

void TranscriptDrawerListModel::setRecordingEnabled(bool enabled)
{
    if (enabled == m_recordingEnabled)
        return;
    m_recordingEnabled = enabled;
    // The setting changes the wording of every gap tile.
    changeAll();
}

void TranscriptDrawerListModel::changeAll()
{
    // With no rows, index(rowCount() - 1) would be invalid.
    if (rowCount() == 0)
        return;
    // One notification for the whole list instead of one per row.
    emit dataChanged(index(0), index(rowCount() - 1));
}

qsizetype TranscriptDrawerListModel::rowOfSegment(const QString& segmentId) const
{
    // Built exactly as keyOf builds a segment key, so the lookup matches the stored rows.
    return rowIndexOfKey(kSegmentKeyPrefix + segmentId);
}

QString TranscriptDrawerListModel::keyOf(const TranscriptDrawerRow& row) const
{
    if (const auto* segment = std::get_if<TranscriptSegment>(&row.item))
        return kSegmentKeyPrefix + segment->segmentId;
    return kGapKeyPrefix + QString::number(row.gapOrdinal);
}

QVariant TranscriptDrawerListModel::rowData(const TranscriptDrawerRow& row, int role) const
{
    if (const auto* gap = std::get_if<NetworkGap>(&row.item)) {
        switch (role) {
        case IsGapRole:
            return true;
        case Qt::DisplayRole:
        case GapMessageRole:
            // The duration is end minus start; a zero or negative span reads as under one second.
            return networkGapMessage(networkGapDurationLabel(gap->endMs - gap->startMs), m_recordingEnabled);
        case GapStartRole:
            return QVariant::fromValue(gap->startMs);
        case WidgetKeyRole:
            // Keyed by the gap's start, unlike the model key, which is its ordinal.
            return QStringLiteral("postmeeting-network-gap-") + QString::number(gap->startMs);
        default:
            return {};
        }
    }
    const auto& segment = std::get<TranscriptSegment>(row.item);
    switch (role) {
    case IsGapRole:
        return false;
    case SegmentIdRole:
        return segment.segmentId;
    case SpeakerIdRole:
        return segment.speakerId;
    case Qt::DisplayRole:
    case TextRole:
        return segment.text;
    case TimestampRole:
        return transcriptTimestamp(segment.startMs);
    case PrefixRole:
        return transcriptPrefix(segment.speakerId, m_labels);
    case IsKeyRole:
        return row.starred;
    case IsEditingRole:
        return row.editing;
    case WidgetKeyRole:
        return QStringLiteral("transcript-seg-") + segment.segmentId;
    default:
        return {};
    }
}

} // namespace cf
