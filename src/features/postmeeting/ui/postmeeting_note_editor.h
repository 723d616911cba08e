#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace cf {

class AppMarkdownBody;

// The note in edit mode: the Markdown source beside its rendered preview on
// a wide area, or one of the two behind an edit/preview switch on a narrow
// one. The preview follows the typing at most every 200 ms.
class PostMeetingNoteEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PostMeetingNoteEditor)

public:
    explicit PostMeetingNoteEditor(QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text without a textEdited(), the cursor at its end and
    // the preview at once.
    void setText(const QString& text);
    void setReadOnly(bool readOnly);
    // Shows the source, the preview or both, as the width allows and the
    // switch says.
    void relayout();

signals:
    // The user changed the text.
    void textEdited(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderPreview();

    QWidget* m_tab = nullptr;
    QPushButton* m_tabEdit = nullptr;
    QPushButton* m_tabPreview = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QFrame* m_divider = nullptr;
    QScrollArea* m_preview = nullptr;
    AppMarkdownBody* m_previewBody = nullptr;
    QLabel* m_previewHint = nullptr;
    QTimer* m_previewTimer = nullptr;
    // The narrow editor's tab; kept across leaving and re-entering edit mode.
    bool m_showPreview = false;
    bool m_settingText = false;
};

} // namespace cf
