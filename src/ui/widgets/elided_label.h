#pragma once

#include <QLabel>
#include <QString>

namespace cf {

// One line of plain text cut with an ellipsis at whatever width it gets;
// the full text is its tool tip.
class ElidedLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QString fullText, QWidget* parent = nullptr);
    ~ElidedLabel() override;

    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_fullText;
};

} // namespace cf
