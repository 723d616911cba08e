#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/postmeeting/logic/transcript_drawer_controller.h"
#include "features/postmeeting/logic/transcript_drawer_host.h"
#include "features/postmeeting/logic/transcript_drawer_source.h"
#include "native/generated/core_types.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace cf {

class AppSnackBar;
class SpeakerLabelPanel;
class TranscriptDrawerList;
class TranscriptDrawerListModel;

// The final transcript of one finished meeting: segments with their time
// and speaker, gap tiles for the stretches without network, chips for the
// starred segments, speaker naming and a star per segment. The editable
// form adds inline editing, find and replace-all over the whole transcript,
// and undo of the newest change. Two drawers of one meeting share the
// transcript and the undo stack; each has its own editor and find row. What
// the edits do and tell the user is its TranscriptDrawerController's; it
// reaches nothing but the source its page hands it.
class TranscriptDrawerView final : public QWidget, public TranscriptDrawerHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptDrawerView)

public:
    TranscriptDrawerView(std::shared_ptr<const TranscriptDrawerSource> source, QString meetingId, bool editable,
                         QWidget* parent = nullptr);
    ~TranscriptDrawerView() override;

    QString meetingId() const { return m_meetingId; }
    bool isEditable() const { return m_editable; }

    // For the page's shortcuts: Ctrl+F, Esc (false when the row was not
    // open, so the page goes on) and Ctrl+Z outside editable text. The
    // drawer also takes them itself when focused children leave them.
    void focusFindField();
    bool closeReplaceBar();
    void handleUndoShortcut();

    // Lands the segment's tile at 30 % of the list's height.
    void scrollToSegment(const QString& segmentId);
    // Scrolls to the segment and marks its tile, as soon as the segment is
    // loaded and the list on screen; the mark stays until another one.
    void markSegment(const QString& segmentId);
    // The marked tile's segment; empty while none is marked.
    QString markedSegmentId() const;

    // Each completes when the core has answered; an answer arriving after
    // the drawer has gone changes nothing and shows nothing.
    QCoro::Task<void> startEdit(QString segmentId);
    void cancelEdit();
    QCoro::Task<bool> saveEdit(QString segmentId);
    QCoro::Task<void> doReplaceAll();
    QCoro::Task<void> doUndo();
    QCoro::Task<void> addHotword(QString word);
    QCoro::Task<void> toggleKey(QString segmentId);

    TranscriptDrawerList* listView() const { return m_list; }
    TranscriptDrawerListModel* model() const { return m_model; }
    TranscriptDrawerController* controller() const { return m_controller.get(); }
    const std::optional<QString>& editingSegmentId() const;
    bool isReplaceBarShown() const { return m_showReplaceBar; }
    bool isReplacing() const;
    bool isSwitching() const;
    bool isSaving() const;
    // The text field of the open editor; null when none is on screen.
    QPlainTextEdit* editField() const;
    // An open editor holds text the core does not have yet (typed, or on
    // its way to the core).
    bool hasUnsavedEdit() const;
    // The open editor's segment is loaded and no save of it is on its way.
    bool canSaveOpenEdit() const;

    void showError(const QString& message) override;
    void showSuccess(const QString& message) override;
    void showReplaced(const QString& message, const std::optional<QString>& hotword) override;
    void dismissReplaced() override;
    void dismissNotice() override;

signals:
    // The inline editor closed, or a save or a switch of it ended.
    void editSettled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyPendingMark();
    QWidget* buildContent();
    QWidget* buildEditRow();
    void render();
    void renderKeySegments(const QList<KeySegment>& shown);
    void updateMatchCount();
    void onDrawerState();
    void updateControls();
    void syncEditor();
    void removeEditor();
    void updateEditorHeight();
    void setReplaceBarShown(bool shown);
    QList<TranscriptSegment> currentSegments() const;

    std::shared_ptr<const TranscriptDrawerSource> m_source;
    QString m_meetingId;
    bool m_editable;
    std::unique_ptr<TranscriptDrawerController> m_controller;
    // The segment whose editor the rows were last drawn with.
    std::optional<QString> m_shownEditingId;

    bool m_showReplaceBar = false;
    // A segment to mark once it is loaded and on screen.
    QString m_pendingMark;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    QPointer<QPlainTextEdit> m_editField;
    // Where the field takes its mouse presses.
    QPointer<QWidget> m_editFieldViewport;
    // Set while the click that opened the editor may still be the first
    // half of a double click, whose second half then lands on the editor.
    bool m_openingClick = false;
    QPointer<QToolButton> m_editCancel;
    QPointer<QToolButton> m_editSave;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_content = nullptr;

    QWidget* m_replaceRow = nullptr;
    QPushButton* m_replaceToggle = nullptr;
    QToolButton* m_undo = nullptr;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QLabel* m_matchCount = nullptr;
    QPushButton* m_replaceAll = nullptr;
    qsizetype m_matches = 0;
    // The bar offering to undo the last replace-all, while it is shown.
    QPointer<AppSnackBar> m_replaceBar;

    SpeakerLabelPanel* m_speakers = nullptr;
    QWidget* m_keyBar = nullptr;
    QLabel* m_keyCount = nullptr;
    QWidget* m_chips = nullptr;
    QList<KeySegment> m_shownKeys;

    TranscriptDrawerListModel* m_model = nullptr;
    TranscriptDrawerList* m_list = nullptr;
};

} // namespace cf
