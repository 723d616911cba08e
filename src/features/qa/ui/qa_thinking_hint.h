#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace cf {

// Opacity of blinking dot `index` (0, 1 or 2) at phase `t` in [0, 1): the
// brightness walks from the first dot to the third.
double thinkingDotOpacity(double t, int index);

// The hint shown while an answer has no text yet: a sparkle, the stage's
// word (cross-faded when it changes) and three blinking dots, all in the
// secondary text colour. The repeating animation runs while shown.
class QaThinkingHint final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaThinkingHint)

public:
    explicit QaThinkingHint(QWidget* parent = nullptr);

    void setWord(const QString& word);
    QString word() const;
    double phase() const;

    static constexpr int kCycleMs = 1200;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_word;
    QWidget* m_dots;
    QVariantAnimation* m_blink;
    QVariantAnimation* m_fade;
};

} // namespace cf
