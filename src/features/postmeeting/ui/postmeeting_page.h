#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/postmeeting/logic/postmeeting_page_host.h"
#endif

#include "core/routing/cited_passage.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace cf {

class AppMarkdownBody;
class ButtonBusyIcon;
class PostMeetingPageController;
class ProviderContainer;
class RagQaView;
class Router;
class TranscriptDrawerView;

// The screen of "/postmeeting/:meetingId": the toolbar over the note area
// and, when open, the side panel with the transcript or the questions about
// the meeting, beside the note on a wide window and over it on a narrow one.
// The note is shown rendered, or edited beside (or switched with) its
// preview; a meeting without a note shows its editable transcript or the
// guide to generate one. Gives its controller its snack bars, dialogs, menu,
// clipboard and navigation, and takes the page's shortcuts when the focused
// child leaves them.
class PostMeetingPage final : public QWidget, public PostMeetingPageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingPage)

public:
    PostMeetingPage(ProviderContainer& container, Router* router, QString meetingId, QWidget* parent = nullptr);
    ~PostMeetingPage() override;

    // Where exports go: the save-file dialog unless replaced (scripted
    // choices in tests).
    using SavePathChooser =
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString suggestedName, QString extension)>;
    void setSavePathChooser(SavePathChooser chooser) { m_savePathChooser = std::move(chooser); }

    // Made on the first turn of the event loop after the page; null before.
    PostMeetingPageController* controller() const { return m_controller.get(); }

    bool isShown() const override;
    int windowWidth() const override;
    void showSuccess(const QString& message) override;
    void showError(const QString& message) override;
    void showInfo(const QString& message) override;
    QCoro::Task<std::optional<bool>> confirm(PostMeetingConfirmRequest request) override;
    QCoro::Task<std::optional<NoteFormat>> chooseFormat() override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                       QString extension) override;
    void showShareDialog(const QString& url, const QString& password) override;
    bool setClipboardText(const QString& text) override;
    void go(const QString& location) override;

    // The editable transcript of a meeting without a note; null otherwise.
    TranscriptDrawerView* editableDrawer() const;
    // The transcript of the side panel once it was opened; null before.
    TranscriptDrawerView* panelDrawer() const;

    // Opened from a citation: once the meeting has loaded, shows and marks
    // the cited segment in the transcript (opening the side panel beside a
    // note) or the cited line of the note.
    void showCitedPassage(const CitedPassage& passage);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildNoteArea();
    QWidget* buildImportFailedView();
    QWidget* buildEditorArea(QWidget* parent);
    QWidget* buildSidePanel(QWidget* parent);
    void render();
    void renderTitle();
    void renderSidePanel();
    void renderGuideCounts();
    void layoutBodyArea();
    void layoutEditorArea();
    void renderPreview();
    void setEditorText(const QString& text);
    bool focusInTextField() const;
    void showPendingCitation();
    void markNoteLine(const QString& text);
    QCoro::Task<void> rename();
    QCoro::Task<void> storeHeldEdit();
    QCoro::Task<void> finishEditing();

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::unique_ptr<PostMeetingPageController> m_controller;
    bool m_tearingDown = false;
    bool m_left = false;
    bool m_settingEditor = false;
    SavePathChooser m_savePathChooser;
    std::optional<CitedPassage> m_citedPassage;

    QString m_fullTitle;
    QLabel* m_title = nullptr;
    QLabel* m_time = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_transcriptToggle = nullptr;
    QPushButton* m_qaToggle = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_share = nullptr;
    QWidget* m_bodyArea = nullptr;
    QStackedWidget* m_body = nullptr;
    QFrame* m_panelDivider = nullptr;
    QWidget* m_sidePanel = nullptr;
    QWidget* m_panelHeader = nullptr;
    QLabel* m_panelTitle = nullptr;
    QWidget* m_drawerTab = nullptr;
    QPushButton* m_drawerTabTranscript = nullptr;
    QPushButton* m_drawerTabQa = nullptr;
    QStackedWidget* m_panelStack = nullptr;
    QPointer<TranscriptDrawerView> m_panelDrawer;
    QPointer<RagQaView> m_qaView;
    QWidget* m_gapBanner = nullptr;
    QLabel* m_gapText = nullptr;
    QPointer<TranscriptDrawerView> m_editableDrawer;
    // The held edit of the editable transcript was sent once; the user's own
    // save or cancel decides after a refusal.
    bool m_heldEditStored = false;
    QWidget* m_importing = nullptr;
    QWidget* m_importFailed = nullptr;
    QLabel* m_importFailedReason = nullptr;
    QLabel* m_generateError = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_loadError = nullptr;
    QLabel* m_loadErrorMessage = nullptr;
    QWidget* m_noteArea = nullptr;
    QPushButton* m_generate = nullptr;
    ButtonBusyIcon* m_generateBusy = nullptr;
    ButtonBusyIcon* m_generateEmptyBusy = nullptr;
    QWidget* m_guide = nullptr;
    QPushButton* m_generateEmpty = nullptr;
    QLabel* m_guideCounts = nullptr;
    QWidget* m_noteBody = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_editCancel = nullptr;
    QPushButton* m_editDone = nullptr;
    ButtonBusyIcon* m_editDoneBusy = nullptr;
    QStackedWidget* m_noteStack = nullptr;
    QScrollArea* m_viewScroll = nullptr;
    AppMarkdownBody* m_markdown = nullptr;
    QWidget* m_editorArea = nullptr;
    QWidget* m_editorTab = nullptr;
    QPushButton* m_editorTabEdit = nullptr;
    QPushButton* m_editorTabPreview = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QFrame* m_editorDivider = nullptr;
    QScrollArea* m_preview = nullptr;
    AppMarkdownBody* m_previewBody = nullptr;
    QLabel* m_previewHint = nullptr;
    QTimer* m_previewTimer = nullptr;
    // The narrow editor's tab; kept across leaving and re-entering edit mode.
    bool m_showPreview = false;
    QLabel* m_errorStrip = nullptr;
};

} // namespace cf
