#pragma once

#include <optional>

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace cf {

class AppMarkdownBody;
class ButtonBusyIcon;
class PostMeetingNoteEditor;

// What the note area shows, as the page decides it from its view state.
struct PostMeetingNoteAreaValues {
    // The banner's text about recognition lost to the network; none hides it.
    std::optional<QString> networkGapText;
    bool generating = false;
    bool generateDisabled = false;
    // The generate button over the editable transcript.
    bool showsGenerate = false;
    // The guide to generate a note; the note body otherwise, unless neither
    // (the editable transcript alone).
    bool showsGuide = false;
    bool showsBody = false;
    // The error message under the button that offered a generation, to say
    // why it could not start.
    bool generateErrorShown = false;
    // "去设置" beside that message: the cloud features are off.
    bool generateOffersSettings = false;
    bool editing = false;
    bool busy = false;
    // The note's Markdown, shown rendered and given to the editor while not
    // editing.
    QString content;
    // Shown under a generate button when generateErrorShown, else in the
    // strip under the note: said once.
    std::optional<QString> errorMessage;
};

// The post-meeting page's body for a loaded meeting: the network gap
// banner, the generate button and the guide to generate a note, the note
// rendered or in its editor with the edit actions, and the error strip.
// The page puts the editable transcript of a meeting without a note in it.
class PostMeetingNoteArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingNoteArea)

public:
    explicit PostMeetingNoteArea(QWidget* parent = nullptr);

    void render(const PostMeetingNoteAreaValues& values);
    void setGuideCounts(const QString& text);
    // Under the generate button, taking the free height.
    void insertTranscript(QWidget* transcript);

    PostMeetingNoteEditor* editor() const { return m_editor; }
    AppMarkdownBody* markdown() const { return m_markdown; }
    QScrollArea* noteScroll() const { return m_viewScroll; }

signals:
    void generateClicked();
    void cloudSettingsClicked();
    void viewTranscriptClicked();
    void editClicked();
    void cancelClicked();
    void doneClicked();

private:
    QFrame* m_gapBanner = nullptr;
    QLabel* m_gapText = nullptr;
    QPushButton* m_generate = nullptr;
    ButtonBusyIcon* m_generateBusy = nullptr;
    QWidget* m_generateErrorRow = nullptr;
    QLabel* m_generateError = nullptr;
    QPushButton* m_generateSettings = nullptr;
    QWidget* m_guide = nullptr;
    QPushButton* m_generateEmpty = nullptr;
    ButtonBusyIcon* m_generateEmptyBusy = nullptr;
    QLabel* m_guideCounts = nullptr;
    QWidget* m_noteBody = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_editCancel = nullptr;
    QPushButton* m_editDone = nullptr;
    ButtonBusyIcon* m_editDoneBusy = nullptr;
    QStackedWidget* m_noteStack = nullptr;
    QScrollArea* m_viewScroll = nullptr;
    AppMarkdownBody* m_markdown = nullptr;
    PostMeetingNoteEditor* m_editor = nullptr;
    QLabel* m_errorStrip = nullptr;
};

} // namespace cf
