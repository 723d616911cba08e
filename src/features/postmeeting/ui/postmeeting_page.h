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

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace cf {

class AppMarkdownBody;
class PostMeetingPageState;
class ProviderContainer;
class Router;

// The screen of "/postmeeting/:meetingId" in its plain form: the toolbar
// (back, title, rename, export, share, new meeting) over the note, which is
// shown rendered, edited as plain text, saved or discarded, generated when
// there is none, with the loading, importing and error states. Gives the
// page state its snack bars, dialogs, menu, clipboard and navigation.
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
    PostMeetingPageState* state() const { return m_state.get(); }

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

private:
    QWidget* buildToolbar();
    QWidget* buildNoteArea();
    void render();
    void setEditorText(const QString& text);
    QCoro::Task<void> rename();
    QCoro::Task<void> finishEditing();

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::unique_ptr<PostMeetingPageState> m_state;
    bool m_tearingDown = false;
    bool m_left = false;
    bool m_settingEditor = false;
    SavePathChooser m_savePathChooser;

    QLabel* m_title = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_share = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_importing = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_loadError = nullptr;
    QLabel* m_loadErrorMessage = nullptr;
    QWidget* m_noteArea = nullptr;
    QPushButton* m_generate = nullptr;
    QWidget* m_guide = nullptr;
    QPushButton* m_generateEmpty = nullptr;
    QWidget* m_noteBody = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_editCancel = nullptr;
    QPushButton* m_editDone = nullptr;
    QStackedWidget* m_noteStack = nullptr;
    QScrollArea* m_viewScroll = nullptr;
    AppMarkdownBody* m_markdown = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_errorStrip = nullptr;
};

} // namespace cf
