/*
 * Declares the sidebar's widgets: NavItem rows and the UserInfoSection account row, each taking a
 * tap callback, and AppSidebar, which holds them. AppSidebar also keeps the route path of each nav
 * row and the meeting selection that its RecIndicator last reflected, so it can tell when the card
 * must change.
 */
#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "ui/theme/shell_icons.h"

class QLabel;
class QVBoxLayout;

namespace cf {

class ProviderContainer;
class RecIndicator;
class Router;

// One navigation row: 36 px, filled in the primary colour when active.
class NavItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavItem)

public:
    NavItem(ShellIcon icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QString label() const { return m_label; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ShellIcon m_icon;
    QString m_label;
    std::function<void()> m_onTap;
    bool m_active = false;
    bool m_hovered = false;
};

// The account row at the foot of the sidebar.
class UserInfoSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserInfoSection)

public:
    UserInfoSection(ProviderContainer& container, std::function<void()> onTap, QWidget* parent = nullptr);
    QString label() const;
    bool showsFilledIcon() const { return m_filled; }
    // Reads the registry again.
    void refresh();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProviderContainer& m_container;
    std::function<void()> m_onTap;
    QLabel* m_label;
    QWidget* m_avatar;
    bool m_filled = false;
    bool m_hovered = false;
};

// The fixed 220 px column: brand, the two start actions, the recording
// indicator, navigation and the account row.
class AppSidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSidebar)

public:
    AppSidebar(Router* router, ProviderContainer& container, QWidget* parent = nullptr);

    // Forwards to the free isRouteActive; syncRoute uses it for each row.
    static bool isRouteActive(const QString& location, const QString& path);

    RecIndicator* recIndicator() const { return m_recIndicator; }
    QList<NavItem*> navItems() const { return m_navItems; }
    UserInfoSection* userInfo() const { return m_userInfo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The three values of the meeting state that the card depends on; the defaulted == lets
    // syncMeeting skip changes to anything else.
    struct MeetingSelection {
        std::optional<QString> currentRecordingId;
        bool isMeetingPaused = false;
        bool recordingPersistFailed = false;
        bool operator==(const MeetingSelection&) const = default;
    };

    QWidget* buildCompositeCta();
    void navigate(const QString& path);
    void openCurrentMeeting();
    void syncRoute();
    void syncMeeting();

    // QPointer becomes null if the router is destroyed, which the null checks in navigate,
    // openCurrentMeeting and syncRoute rely on.
    QPointer<Router> m_router;
    ProviderContainer& m_container;
    QVBoxLayout* m_column;
    // Layout index at which the recording card's holder is inserted; set once in the constructor.
    int m_indicatorIndex = 0;
    // Null while no meeting records; the holder widget it lives in is deleted along with it.
    RecIndicator* m_recIndicator = nullptr;
    QList<NavItem*> m_navItems;
    // Route paths, index-matched to m_navItems.
    QList<QString> m_navPaths;
    UserInfoSection* m_userInfo = nullptr;
    // Empty until the first syncMeeting, so that call never compares equal.
    std::optional<MeetingSelection> m_shown;
};

// The width passed to setFixedWidth in the AppSidebar constructor.
inline constexpr int kSidebarWidth = 220;

} // namespace cf
