/*
 * Builds the three pages the root shows before the routed application: a splash that times out and
 * offers a retry, a page that prints a failed bootstrap, and a page that ends the process when
 * another instance holds the data. The splash and error pages share one column centred under the
 * slim title bar. Both hand a retry to a callback the caller owns, and an empty callback is
 * skipped. The splash's single-shot timer switches it from the busy indicator to the time-out text
 * and button; a retry runs the callback, hides them again and restarts the full interval.
 */
#include "app/root/startup_pages.h"

#include <optional>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/errors/cf_exception.h"
#include "ui/pages/slim_title_bar_slot.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize, bool semiBold, const QColor& color)
{
    return makePlainLabel(text, parent,
                          {.pixelSize = pixelSize, .semiBold = semiBold, .color = color, .alignment = Qt::AlignCenter});
}

QProgressBar* busyIndicator(QWidget* parent)
{
    auto* progress = new QProgressBar(parent);
    progress->setObjectName(QStringLiteral("startup-progress"));
    // A range of 0 to 0 makes Qt draw an indeterminate busy bar instead of a percentage, so no
    // progress value is ever needed.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    return progress;
}

// A page with the slim title bar on top and its content centred below.
QVBoxLayout* titledCentredColumn(QWidget* page, int margin)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeSlimTitleBar(page));
    auto* body = new QWidget(page);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(margin, margin, margin, margin);
    // Centre alignment keeps the column's widgets packed in the middle of the body instead of
    // spread over its height.
    column->setAlignment(Qt::AlignCenter);
    // Stretch 1 gives the body all the height left under the title bar, so the centred column sits
    // in the middle of that area.
    outer->addWidget(body, 1);
    return column;
}

} // namespace

SplashPage::SplashPage(std::function<void()> onRetry, std::chrono::milliseconds timeout, QWidget* parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
{
    setObjectName(QStringLiteral("splash-page"));
    QVBoxLayout* column = titledCentredColumn(this, 0);
    auto* title = plainLabel(QStringLiteral("Confera"), this, 30, true, AppColorScheme::of().primary);
    m_progress = busyIndicator(this);
    m_timeoutText = plainLabel(QStringLiteral("启动时间过长，请重试"), this, 13, false, AppDesignTokens::of().warning);
    m_timeoutText->setObjectName(QStringLiteral("splash-timeout-text"));
    m_retry = new QPushButton(QStringLiteral("重试"), this);
    m_retry->setObjectName(QStringLiteral("splash-retry"));
    setButtonVariant(m_retry, AppButtonVariant::filled);
    connect(m_retry, &QPushButton::clicked, this, &SplashPage::retry);
    column->addWidget(title);
    column->addSpacing(16);
    column->addWidget(m_progress, 0, Qt::AlignCenter);
    column->addWidget(m_timeoutText);
    column->addWidget(m_retry, 0, Qt::AlignCenter);

    // Single-shot: the page flips to its timed-out state once per start, for example after 30000
    // ms with the default time-out.
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeout);
    connect(&m_timer, &QTimer::timeout, this, [this] { setTimedOut(true); });
    // Hides the time-out text and the retry button before the first start, so a fresh splash shows
    // only the busy indicator.
    setTimedOut(false);
    startTimer();
}

void SplashPage::startTimer()
{
    // Stopping first makes every call begin the whole interval again, even while an earlier
    // countdown is still running.
    m_timer.stop();
    m_timer.start();
}

void SplashPage::setTimedOut(bool timedOut)
{
    m_timedOut = timedOut;
    m_progress->setVisible(!timedOut);
    m_timeoutText->setVisible(timedOut);
    m_retry->setVisible(timedOut);
}

void SplashPage::retry()
{
    // The callback runs while the page still shows its timed-out state; the reset and the timer
    // restart follow whether or not a callback was given.
    if (m_onRetry)
        m_onRetry();
    setTimedOut(false);
    startTimer();
}

QString bootstrapFailureText(std::exception_ptr error)
{
    // No error gives an empty string, so the detail label stays blank.
    if (!error)
        return QString();
    // A typed core error shows its wire code and message on two lines; any other exception falls
    // through to its plain text form.
    if (const std::optional<CfException> typed = typedCoreError(error))
        return typed->sentWireCode() + QLatin1Char('\n') + typed->message();
    return thrownText(error);
}

BootstrapErrorPage::BootstrapErrorPage(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_error(std::move(error))
    , m_onRetry(std::move(onRetry))
{
    setObjectName(QStringLiteral("bootstrap-error-page"));
    QVBoxLayout* column = titledCentredColumn(this, 32);
    const AppColorScheme& scheme = AppColorScheme::of();
    auto* icon = new QLabel(this);
    // The device pixel ratio keeps the 48-pixel icon sharp on high-density screens.
    icon->setPixmap(appIconPixmap(AppIcon::errorOutline, 48, scheme.error, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = plainLabel(QStringLiteral("启动失败"), this, 20, true, scheme.onSurface);
    auto* detail = plainLabel(bootstrapFailureText(m_error), this, 12, false, AppDesignTokens::of().textSecondary);
    detail->setObjectName(QStringLiteral("bootstrap-error-text"));
    detail->setWordWrap(true);
    // Selectable by mouse so the user can copy the failure text.
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* retry = new QPushButton(QStringLiteral("重试"), this);
    retry->setObjectName(QStringLiteral("bootstrap-error-retry"));
    setButtonVariant(retry, AppButtonVariant::filled);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(detail);
    column->addSpacing(16);
    column->addWidget(retry, 0, Qt::AlignCenter);
}

AlreadyRunningPage::AlreadyRunningPage(std::function<void(const QString& reason)> exit, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("already-running-page"));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(busyIndicator(this), 0, Qt::AlignCenter);
    // After the frame that shows the indicator.
    QTimer::singleShot(0, this, [exit = std::move(exit)] {
        // The page is the timer's context: if it is destroyed before the zero-delay timer fires,
        // this call never runs and the process is not ended from here.
        if (exit)
            exit(QStringLiteral("already_running"));
    });
}

} // namespace cf
