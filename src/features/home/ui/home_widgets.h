#pragma once

#include <functional>
#include <optional>

#include <QFrame>
#include <QString>

#include "native/generated/core_types.h"
#include "ui/theme/app_icons.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace cf {

// A card that reacts to a click anywhere on it, or to Enter or Space while
// it holds the keyboard focus (Tab reaches it).
class ClickableCard : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClickableCard)

public:
    ClickableCard(std::function<void()> onTap, QWidget* parent);
    ~ClickableCard() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

struct CtaCardOptions {
    AppIcon icon;
    QColor iconBackground;
    QColor iconColor;
    QString title;
    QString subtitle;
    QString actionLabel;
    std::function<void()> onTap;
};

// A large call-to-action card: icon tile, title, subtitle, action label.
class CtaCard final : public ClickableCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CtaCard)

public:
    CtaCard(const CtaCardOptions& options, QWidget* parent);
    ~CtaCard() override;
};

// One of the recent meetings on the home page; a click opens it. Its tool
// tip is the meetings page card's: the title, and why a failed import
// failed.
class RecentMeetingItem final : public ClickableCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecentMeetingItem)

public:
    RecentMeetingItem(const Meeting& meeting, bool isCurrentRecording,
                      const std::optional<QString>& importFailureReason, std::function<void()> onTap,
                      QWidget* parent);
    ~RecentMeetingItem() override;
};

// "你有一场未完成的会议" with "恢复会议" and a close icon. While busy the
// action reads "处理中..." and neither it nor the close icon reacts.
class RecoveryBanner final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecoveryBanner)

public:
    RecoveryBanner(Meeting meeting, std::function<void()> onTap, std::function<void()> onDismiss, QWidget* parent);
    ~RecoveryBanner() override;

    const Meeting& meeting() const { return m_meeting; }
    void setMeeting(Meeting meeting) { m_meeting = std::move(meeting); }
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    bool isHovering() const { return m_hovering; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateAction();

    Meeting m_meeting;
    std::function<void()> m_onTap;
    std::function<void()> m_onDismiss;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    bool m_busy = false;
    bool m_hovering = false;
};

} // namespace cf
