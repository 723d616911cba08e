#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace cf {

// The panel beside (or over) the note with the meeting's transcript or the
// questions about it: a header to close it where it covers the note, the
// transcript/questions switch when the meeting has a note, and the views.
class PostMeetingSidePanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingSidePanel)

public:
    explicit PostMeetingSidePanel(QWidget* parent = nullptr);

    // A view the panel may show; it keeps its scroll and input while another
    // one is shown.
    void addView(QWidget* view);
    // Shows `qa` or `transcript`; the switch between them only with both.
    void showView(bool showsQa, QWidget* current, bool switchShown);
    // Only while the panel covers the note.
    void setHeaderShown(bool shown);

signals:
    void closeClicked();
    void showsQaChosen(bool showsQa);

private:
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_tabBox = nullptr;
    QPushButton* m_tabTranscript = nullptr;
    QPushButton* m_tabQa = nullptr;
    QStackedWidget* m_stack = nullptr;
};

} // namespace cf
