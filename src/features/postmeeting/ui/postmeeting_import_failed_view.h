#pragma once

#include <QWidget>

class QLabel;

namespace cf {

// What an imported meeting whose transcription failed shows in place of its
// note: the reason, and to delete it or import the file again.
class PostMeetingImportFailedView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingImportFailedView)

public:
    explicit PostMeetingImportFailedView(QWidget* parent = nullptr);

    // The reason comes from the core: shown as plain text.
    void setReason(const QString& reason);

signals:
    void deleteClicked();
    void importAgainClicked();

private:
    QLabel* m_reason = nullptr;
};

} // namespace cf
