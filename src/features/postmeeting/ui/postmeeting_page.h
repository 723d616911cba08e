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
#include "platform/async/clock.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace cf {

class PostMeetingImportFailedView;
class PostMeetingNoteArea;
class PostMeetingPageController;
class PostMeetingSidePanel;
class PostMeetingToolbar;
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
    // `clock` times the generation's cooldown and rechecks (the event loop's
    // when none).
    PostMeetingPage(ProviderContainer& container, Router* router, QString meetingId,
                    std::unique_ptr<Clock> clock = nullptr, QWidget* parent = nullptr);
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
    void buildNoteArea();
    void buildImportFailedView();
    void buildSidePanel(QWidget* parent);
    void render();
    void renderTitle();
    void renderSidePanel();
    void renderGuideCounts();
    void layoutBodyArea();
    void setEditorText(const QString& text);
    bool focusInTextField() const;
    void showPendingCitation();
    void markNoteLine(const QString& text);
    QCoro::Task<void> rename();
    QCoro::Task<void> storeHeldEdit();
    QCoro::Task<void> finishEditing();
    QCoro::Task<bool> confirmLeaving();

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    // Handed to the controller when it is made.
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<PostMeetingPageController> m_controller;
    bool m_tearingDown = false;
    bool m_left = false;
    SavePathChooser m_savePathChooser;
    std::optional<CitedPassage> m_citedPassage;

    QString m_fullTitle;
    PostMeetingToolbar* m_toolbar = nullptr;
    QWidget* m_bodyArea = nullptr;
    QStackedWidget* m_body = nullptr;
    QFrame* m_panelDivider = nullptr;
    PostMeetingSidePanel* m_sidePanel = nullptr;
    QPointer<TranscriptDrawerView> m_panelDrawer;
    QPointer<RagQaView> m_qaView;
    QPointer<TranscriptDrawerView> m_editableDrawer;
    // The held edit of the editable transcript was sent once; the user's own
    // save or cancel decides after a refusal.
    bool m_heldEditStored = false;
    QWidget* m_importing = nullptr;
    PostMeetingImportFailedView* m_importFailed = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_loadError = nullptr;
    QLabel* m_loadErrorMessage = nullptr;
    PostMeetingNoteArea* m_noteArea = nullptr;
};

} // namespace cf
