/*
 * Shows short message bars near the bottom of an area, one at a time. AppSnackBar builds a single
 * bar: a type icon, a wrapped plain-text message, an optional secondary action and an optional
 * primary action, which also gets a close button. The static show helpers find the nearest
 * AppSnackBarHost and hand the bar over. The host owns a queue and parents the shown bar to its
 * area. It hides that bar on timeout, on its primary action or close button, or when the page that
 * asked is destroyed. Placement centres the bar and lifts it above every control marked by
 * keepSnackBarsAbove.
 */
#include "ui/widgets/app_snack_bar.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/logging/cf_log.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"

namespace cf {

namespace {

const QString kLogTag = QStringLiteral("app_snackbar");

constexpr int kBottomMargin = 10;
constexpr int kIconSize = 16;
constexpr int kDismissIconSize = 14;

// Info bars have no icon. Success uses the success token with a check mark, and every other type
// uses the scheme's error colour. The pixmap is drawn at the parent's device pixel ratio.
QLabel* typeIcon(AppSnackBarType type, QWidget* parent)
{
    if (type == AppSnackBarType::info)
        return nullptr;
    const bool success = type == AppSnackBarType::success;
    const QColor color = success ? AppDesignTokens::of().success : AppColorScheme::of().error;
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("app-snackbar-icon"));
    icon->setPixmap(appIconPixmap(success ? AppIcon::checkCircle : AppIcon::errorOutline, kIconSize, color,
                                  parent->devicePixelRatioF()));
    icon->setFixedSize(kIconSize, kIconSize);
    return icon;
}

QPushButton* textButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    setButtonVariant(button, AppButtonVariant::text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Dynamic property that marks a control the bar must stay above; placeCurrent looks for it on the
// area's descendants.
const char* const kClearanceProperty = "cfSnackBarClearance";

// Re-places the host's bar whenever a control it keeps clear of changes.
class ClearanceWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    // A watched control that shows, hides, moves or resizes changes the room below it, so the host
    // found from that control places its bar again. The event is passed on, not consumed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (auto* host = AppSnackBarHost::of(static_cast<QWidget*>(watched)))
                host->updatePlacement();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A message whose host could not be found is only logged, never shown.
void dropped(const QString& message)
{
    cfWarn(kLogTag, QStringLiteral("snackbar dropped: messenger disposed, message=") + message);
}

} // namespace

// Leaves 24 pixels on each side and caps the width at 480, never going below 0. An area 400 wide
// gives 352, one 1000 wide gives 480, and one 30 wide gives 0.
int snackBarWidth(int areaWidth)
{
    return std::clamp(areaWidth - 48, 0, 480);
}

void keepSnackBarsAbove(QWidget* control)
{
    // A single watcher serves every marked control. It is created on the first call and owned by
    // the application object.
    static auto* watcher = new ClearanceWatcher(qApp);
    control->setProperty(kClearanceProperty, true);
    control->installEventFilter(watcher);
}

AppSnackBar::AppSnackBar(const QString& message, AppSnackBarType type, std::optional<AppSnackBarAction> action,
                         std::optional<AppSnackBarAction> action2)
    : m_message(message)
    , m_type(type)
    , m_action(std::move(action))
    , m_action2(std::move(action2))
{
    setObjectName(QStringLiteral("app-snackbar"));
    const AppColorScheme& scheme = AppColorScheme::of();
    setShadow(AppDesignTokens::of().shadowMd);
    setCornerRadius(10);
    setSurfaceColor(scheme.surface);
    setBorder(scheme.outlineVariant, 1);

    auto* row = new QHBoxLayout(this);
    // The right margin shrinks from 16 to 8 when any action button sits at the end of the row.
    row->setContentsMargins(16, 6, m_action || m_action2 ? 8 : 16, 6);
    row->setSpacing(8);
    if (QLabel* icon = typeIcon(type, this))
        row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("app-snackbar-message"));
    // Plain text, so a message that contains markup is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setText(message);
    text->setWordWrap(true);
    text->setFont(appFont(AppTextStyle::body));
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, scheme.onSurface);
    text->setPalette(textPalette);
    text->setMinimumHeight(36);
    row->addWidget(text, 1);

    // The secondary action is added first, so it sits left of the primary one. Its handler never
    // emits actionTriggered, so pressing it leaves the bar on screen.
    if (m_action2) {
        m_action2Button = textButton(m_action2->label, this);
        m_action2Button->setObjectName(QStringLiteral("app-snackbar-action2"));
        m_action2Button->setStyleSheet(QStringLiteral("min-height: 30px; padding: 0px 8px; min-width: 0px;"));
        connect(m_action2Button, &QPushButton::clicked, this, [this] {
            if (m_action2->onPressed)
                m_action2->onPressed();
        });
        row->addWidget(m_action2Button, 0, Qt::AlignVCenter);
    }
    if (m_action) {
        m_actionButton = textButton(m_action->label, this);
        m_actionButton->setObjectName(QStringLiteral("app-snackbar-action"));
        connect(m_actionButton, &QPushButton::clicked, this, [this] {
            // The callback may queue further bars; the host hides this one
            // afterwards, as long as both are still there.
            const QPointer<AppSnackBar> self(this);
            if (m_action->onPressed)
                m_action->onPressed();
            if (self)
                emit actionTriggered();
        });
        row->addWidget(m_actionButton, 0, Qt::AlignVCenter);
        // Only bars with a primary action get this close button; it asks the host to hide the bar
        // through dismissRequested.
        m_dismissButton = textButton(QString(), this);
        m_dismissButton->setIcon(appSvgIconSet(AppSvgIcon::close, kDismissIconSize, AppDesignTokens::of().textSecondary,
                                               devicePixelRatioF()));
        m_dismissButton->setIconSize(QSize(kDismissIconSize, kDismissIconSize));
        m_dismissButton->setObjectName(QStringLiteral("app-snackbar-dismiss"));
        m_dismissButton->setToolTip(QStringLiteral("关闭"));
        m_dismissButton->setAccessibleName(QStringLiteral("关闭"));
        m_dismissButton->setStyleSheet(QStringLiteral("min-height: 30px; padding: 0px 6px; min-width: 0px;"));
        connect(m_dismissButton, &QPushButton::clicked, this, &AppSnackBar::dismissRequested);
        row->addWidget(m_dismissButton, 0, Qt::AlignVCenter);
    }
}

bool AppSnackBar::isSameKindAs(const AppSnackBar& other) const
{
    // Actions are not compared, so a new bar with the same type, message and persistence replaces
    // an older one even when its callbacks differ.
    return m_type == other.m_type && m_message == other.m_message && isPersistent() == other.isPersistent();
}

int AppSnackBar::durationMs() const
{
    // A bar with a primary action stays 5 seconds, one without stays 3 seconds.
    return m_action ? 5000 : 3000;
}

std::unique_ptr<AppSnackBar> AppSnackBar::build(QWidget* context, const QString& message, AppSnackBarType type,
                                                std::optional<AppSnackBarAction> action,
                                                std::optional<AppSnackBarAction> action2)
{
    // Colours come from the installed theme, so the context adds nothing
    // beyond choosing the host.
    Q_UNUSED(context);
    return std::unique_ptr<AppSnackBar>(new AppSnackBar(message, type, std::move(action), std::move(action2)));
}

void AppSnackBar::show(QWidget* context, const QString& message, AppSnackBarType type,
                       std::optional<AppSnackBarAction> action, std::optional<AppSnackBarAction> action2)
{
    // The search walks up from the context to a host, and falls back to the root key.
    AppSnackBarHost* host = AppSnackBarHost::of(context);
    if (!host) {
        dropped(message);
        return;
    }
    // Read before the actions are moved into build, which leaves them empty.
    const bool acts = action || action2;
    std::unique_ptr<AppSnackBar> bar = build(host->area(), message, type, std::move(action), std::move(action2));
    // Buttons act on the page that asked: pressed after it has gone they would
    // act on nothing, and a persistent bar would stay over the next page.
    if (acts && context)
        bar->tieToOrigin(context);
    host->showSnackBar(std::move(bar));
}

void AppSnackBar::tieToOrigin(QObject* origin)
{
    // When the origin is destroyed the bar emits originGone; the host connects that signal to drop
    // the bar.
    connect(origin, &QObject::destroyed, this, &AppSnackBar::originGone);
}

void AppSnackBar::success(QWidget* context, const QString& message, std::optional<AppSnackBarAction> action,
                          std::optional<AppSnackBarAction> action2)
{
    show(context, message, AppSnackBarType::success, std::move(action), std::move(action2));
}

void AppSnackBar::error(QWidget* context, const QString& message)
{
    show(context, message, AppSnackBarType::error);
}

void AppSnackBar::showOn(const QPointer<AppSnackBarHost>& messenger, const QString& message, AppSnackBarType type)
{
    // The pointer is null once the host has been destroyed, and the message is then only logged.
    if (!messenger) {
        dropped(message);
        return;
    }
    // These variants carry no actions and are never tied to an origin page.
    messenger->showSnackBar(build(messenger->area(), message, type));
}

void AppSnackBar::successOn(const QPointer<AppSnackBarHost>& messenger, const QString& message)
{
    showOn(messenger, message, AppSnackBarType::success);
}

void AppSnackBar::errorOn(const QPointer<AppSnackBarHost>& messenger, const QString& message)
{
    showOn(messenger, message, AppSnackBarType::error);
}

AppSnackBarHostKey& rootMessengerKey()
{
    // Process-wide key created on first use; AppSnackBarHost::of falls back to its current state.
    static AppSnackBarHostKey key;
    return key;
}

// The host is a child of its area and dies with it. Without a clock it uses the event-loop clock,
// and a given key is pointed at this host.
AppSnackBarHost::AppSnackBarHost(QWidget* area, AppSnackBarHostKey* key, std::unique_ptr<Clock> clock)
    : QObject(area)
    , m_area(area)
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
{
    setObjectName(QStringLiteral("app-snackbar-host"));
    if (key)
        key->m_host = this;
    // Watches the area for resizes and new children to keep the current bar placed and on top.
    area->installEventFilter(this);
}

AppSnackBarHost::~AppSnackBarHost() = default;

AppSnackBarHost* AppSnackBarHost::of(QWidget* context)
{
    // Checks only the direct children of each widget from the context upward, so the nearest host
    // wins.
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* host = widget->findChild<AppSnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return rootMessengerKey().currentState();
}

void AppSnackBarHost::showSnackBar(std::unique_ptr<AppSnackBar> bar)
{
    // A null bar is ignored.
    if (!bar)
        return;
    // Connected before queuing, so losing the origin removes the bar whether it is waiting or
    // showing. A bar replaced below is destroyed along with this connection.
    connect(bar.get(), &AppSnackBar::originGone, this, [this, gone = bar.get()] { drop(gone); });
    // A repeated failure (every failed retry of one save) would otherwise
    // stack copies that all need dismissing before anything else shows.
    const auto waiting = std::find_if(m_queue.begin(), m_queue.end(),
                                      [&bar](const std::unique_ptr<AppSnackBar>& queued) {
                                          return queued->isSameKindAs(*bar);
                                      });
    if (waiting != m_queue.end()) {
        *waiting = std::move(bar);
        return;
    }
    if (m_current && m_current->isSameKindAs(*bar)) {
        // A duplicate of the bar on screen goes to the front and the current one is hidden, so the
        // fresh copy shows next with a new timeout.
        m_queue.push_front(std::move(bar));
        hideCurrentSnackBar();
        return;
    }
    m_queue.push_back(std::move(bar));
    if (!m_current)
        showNext();
}

void AppSnackBarHost::hideCurrentSnackBar()
{
    // Bumping the generation makes any pending timeout of the hidden bar a no-op, so it cannot
    // hide the next bar.
    ++m_timeoutGeneration;
    if (m_current) {
        m_current->hide();
        // Deferred deletion, because this can run inside the bar's own click handler.
        m_current->deleteLater();
        m_current = nullptr;
    }
    showNext();
}

void AppSnackBarHost::drop(const AppSnackBar* bar)
{
    if (m_current == bar) {
        hideCurrentSnackBar();
        return;
    }
    // A waiting bar is erased, and the unique_ptr deletes it.
    std::erase_if(m_queue, [bar](const std::unique_ptr<AppSnackBar>& queued) { return queued.get() == bar; });
}

void AppSnackBarHost::clearSnackBars()
{
    // The queue is emptied first, so the showNext inside hideCurrentSnackBar finds nothing to
    // show.
    m_queue.clear();
    hideCurrentSnackBar();
}

void AppSnackBarHost::showNext()
{
    if (m_current || m_queue.empty())
        return;
    // Ownership leaves the queue here. From now on the area, as Qt parent, holds the bar until
    // hideCurrentSnackBar deletes it.
    AppSnackBar* bar = m_queue.front().release();
    m_queue.pop_front();
    m_current = bar;
    bar->setParent(m_area);
    connect(bar, &AppSnackBar::actionTriggered, this, [this, bar] {
        // The check ignores a late signal from a bar that is no longer current.
        if (m_current == bar)
            hideCurrentSnackBar();
    });
    connect(bar, &AppSnackBar::dismissRequested, this, [this, bar] {
        if (m_current == bar)
            hideCurrentSnackBar();
    });
    placeCurrent();
    bar->setVisible(true);
    bar->raise();
    // Persistent bars have no timeout; they stay until their action, the close button, a drop or a
    // clear.
    if (!bar->isPersistent())
        startTimeout(std::chrono::milliseconds(bar->durationMs()));
}

void AppSnackBarHost::startTimeout(std::chrono::milliseconds delay)
{
    // The generation ties this timeout to the bar being shown now. The guarded pointer covers a
    // host destroyed before the clock fires.
    const std::uint64_t generation = ++m_timeoutGeneration;
    m_clock->schedule(delay, [host = QPointer<AppSnackBarHost>(this), generation] {
        if (host && host->m_timeoutGeneration == generation)
            host->hideCurrentSnackBar();
    });
}

void AppSnackBarHost::placeCurrent()
{
    if (!m_current)
        return;
    // The bar's contents margins hold its shadow, so the widget is wider and taller than the drawn
    // surface. With an area 600 wide and 8-pixel side margins: surfaceWidth 552, width 568, x = 24
    // - 8 = 16.
    const QMargins shadow = m_current->contentsMargins();
    const int surfaceWidth = snackBarWidth(m_area->width());
    const int width = surfaceWidth + shadow.left() + shadow.right();
    const int forWidth = m_current->heightForWidth(width);
    // heightForWidth gives a value of 0 or less when the layout has no height-for-width, and the
    // size hint is used instead.
    const int height = forWidth > 0 ? forWidth : m_current->sizeHint().height();
    const int surfaceHeight = height - shadow.top() - shadow.bottom();
    const int x = (m_area->width() - surfaceWidth) / 2 - shadow.left();
    int bottom = m_area->height() - kBottomMargin;
    const auto surfaceSpan = std::pair{x + shadow.left(), x + shadow.left() + surfaceWidth};
    // The bottom starts 10 above the area's edge. Each visible marked control that overlaps the
    // surface horizontally pulls it up to 10 above that control's top, and the highest one wins.
    for (QWidget* control : m_area->findChildren<QWidget*>()) {
        if (!control->property(kClearanceProperty).toBool() || !control->isVisibleTo(m_area))
            continue;
        // A raised surface counts without its shadow.
        const auto* surface = dynamic_cast<const ElevatedSurface*>(control);
        const QRect rect = (surface ? surface->surfaceRect() : control->rect()).translated(control->mapTo(m_area, QPoint(0, 0)));
        // QRect::right() is inclusive and the span's end is exclusive, so a control that only
        // touches the surface's right edge does not count.
        if (rect.right() < surfaceSpan.first || rect.left() >= surfaceSpan.second)
            continue;
        bottom = std::min(bottom, rect.top() - kBottomMargin);
    }
    // The surface's bottom lands on the computed line, with the top shadow margin added above it.
    const int y = bottom - surfaceHeight - shadow.top();
    m_current->setGeometry(x, y, width, height);
}

bool AppSnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && m_current) {
        // A resize moves the bar to its new place.
        if (event->type() == QEvent::Resize)
            placeCurrent();
        else if (event->type() == QEvent::ChildAdded)
            // Pages added later must not cover the bar.
            QTimer::singleShot(0, m_current, [bar = m_current] { bar->raise(); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace cf
