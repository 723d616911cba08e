#pragma once

#include <QLayout>
#include <QList>

namespace cf {

// Lays its items out left to right and wraps them onto new lines, for rows
// of chips.
class QaFlowLayout final : public QLayout {
public:
    explicit QaFlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~QaFlowLayout() override;

    void setCentered(bool centered) { m_centered = centered; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    bool m_centered = false;
};

} // namespace cf
