#pragma once

#include <QLabel>
#include <QString>

namespace cf {

// One line of plain text cut with an ellipsis at whatever width it gets.
class ImportElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportElidedLabel)

public:
    explicit ImportElidedLabel(QWidget* parent = nullptr);
    ~ImportElidedLabel() override;

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace cf
