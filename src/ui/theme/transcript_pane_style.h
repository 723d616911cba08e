#pragma once

#include <optional>

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QTextLayout>

namespace cf {

// What the two live transcript panes share of their look.

inline constexpr int kFinalFlashMs = 200;
inline constexpr int kFinalScrollMs = 200;
inline constexpr int kDraftFadeMs = 400;
// Following the newest line stops this far from the bottom.
inline constexpr int kFollowBottomMargin = 100;

// The background of a final line at rest: amber at 12 % when starred.
QColor finalRestingBackground(bool isKey);
// The background at flash progress t (0 to 1): from amber at 30 % to the
// resting one for a line that arrived live, else the resting one.
QColor finalBackgroundAt(bool isKey, bool justReplaced, qreal t);
// How far an animation of `durationMs` begun at `startedAtMs` has run at
// `nowMs`, 0 to 1; 1 when it never began.
qreal animationProgress(std::optional<qint64> startedAtMs, qint64 nowMs, int durationMs);

// The formats of a final line's one run of text: the time (with its
// space) in the monospaced face in secondary text, the speaker prefix (with
// its space) in semi-bold in the speaker's colour, then the text.
QList<QTextLayout::FormatRange> finalLineFormats(int timestampLength, int prefixLength, int textLength, int speakerId);

// The star of a starred line and its outline colour otherwise.
QColor finalStarColor(bool isKey);
QString finalStarToolTip(bool isKey);

// One of the panes' line icons under ":/assets/icons/", drawn in `color`;
// null when the resource is missing.
QPixmap transcriptPaneIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace cf
