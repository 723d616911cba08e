/*
 * Builds the idle import screen: a clickable drop card on the left, and on the right a guide
 * column with four usage steps and a privacy note. The card calls one pick callback both from its
 * button and from a left click released inside it. setHighlighted swaps the card's border to show
 * a drag hover. The chooser forwards the pick callback to the card and gives the privacy link the
 * other callback.
 */
#include "features/importing/ui/import_file_chooser.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/importing/logic/import_media_files.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// Stretch factors for the row's two columns: ignoring spacing and minimum sizes, 2300 px of free
// width gives the card 1300 and the guide 1000.
constexpr int kDropCardShare = 13;
constexpr int kGuideShare = 10;

// Builds a label and its upper-cased extension chips; the list must hold at least one extension,
// since the closing stretch goes on the last line.
QWidget* formatRow(const QString& label, const QStringList& extensions, QWidget* parent)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makePlainLabel(label, row, {.pixelSize = 12, .color = tokens.textSecondary}), 0, Qt::AlignTop);
    // Two lines of chips keep the row narrow enough for the card.
    auto* chips = new QVBoxLayout;
    chips->setSpacing(4);
    QHBoxLayout* line = nullptr;
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        // A new line starts at indices 0, 6, 12 and so on, so 14 extensions give lines of 6, 6 and
        // 2 chips.
        if (i % 6 == 0) {
            line = new QHBoxLayout;
            line->setSpacing(4);
            chips->addLayout(line);
        }
        QLabel* chip = makePlainLabel(extensions[i].toUpper(), row, {.pixelSize = 11, .color = tokens.textSecondary});
        chip->setObjectName(QStringLiteral("import-format-chip"));
        chip->setContentsMargins(6, 2, 6, 2);
        // The Window colour set below is painted only because auto-fill is on; it gives each chip
        // its muted background.
        chip->setAutoFillBackground(true);
        QPalette palette = chip->palette();
        palette.setColor(QPalette::Window, tokens.surfaceMuted);
        chip->setPalette(palette);
        line->addWidget(chip);
    }
    // Only the last, possibly short, line gets a stretch, which keeps its chips at their natural
    // width on the left.
    line->addStretch(1);
    layout->addLayout(chips, 1);
    return row;
}

// One numbered step: a circled number beside a bold title and a wrapped description; `current`
// switches the number, ring and title to the emphasis colours.
QWidget* guideStep(int number, const QString& title, const QString& description, bool current, QWidget* parent)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& colors = AppColorScheme::of();
    auto* step = new QWidget(parent);
    auto* row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel* circle = makePlainLabel(QString::number(number), step,
                                    {.pixelSize = 12,
                                     .semiBold = true,
                                     .color = current ? colors.primary : tokens.textSecondary,
                                     .alignment = Qt::AlignCenter});
    circle->setFixedSize(24, 24);
    // The 12 px radius is half of the 24 px size, which draws the square label as a circle.
    circle->setStyleSheet(QStringLiteral("border: 1.5px solid %1; border-radius: 12px;")
                              .arg((current ? colors.primary : colors.outlineVariant).name()));
    // Top alignment keeps the circle level with the title's first line when the description wraps.
    row->addWidget(circle, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makePlainLabel(title, step,
                                    {.pixelSize = 13,
                                     .semiBold = true,
                                     .color = current ? tokens.textPrimary : tokens.textSecondary}));
    texts->addWidget(makePlainLabel(description, step, {.pixelSize = 12, .color = tokens.textSecondary, .wordWrap = true}));
    row->addLayout(texts, 1);
    return step;
}

} // namespace

ImportDropCard::ImportDropCard(std::function<void()> pick, QWidget* parent)
    : ElevatedSurface(parent)
    , m_pick(std::move(pick))
{
    setObjectName(QStringLiteral("file-picker-card"));
    setCornerRadius(16);
    setCursor(Qt::PointingHandCursor);
    setBorder(AppColorScheme::of().outlineVariant, 1);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& colors = AppColorScheme::of();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::uploadFile, 48, colors.primary, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(makePlainLabel(QStringLiteral("拖拽音视频文件到这里"), this,
                                     {.pixelSize = 16, .semiBold = true, .alignment = Qt::AlignCenter}));
    column->addWidget(
        makePlainLabel(QStringLiteral("或"), this, {.pixelSize = 12, .color = tokens.textSecondary, .alignment = Qt::AlignCenter}));
    auto* button = new QPushButton(QStringLiteral("选择文件"), this);
    button->setObjectName(QStringLiteral("import-pick-button"));
    button->setMinimumHeight(40);
    setButtonVariant(button, AppButtonVariant::filled);
    // The button is a child of the card, so the captured `this` is valid whenever it fires.
    connect(button, &QPushButton::clicked, this, [this] { m_pick(); });
    column->addWidget(button, 0, Qt::AlignHCenter);
    const QStringList& extensions = allowedMediaExtensions();
    // Audio is the first kAudioExtensionCount entries of allowedMediaExtensions and video is the
    // rest, so that list must keep its audio extensions first.
    column->addWidget(formatRow(QStringLiteral("音频"), extensions.mid(0, kAudioExtensionCount), this));
    column->addWidget(formatRow(QStringLiteral("视频"), extensions.mid(kAudioExtensionCount), this));
    column->addWidget(makePlainLabel(QStringLiteral("音频 ≤ 600 MB · 视频 ≤ 3 GB · 时长 ≤ 5 小时"), this,
                                     {.pixelSize = 12, .color = tokens.warningText, .alignment = Qt::AlignCenter}));
    column->addStretch(1);
}

ImportDropCard::~ImportDropCard() = default;

void ImportDropCard::setHighlighted(bool highlighted)
{
    // Repeated hover reports with the same value return early and leave the border alone.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    const AppColorScheme& colors = AppColorScheme::of();
    // The highlighted border is 2 px wide in the primary colour; the plain border is 1 px in the
    // outline colour.
    setBorder(highlighted ? colors.primary : colors.outlineVariant, highlighted ? 2 : 1);
}

void ImportDropCard::mousePressEvent(QMouseEvent* event)
{
    // Taking the press is what brings the release here.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    // Presses with other buttons go to the base class.
    ElevatedSurface::mousePressEvent(event);
}

void ImportDropCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card does not pick, so a press that drags off the card works as a
    // cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_pick();
        return;
    }
    // Other releases, and left releases outside the card, go to the base class.
    ElevatedSurface::mouseReleaseEvent(event);
}

ImportFileChooser::ImportFileChooser(std::function<void()> pick, std::function<void()> openPrivacyPolicy,
                                     QWidget* parent)
    : QWidget(parent)
    , m_dropCard(new ImportDropCard(std::move(pick), this))
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(m_dropCard, kDropCardShare);

    auto* guide = new QVBoxLayout;
    guide->setSpacing(16);
    auto* steps = new ElevatedSurface(this);
    steps->setCornerRadius(16);
    auto* stepsColumn = new QVBoxLayout(steps);
    stepsColumn->setContentsMargins(20, 20, 20, 20);
    stepsColumn->setSpacing(14);
    stepsColumn->addWidget(makePlainLabel(QStringLiteral("使用流程"), steps, {.pixelSize = 15, .semiBold = true}));
    // Only step 1 is shown as current; steps 2 to 4 use the secondary colours.
    stepsColumn->addWidget(guideStep(1, QStringLiteral("选择音视频文件"), QStringLiteral("支持 21 种音视频格式"), true, steps));
    stepsColumn->addWidget(guideStep(2, QStringLiteral("补充会前信息（可选）"),
                                     QStringLiteral("相关术语和人名转写更准确，纪要更贴合会议"), false, steps));
    stepsColumn->addWidget(
        guideStep(3, QStringLiteral("云端转写"), QStringLiteral("通常需要几分钟，可后台运行"), false, steps));
    stepsColumn->addWidget(guideStep(4, QStringLiteral("查看转写与纪要"),
                                     QStringLiteral("完成后自动跳转，或在会议记录中查看"), false, steps));
    guide->addWidget(steps);

    auto* privacy = new ElevatedSurface(this);
    privacy->setCornerRadius(16);
    auto* privacyColumn = new QVBoxLayout(privacy);
    privacyColumn->setContentsMargins(20, 20, 20, 20);
    privacyColumn->setSpacing(8);
    auto* heading = new QHBoxLayout;
    auto* shield = new QLabel(privacy);
    shield->setPixmap(appSvgIconPixmap(AppSvgIcon::shield, 18, AppColorScheme::of().primary, devicePixelRatioF()));
    heading->addWidget(shield);
    heading->addWidget(makePlainLabel(QStringLiteral("隐私承诺"), privacy, {.pixelSize = 15, .semiBold = true}));
    heading->addStretch(1);
    privacyColumn->addLayout(heading);
    privacyColumn->addWidget(makePlainLabel(QStringLiteral("音视频仅用于本次转写，云端不留存；转写结果仅加密存储在本机"),
                                            privacy, {.pixelSize = 12, .color = tokens.textSecondary, .wordWrap = true}));
    auto* link = new QPushButton(QStringLiteral("查看隐私政策"), privacy);
    link->setObjectName(QStringLiteral("idle-privacy-policy-link"));
    link->setCursor(Qt::PointingHandCursor);
    setButtonVariant(link, AppButtonVariant::text);
    // The lambda owns the moved-in callback, so the callback stays alive after the constructor
    // returns.
    connect(link, &QPushButton::clicked, this, [openPrivacyPolicy = std::move(openPrivacyPolicy)] { openPrivacyPolicy(); });
    privacyColumn->addWidget(link, 0, Qt::AlignLeft);
    guide->addWidget(privacy);
    // The trailing stretch holds both guide surfaces at the top when the row is taller than they
    // are.
    guide->addStretch(1);
    // The guide column takes the smaller share set by kGuideShare.
    row->addLayout(guide, kGuideShare);
}

ImportFileChooser::~ImportFileChooser() = default;

} // namespace cf
