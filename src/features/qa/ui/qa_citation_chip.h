#pragma once

#include <QString>
#include <QWidget>

namespace cf {

// One cited meeting under an answer: a link icon and "[n] title" on one
// line in the secondary colour on a faint background of it. A click asks
// to open the meeting.
class QaCitationChip final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaCitationChip)

public:
    QaCitationChip(int number, const QString& meetingTitle, QWidget* parent = nullptr);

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
