#pragma once

#include <QLabel>
#include <QTextLayout>

namespace cf {

// A plain-text label that wraps at word boundaries and, where one word is
// wider than a line (a long file name without spaces), inside that word, so
// no part of the text is ever cut off; its narrowest width is a character's,
// never the longest word's. Text, font, colour and alignment are a QLabel's.
class WrapAnywhereLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrapAnywhereLabel)

public:
    explicit WrapAnywhereLabel(QWidget* parent = nullptr);
    ~WrapAnywhereLabel() override;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out into lines of `width` pixels; answers its height.
    qreal layOut(qreal width) const;
    int horizontalMargins() const;
    int verticalMargins() const;

    mutable QTextLayout m_layout;
};

} // namespace cf
