/*
 * Provides the building blocks of the settings page: label factories and the loading text,
 * builders for navigation and switch rows, the SettingsCard base that stacks its rows in one
 * vertical layout, and SettingsRadioGroup, which ties radio buttons to int values. Each widget is
 * created as a child of the given parent. navigationRow leaves placing its row to the caller,
 * while switchRow adds its row to the layout it is given. Colours are read from AppDesignTokens
 * and AppColorScheme when each widget is built.
 */
#include "features/settings/ui/settings_card.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_switch.h"

namespace cf {

namespace settings_ui {

const QString kLoadingText = QStringLiteral("设置加载中…");

namespace {

constexpr int kTileSize = 36;
constexpr int kTileIconSize = 20;

qreal pixelRatio(const QWidget* widget)
{
    // With no widget the ratio falls back to 1.0, so pixmaps are then drawn at standard density.
    return widget ? widget->devicePixelRatioF() : 1.0;
}

QLabel* iconTile(const TileIcon& icon, const QColor& background, const QColor& color, bool circular, QWidget* parent)
{
    // The tile draws whichever icon kind the variant holds; std::get on the SVG branch runs only
    // when the variant does not hold an AppIcon.
    const auto* painted = std::get_if<AppIcon>(&icon);
    const QPixmap glyph = painted
        ? appIconPixmap(*painted, kTileIconSize, color, pixelRatio(parent))
        : appSvgIconPixmap(std::get<AppSvgIcon>(icon), kTileIconSize, color, pixelRatio(parent));
    // The corner radius is half the 36-pixel size, 18, for a circle, and 8 otherwise.
    QLabel* tile = makeIconTile(glyph, kTileSize, circular ? kTileSize / 2 : 8, background, parent);
    // Ignores the mouse, so clicks reach the row button beneath it.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

} // namespace

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize, bool semiBold, const QColor& color)
{
    QLabel* label = makePlainLabel(
        text, parent, {.pixelSize = pixelSize, .semiBold = semiBold, .wordWrap = true, .transparentForMouse = true});
    // An invalid colour, the default, sets no style sheet, so the label keeps its inherited text
    // colour.
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    return plainLabel(text, parent, 12, false, AppDesignTokens::of().textSecondary);
}

QWidget* groupHeading(const QString& text, QWidget* parent)
{
    auto* heading = plainLabel(text, parent, 16, true, AppDesignTokens::of().textSecondary);
    // The 16-pixel top margin sets a group heading apart from the card above it.
    heading->setContentsMargins(0, 16, 0, 0);
    return heading;
}

QLabel* iconLabel(AppSvgIcon icon, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFixedSize(size, size);
    label->setPixmap(appSvgIconPixmap(icon, size, color, pixelRatio(parent)));
    return label;
}

QString minutesText(int minutes)
{
    return QString::number(minutes) + QStringLiteral(" 分钟");
}

NavigationLook subtleLook(TileIcon icon)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // An invalid title colour leaves the row title at its default colour.
    return {icon, tokens.surfaceSubtle, tokens.textSecondary, false, QColor()};
}

NavigationLook dangerLook(AppSvgIcon icon)
{
    const QColor error = AppColorScheme::of().error;
    // The danger look uses a circular tile and tints both the icon and the title with the scheme's
    // error colour.
    return {icon, AppDesignTokens::of().dangerContainer, error, true, error};
}

QPushButton* navigationRow(const QString& key, const QString& title, const QString& subtitle,
                           const NavigationLook& look, QWidget* parent, QLabel** subtitleLabel)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(key);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(64);
    row->setAccessibleName(title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->setSpacing(12);
    layout->addWidget(iconTile(look.icon, look.tileBackground, look.iconColor, look.circularTile, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, row, 15, true, look.titleColor));
    QLabel* second = secondaryLabel(subtitle, row);
    second->setObjectName(key + QStringLiteral("-subtitle"));
    // A button does not grow with its layout, so its texts stay on one line.
    second->setWordWrap(false);
    texts->addWidget(second);
    // Stretch factor 1 gives the text column the spare width, which pushes the chevron to the
    // right edge.
    layout->addLayout(texts, 1);
    layout->addWidget(iconLabel(AppSvgIcon::chevronRight, kTrailingIconSize, AppDesignTokens::of().textSecondary, row));
    // The caller gets the subtitle label only when it passes a non-null slot, and can then change
    // its text later.
    if (subtitleLabel)
        *subtitleLabel = second;
    return row;
}

AppSwitch* switchRow(const QString& key, const QString& title, QVBoxLayout* rows, QWidget* parent,
                     QLabel** subtitleLabel)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, row, 14));
    // Without a slot no second label is made at all, whereas navigationRow always makes one.
    if (subtitleLabel) {
        QLabel* second = secondaryLabel(QString(), row);
        second->setObjectName(key + QStringLiteral("-subtitle"));
        texts->addWidget(second);
        *subtitleLabel = second;
    }
    layout->addLayout(texts, 1);
    auto* toggle = new AppSwitch(row);
    toggle->setObjectName(key);
    toggle->setAccessibleName(title);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    rows->addWidget(row);
    return toggle;
}

} // namespace settings_ui

SettingsCard::SettingsCard(const QString& title, const QString& subtitle, QWidget* parent)
    : ElevatedSurface(parent)
{
    setCornerRadius(12);
    setShadow(AppDesignTokens::of().shadowSm);
    setSurfaceColor(AppColorScheme::of().surface);
    setBorder(AppColorScheme::of().outlineVariant);
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(20, 16, 20, 16);
    m_rows->setSpacing(8);
    // An empty title or subtitle adds no label, so a NavigationCard starts directly with its rows.
    if (!title.isEmpty())
        m_rows->addWidget(settings_ui::plainLabel(title, this, 16, true));
    if (!subtitle.isEmpty())
        m_rows->addWidget(settings_ui::secondaryLabel(subtitle, this));
}

SettingsCard::~SettingsCard() = default;

namespace {
constexpr qreal kLoadingOpacity = 0.6;
} // namespace

SettingsRadioGroup::SettingsRadioGroup(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

SettingsRadioGroup::~SettingsRadioGroup() = default;

QAbstractButton* SettingsRadioGroup::addChoice(const QString& caption, const QString& key, int value)
{
    auto* radio = new QRadioButton(caption, this);
    radio->setObjectName(key);
    setFormControlStyle(radio);
    m_layout->addWidget(radio);
    m_choices.push_back({radio, value});
    // Sent on clicked rather than toggled, so check() never emits chosen; clicking the choice that
    // is already checked emits it again.
    connect(radio, &QRadioButton::clicked, this, [this, value] { emit chosen(value); });
    return radio;
}

QLabel* SettingsRadioGroup::addNote(const QString& text)
{
    QLabel* note = settings_ui::secondaryLabel(text, this);
    note->setContentsMargins(24, 0, 0, 4);
    m_layout->addWidget(note);
    return note;
}

void SettingsRadioGroup::setChoiceSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

void SettingsRadioGroup::check(int value)
{
    // Every button is set, so a value with no matching choice leaves all of them unchecked, and a
    // value shared by several choices checks each of them.
    for (const Choice& choice : std::as_const(m_choices))
        choice.button->setChecked(choice.value == value);
}

void SettingsRadioGroup::setLoaded(bool loaded)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // The opacity effect is created only when none is present and removed on load, so repeated
    // calls neither stack effects nor replace one.
    if (!loaded && !effect) {
        effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(kLoadingOpacity);
        setGraphicsEffect(effect);
    } else if (loaded && effect) {
        setGraphicsEffect(nullptr);
    }
    // While not loaded the group ignores the mouse, so no choice can be taken before the stored
    // value is shown.
    setAttribute(Qt::WA_TransparentForMouseEvents, !loaded);
}

} // namespace cf
