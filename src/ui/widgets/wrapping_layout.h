#pragma once

#include <QLayout>
#include <QList>

namespace cf {

// What every layout that wraps its items onto lines shares: it owns its
// items, has no margins of its own to start with, takes the height its
// items need at a given width and never asks for more room than that.
// Subclasses decide where the items go.
class WrappingLayout : public QLayout {
public:
    ~WrappingLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    explicit WrappingLayout(QWidget* parent);

    const QList<QLayoutItem*>& items() const { return m_items; }
    // Places the items in `rect` (only measures when `apply` is false) and
    // returns the height they take.
    virtual int arrange(const QRect& rect, bool apply) const = 0;

private:
    QList<QLayoutItem*> m_items;
};

} // namespace cf
