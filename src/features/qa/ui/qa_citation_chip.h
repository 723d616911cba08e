#pragma once

#include <QString>
#include <QWidget>

namespace cf {

struct RagCitation;

// One cited passage under an answer: a link icon and "[n] passage" on one
// line in the secondary colour on a faint background of it, so that chips
// of one meeting tell their passages apart (the meeting's title when the
// core gave no passage); the tooltip names the meeting and the source. A
// click asks to open the meeting at the passage.
class QaCitationChip final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaCitationChip)

public:
    QaCitationChip(int number, const RagCitation& citation, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
};

} // namespace cf
