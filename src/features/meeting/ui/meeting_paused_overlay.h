#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace cf {

// Lies over the whole meeting layout during a user pause: a scrim and a card
// with the pause text, "继续会议" (when resuming is offered) and "结束会议".
// It takes every click and key meant for what lies under it.
class MeetingPausedOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingPausedOverlay)

public:
    MeetingPausedOverlay(std::function<void()> onResume, std::function<void()> onEnd, QWidget* parent = nullptr);

    // `degradedText` replaces "会议已暂停" when there is one.
    void setValues(const std::optional<QString>& degradedText, bool canResume);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QLabel* m_title = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_end = nullptr;
};

} // namespace cf
