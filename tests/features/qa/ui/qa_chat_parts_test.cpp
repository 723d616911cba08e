// The chat's parts outside its message list: the question field (Enter
// sends but not with Shift or while an input method composes, it grows to
// four lines), where a streaming answer's Markdown may be cut, cited
// numbers, the citation chips' labels and tooltips, and the hint's dots.

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "features/qa/logic/rag_frames.h"
#include "features/qa/ui/qa_answer_settle.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_citations.h"
#include "features/qa/ui/qa_question_input.h"
#include "features/qa/ui/qa_thinking_hint.h"
#include "support/text_chunks.h"

// Registers Qt::KeyboardModifiers as a metatype so it can be a column in the key test's data table
// and be read back with QFETCH.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace cf {

using test::chunksOf;

class QaChatPartsTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row presses one key on a field holding "问题" with the cursor at its end, and text is
    // what the field should hold afterwards. Key_Enter with KeypadModifier sends just as Return
    // does, while Shift+Return inserts a line break instead of sending.
    void enterSendsOnlyWithoutShiftAndComposition_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("text");
        QTest::newRow("enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << true << "问题";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false
                                      << true << "问题";
        QTest::newRow("shift+enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
                                     << false << "问题\n";
        QTest::newRow("enter while composing")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << false << "问题\n";
    }

    void enterSendsOnlyWithoutShiftAndComposition()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, composing);
        QFETCH(bool, sends);
        QFETCH(QString, text);
        // The field is shown so key clicks and input method events reach it as they would on
        // screen.
        QaQuestionInput input;
        input.show();
        input.setPlainText(QStringLiteral("问题"));
        // With the cursor at the end, the line break from Shift+Return lands after the text, which
        // gives "问题\n".
        input.moveCursor(QTextCursor::End);
        QSignalSpy sent(&input, &QaQuestionInput::sendRequested);
        if (composing) {
            // A preedit string with no attributes starts a composition without changing the
            // committed text, and isComposing reports it from then on.
            QInputMethodEvent preedit(QStringLiteral("wen"), {});
            QCoreApplication::sendEvent(&input, &preedit);
            QVERIFY(input.isComposing());
        }
        // The key is stored as an int in the table and cast back to Qt::Key for keyClick.
        QTest::keyClick(&input, static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(sent.count(), sends ? 1 : 0);
        // While a composition runs, only the signal count is checked, not the text.
        if (!composing)
            QCOMPARE(input.toPlainText(), text);
        // A committed composition ends it: Enter sends again.
        QInputMethodEvent commit;
        // An event that carries only an empty commit string closes the composition. It is sent in
        // every row and must leave the field not composing, whether or not a composition was
        // running.
        commit.setCommitString(QString());
        QCoreApplication::sendEvent(&input, &commit);
        QVERIFY(!input.isComposing());
    }

    // The empty field's height is one line. Two lines make it taller, and from four lines on the
    // height stays put while the extra lines scroll.
    void fieldGrowsToFourLinesThenScrolls()
    {
        QaQuestionInput input;
        // Only the width is set and the field keeps the height it chose, so the first measurement
        // is its one-line height.
        input.resize(300, input.height());
        input.show();
        const int oneLine = input.height();
        input.setPlainText(QStringLiteral("一\n二"));
        QVERIFY(input.height() > oneLine);
        input.setPlainText(QStringLiteral("一\n二\n三\n四"));
        const int fourLines = input.height();
        input.setPlainText(QStringLiteral("一\n二\n三\n四\n五\n六"));
        // Six lines give the same height as four, because the field stops growing at four.
        QCOMPARE(input.height(), fourLines);
    }

    // lastCut is the index just after the last blank line where settled text may be split off, or
    // 0 when there is none. In "一段\n\n二段" the blank line ends at index 3, so the cut is 4, where
    // "二" starts. After a closed fence, "```\n一\n```\n\n二" cuts at 11. A bare "12" may still
    // become an ordered item, so it gets no cut, but "12 个人" is text and cuts at 4. "一\n\n二\n\n三"
    // cuts at 6, the later of its two blank lines.
    void settledCutsAvoidFencesIndentsAndOrderedLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("cut");
        QTest::newRow("no blank line") << "一段\n还是一段" << qsizetype(0);
        QTest::newRow("after a blank line") << "一段\n\n二段" << qsizetype(4);
        QTest::newRow("not before an indented line") << "一段\n\n    代码" << qsizetype(0);
        QTest::newRow("not inside a fence") << "```\n一\n\n二\n```" << qsizetype(0);
        QTest::newRow("after a closed fence") << "```\n一\n```\n\n二" << qsizetype(11);
        QTest::newRow("tilde fence not closed by backticks") << "~~~\n\n```\n\n二" << qsizetype(0);
        QTest::newRow("not before an ordered item") << "1. 一\n\n2. 二" << qsizetype(0);
        QTest::newRow("not before a number still arriving") << "一段\n\n12" << qsizetype(0);
        QTest::newRow("before a number that is text") << "一段\n\n12 个人" << qsizetype(4);
        QTest::newRow("bullets may part") << "- 一\n\n- 二" << qsizetype(5);
        QTest::newRow("the last cut wins") << "一\n\n二\n\n三" << qsizetype(6);
    }

    void settledCutsAvoidFencesIndentsAndOrderedLists()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, cut);
        // Here advance gets the whole text at once.
        MarkdownSettledScan whole;
        whole.advance(text);
        QCOMPARE(whole.lastCut, cut);
        // Read as it streams in, chunk by chunk, the cut is the same.
        MarkdownSettledScan streamed;
        QString growing;
        // chunksOf splits the text into pieces. Each advance call gets all the text so far, not
        // only the newest piece, and the final cut must match the one-shot scan wherever the
        // splits fall.
        for (const QString& chunk : chunksOf(text)) {
            growing += chunk;
            streamed.advance(growing);
        }
        QCOMPARE(streamed.lastCut, cut);
    }

    // citedIndices keeps each number from 1 to the citation count once, in the order it is first
    // seen. With two citations, "[2] … [1] … [2] … [7]" gives {2, 1}: the repeated 2 and the
    // out-of-range 7 are dropped. Zero, a twenty-digit number and brackets holding anything but
    // bare digits, such as "[1a]" or "[ 1]", cite nothing.
    void citedNumbersInOrderOfFirstMention_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("citations");
        QTest::addColumn<QList<int>>("cited");
        QTest::newRow("order of first mention") << "见 [2]，又见 [1] 和 [2] 与 [7]" << 2 << QList<int>{2, 1};
        QTest::newRow("no bracketed number") << "没有引用" << 2 << QList<int>{};
        QTest::newRow("zero and too large") << "[0] [99999999999999999999] [1]" << 1 << QList<int>{1};
        QTest::newRow("no citations") << "[1]" << 0 << QList<int>{};
        QTest::newRow("not a number") << "[a] [1a] [ 1]" << 3 << QList<int>{};
    }

    void citedNumbersInOrderOfFirstMention()
    {
        QFETCH(QString, content);
        QFETCH(int, citations);
        QFETCH(QList<int>, cited);
        QCOMPARE(citedIndices(content, citations), cited);
    }

    // A chip reads "[n] " and the cited meeting's title, whatever the
    // passage; the tooltip names the meeting and the source and quotes it.
    void citationChipIsLabelledByItsMeeting_data()
    {
        // title, passage and source go into the RagCitation, and fileName is set on its own. label
        // is the exact chip text for citation 2, and tooltipPart is a piece the tooltip must
        // contain. The source sets the tooltip's wording: "会议转写" for a segment, "会议材料" plus the
        // file name for a material, and "会议纪要" for a note.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("passage");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltipPart");
        QTest::newRow("segment") << "第三季度产品路线图" << "预算下周五提交\n给财务" << "segment" << ""
                                 << "[2] 第三季度产品路线图" << "《第三季度产品路线图》· 会议转写";
        QTest::newRow("material") << "需求评审" << "导出功能：王芳" << "material" << "议程.md" << "[2] 需求评审"
                                  << "会议材料 议程.md";
        QTest::newRow("note") << "需求评审" << "推迟到六月" << "note" << "" << "[2] 需求评审" << "会议纪要";
        // Markup in the title is kept as typed, both in the label and in the tooltip text returned
        // here.
        QTest::newRow("no passage") << "周会 <b>" << "" << "segment" << "" << "[2] 周会 <b>" << "《周会 <b>》";
        // An empty title leaves the label as "[2] ", but the tooltip falls back to "《无标题会议》".
        QTest::newRow("untitled") << "" << "预算" << "segment" << "" << "[2] " << "《无标题会议》";
    }

    void citationChipIsLabelledByItsMeeting()
    {
        QFETCH(QString, title);
        QFETCH(QString, passage);
        QFETCH(QString, source);
        QFETCH(QString, fileName);
        QFETCH(QString, label);
        QFETCH(QString, tooltipPart);
        // The braces fill the meeting id, title, passage and source.
        RagCitation citation{QStringLiteral("m1"), title, passage, source};
        citation.fileName = fileName;
        QCOMPARE(citationChipLabel(2, citation), label);
        const QString tip = citationToolTipText(citation);
        QVERIFY2(tip.contains(tooltipPart), qPrintable(tip));
        // The whole passage follows, its line breaks kept.
        if (!passage.isEmpty())
            QVERIFY2(tip.endsWith(u'\n' + passage), qPrintable(tip));
    }

    // thinkingDotOpacity(t, i) gives dot i's opacity at phase t. At t = i/3, dot i is at full
    // opacity and the other two are dimmer, so the bright dot walks from the first dot to the
    // third over one cycle.
    void thinkingDotsWalkFromFirstToThird_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("brightest");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("a third") << 1.0 / 3 << 1;
        QTest::newRow("two thirds") << 2.0 / 3 << 2;
    }

    void thinkingDotsWalkFromFirstToThird()
    {
        QFETCH(double, t);
        QFETCH(int, brightest);
        for (int i = 0; i < 3; ++i) {
            const double opacity = thinkingDotOpacity(t, i);
            // Every dot stays between 0.3 and 1.0, with a small tolerance for floating-point
            // rounding.
            QVERIFY(opacity >= 0.3 - 1e-9 && opacity <= 1.0 + 1e-9);
            if (i == brightest)
                QCOMPARE(opacity, 1.0);
            else
                QVERIFY(opacity < 1.0);
        }
    }
};

} // namespace cf

QTEST_MAIN(cf::QaChatPartsTest)
#include "qa_chat_parts_test.moc"
