#pragma once

#include <optional>

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace cf {

struct NoticeStripStyle {
    QColor background = QColor();
    QColor text = QColor();
    bool semiBold = false;
    QMargins margins{16, 6, 12, 6};
};

// A coloured strip across a page under its header: one wrapped line of
// plain text and, at its end, text buttons. Hidden until it has a text.
class AppNoticeStrip final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNoticeStrip)

public:
    // `key` names the strip, `textKey` its label.
    AppNoticeStrip(const QString& key, const QString& textKey, const NoticeStripStyle& style,
                   QWidget* parent = nullptr);

    // A text button at the end of the strip; an invalid colour keeps the
    // theme's. The caller connects it.
    QPushButton* addAction(const QString& label, const QString& key, const QColor& color = QColor());
    // Shows the strip with `text`; none or an empty text hides it.
    void setText(const std::optional<QString>& text);
    QString text() const;

private:
    QHBoxLayout* m_row = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace cf
