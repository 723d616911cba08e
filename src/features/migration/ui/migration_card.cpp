/*
 * Builds a clickable card row with a coloured icon tile, a title over a wrapped subtitle and a
 * trailing chevron. It turns either of two inputs into one call of the stored tap callback: a
 * left-button press and release inside the card, or Space, Return or Enter while the card has
 * focus. mousePressEvent sets the press flag that mouseReleaseEvent checks, so a release without
 * an earlier left press on the card does nothing.
 */
#include "features/migration/ui/migration_card.h"

#include <utility>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kTileSize = 40;
constexpr int kChevronSize = 18;

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return makePlainLabel(text, parent, {.font = font, .color = color, .wordWrap = true});
}

QWidget* iconTile(const QPixmap& glyph, const QColor& tileColor, QWidget* parent)
{
    QLabel* tile = makeIconTile(glyph, kTileSize, 10, tileColor, parent);
    tile->setObjectName(QStringLiteral("migration-card-tile"));
    return tile;
}

} // namespace

MigrationCard::MigrationCard(QPixmap glyph, QColor tileColor, const QString& title,
                             const QString& subtitle, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets the card take focus by Tab and by click, which keyPressEvent needs before
    // it can see the activation keys.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setFrameShape(QFrame::StyledPanel);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    // AlignTop keeps the tile level with the title when a long subtitle wraps over several lines.
    row->addWidget(iconTile(glyph, tileColor, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(title, appFont(AppTextStyle::title), tokens.textPrimary, this));
    texts->addWidget(plainLabel(subtitle, appFont(AppTextStyle::secondary), tokens.textSecondary, this));
    // Stretch 1 gives the texts all the spare width, which pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(this);
    chevron->setFixedSize(kChevronSize, kChevronSize);
    // The chevron is drawn at the widget's device pixel ratio, so the 18-pixel icon stays sharp on
    // high-density screens.
    chevron->setPixmap(appSvgIconPixmap(AppSvgIcon::chevronRight, kChevronSize, tokens.textSecondary, devicePixelRatioF()));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void MigrationCard::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the tap, and any other button clears an earlier press.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void MigrationCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card's rect cancels the tap, so the user can back out by dragging away
    // before letting go. For example, a press at (5,5) and a release at (-3,5) give tapped false.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The flag is cleared before the callback runs, so each press yields at most one tap.
    m_pressed = false;
    event->accept();
    if (tapped && m_onTap)
        m_onTap();
}

void MigrationCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The activation keys are consumed only when a callback is set. Without one, and for every
    // other key, the frame's default handling runs.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && m_onTap) {
        m_onTap();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace cf
