#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace cf {

// A to-do's priority in a pill: red for exactly "高", grey for any other
// text, an empty one too.
class PriorityPill final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriorityPill)

public:
    explicit PriorityPill(const QString& priority, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QColor fillColor() const { return m_fillColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_fillColor;
};

} // namespace cf
