#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace cf {

class AppMarkdownBody;

// Finds where a growing Markdown text may be cut so that what lies before
// the cut renders the same on its own: the start of an unindented line
// after a blank line, outside fenced code, that does not go on an ordered
// list (a list cut in two would number its second part from 1 again).
// Each call reads only what was added since the last one.
struct MarkdownSettledScan {
    qsizetype scanned = 0; // start of the first line not yet complete
    qsizetype lastCut = 0;
    // Every cut found, in order; the last one is lastCut.
    QList<qsizetype> cuts;
    bool previousBlank = false;
    QChar fenceChar;
    qsizetype fenceLength = 0;

    void advance(const QString& text);
};

// An answer's Markdown, rendered through the shell's Markdown body. While
// the answer streams, renders are coalesced to at most one per frame, and
// only the text after the last settled paragraph is rendered again: the
// paragraphs before it stay as they were, so a frame's work does not grow
// with the answer. A burst of text is shown over several frames, a few
// paragraphs each, rather than in one long frame.
class QaAnswerBody final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaAnswerBody)

public:
    explicit QaAnswerBody(QWidget* parent = nullptr);

    // While `streaming`, a cursor follows the text.
    void setAnswer(const QString& content, bool streaming);

    // Renders of the growing part, for tests and measurements.
    int renderCount() const { return m_renderCount; }
    bool renderPending() const { return m_frameTimer.isActive(); }
    // The whole text shown, as rendered.
    QString renderedText() const;

    static constexpr int kFrameMs = 16;
    // About what the Markdown body lays out in a few milliseconds.
    static constexpr qsizetype kCharactersPerFrame = 2000;
    static QString cursorGlyph() { return QStringLiteral("▍"); }

private:
    void scheduleRender();
    void render();
    AppMarkdownBody* addBody();
    void clearBodies();

    QString m_content;
    bool m_streaming = false;
    // Settled paragraphs, one body each, and the body of the tail.
    QList<AppMarkdownBody*> m_settled;
    AppMarkdownBody* m_tail = nullptr;
    qsizetype m_settledLength = 0;
    // Shown in parts since it streamed here.
    bool m_segmented = false;
    MarkdownSettledScan m_scan;
    QString m_shownContent;
    QVBoxLayout* m_layout;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceRender;
    int m_renderCount = 0;
};

} // namespace cf
