/*
 * Lays out and paints the rows of the draft strip, and keeps it repainting while new drafts fade
 * in. The model feeds each row's text and arrival time. layOutDraft wraps the text once for
 * measuring and again for painting. Inserted rows start a 16 ms timer, and repaintFading stops it
 * once the model reports no arrivals inside the fade window.
 */
#include "features/meeting/ui/draft_pane_view.h"

#include <QPainter>
#include <QTextLayout>

#include "features/meeting/logic/draft_list_model.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/transcript_pane_style.h"

namespace cf {

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 4;
constexpr int kFrameMs = 16;
const QString kKeyPrefix = QStringLiteral("draft-");

// Turns raw line breaks into QChar::LineSeparator so they break the line in the layout instead of
// showing as glyphs. Each line is set to the row width minus 12 px on both sides, with a floor of
// 1 px; a 300 px row gives 276 px lines.
void layOutDraft(QTextLayout& layout, const QString& text, int width)
{
    QString plain = text;
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    plain.replace(QLatin1Char('\r'), QChar::LineSeparator);
    layout.setText(plain);
    layout.setFont(appFont(AppTextStyle::body));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width - 2 * kPaddingX));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

} // namespace

DraftPaneDelegate::DraftPaneDelegate(QObject* parent)
    : CachedSizeDelegate(parent)
{
}

DraftPaneDelegate::~DraftPaneDelegate() = default;

// The height is the wrapped text's height, rounded up, plus 4 px above and below. The width is
// kept as given.
QSize DraftPaneDelegate::measure(const QStyleOptionViewItem&, const QModelIndex& index, int width) const
{
    QTextLayout layout;
    layOutDraft(layout, index.data(DraftListModel::TextRole).toString(), width);
    return {width, qCeil(layout.boundingRect().height()) + 2 * kPaddingY};
}

void DraftPaneDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = dynamic_cast<const DraftListModel*>(index.model());
    const qint64 arrivedAt = index.data(DraftListModel::ArrivedAtRole).toLongLong();
    // When the model is not a DraftListModel, the arrival time stands in for now. A row whose
    // progress is still zero is skipped entirely.
    const qreal opacity = animationProgress(arrivedAt, model ? model->nowMs() : arrivedAt, kDraftFadeMs);
    if (opacity <= 0)
        return;
    QTextLayout layout;
    layOutDraft(layout, index.data(DraftListModel::TextRole).toString(), rowWidth(option));
    painter->save();
    painter->setOpacity(opacity);
    painter->setPen(AppDesignTokens::of().textSecondary);
    layout.draw(painter, QPointF(option.rect.left() + kPaddingX, option.rect.top() + kPaddingY));
    painter->restore();
}

DraftPaneView::DraftPaneView(DraftListModel* model, QWidget* parent)
    : BatchedListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("draft-list"));
    // The delegate is parented to the view, so the view deletes it.
    setItemDelegate(new DraftPaneDelegate(this));
    setModel(model);
    m_fadeTimer.setInterval(kFrameMs);
    connect(&m_fadeTimer, &QTimer::timeout, this, &DraftPaneView::repaintFading);
}

DraftPaneView::~DraftPaneView() = default;

QModelIndex DraftPaneView::indexForKey(const QString& key) const
{
    // Keys look like "draft-<id>". Anything else, an unknown id or a row past the end gives an
    // invalid index.
    if (!key.startsWith(kKeyPrefix))
        return {};
    const qsizetype row = m_model->rowIndexOfKey(key.mid(kKeyPrefix.size()));
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->index(static_cast<int>(row));
}

QRect DraftPaneView::rowRect(const QString& segmentId) const
{
    // Builds the key from the id so both lookups share one path.
    const QModelIndex index = indexForKey(kKeyPrefix + segmentId);
    return index.isValid() ? visualRect(index) : QRect();
}

void DraftPaneView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    // The base class handles the new rows first. The timer is only started if it is idle, so a
    // burst of inserts shares one timer.
    BatchedListView::rowsInserted(parent, start, end);
    if (!m_fadeTimer.isActive())
        m_fadeTimer.start();
}

void DraftPaneView::repaintFading()
{
    // The strip is a few lines: the whole of it is painted while one fades.
    viewport()->update();
    // The update above runs before the check, so the frame after the last fade ends is still
    // painted at full opacity.
    if (!m_model->hasArrivalsWithin(kDraftFadeMs))
        m_fadeTimer.stop();
}

} // namespace cf
