// The parts of an answer bubble and the question field: Enter sends but
// not with Shift or while an input method composes, a streamed answer
// renders at most once per frame and only its unsettled tail again, raw
// HTML, images and links stay inert, cited numbers, and the hint's dots.

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "features/qa/ui/qa_answer_body.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_citations.h"
#include "features/qa/ui/qa_message_bubble.h"
#include "features/qa/ui/qa_question_input.h"
#include "features/qa/ui/qa_thinking_hint.h"
#include "ui/widgets/app_markdown_body.h"

// Registers the modifier flags as a metatype so the data tables below can carry them in a column
// and QFETCH can read them back.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace cf {

namespace {

// The code points of `text` in chunks of 1 to 5, never splitting a pair.
QStringList chunksOf(const QString& text)
{
    // Splits the text into chunks whose sizes in code points cycle 1, 2, 3, 4, 5 and then start
    // again at 1. For example, "abcdefg" yields "a", "bc", "def", "g", because the last chunk
    // stops at the end of the text.
    QStringList chunks;
    qsizetype i = 0;
    int size = 1;
    while (i < text.size()) {
        qsizetype end = i;
        for (int k = 0; k < size && end < text.size(); ++k)
            end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        chunks.append(text.mid(i, end - i));
        i = end;
        // size % 5 + 1 turns 1 into 2 and so on, and 5 back into 1.
        size = size % 5 + 1;
    }
    return chunks;
}

// Joins the plain text of every AppMarkdownBody under the body, each followed by a newline. Checks
// can then see text in parts already split off, not only in the current tail. findChildren
// searches recursively by default.
QString allDocumentsText(const QaAnswerBody& body)
{
    QString text;
    for (const AppMarkdownBody* part : body.findChildren<AppMarkdownBody*>())
        text += part->document()->toPlainText() + u'\n';
    return text;
}

} // namespace

// Widget-level tests that run under QTEST_MAIN. Each test builds and shows its own widgets, and
// none of them shares state with another.
class QaAnswerWidgetsTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a key, its modifiers, whether a composition is open, whether sendRequested
    // must fire, and the text expected afterwards.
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
        QaQuestionInput input;
        input.show();
        input.setPlainText(QStringLiteral("问题"));
        input.moveCursor(QTextCursor::End);
        QSignalSpy sent(&input, &QaQuestionInput::sendRequested);
        // A preedit event with the string "wen" and no attributes opens a composition. The next
        // QVERIFY checks that the input reports it.
        if (composing) {
            QInputMethodEvent preedit(QStringLiteral("wen"), {});
            QCoreApplication::sendEvent(&input, &preedit);
            QVERIFY(input.isComposing());
        }
        QTest::keyClick(&input, static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(sent.count(), sends ? 1 : 0);
        // The text column is compared only in rows without an open composition.
        if (!composing)
            QCOMPARE(input.toPlainText(), text);
        // A committed composition ends it: Enter sends again.
        QInputMethodEvent commit;
        // An input method event with an empty commit string ends any composition. It is sent in
        // every row, so isComposing must be false afterwards whether or not a composition was
        // open.
        commit.setCommitString(QString());
        QCoreApplication::sendEvent(&input, &commit);
        QVERIFY(!input.isComposing());
    }

    // The field gains height from one line to two, and six lines give the same height as four.
    // This shows the height stops growing at four lines.
    void fieldGrowsToFourLinesThenScrolls()
    {
        QaQuestionInput input;
        input.resize(300, input.height());
        input.show();
        const int oneLine = input.height();
        input.setPlainText(QStringLiteral("一\n二"));
        QVERIFY(input.height() > oneLine);
        input.setPlainText(QStringLiteral("一\n二\n三\n四"));
        const int fourLines = input.height();
        input.setPlainText(QStringLiteral("一\n二\n三\n四\n五\n六"));
        QCOMPARE(input.height(), fourLines);
    }

    void streamedAnswerRendersAtMostOncePerFrame()
    {
        QaAnswerBody body;
        body.resize(600, 100);
        body.show();
        QString answer;
        for (int i = 0; i < 40; ++i)
            answer += QStringLiteral("第%1段：会议讨论了上线时间和测试安排，客户反馈需要在下周答复。\n\n").arg(i);
        const QStringList chunks = chunksOf(answer);
        QString content;
        // A burst between two frames is one render.
        for (const QString& chunk : chunks.mid(0, 200)) {
            content += chunk;
            body.setAnswer(content, true);
        }
        QCOMPARE(body.renderCount(), 0);
        QTRY_COMPARE(body.renderCount(), 1);
        QCOMPARE(body.renderedText(), content + QaAnswerBody::cursorGlyph());

        // Spread over time: never more renders than frames that passed.
        QElapsedTimer clock;
        clock.start();
        const int before = body.renderCount();
        // Here events are processed after every chunk, so renders may run between chunks.
        for (const QString& chunk : chunks.mid(200)) {
            content += chunk;
            body.setAnswer(content, true);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!body.renderPending());
        const int renders = body.renderCount() - before;
        QVERIFY(renders >= 1);
        // The number of renders is bounded by the frames that fit in the elapsed time, plus one.
        // For example, 100 ms at a 20 ms frame allows at most 6 renders.
        QVERIFY2(renders <= clock.elapsed() / QaAnswerBody::kFrameMs + 1,
                 qPrintable(QStringLiteral("%1 renders in %2 ms").arg(renders).arg(clock.elapsed())));
        QCOMPARE(body.renderedText(), content + QaAnswerBody::cursorGlyph());
        // The paragraphs before the tail were split off and kept.
        QVERIFY(body.findChildren<AppMarkdownBody*>().size() > 1);

        // Finishing the stream drops the cursor glyph. allDocumentsText confirms that no split-off
        // part still holds it.
        body.setAnswer(content, false);
        QTRY_COMPARE(body.renderedText(), content);
        QVERIFY(!allDocumentsText(body).contains(QaAnswerBody::cursorGlyph()));
    }

    // In a narrow panel the citation chips wrap onto a second row: the card
    // takes the height that needs instead of squeezing the answer under the
    // chips.
    void aNarrowAnswerWithWrappingChipsKeepsItsTextClear()
    {
        // The bubble sits below a stretch in a 540-wide list, with a maximum width of 506. Four
        // citations with long titles make the chips wrap onto more than one row.
        QWidget list;
        auto* layout = new QVBoxLayout(&list);
        layout->addStretch();
        auto* bubble = new QaMessageBubble(&list);
        layout->addWidget(bubble);
        list.resize(540, 800);
        bubble->setMaximumBubbleWidth(506);
        RagQaMessage answer;
        answer.role = RagQaRole::assistant;
        answer.content = QStringLiteral(
            "根据会议记录，相关内容如下：\n\n"
            "- 周经理（04:14，《产品路线评审》）：那为什么当初设五分钟？ [1]\n"
            "- 周经理（07:33，《产品路线评审》）：为什么是百分之五？上次我们是百分之十。 [2]\n"
            "- 发言人 2（01:58，《产品路线评审》）：补充一下，四秒是冷启动，热启动一秒左右，没什么问题。 [3]\n\n"
            "（以上为本地检索摘录，非 AI 生成）");
        QList<RagCitation> citations;
        for (int i = 0; i < 4; ++i)
            citations.append({QStringLiteral("meeting-%1").arg(i), QStringLiteral("产品路线评审第%1次会议纪要").arg(i)});
        answer.citations = citations;
        bubble->setMessage(answer, 1, RagThinkingStage::none);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The short wait lets the deferred layout and render passes settle before heights are
        // read.
        QTest::qWait(100);
        QaAnswerBody* body = bubble->answerBody();
        QVERIFY(body);
        // The body must get at least its minimum height, and each markdown part must be at least
        // as tall as its QTextEdit. Otherwise the text would be clipped under the chips.
        QVERIFY2(body->height() >= body->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(body->height()).arg(body->minimumSizeHint().height())));
        for (AppMarkdownBody* part : body->findChildren<AppMarkdownBody*>()) {
            auto* view = part->findChild<QTextEdit*>();
            QVERIFY(view);
            QVERIFY2(part->height() >= view->height(),
                     qPrintable(QStringLiteral("%1 < %2 for %3").arg(part->height()).arg(view->height()).arg(part->data())));
        }
    }

    // The content is at least four frames' budget of characters. The first render can therefore
    // show only part of it, with more renders still pending.
    void aBurstIsShownOverSeveralFramesAParagraphBudgetEach()
    {
        QaAnswerBody body;
        body.show();
        QString content;
        while (content.size() < 4 * QaAnswerBody::kCharactersPerFrame)
            content += QStringLiteral("客户反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明。\n\n");
        body.setAnswer(content, true);
        QTRY_COMPARE(body.renderCount(), 1);
        QVERIFY(body.renderedText().size() < content.size());
        QVERIFY(body.renderPending());
        QTRY_COMPARE(body.renderedText(), content + QaAnswerBody::cursorGlyph());
        // Showing the whole burst takes four or more renders. Each part holds at most one frame's
        // budget plus one character.
        QVERIFY(body.renderCount() >= 4);
        for (const AppMarkdownBody* part : body.findChildren<AppMarkdownBody*>())
            QVERIFY(part->data().size() <= QaAnswerBody::kCharactersPerFrame + 1);
    }

    // A finished answer that replaces a streaming one is compared without QTRY, so it must show at
    // once. It also collapses the earlier paragraphs into a single part.
    void replacedAnswerStartsOver()
    {
        QaAnswerBody body;
        body.show();
        body.setAnswer(QStringLiteral("第一段\n\n第二段\n\n第三"), true);
        QTRY_COMPARE(body.renderCount(), 1);
        body.setAnswer(QStringLiteral("另一个回答"), false);
        QCOMPARE(body.renderedText(), QStringLiteral("另一个回答"));
        QCOMPARE(body.findChildren<AppMarkdownBody*>().size(), 1);
    }

    // Both the finished path and the streaming path are checked for the same inert output.
    void htmlImagesAndLinksStayInert_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("finished") << false;
        QTest::newRow("streaming") << true;
    }

    void htmlImagesAndLinksStayInert()
    {
        QFETCH(bool, streaming);
        QaAnswerBody body;
        body.show();
        const QString answer = QStringLiteral("<img src=\"file:///etc/hostname\" onerror=\"x\"> <b>粗体</b>\n\n"
                                              "![会议截图](file:///etc/hostname) 与 ![](http://127.0.0.1:9/x.png)\n\n"
                                              "[链接](https://example.com) <script>alert(1)</script>");
        body.setAnswer(answer, streaming);
        // A streaming answer renders on a later frame, so the test waits for the first render
        // before reading the text.
        if (streaming)
            QTRY_VERIFY(body.renderCount() > 0);
        const QString shown = allDocumentsText(body);
        // The raw tags must appear literally as text. Images show their alt text or the
        // placeholder text instead of loading anything.
        QVERIFY2(shown.contains(QStringLiteral("<b>粗体</b>")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\"")));
        QVERIFY(shown.contains(QStringLiteral("<script>alert(1)</script>")));
        QVERIFY(shown.contains(QStringLiteral("会议截图")));
        QVERIFY(shown.contains(AppMarkdownBody::imagePlaceholderText(QString())));
        for (const AppMarkdownBody* part : body.findChildren<AppMarkdownBody*>()) {
            const auto* view = part->findChild<QTextEdit*>();
            // Links must not react to the mouse, and no image fragment may name the referenced
            // file path.
            QVERIFY(!(view->textInteractionFlags() & Qt::LinksAccessibleByMouse));
            for (QTextBlock block = part->document()->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    if (format.isImageFormat())
                        QVERIFY(!format.toImageFormat().name().contains(QStringLiteral("hostname")));
                }
            }
        }
    }

    // lastCut is the index where text after the last settled blank line begins, and 0 means no
    // cut. For example, in "一段\n\n二段" the two newlines sit at 2 and 3, so the cut is 4. With the
    // closed fence, "二" sits at 11.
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
        // The cut is withheld before an ordered item and before a bare trailing number, which may
        // still grow into one. Bullets do allow the cut.
        QTest::newRow("not before an ordered item") << "1. 一\n\n2. 二" << qsizetype(0);
        QTest::newRow("not before a number still arriving") << "一段\n\n12" << qsizetype(0);
        QTest::newRow("before a number that is text") << "一段\n\n12 个人" << qsizetype(4);
        QTest::newRow("bullets may part") << "- 一\n\n- 二" << qsizetype(5);
        QTest::newRow("the last cut wins") << "一\n\n二\n\n三" << qsizetype(6);
    }

    // The same scan is fed growing prefixes chunk by chunk, as a stream would deliver them. It
    // must end with the same lastCut as a single pass over the whole text.
    void settledCutsAvoidFencesIndentsAndOrderedLists()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, cut);
        MarkdownSettledScan whole;
        whole.advance(text);
        QCOMPARE(whole.lastCut, cut);
        // Read as it streams in, chunk by chunk, the cut is the same.
        MarkdownSettledScan streamed;
        QString growing;
        for (const QString& chunk : chunksOf(text)) {
            growing += chunk;
            streamed.advance(growing);
        }
        QCOMPARE(streamed.lastCut, cut);
    }

    // citedIndices returns each cited number once, in the order of its first mention. Only numbers
    // from 1 to the citation count are kept, so [7] is dropped when there are 2 citations.
    void citedNumbersInOrderOfFirstMention_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("citations");
        QTest::addColumn<QList<int>>("cited");
        QTest::newRow("order of first mention") << "见 [2]，又见 [1] 和 [2] 与 [7]" << 2 << QList<int>{2, 1};
        QTest::newRow("no bracketed number") << "没有引用" << 2 << QList<int>{};
        // Zero and a number too large for an int are skipped without affecting the valid [1].
        QTest::newRow("zero and too large") << "[0] [99999999999999999999] [1]" << 1 << QList<int>{1};
        QTest::newRow("no citations") << "[1]" << 0 << QList<int>{};
        // Letters, trailing letters or a space inside the brackets do not count as citations.
        QTest::newRow("not a number") << "[a] [1a] [ 1]" << 3 << QList<int>{};
    }

    void citedNumbersInOrderOfFirstMention()
    {
        QFETCH(QString, content);
        QFETCH(int, citations);
        QFETCH(QList<int>, cited);
        QCOMPARE(citedIndices(content, citations), cited);
    }

    // Chips of one meeting tell their passages apart; the tooltip names
    // the meeting and the source, as plain text.
    void citationChipIsLabelledByItsPassageAndClicks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("passage");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltipPart");
        QTest::newRow("segment") << "第三季度产品路线图" << "预算下周五提交\n给财务" << "segment" << ""
                                 << "[2] 预算下周五提交 给财务" << "《第三季度产品路线图》· 会议转写";
        QTest::newRow("material") << "需求评审" << "导出功能：王芳" << "material" << "议程.md" << "[2] 导出功能：王芳"
                                  << "会议材料 议程.md";
        QTest::newRow("note") << "需求评审" << "推迟到六月" << "note" << "" << "[2] 推迟到六月" << "会议纪要";
        QTest::newRow("no passage") << "周会 <b>" << "" << "segment" << "" << "[2] 周会 <b>" << "《周会 &lt;b&gt;》";
    }

    // The chip is built with index 2. Its label is "[2] " followed by the passage with newlines
    // turned into spaces, or by the title when the passage is empty. The tooltip describes the
    // source and escapes HTML, as the "no passage" row shows with &lt;b&gt;.
    void citationChipIsLabelledByItsPassageAndClicks()
    {
        QFETCH(QString, title);
        QFETCH(QString, passage);
        QFETCH(QString, source);
        QFETCH(QString, fileName);
        QFETCH(QString, label);
        QFETCH(QString, tooltipPart);
        RagCitation citation{QStringLiteral("m1"), title, passage, source};
        citation.fileName = fileName;
        QaCitationChip chip(2, citation);
        chip.show();
        QCOMPARE(chip.text(), label);
        QVERIFY2(chip.toolTip().contains(tooltipPart), qPrintable(chip.toolTip()));
        QVERIFY(!chip.toolTip().contains(QStringLiteral("<b>")));
        QSignalSpy clicked(&chip, &QaCitationChip::clicked);
        // A single left click must emit clicked exactly once.
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void thinkingDotsWalkFromFirstToThird_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("brightest");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("a third") << 1.0 / 3 << 1;
        QTest::newRow("two thirds") << 2.0 / 3 << 2;
    }

    // At t = 0, 1/3 and 2/3, dot 0, 1 or 2 respectively reaches full opacity. The other two stay
    // below 1, and all three stay within 0.3 to 1.0 up to a tolerance of 1e-9.
    void thinkingDotsWalkFromFirstToThird()
    {
        QFETCH(double, t);
        QFETCH(int, brightest);
        for (int i = 0; i < 3; ++i) {
            const double opacity = thinkingDotOpacity(t, i);
            QVERIFY(opacity >= 0.3 - 1e-9 && opacity <= 1.0 + 1e-9);
            if (i == brightest)
                QCOMPARE(opacity, 1.0);
            else
                QVERIFY(opacity < 1.0);
        }
    }
};

} // namespace cf

// QTEST_MAIN provides main with an application object for the widgets. The moc include after it is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(cf::QaAnswerWidgetsTest)
#include "qa_answer_widgets_test.moc"
