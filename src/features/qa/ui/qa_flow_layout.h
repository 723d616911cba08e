#pragma once

#include "ui/widgets/wrapping_layout.h"

namespace cf {

// Lays its items out left to right and wraps them onto new lines, for rows
// of chips.
class QaFlowLayout final : public WrappingLayout {
public:
    explicit QaFlowLayout(QWidget* parent = nullptr, int spacing = 6);

    void setCentered(bool centered) { m_centered = centered; }

    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    int arrange(const QRect& rect, bool apply) const override;

    int m_spacing;
    bool m_centered = false;
};

} // namespace cf
