/*
 * Builds the card shown once an import has started, along with its progress lanes and their round
 * state marks. ImportProgressCard holds a file row above two sections, the lanes with the
 * background button and the failed section, and setViewState shows exactly one of them based on
 * the stage. Outside the failed stage it derives each lane's state, status text, highlight,
 * subtitle and bar value from the view state and hands them to ImportLane::setValues. Each lane
 * passes its state to an ImportStageIcon, which repaints and runs its spin timer only while in
 * progress and visible. The three callbacks given to the card are moved into button click handlers
 * and run on every click.
 */
#include "features/importing/ui/import_progress_card.h"

#include <algorithm>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/consent/cloud_features_check.h"
#include "features/importing/ui/import_elided_label.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/wrap_anywhere_label.h"

namespace cf {

namespace {

// Edge length of the state mark; the painted circle is inset by one pixel on each side, so a 22 px
// widget draws a 20 px circle.
constexpr int kStageIconSize = 22;
// Each 50 ms tick turns the arc by 30 degrees, so one full turn takes 12 ticks, or 600 ms.
constexpr int kSpinStepMs = 50;
constexpr int kSpinStepDegrees = 30;

// Renders the icon at the parent's device pixel ratio, so the parent must not be null; the label
// is fixed to the icon size so the layout never stretches it.
QLabel* iconLabel(AppIcon icon, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(appIconPixmap(icon, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

ImportStageIcon::ImportStageIcon(QWidget* parent)
    : QWidget(parent)
    , m_spin(new QTimer(this))
{
    setFixedSize(kStageIconSize, kStageIconSize);
    m_spin->setInterval(kSpinStepMs);
    // The angle wraps modulo 360, so after 330 the next tick gives 0 rather than a growing number.
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + kSpinStepDegrees) % 360;
        update();
    });
}

ImportStageIcon::~ImportStageIcon() = default;

void ImportStageIcon::setLaneState(ImportLaneState state)
{
    // An unchanged state returns early, which avoids restarting the timer and scheduling a repaint
    // on every view-state refresh.
    if (state == m_state)
        return;
    m_state = state;
    updateSpin();
    update();
}

void ImportStageIcon::showEvent(QShowEvent* event)
{
    // The base handler runs first, so isVisible() already reflects the new visibility when
    // updateSpin checks it.
    QWidget::showEvent(event);
    updateSpin();
}

void ImportStageIcon::hideEvent(QHideEvent* event)
{
    // Hiding stops the timer through updateSpin, so a lane on a hidden card does not keep
    // repainting.
    QWidget::hideEvent(event);
    updateSpin();
}

// The arc turns only while it can be seen.
void ImportStageIcon::updateSpin()
{
    // Both conditions are required: a visible pending or done mark stops the timer, and so does an
    // in-progress mark whose widget is hidden.
    if (m_state == ImportLaneState::inProgress && isVisible())
        m_spin->start();
    else
        m_spin->stop();
}

void ImportStageIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& colors = AppColorScheme::of();
    // Inset by one pixel so the antialiased edge and the 1.5 px outline of the pending ring are
    // not clipped at the widget border.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    switch (m_state) {
    case ImportLaneState::done: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppDesignTokens::of().success);
        painter.drawEllipse(box);
        QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const qreal w = box.width();
        // Check points are fractions of the box width; for the 20 px box they fall at (5.6, 10.4),
        // (8.8, 13.6) and (14.4, 7.2) from the box corner, giving a short stroke down and a long
        // stroke up.
        const QPointF points[] = {box.topLeft() + QPointF(w * 0.28, w * 0.52), box.topLeft() + QPointF(w * 0.44, w * 0.68),
                                  box.topLeft() + QPointF(w * 0.72, w * 0.36)};
        painter.drawPolyline(points, 3);
        return;
    }
    case ImportLaneState::inProgress: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primary);
        painter.drawEllipse(box);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // The arc sits 5 px inside the filled circle, which makes it 10 px across for the 20 px
        // box.
        const QRectF arc = box.adjusted(5, 5, -5, -5);
        // Qt measures arc angles in sixteenths of a degree, with positive values running
        // counter-clockwise, so a negated, growing start angle turns the 270 degree arc clockwise
        // and leaves a quarter-circle gap that appears to rotate.
        painter.drawArc(arc, -m_angle * 16, 270 * 16);
        return;
    }
    case ImportLaneState::pending:
        painter.setPen(QPen(colors.outline, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
        return;
    }
}

ImportLane::ImportLane(const QString& key, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_icon(new ImportStageIcon(this))
{
    // The key also names the subtitle, status and bar children, so each of the three lanes' parts
    // can be found by a distinct object name.
    setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makePlainLabel(title, this, {.pixelSize = 14, .semiBold = true}));
    m_subtitle = makePlainLabel(QString(), this,
                                {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary, .wordWrap = true});
    m_subtitle->setObjectName(key + QStringLiteral("-subtitle"));
    texts->addWidget(m_subtitle);
    // A lane without a subtitle keeps its title level with its icon.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_status = makePlainLabel(QString(), this, {.pixelSize = 13});
    m_status->setObjectName(key + QStringLiteral("-status"));
    row->addWidget(m_status, 0, Qt::AlignTop);
    column->addLayout(row);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(key + QStringLiteral("-bar"));
    // A 0–1000 range gives tenth-of-a-percent steps for the fractional value that setValues maps
    // onto it.
    m_bar->setRange(0, 1000);
    setLinearProgressStyle(m_bar);
    column->addWidget(m_bar);
}

ImportLane::~ImportLane() = default;

void ImportLane::setValues(ImportLaneState state, const QString& status, bool highlighted, const QString& subtitle,
                           double barValue)
{
    m_icon->setLaneState(state);
    m_status->setText(status);
    // Weight and colour both follow the highlight flag: semi-bold in the primary colour when
    // highlighted, normal weight in the secondary text colour otherwise.
    QFont font = m_status->font();
    font.setWeight(highlighted ? QFont::DemiBold : QFont::Normal);
    m_status->setFont(font);
    setWindowTextColor(m_status, highlighted ? AppColorScheme::of().primary : AppDesignTokens::of().textSecondary);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // A negative bar value hides the bar and leaves its last value untouched; otherwise the value
    // is clamped into 0–1 and scaled, so 0.456 gives 456 and 1.7 gives 1000.
    m_bar->setVisible(barValue >= 0);
    if (barValue >= 0)
        m_bar->setValue(static_cast<int>(std::clamp(barValue, 0.0, 1.0) * 1000));
}

QString ImportLane::status() const
{
    return m_status->text();
}

QString ImportLane::subtitle() const
{
    return m_subtitle->text();
}

ImportProgressCard::ImportProgressCard(std::function<void()> runInBackground, std::function<void()> retry,
                                       std::function<void()> openSettings,
                                       QWidget* parent)
    : ElevatedSurface(parent)
{
    setObjectName(QStringLiteral("import-progress-card"));
    setCornerRadius(16);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& colors = AppColorScheme::of();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    fileRow->addWidget(iconLabel(AppIcon::audioFile, 32, colors.primary, this));
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_fileName = new ImportElidedLabel(this);
    m_fileName->setObjectName(QStringLiteral("import-file-name"));
    QFont nameFont = m_fileName->font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    m_fileName->setFont(nameFont);
    m_metadata = makePlainLabel(QString(), this, {.pixelSize = 12, .color = tokens.textSecondary});
    m_metadata->setObjectName(QStringLiteral("import-file-metadata"));
    fileTexts->addWidget(m_fileName);
    fileTexts->addWidget(m_metadata);
    fileRow->addLayout(fileTexts, 1);
    column->addLayout(fileRow);

    // Lanes and the background button share one container, so hiding it in the failed stage
    // removes them all together.
    m_lanes = new QWidget(this);
    auto* lanes = new QVBoxLayout(m_lanes);
    lanes->setContentsMargins(0, 0, 0, 0);
    lanes->setSpacing(4);
    lanes->addWidget(makeDivider(QFrame::HLine, m_lanes));
    // Lanes stack top to bottom in the order upload, terms, transcription.
    m_upload = new ImportLane(QStringLiteral("import-lane-upload"), QStringLiteral("上传音视频"), m_lanes);
    m_terms = new ImportLane(QStringLiteral("import-lane-terms"), QStringLiteral("定制你的术语"), m_lanes);
    m_transcription = new ImportLane(QStringLiteral("import-lane-transcription"), QStringLiteral("音视频转写"), m_lanes);
    lanes->addWidget(m_upload);
    lanes->addWidget(m_terms);
    lanes->addWidget(m_transcription);
    auto* background = new QPushButton(QStringLiteral("后台运行"), m_lanes);
    background->setObjectName(QStringLiteral("run-in-background"));
    background->setMinimumHeight(44);
    background->setCursor(Qt::PointingHandCursor);
    setButtonVariant(background, AppButtonVariant::outlined);
    // The callback is moved into the lambda, so the card keeps the only copy and calls it on each
    // click.
    connect(background, &QPushButton::clicked, this, [runInBackground = std::move(runInBackground)] { runInBackground(); });
    lanes->addSpacing(8);
    lanes->addWidget(background);
    column->addWidget(m_lanes);

    m_failed = new QWidget(this);
    auto* failed = new QVBoxLayout(m_failed);
    failed->setContentsMargins(0, 16, 0, 0);
    failed->setSpacing(12);
    auto* mark = new QLabel(m_failed);
    mark->setObjectName(QStringLiteral("import-failed-icon"));
    mark->setPixmap(appIconPixmap(AppIcon::errorOutline, 32, colors.error, devicePixelRatioF()));
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(64, 64);
    // With autofill and a Window colour, the whole 64 px square is painted in the danger container
    // colour behind the centred 32 px icon.
    mark->setAutoFillBackground(true);
    QPalette markPalette = mark->palette();
    markPalette.setColor(QPalette::Window, tokens.dangerContainer);
    mark->setPalette(markPalette);
    failed->addWidget(mark, 0, Qt::AlignHCenter);
    m_failedTitle = makePlainLabel(QString(), m_failed, {.pixelSize = 16, .semiBold = true, .alignment = Qt::AlignCenter});
    m_failedTitle->setObjectName(QStringLiteral("import-failed-title"));
    // The reason may name a file (a refused subtitle file) longer than a
    // line: it wraps inside the name rather than being cut on both sides.
    m_failedText = new WrapAnywhereLabel(m_failed);
    m_failedText->setObjectName(QStringLiteral("import-failed-text"));
    m_failedText->setAlignment(Qt::AlignCenter);
    QFont reasonFont = m_failedText->font();
    reasonFont.setPixelSize(13);
    m_failedText->setFont(reasonFont);
    setWindowTextColor(m_failedText, tokens.textSecondary);
    failed->addWidget(m_failedTitle);
    failed->addWidget(m_failedText);
    m_retry = new QPushButton(m_failed);
    m_retry->setObjectName(QStringLiteral("import-retry"));
    m_retry->setMinimumHeight(44);
    m_retry->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_retry, AppButtonVariant::filled);
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });
    failed->addWidget(m_retry);
    // Hidden by default in practice: setViewState shows it only when offersCloudSettings allows it
    // for the failed state.
    m_openSettings = new QPushButton(kCloudFeaturesSettingsLabel, m_failed);
    m_openSettings->setObjectName(QStringLiteral("import-open-settings"));
    m_openSettings->setMinimumHeight(44);
    m_openSettings->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_openSettings, AppButtonVariant::outlined);
    connect(m_openSettings, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] { openSettings(); });
    failed->addWidget(m_openSettings);
    column->addWidget(m_failed);
}

ImportProgressCard::~ImportProgressCard() = default;

void ImportProgressCard::setViewState(const ImportingPageViewState& s)
{
    const QString name = s.fileName.value_or(QString());
    // The file row is refreshed in every stage, including failed; a missing name shows as empty
    // text.
    m_fileName->setFullText(name);
    m_metadata->setText(fileMetadata(s.fileName, s.fileSize));
    // Hiding empty metadata keeps an empty line from taking height under the name.
    m_metadata->setVisible(!m_metadata->text().isEmpty());

    const bool failed = s.stage == ImportStage::failed;
    m_lanes->setVisible(!failed);
    m_failed->setVisible(failed);
    // The failed branch returns before the lanes are touched, so they keep the values they last
    // had while hidden.
    if (failed) {
        m_failedTitle->setText(failedTitle(s));
        m_failedText->setText(failedText(s));
        m_retry->setText(retryLabel(s));
        m_openSettings->setVisible(offersCloudSettings(s));
        return;
    }
    // The upload lane stays highlighted and shows its bar with the upload progress until
    // uploadDone, after which -1 hides the bar.
    m_upload->setValues(uploadLaneState(s), uploadLaneStatus(s), !s.uploadDone, QString(),
                        s.uploadDone ? -1.0 : s.uploadProgress);
    // The terms lane never shows a bar; its highlight follows termsBuilding.
    m_terms->setValues(termsLaneState(s), termsLaneStatus(s), s.termsBuilding, termsLaneSubtitle(s), -1.0);
    // The transcription lane is derived from the stage alone: in progress during transcribing and
    // pending in every other non-failed stage, so it is never drawn as done here.
    const bool transcribing = s.stage == ImportStage::transcribing;
    m_transcription->setValues(transcribing ? ImportLaneState::inProgress : ImportLaneState::pending,
                               transcribing ? QStringLiteral("转写中") : QStringLiteral("等待中"), transcribing,
                               QStringLiteral("通常需要几分钟，时长越长耗时越久"), -1.0);
}

} // namespace cf
