#pragma once

#include <QLayout>
#include <QList>

namespace cf {

// Lays its items out left to right and wraps them onto the next row when the
// width runs out, with the same spacing between items and between rows.
class TermsFlowLayout final : public QLayout {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermsFlowLayout)

public:
    explicit TermsFlowLayout(int spacing, QWidget* parent = nullptr);
    ~TermsFlowLayout() override;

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
    // Places the items in `rect` (only measures when `apply` is false) and
    // returns the height they take.
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_gap;
};

} // namespace cf
