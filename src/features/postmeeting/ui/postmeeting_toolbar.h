#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace cf {

// The bar over the post-meeting page: back to the meetings, the title with
// its time and rename, the transcript and question panel switches, export,
// share and a new meeting. The page fills in and enables what it shows.
class PostMeetingToolbar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingToolbar)

public:
    explicit PostMeetingToolbar(QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* time() const { return m_time; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* transcriptToggle() const { return m_transcriptToggle; }
    QPushButton* qaToggle() const { return m_qaToggle; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* shareButton() const { return m_share; }

signals:
    void backClicked();
    void renameClicked();
    void transcriptToggleClicked();
    void qaToggleClicked();
    void exportClicked();
    void shareClicked();
    void newMeetingClicked();

private:
    QLabel* m_title = nullptr;
    QLabel* m_time = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_transcriptToggle = nullptr;
    QPushButton* m_qaToggle = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_share = nullptr;
};

} // namespace cf
