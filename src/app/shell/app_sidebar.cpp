/*
 * Builds the left sidebar and the interactive rows inside it. AppSidebar lays out the brand, a
 * two-part start bar, a slot for the recording card, one NavItem per kNavEntries entry and a
 * UserInfoSection. It then keeps them current: Router::stackChanged drives syncRoute, which marks
 * the matching nav row active, and changes of meetingControllerProvider drive syncMeeting, which
 * creates, updates or removes the RecIndicator. Each tap ends in navigate or openCurrentMeeting,
 * which pass the route to the router and hand the returned task to spawn. NavItem and
 * UserInfoSection paint themselves and share the same hover, focus-ring and release-inside tap
 * handling.
 */
#include "app/shell/app_sidebar.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/shell/rec_indicator.h"
#include "app/shell/route_active.h"
#include "core/meetings/meeting_entry.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "platform/async/spawn.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_brand_logo.h"
#include "ui/widgets/app_button_keys.h"
#include "ui/widgets/app_hoverable.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// A static row description; path is both the route a tap goes to and the prefix matched against
// the current location.
struct NavEntry {
    const char* label;
    ShellIcon icon;
    const char* path;
};

// Array order is the order of the rows on screen, and each entry's index here is its index in
// m_navItems and m_navPaths.
constexpr NavEntry kNavEntries[] = {
    {"首页", ShellIcon::home, kHomeRoute},
    {"会议记录", ShellIcon::history, kMeetingsRoute},
    {"问答", ShellIcon::questionAnswer, kQaRoute},
    {"设置", ShellIcon::settings, kSettingsRoute},
};

// A glyph as a fixed-size widget.
class IconView final : public QWidget {
public:
    IconView(ShellIcon icon, int size, QColor color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_icon(icon)
        , m_color(color)
    {
        setFixedSize(size, size);
        // Clicks pass through to the enclosing row, so the whole row stays the tap target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setIcon(ShellIcon icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintShellIcon(painter, QRectF(rect()), m_icon, m_color);
    }

private:
    ShellIcon m_icon;
    QColor m_color;
};

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    // Mouse-transparent for the same reason as IconView: the row around the label receives the
    // clicks.
    return makePlainLabel(text, parent, {.font = font, .color = color, .transparentForMouse = true});
}

// One half of the start bar: white icon, optional label.
QWidget* ctaContent(ShellIcon icon, const QString& label, bool centred)
{
    auto* content = new QWidget;
    content->setFixedHeight(36);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(6);
    // With centred set, the icon sits between two stretches; otherwise only the trailing stretch
    // exists, so the icon and label hug the left margin.
    if (centred)
        row->addStretch(1);
    row->addWidget(new IconView(icon, 16, Qt::white, content));
    if (!label.isEmpty())
        row->addWidget(plainLabel(label, appFont(13, QFont::DemiBold), Qt::white, content));
    row->addStretch(1);
    return content;
}

} // namespace

NavItem::NavItem(ShellIcon icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_onTap(std::move(onTap))
{
    // TabFocus lets the keyboard reach the row, while a mouse click does not give it focus.
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

void NavItem::setActive(bool active)
{
    // Skips the repaint when nothing changes, since syncRoute calls this on every row for every
    // stack change.
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void NavItem::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void NavItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void NavItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires only when the left button is released inside the row, so pressing and dragging off
    // cancels the tap; an empty callback is ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void NavItem::keyPressEvent(QKeyEvent* event)
{
    // Keys that tapOnActivationKey does not consume go on to the base class.
    if (!tapOnActivationKey(event, m_onTap))
        QWidget::keyPressEvent(event);
}

void NavItem::focusInEvent(QFocusEvent* event)
{
    // Repaint so that paintEvent adds or drops the focus ring.
    update();
    QWidget::focusInEvent(event);
}

void NavItem::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void NavItem::paintEvent(QPaintEvent*)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Active beats hover: an active row keeps the primary fill even under the cursor.
    if (m_active)
        painter.setBrush(AppColorScheme::of().primary);
    else if (m_hovered)
        painter.setBrush(tokens.chromeHover);
    else
        painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    const QColor iconColor = m_active ? QColor(Qt::white) : withOpacity(tokens.chromeForeground, 0.7);
    // The 17 px icon sits at x 12, centred vertically: in a 36 px row its top is (36 - 17) / 2 =
    // 9.5.
    paintShellIcon(painter, QRectF(12, (height() - 17) / 2.0, 17, 17), m_icon, iconColor);
    painter.setPen(m_active ? QColor(Qt::white) : tokens.chromeForeground);
    painter.setFont(appFont(13, m_active ? QFont::DemiBold : QFont::Normal));
    // Text starts 10 px after the icon, at 12 + 17 + 10 = 39, and runs to the right edge, hence
    // width() - 39.
    painter.drawText(QRectF(12 + 17 + 10, 0, width() - 39, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    // The ring is drawn last, on top of the fill and text.
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 6);
}

UserInfoSection::UserInfoSection(ProviderContainer& container, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    m_avatar = new QWidget(this);
    m_avatar->setFixedSize(28, 28);
    m_avatar->installEventFilter(this);
    row->addWidget(m_avatar);
    m_label = plainLabel(QString(), appFont(13), withOpacity(AppDesignTokens::of().chromeForeground, 0.8), this);
    // An Ignored width lets the layout shrink the label below its text width; refresh elides the
    // text to fit instead.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    row->addWidget(new IconView(ShellIcon::chevronRight, 16, withOpacity(AppDesignTokens::of().chromeForeground, 0.4), this));
    // Each auth state change triggers a fresh read of the accounts registry; the lambda ignores
    // both state values.
    container.listen(authStateProvider, this,
                     [this](const std::optional<std::optional<bool>>&, const std::optional<bool>&) { refresh(); });
    // Fills the label now rather than waiting for the first auth change.
    refresh();
}

QString UserInfoSection::label() const
{
    // The tooltip holds the full text, while the visible text may be elided.
    return m_label->toolTip();
}

void UserInfoSection::refresh()
{
    const AccountsRegistryData registry = m_container.read(accountsStoreProvider)->load();
    QString text = QStringLiteral("未登录");
    m_filled = false;
    // With a current user, the fallback text stays unless an account entry has that userId; if
    // several entries match, the last one wins.
    if (registry.current) {
        m_filled = true;
        text = QStringLiteral("已登录");
        for (const AccountEntry& entry : registry.accounts) {
            if (entry.userId == *registry.current)
                text = entry.phoneMasked;
        }
    }
    m_label->setToolTip(text);
    // Elides to the label's current width but never below 40 px, so a zero or tiny width still
    // leaves some text visible.
    m_label->setText(m_label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, m_label->width())));
    update();
}

void UserInfoSection::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void UserInfoSection::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void UserInfoSection::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void UserInfoSection::keyPressEvent(QKeyEvent* event)
{
    if (!tapOnActivationKey(event, m_onTap))
        QWidget::keyPressEvent(event);
}

void UserInfoSection::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void UserInfoSection::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void UserInfoSection::paintEvent(QPaintEvent*)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered)
        painter.fillRect(rect(), tokens.chromeHover);
    // A 1 px separator along the top edge of the account row.
    painter.fillRect(QRect(0, 0, width(), 1), tokens.chromeBorder);
    // The avatar child is an empty 28 px placeholder; its geometry, in this widget's coordinates,
    // positions the circle painted here.
    const QRectF circle = QRectF(m_avatar->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColorScheme::of().primary);
    painter.drawEllipse(circle);
    // A 16 px glyph centred in the circle: the centre minus (8, 8) is its top-left corner.
    const QRectF glyph(circle.center() - QPointF(8, 8), QSizeF(16, 16));
    paintShellIcon(painter, glyph, m_filled ? ShellIcon::person : ShellIcon::personOutline, Qt::white);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 6);
}

AppSidebar::AppSidebar(Router* router, ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_router(router)
    , m_container(container)
{
    setObjectName(QStringLiteral("app-sidebar"));
    setFixedWidth(kSidebarWidth);
    m_column = new QVBoxLayout(this);
    // The 1 px right margin keeps children off the border line that paintEvent draws in the last
    // column.
    m_column->setContentsMargins(0, 0, 1, 0);
    m_column->setSpacing(0);

    auto* brand = new QWidget(this);
    auto* brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(16, 16, 16, 12);
    brandRow->setSpacing(8);
    brandRow->addWidget(new AppBrandLogo(28, brand));
    brandRow->addWidget(plainLabel(QStringLiteral("Confera"), appFont(15, QFont::DemiBold),
                                   AppDesignTokens::of().chromeForeground, brand));
    brandRow->addStretch(1);
    m_column->addWidget(brand);

    auto* ctaBox = new QWidget(this);
    auto* ctaRow = new QHBoxLayout(ctaBox);
    ctaRow->setContentsMargins(12, 0, 12, 8);
    // Adding the parentless bar to this layout reparents it to ctaBox.
    ctaRow->addWidget(buildCompositeCta());
    m_column->addWidget(ctaBox);

    // Recorded before the spacing: the brand and CTA boxes make the count 2, so syncMeeting
    // inserts the recording card at index 2, above the spacing and the navigation.
    m_indicatorIndex = m_column->count();
    m_column->addSpacing(4);

    auto* navBox = new QWidget(this);
    auto* navColumn = new QVBoxLayout(navBox);
    navColumn->setContentsMargins(12, 0, 12, 0);
    navColumn->setSpacing(2);
    for (const NavEntry& entry : kNavEntries) {
        // Copied per row so that each lambda holds its own path.
        const QString path = QString::fromUtf8(entry.path);
        auto* item = new NavItem(entry.icon, QString::fromUtf8(entry.label), [this, path] { navigate(path); }, navBox);
        navColumn->addWidget(item);
        // Both lists grow together, keeping item i paired with path i.
        m_navItems.append(item);
        m_navPaths.append(path);
    }
    m_column->addWidget(navBox);
    // The stretch pushes the account row to the bottom of the column.
    m_column->addStretch(1);
    m_userInfo = new UserInfoSection(container, [this] { navigate(QString::fromLatin1(kSettingsRoute)); }, this);
    m_column->addWidget(m_userInfo);

    // A null router gets no connection; navigate, openCurrentMeeting and syncRoute check for it as
    // well.
    if (m_router)
        connect(m_router, &Router::stackChanged, this, &AppSidebar::syncRoute);
    container.listen(meetingControllerProvider, this,
                     [this](const std::optional<MeetingViewState>&, const MeetingViewState&) { syncMeeting(); });
    // Syncs once so that the first paint shows the current route and meeting.
    syncRoute();
    syncMeeting();
}

bool AppSidebar::isRouteActive(const QString& location, const QString& path)
{
    // Qualified so the call reaches the free function rather than this static member of the same
    // name, which would call itself.
    return cf::isRouteActive(location, path);
}

QWidget* AppSidebar::buildCompositeCta()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("composite-cta"));
    // A plain QWidget paints its style-sheet background only with WA_StyledBackground; the id
    // selector keeps the rule off child widgets.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#composite-cta { background: %1; border-radius: 10px; }")
                           .arg(AppColorScheme::of().primary.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor hover = withOpacity(Qt::white, 0.15);
    auto* start = new AppHoverable(ctaContent(ShellIcon::add, QStringLiteral("开始会议"), false),
                                   [this] { navigate(QString::fromLatin1(kPreMeetingRoute)); }, 10, hover, bar);
    start->setObjectName(QStringLiteral("cta-start-meeting"));
    // Start takes all the width left after the 1 px divider and the fixed 44 px import button.
    row->addWidget(start, 1);
    auto* divider = new QWidget(bar);
    divider->setFixedSize(1, 20);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 64);"));
    row->addWidget(divider, 0, Qt::AlignVCenter);
    auto* import = new AppHoverable(ctaContent(ShellIcon::uploadFile, QString(), true),
                                    [this] { navigate(QString::fromLatin1(kImportingRoute)); }, 10, hover, bar);
    import->setObjectName(QStringLiteral("cta-import"));
    import->setToolTip(QStringLiteral("导入音视频"));
    import->setFixedWidth(44);
    row->addWidget(import);
    return bar;
}

void AppSidebar::navigate(const QString& path)
{
    // The task returned by requestGo is handed to spawn; its result is not used here.
    if (m_router)
        spawn(m_router->requestGo(path));
}

void AppSidebar::openCurrentMeeting()
{
    // The state at the moment of the tap: the meeting may have ended since
    // the indicator was built.
    const MeetingViewState state = m_container.read(meetingControllerProvider);
    if (!m_router)
        return;
    // With no recording any more, the tap falls back to the meetings list.
    if (!state.currentRecordingId) {
        spawn(m_router->requestGo(QString::fromLatin1(kMeetingsRoute)));
        return;
    }
    // A paused meeting reopens with a resume-paused entry, any other with a plain resume entry;
    // both carry the recording id.
    if (state.isMeetingPaused)
        spawn(m_router->requestGo(QString::fromLatin1(kMeetingRoute),
                                  MeetingEntry(MeetingEntryResumePaused{*state.currentRecordingId})));
    else
        spawn(m_router->requestGo(QString::fromLatin1(kMeetingRoute),
                                  MeetingEntry(MeetingEntryResume{*state.currentRecordingId})));
}

void AppSidebar::syncRoute()
{
    // Without a router the location is empty, and each row is matched against that.
    const QString location = m_router ? pathOfLocation(m_router->current().location) : QString();
    // Relies on m_navItems and m_navPaths sharing indices.
    for (qsizetype i = 0; i < m_navItems.size(); ++i)
        m_navItems[i]->setActive(isRouteActive(location, m_navPaths[i]));
}

void AppSidebar::syncMeeting()
{
    const MeetingViewState state = m_container.read(meetingControllerProvider);
    const MeetingSelection selection{state.currentRecordingId, state.isMeetingPaused, state.recordingPersistFailed};
    // m_shown starts empty, so the first call always proceeds; later calls stop here when the id,
    // pause and persist-failure values are unchanged, whatever else in the state changed.
    if (m_shown == selection)
        return;
    m_shown = selection;
    if (!selection.currentRecordingId) {
        // Deleting the card emits destroyed, which schedules the holder's deleteLater through the
        // connection made at creation, so the slot closes too; deleting null on a first call with
        // no recording does nothing.
        delete m_recIndicator;
        m_recIndicator = nullptr;
        return;
    }
    // The start time is known once the meetings list holds the meeting.
    const RecIndicator::Params params{selection.isMeetingPaused, selection.recordingPersistFailed, std::nullopt};
    // An existing card is updated in place, which keeps its pulse running unless the warning state
    // changes.
    if (m_recIndicator) {
        m_recIndicator->setParams(params);
        return;
    }
    // A tap reads the meeting state again in openCurrentMeeting rather than using this selection.
    m_recIndicator = new RecIndicator(params, [this] { openCurrentMeeting(); }, platformPrefersReducedMotion(), this);
    auto* holder = new QWidget(this);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(12, 0, 12, 4);
    // Moved into a holder so that the card gets 12 px side margins and 4 px below.
    m_recIndicator->setParent(holder);
    holderRow->addWidget(m_recIndicator);
    connect(m_recIndicator, &QObject::destroyed, holder, &QObject::deleteLater);
    m_column->insertWidget(m_indicatorIndex, holder);
}

void AppSidebar::paintEvent(QPaintEvent*)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    QPainter painter(this);
    // Fills the background, then a 1 px border in the rightmost column kept free by the layout
    // margin.
    painter.fillRect(rect(), tokens.chromeBackground);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), tokens.chromeBorder);
}

} // namespace cf
