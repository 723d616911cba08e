#pragma once

#include <functional>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "features/recordings/ui/recording_glyphs.h"
#include "native/generated/core_types.h"

class QPropertyAnimation;
class QToolButton;

namespace cf {

// One recording: tile, label, size and time, and the export and delete
// buttons. A tap elsewhere on the row exports as well; a swipe from right to
// left asks to delete it, and the row springs back whatever the answer.
class RecordingRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingRow)

public:
    RecordingRow(RecordingInfo info, std::function<void()> onDelete, std::function<void()> onExport,
                 QWidget* parent = nullptr);

    const RecordingInfo& info() const { return m_info; }
    // The part that moves with the swipe; at x 0 when at rest.
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent();
    QToolButton* iconButton(RecordingGlyph glyph, const QColor& color, const QString& tip, const QString& key,
                            std::function<void()> RecordingRow::*action);
    void setOffset(int offset);
    void springBack();

    RecordingInfo m_info;
    std::function<void()> m_onDelete;
    std::function<void()> m_onExport;
    QWidget* m_content = nullptr;
    QPointer<QPropertyAnimation> m_spring;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_swiping = false;
    int m_offset = 0;
};

} // namespace cf
