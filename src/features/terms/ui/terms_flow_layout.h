#pragma once

#include "ui/widgets/wrapping_layout.h"

namespace cf {

// Lays its items out left to right and wraps them onto the next row when the
// width runs out, with the same spacing between items and between rows.
class TermsFlowLayout final : public WrappingLayout {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermsFlowLayout)

public:
    explicit TermsFlowLayout(int spacing, QWidget* parent = nullptr);

    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    int arrange(const QRect& rect, bool apply) const override;

    int m_gap;
};

} // namespace cf
