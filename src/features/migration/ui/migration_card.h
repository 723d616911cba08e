#pragma once

#include <functional>

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>

namespace cf {

// One action of the migration page: an icon on a small rounded tile, the
// title above the subtitle and a trailing chevron; the whole card is one
// tap target.
class MigrationCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MigrationCard)

public:
    // `glyph` is the icon already drawn in its colour.
    MigrationCard(QPixmap glyph, QColor tileColor, const QString& title, const QString& subtitle,
                  std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

} // namespace cf
