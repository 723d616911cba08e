#pragma once

#include <QWidget>

class QPainter;

namespace cf {

// Paints the product mark into a square; the compact variant (at most
// 32 px) has a heavier stroke and no dots.
class AppBrandLogoPainter final {
public:
    explicit AppBrandLogoPainter(bool compact)
        : m_compact(compact)
    {
    }
    static AppBrandLogoPainter forSize(qreal size) { return AppBrandLogoPainter(size <= 32); }

    bool compact() const { return m_compact; }
    void paint(QPainter& painter, qreal size) const;

    bool operator==(const AppBrandLogoPainter&) const = default;

private:
    bool m_compact;
};

// The product mark at a fixed square size (20 in the title bar, 28 in the
// sidebar, 56 on the login and onboarding pages).
class AppBrandLogo final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBrandLogo)

public:
    explicit AppBrandLogo(int size, QWidget* parent = nullptr);

    void setLogoSize(int size);
    int logoSize() const { return m_size; }
    AppBrandLogoPainter logoPainter() const { return AppBrandLogoPainter::forSize(m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace cf
