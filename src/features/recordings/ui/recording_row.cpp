/*
 * A recording row built from widgets. An opaque content child holding the tile, the labels and two
 * tool buttons slides left inside the row, and the row paints a red delete backdrop wherever the
 * content has moved away. A left-button press, its moves and its release form one gesture. Little
 * or rightward travel is a tap that exports, leftward travel past a slop becomes a swipe, and a
 * long enough swipe asks to delete. After a swipe the content animates back to rest, and m_offset
 * is kept equal to the content's x through setOffset and the spring's value updates.
 */
#include "features/recordings/ui/recording_row.h"

#include <algorithm>
#include <cstdlib>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/recordings/logic/recording_format.h"
#include "features/recordings/ui/recording_glyphs.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kRowHeight = 64;
constexpr int kTileSize = 40;
constexpr int kTileIconSize = 22;
constexpr int kButtonIconSize = 20;
constexpr int kSwipeIconSize = 22;
// Horizontal travel before a press becomes a swipe, and the travel that
// asks to delete when the button is let go.
constexpr int kSwipeSlop = 8;
constexpr int kSwipeTrigger = 72;
// Length of the spring back, in milliseconds.
constexpr int kSpringMs = 160;

// The rounded tile behind the audio-file icon.
class RecordingTile final : public QWidget {
public:
    explicit RecordingTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kTileSize, kTileSize);
        // Presses on the tile pass through to the widgets beneath it, so they start the row's tap
        // or swipe like any other press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppDesignTokens& tokens = AppDesignTokens::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.successContainer);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        const QRectF box((width() - kTileIconSize) / 2.0, (height() - kTileIconSize) / 2.0, kTileIconSize,
                         kTileIconSize);
        paintAppIcon(painter, box, AppIcon::audioFile, tokens.success);
    }
};

// A one-line label that cuts its text with an ellipsis instead of growing.
class ElidedLabel final : public QLabel {
public:
    // An Ignored horizontal policy and a zero minimum width let the layout squeeze the label below
    // its text width; the full text stays in the tooltip.
    ElidedLabel(QString text, QWidget* parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_full);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides from m_full rather than the shown text, so widening the label later brings the
        // cut characters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

} // namespace

RecordingRow::RecordingRow(RecordingInfo info, std::function<void()> onDelete, std::function<void()> onExport,
                           QWidget* parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_onDelete(std::move(onDelete))
    , m_onExport(std::move(onExport))
{
    setObjectName(QStringLiteral("recording-") + m_info.meetingId);
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    // m_info must be set before this call, because buildContent reads it for the labels and the
    // button names.
    m_content = buildContent();
}

// The width comes from the content's layout; the height never varies.
QSize RecordingRow::sizeHint() const
{
    return {m_content->sizeHint().width(), kRowHeight};
}

QWidget* RecordingRow::buildContent()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("recording-row-content"));
    // The content fills with the surface colour, so it hides the red backdrop the row paints
    // except where it has slid away.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, scheme.surface);
    content->setPalette(palette);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(12);
    row->addWidget(new RecordingTile(content));

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addStretch(1);
    auto* label = new ElidedLabel(recordingLabel(m_info), content);
    label->setObjectName(QStringLiteral("recording-label"));
    label->setFont(appFont(AppTextStyle::body));
    column->addWidget(label);
    auto* details = makePlainLabel(recordingDetails(m_info), content,
                                   {.font = appFont(AppTextStyle::caption), .color = tokens.textSecondary});
    details->setObjectName(QStringLiteral("recording-details"));
    column->addWidget(details);
    column->addStretch(1);
    row->addLayout(column, 1);

    row->addWidget(iconButton(RecordingGlyph::download, scheme.primary, QStringLiteral("导出"),
                              QStringLiteral("recording-export-") + m_info.meetingId, &RecordingRow::m_onExport));
    row->addWidget(iconButton(RecordingGlyph::trash, scheme.error, QStringLiteral("删除"),
                              QStringLiteral("recording-delete-") + m_info.meetingId, &RecordingRow::m_onDelete));
    return content;
}

// The action is a pointer to a member rather than a copy of the function, so a click calls
// whatever m_onExport or m_onDelete holds at that moment.
QToolButton* RecordingRow::iconButton(RecordingGlyph glyph, const QColor& color, const QString& tip,
                                      const QString& key, std::function<void()> RecordingRow::*action)
{
    auto* button = new QToolButton(m_content);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    button->setIcon(recordingGlyphIcon(glyph, kButtonIconSize, color, devicePixelRatioF()));
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

// The content keeps the row's size and its current offset, so a resize in the middle of a swipe
// does not snap it back.
void RecordingRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(m_offset, 0, width(), height());
}

// Keeps m_offset and the content's x equal, and repaints so the backdrop follows.
void RecordingRow::setOffset(int offset)
{
    m_offset = offset;
    m_content->move(offset, 0);
    update();
}

// Stopping a running spring leaves the content where it is and keeps the spring from moving it
// during the new gesture. Accepting the press makes the later move and release events come here.
void RecordingRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (m_spring)
        m_spring->stop();
    m_pressed = true;
    m_swiping = false;
    m_pressPos = event->position().toPoint();
    event->accept();
}

void RecordingRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    // Example: a press at x 200 moved to x 150 gives dx -50, past the 8 px slop, so the content
    // sits 50 px to the left. Once swiping, the offset follows dx until release, even if dx comes
    // back within the slop. The clamp keeps it between the full width to the left and 0, never to
    // the right.
    const int dx = event->position().toPoint().x() - m_pressPos.x();
    if (!m_swiping && dx < -kSwipeSlop)
        m_swiping = true;
    if (m_swiping)
        setOffset(std::clamp(dx, -width(), 0));
    event->accept();
}

void RecordingRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    event->accept();
    // A tap exports only if the button is released inside the row, so a press dragged out of it
    // does nothing.
    if (!m_swiping) {
        if (rect().contains(event->position().toPoint()))
            m_onExport();
        return;
    }
    m_swiping = false;
    // The threshold is 72 px, or half the row on rows narrower than 144 px; a 100 px row deletes
    // at an offset of -50 or beyond. The offset is read here, before springBack starts moving it.
    const bool deletes = -m_offset >= std::min(kSwipeTrigger, width() / 2);
    springBack();
    // The confirmation opens at once; the list changes only by a new load.
    if (deletes)
        m_onDelete();
}

// Animates the content's pos from the current offset to 0 over 160 ms. Each value is copied into
// m_offset so the backdrop shrinks with it, and finished sets 0 exactly. The animation deletes
// itself when stopped, after which m_spring, a QPointer, reads null. Nothing is started when the
// row is already at rest.
void RecordingRow::springBack()
{
    if (m_offset == 0)
        return;
    auto* spring = new QPropertyAnimation(m_content, "pos", this);
    spring->setDuration(kSpringMs);
    spring->setStartValue(QPoint(m_offset, 0));
    spring->setEndValue(QPoint(0, 0));
    spring->setEasingCurve(QEasingCurve::OutCubic);
    connect(spring, &QPropertyAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toPoint().x();
        update();
    });
    connect(spring, &QPropertyAnimation::finished, this, [this] { setOffset(0); });
    m_spring = spring;
    spring->start(QAbstractAnimation::DeleteWhenStopped);
}

// At rest the content covers everything, so nothing is painted. Otherwise the whole row turns red
// with a white trash icon 24 px from the right edge, centred vertically, and the content widget
// drawn on top hides all but the revealed strip.
void RecordingRow::paintEvent(QPaintEvent*)
{
    if (m_offset == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), AppColorScheme::of().error);
    const QPixmap icon = recordingGlyphPixmap(RecordingGlyph::trash, kSwipeIconSize, Qt::white, devicePixelRatioF());
    painter.drawPixmap(width() - 24 - kSwipeIconSize, (height() - kSwipeIconSize) / 2, icon);
}

} // namespace cf
