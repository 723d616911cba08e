// The chat's message list as painted rows: a finished answer's chips, copy,
// "重试" and "代理设置" answer a click and the keyboard, show a hand and
// their tooltips as plain text; chips of a narrow answer wrap under its
// text; a streamed answer keeps the paragraphs that settled and shows raw
// HTML and images as inert text; a question's and a finished answer's text
// is selected in place by a drag (a question's also by the keyboard) and
// copied with Ctrl+C.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest/QTest>

#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/ui/qa_answer_settle.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_message_delegate.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// Builds an assistant message with the given text. streaming marks it as still arriving, which
// gives it a cursor glyph and lets it be painted in parts.
RagQaMessage answer(const QString& content, bool streaming = false)
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.content = content;
    message.streaming = streaming;
    return message;
}

// Makes count citations, each from its own meeting "meeting-i" with segment "s-i". The titles
// carry "<b>…</b>" so the tooltip test can check that markup is shown as text. Chip numbers start
// at 1, so chip 1 stands for "meeting-0" and chip 2 for "meeting-1".
QList<RagCitation> citations(int count)
{
    QList<RagCitation> out;
    for (int i = 0; i < count; ++i) {
        RagCitation citation{QStringLiteral("meeting-%1").arg(i), QStringLiteral("产品路线评审 <b>%1</b>").arg(i),
                             QStringLiteral("第%1段：预算下周五提交给财务").arg(i), QStringLiteral("segment")};
        citation.segmentId = QStringLiteral("s-%1").arg(i);
        out.append(citation);
    }
    return out;
}

} // namespace

class QaMessageListTest final : public QObject {
    Q_OBJECT

private:
    // Holds a top-level window, the list view as its child and the model the view reads. width
    // sizes both the window and the view and defaults to 800.
    struct Fixture {
        QWidget window;
        QaMessageListModel model;
        QaMessageListView* view = nullptr;

        explicit Fixture(int width = 800)
        {
            view = new QaMessageListView(&model, &window);
            window.resize(width, 600);
            view->resize(width, 600);
            // The window is shown so the view lays out rows and can take events and focus.
            window.show();
        }

        // Replaces every message with the given list at the given thinking stage, then calls flush
        // on the model. Tests still poll geometry with QTRY_ afterwards.
        void show(const QList<RagQaMessage>& messages, RagThinkingStage stage = RagThinkingStage::none)
        {
            model.setMessages(messages, stage);
            model.flush();
        }
    };

    static QPoint centreOf(const QRect& box) { return box.center(); }

private slots:
    // Each row names one action and, for a chip, its citation number. Chip 2 is the second
    // citation, "meeting-1".
    void actionsAnswerClicksAndTheKeyboard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("citation");
        QTest::newRow("chip") << int(QaRowAction::Kind::citation) << 2;
        QTest::newRow("copy") << int(QaRowAction::Kind::copy) << 0;
        QTest::newRow("retry") << int(QaRowAction::Kind::retry) << 0;
        QTest::newRow("proxy") << int(QaRowAction::Kind::proxy) << 0;
    }

    void actionsAnswerClicksAndTheKeyboard()
    {
        QFETCH(int, kind);
        QFETCH(int, citation);
        Fixture f;
        RagQaMessage cited = answer(QStringLiteral("见 [2] 与 [1]"));
        cited.citations = citations(2);
        RagQaMessage failed = answer(QString());
        failed.error = QStringLiteral("网络异常，请检查网络后重试");
        // The failure carries a network error code as well as its message, and the proxy row of
        // this test looks for its action on this message.
        failed.errorCode = CfErrorCode::networkError;
        // The rows are 0 a question, 1 the cited answer, 2 a question and 3 the failure. Copy and
        // the chips live on row 1, while retry and proxy live on row 3.
        f.show({RagQaMessage::question(QStringLiteral("预算？")), cited, RagQaMessage::question(QStringLiteral("再问")),
                failed});
        const QaRowAction action{static_cast<QaRowAction::Kind>(kind), citation};
        const int message = action.kind == QaRowAction::Kind::retry || action.kind == QaRowAction::Kind::proxy ? 3 : 1;
        QRect box;
        // The assignment inside QTRY_VERIFY keeps polling until the row is laid out and the action
        // has a box, and it leaves that box in box.
        QTRY_VERIFY(!(box = f.view->actionRect(message, action)).isNull());

        QSignalSpy copies(f.view, &QaMessageListView::copyRequested);
        QSignalSpy retries(f.view, &QaMessageListView::retryRequested);
        QSignalSpy proxies(f.view, &QaMessageListView::proxyRequested);
        QSignalSpy chips(f.view, &QaMessageListView::citationClicked);
        // Returns true when exactly one signal of the action's kind has fired with the expected
        // argument. Copy and retry carry the row number, 1 or 3. A chip carries the RagCitation
        // from "meeting-1". For proxy, only the count is checked.
        const auto pressed = [&] {
            switch (action.kind) {
            case QaRowAction::Kind::copy:
                return copies.size() == 1 && copies.last().at(0).toInt() == 1;
            case QaRowAction::Kind::retry:
                return retries.size() == 1 && retries.last().at(0).toInt() == 3;
            case QaRowAction::Kind::proxy:
                return proxies.size() == 1;
            case QaRowAction::Kind::citation:
                return chips.size() == 1
                       && chips.last().at(0).value<RagCitation>().meetingId == QStringLiteral("meeting-1");
            // none and text are never pressed, so they count as a failure.
            case QaRowAction::Kind::none:
            case QaRowAction::Kind::text:
                break;
            }
            return false;
        };
        // The pointer: a hand over the action, a click presses it; a press
        // that ends elsewhere does not.
        QTest::mouseMove(f.view->viewport(), centreOf(box));
        QCOMPARE(f.view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mousePress(f.view->viewport(), Qt::LeftButton, {}, centreOf(box));
        // The release lands at (2, 2), far from the action, so this press must fire nothing.
        QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(copies.size() + retries.size() + proxies.size() + chips.size(), 0);
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, centreOf(box));
        QVERIFY(pressed());
        // Moving the pointer off the action brings the arrow back.
        QTest::mouseMove(f.view->viewport(), QPoint(2, 2));
        QCOMPARE(f.view->viewport()->cursor().shape(), Qt::ArrowCursor);

        // The keyboard: Tab walks the actions in reading order; Enter presses.
        copies.clear();
        retries.clear();
        proxies.clear();
        chips.clear();
        // Keyboard focus and key events need the window to be active.
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(f.view->hasFocus());
        // The loop stops after eight Tabs at most, so a stop that is never reached fails the
        // comparison below instead of looping forever.
        for (int step = 0; step < 8 && f.view->messageDelegate()->focusedAction() != action; ++step)
            QTest::keyClick(f.view, Qt::Key_Tab);
        QCOMPARE(f.view->messageDelegate()->focusedAction(), action);
        QTest::keyClick(f.view, Qt::Key_Return);
        QVERIFY(pressed());
    }

    // One question and one answer citing one meeting give the Tab stops in this order: the
    // question's text, the answer's copy, its chip, and then out of the list.
    void tabLeavesTheListAfterItsLastAction()
    {
        Fixture f;
        RagQaMessage cited = answer(QStringLiteral("见 [1]"));
        cited.citations = citations(1);
        f.show({RagQaMessage::question(QStringLiteral("预算？")), cited});
        // Waiting for the chip's box ensures the answer row is laid out before focus moves in.
        QTRY_VERIFY(!f.view->actionRect(1, {QaRowAction::Kind::citation, 1}).isNull());
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Tabbed into, the list's first stop is the question's text, which
        // the keyboard selects and copies as in the question's label; the
        // next is the answer's first action.
        f.view->clearFocus();
        f.view->setFocus(Qt::TabFocusReason);
        // Entering by Tab places a text widget over the question, and that widget takes focus
        // instead of the view.
        QTRY_VERIFY(f.view->textOverlay() && f.view->textOverlay()->hasFocus());
        QCOMPARE(f.view->messageDelegate()->focusedAction(), (QaRowAction{QaRowAction::Kind::text, 0}));
        auto* question = qobject_cast<QLabel*>(f.view->textOverlay());
        QVERIFY(question);
        QCOMPARE(question->objectName(), QStringLiteral("rag-question-text"));
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QVERIFY(question->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        // The label sits exactly on the content box where the question is painted, so its
        // selection lines up with the painted text.
        QCOMPARE(question->geometry(), f.view->messageGeometry(0).content);
        // Home followed by two Shift+Right selects the first two characters, "预算".
        QTest::keyClick(question, Qt::Key_Home);
        QTest::keyClick(question, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(question, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(question->selectedText(), QStringLiteral("预算"));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(question, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("预算"));
        // Tab out of the label hands focus back to the view on the answer's copy action, and the
        // label is then removed.
        QTest::keyClick(question, Qt::Key_Tab);
        QTRY_VERIFY(f.view->hasFocus());
        QCOMPARE(f.view->messageDelegate()->focusedAction(), (QaRowAction{QaRowAction::Kind::copy, 0}));
        QTRY_VERIFY(!f.view->textOverlay());
        // The menu key opens the focused row's menu.
        QSignalSpy copies(f.view, &QaMessageListView::copyRequested);
        // A context menu event with the Keyboard reason, as the menu key sends.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                  f.view->viewport()->mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(f.view->viewport(), &menuKey);
        // The menu is a child of the view, found by its object name. Its first action copies, and
        // the spy expects row 1, the answer.
        auto* menu = f.view->findChild<QMenu*>(QStringLiteral("rag-message-menu"));
        QVERIFY(menu);
        menu->actions().first()->trigger();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().at(0).toInt(), 1);
        menu->close();
        // Closing the menu returns focus to the view, so the next Tab goes on from the copy
        // action.
        QTRY_VERIFY(f.view->hasFocus());
        QTest::keyClick(f.view, Qt::Key_Tab);
        QCOMPARE(f.view->messageDelegate()->focusedAction(), (QaRowAction{QaRowAction::Kind::citation, 1}));
        QTest::keyClick(f.view, Qt::Key_Tab);
        // After the last chip, Tab leaves the list and no row keeps a focused action.
        QVERIFY(!f.view->messageDelegate()->focusedIndex().isValid());
    }

    // The questions cover one word, a few wrapped lines, literal markup that must be measured as
    // plain characters, and many lines.
    void aQuestionTakesTheShapeOfItsLabel_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("short") << QStringLiteral("再问");
        QTest::newRow("a few lines") << QStringLiteral(
            "预算和上线时间是怎么定的？这是一个比较长的问题，需要换行显示才能看全部内容");
        QTest::newRow("markup") << QStringLiteral("<b>问题</b> & <i>标签</i>");
        QTest::newRow("long")
            << QStringLiteral("客户反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明。").repeated(12);
    }

    // Right-aligned in the colour of the sender, as wide and as tall as the
    // selectable word-wrapping label of the bubble was.
    void aQuestionTakesTheShapeOfItsLabel()
    {
        QFETCH(QString, question);
        Fixture f;
        // The bubble may be at most 600 pixels wide.
        f.view->setMaximumBubbleWidth(600);
        f.show({RagQaMessage::question(question)});
        QaMessageGeometry g;
        QTRY_VERIFY(!(g = f.view->messageGeometry(0)).card.isNull());
        QWidget host;
        // A reference label is built like the question's: 14-pixel white word-wrapped plain text,
        // selectable by mouse and keyboard, at most 600 - 24 = 576 pixels wide.
        QLabel* label = makePlainLabel(question, &host, {.pixelSize = 14, .color = Qt::white, .wordWrap = true});
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setMaximumWidth(600 - 24);
        // The expected size uses the label's size-hint width and its height for that width, and
        // the painted text must take exactly this size.
        const QSize expected(label->sizeHint().width(), label->heightForWidth(label->sizeHint().width()));
        QCOMPARE(g.content.size(), expected);
        // The card ends 16 pixels from the viewport's right edge. QRect::right() is the last pixel
        // inside, hence the extra 1, so a viewport 800 wide would put it at 783.
        QCOMPARE(g.card.right(), f.view->viewport()->width() - 16 - 1);
        // The card adds 24 pixels of width and 16 of height around the text.
        QCOMPARE(g.card.size(), expected + QSize(24, 16));
    }

    // A question's or an answer's menu copies it whole; a failure's offers
    // nothing.
    void aRowsMenuCopiesItsMessage_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<bool>("offered");
        QTest::newRow("question") << 0 << true;
        QTest::newRow("answer") << 1 << true;
        QTest::newRow("failure") << 2 << false;
    }

    void aRowsMenuCopiesItsMessage()
    {
        QFETCH(int, message);
        QFETCH(bool, offered);
        Fixture f;
        // Rows 0 and 1 are a question and a finished answer. Row 2 is a failure with empty content
        // and an error.
        RagQaMessage failed = answer(QString());
        failed.error = QStringLiteral("回答失败");
        f.show({RagQaMessage::question(QStringLiteral("预算？")), answer(QStringLiteral("下周五")), failed});
        QaMessageGeometry g;
        QTRY_VERIFY(!(g = f.view->messageGeometry(message)).card.isNull());
        QSignalSpy copies(f.view, &QaMessageListView::copyRequested);
        // The right click lands just inside the card's top-left corner, away from any action.
        const QPoint at = g.card.topLeft() + QPoint(4, 4);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, f.view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(f.view->viewport(), &menuEvent);
        auto* menu = f.view->findChild<QMenu*>(QStringLiteral("rag-message-menu"));
        // A menu exists for the question and the answer, but none is created for the failure.
        QCOMPARE(menu != nullptr, offered);
        if (!menu)
            return;
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("复制"));
        menu->actions().first()->trigger();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().at(0).toInt(), message);
        menu->close();
    }

    // A drag over part of a question's or a finished answer's text selects
    // that part where it is painted, and Ctrl+C copies just that: the
    // answer's rendered text, not its Markdown; also in an answer that
    // streamed here and is painted in parts.
    void aDragSelectsPartOfAMessagesText_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<bool>("streamed");
        // Paragraphs before the one dragged over.
        QTest::addColumn<QString>("before");
        // Eight paragraphs, or eight headed lists, give a streamed answer enough blank lines to be
        // painted in several parts.
        QString paragraphs;
        QString headedLists;
        for (int i = 0; i < 8; ++i) {
            paragraphs += QStringLiteral("第%1段：客户反馈的问题需要在下周之前给出答复。\n\n").arg(i);
            headedLists += QStringLiteral("## 第%1节\n\n- 客户反馈的问题\n- 预算部分由财务同事补充说明\n\n").arg(i);
        }
        QTest::newRow("question") << 0 << false << QString();
        QTest::newRow("answer") << 1 << false << paragraphs;
        QTest::newRow("streamed answer") << 1 << true << paragraphs;
        QTest::newRow("streamed headings and lists") << 1 << true << headedLists;
    }

    void aDragSelectsPartOfAMessagesText()
    {
        QFETCH(int, message);
        QFETCH(bool, streamed);
        QFETCH(QString, before);
        Fixture f;
        const QString question = QStringLiteral("预算和上线时间是怎么定的");
        QString content = before;
        content += QStringLiteral("**预算**由财务在`下周五`前提交，上线时间另定");
        QList<RagQaMessage> messages{RagQaMessage::question(question), answer(content, streamed)};
        f.show(messages);
        // The test waits until the delegate shows the whole text plus the cursor glyph. It then
        // marks the answer finished and shows it again, so the answer keeps the parts it was cut
        // into.
        if (streamed) {
            QTRY_COMPARE(f.view->messageDelegate()->shownAnswer(f.view->messageIndex(1)),
                         content + answerCursorGlyph());
            messages.last().streaming = false;
            f.show(messages);
        }
        QaMessageGeometry g;
        QTRY_VERIFY(!(g = f.view->messageGeometry(message)).card.isNull());
        const QList<const QTextDocument*> parts = f.view->messageDelegate()->answerDocuments(f.view->messageIndex(1));
        // An answer that was finished from the start is painted as one document, and only a
        // streamed answer has several.
        QCOMPARE(parts.size() > 1, streamed);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));

        // Where a character of the painted text starts, a little inside it.
        QPoint from;
        QPoint to;
        QString expected;
        if (message == 0) {
            from = g.content.topLeft() + QPoint(1, 4);
        } else {
            // The parts are stacked top to bottom and each takes its layout height rounded up, so
            // the last part starts at the content top plus those heights.
            int top = g.content.top();
            for (qsizetype i = 0; i + 1 < parts.size(); ++i)
                top += qCeil(parts.at(i)->documentLayout()->documentSize().height());
            const QTextDocument* last = parts.last();
            // Maps a character position in the last part to viewport coordinates. x is where the
            // cursor would stand before the character, plus the block's origin and 2 pixels. y is
            // the middle of the character's line.
            const auto at = [&](int position) {
                const QTextBlock block = last->findBlock(position);
                const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
                const QPointF origin = block.layout()->position();
                return QPoint(g.content.left() + qRound(origin.x() + line.cursorToX(position - block.position())) + 2,
                              top + qRound(origin.y() + line.y() + line.height() / 2));
            };
            // The last block is the rendered final paragraph, where "**" and the backticks are
            // gone, so it reads "预算由财务在下周五…". Starting one character in skips "预", and the next 7
            // characters are "算由财务在下周". This shows that a copy yields rendered text, not Markdown.
            const int start = last->lastBlock().position() + 1;
            from = at(start);
            to = at(start + 7);
            expected = last->toPlainText().mid(start, 7);
            QCOMPARE(expected, QStringLiteral("算由财务在下周"));
        }
        // The press itself places a text widget over the row's content box.
        QTest::mousePress(f.view->viewport(), Qt::LeftButton, {}, from);
        QWidget* overlay = f.view->textOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->geometry(), g.content);
        QCOMPARE(f.view->overlaidIndex(), f.view->messageIndex(message));
        if (message == 0) {
            auto* label = qobject_cast<QLabel*>(overlay);
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // For the question, the drag spans the pixel width of its first four characters, which
            // selects "预算和上".
            to = from + QPoint(label->fontMetrics().horizontalAdvance(question.left(4)), 0);
            expected = question.left(4);
        } else {
            auto* edit = qobject_cast<QTextEdit*>(overlay);
            QVERIFY(edit);
            QVERIFY(edit->isReadOnly());
            // Laid out as painted, so nothing moves under the pointer.
            QCOMPARE(qCeil(edit->document()->documentLayout()->documentSize().height()), g.content.height());
        }
        QTest::mouseMove(f.view->viewport(), to);
        QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, {}, to);
        // After the release the overlay holds focus, so Ctrl+C goes to its selection.
        QCOMPARE(QApplication::focusWidget(), overlay);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(overlay, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        // From a question's text Tab goes on to the answer's first action.
        if (message == 0) {
            QTest::keyClick(overlay, Qt::Key_Tab);
            QCOMPARE(f.view->messageDelegate()->focusedIndex(), f.view->messageIndex(1));
            QCOMPARE(f.view->messageDelegate()->focusedAction(), (QaRowAction{QaRowAction::Kind::copy, 0}));
            QTRY_VERIFY(f.view->hasFocus());
        }
    }

    // The text widget moves with its row when the list scrolls, goes when
    // another row is pressed, a press lands beside the text or the row
    // changes, and leaves the chips under it working.
    void theTextWidgetFollowsItsRowAndGoesWhenAnotherIsPressed()
    {
        // Six questions, each followed by an answer citing one meeting, give twelve rows numbered
        // 0 to 11. That is tall enough for the scrolling below.
        Fixture f;
        QList<RagQaMessage> messages;
        for (int i = 0; i < 6; ++i) {
            messages.append(RagQaMessage::question(QStringLiteral("第%1个问题").arg(i)));
            RagQaMessage cited =
                answer(QStringLiteral("客户反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明 [1]。\n\n")
                           .repeated(3));
            cited.citations = citations(1);
            messages.append(cited);
        }
        f.show(messages);
        // Once row 11 is laid out, every row has been measured. Scrolling back to the top brings
        // rows 0 and 1 into view.
        QTRY_VERIFY(!f.view->messageGeometry(11).card.isNull());
        f.view->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(!f.view->messageGeometry(1).card.isNull());
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));

        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.view->messageGeometry(0).content.center());
        // A QPointer turns null when the label is deleted, which is how its removal is detected
        // below.
        QPointer<QWidget> first = f.view->textOverlay();
        QVERIFY(first);
        // Scrolling by 40 pixels moves the row, and the label must follow to the row's new content
        // box.
        f.view->verticalScrollBar()->setValue(40);
        QTRY_COMPARE(first->geometry(), f.view->messageGeometry(0).content);

        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.view->messageGeometry(1).content.center());
        QTRY_VERIFY(!first);
        QWidget* second = f.view->textOverlay();
        QVERIFY(second);
        QCOMPARE(second->objectName(), QStringLiteral("rag-answer-text"));
        // Exactly one answer text widget and no question label remain, so the earlier widget was
        // replaced and not kept.
        QCOMPARE(f.view->findChildren<QTextEdit*>(QStringLiteral("rag-answer-text")).size(), 1);
        QVERIFY(f.view->findChildren<QLabel*>(QStringLiteral("rag-question-text")).isEmpty());
        QCOMPARE(second->geometry(), f.view->messageGeometry(1).content);

        // A right click on the text opens the row's menu, not the widget's.
        auto* edit = qobject_cast<QTextEdit*>(second);
        QVERIFY(edit);
        const QPoint inside(10, 10);
        // The right click is sent straight to the edit's viewport, yet it still opens the list's
        // menu, whose first action carries row 1 as its data.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inside, edit->viewport()->mapToGlobal(inside));
        QApplication::sendEvent(edit->viewport(), &menuEvent);
        auto* menu = f.view->findChild<QMenu*>(QStringLiteral("rag-message-menu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().first()->data().toInt(), 1);
        menu->close();

        // The chip under the answer's text opens its meeting.
        QSignalSpy chips(f.view, &QaMessageListView::citationClicked);
        // Chip 1 maps to the first citation, "meeting-0".
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {},
                          f.view->actionRect(1, {QaRowAction::Kind::citation, 1}).center());
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips.first().at(0).value<RagCitation>().meetingId, QStringLiteral("meeting-0"));

        // Beside the text: gone.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.view->messageGeometry(1).content.center());
        QVERIFY(f.view->textOverlay());
        // x = 2 lies left of the card at the height of the answer's row, so this press lands
        // beside the text.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(2, f.view->messageGeometry(1).card.top() + 4));
        QVERIFY(!f.view->textOverlay());

        // The row changes: gone.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.view->messageGeometry(1).content.center());
        QVERIFY(f.view->textOverlay());
        // Changing the answer's text and showing the list again drops the widget.
        messages[1].content = QStringLiteral("另一个回答");
        f.show(messages);
        QTRY_VERIFY(!f.view->textOverlay());
    }

    // The chip's tooltip names the meeting and the source as plain text;
    // the copy button says what it does.
    void tooltipsAreShownAsPlainText()
    {
        Fixture f;
        RagQaMessage cited = answer(QStringLiteral("见 [1]"));
        cited.citations = citations(1);
        f.show({RagQaMessage::question(QStringLiteral("预算？")), cited});
        QRect chip;
        QTRY_VERIFY(!(chip = f.view->actionRect(1, {QaRowAction::Kind::citation, 1})).isNull());
        // Sends a tooltip help event at a viewport point and returns the tooltip shown, or an
        // empty string when none is visible.
        const auto tipAt = [&](QPoint at) {
            QHelpEvent help(QEvent::ToolTip, at, f.view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(f.view->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QString tip = tipAt(chip.center());
        // "会议转写" names the segment source. The title's "<b>" must appear escaped as "&lt;b&gt;"
        // and never as a tag.
        QVERIFY2(tip.contains(QStringLiteral("会议转写")), qPrintable(tip));
        QVERIFY2(!tip.contains(QStringLiteral("<b>")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;")), qPrintable(tip));
        QCOMPARE(tipAt(f.view->actionRect(1, {QaRowAction::Kind::copy, 0}).center()), QStringLiteral("复制回答"));
        // Hiding the tooltip stops it from staying up after the test.
        QToolTip::hideText();
    }

    // In a narrow panel the chips wrap onto more lines under the answer's
    // text; the card and the row take the height that needs.
    void aNarrowAnswerWithWrappingChipsKeepsItsTextClear()
    {
        // A 540-wide view with a 506-pixel bubble is too narrow to fit all four chips on one line.
        Fixture f(540);
        f.view->setMaximumBubbleWidth(506);
        RagQaMessage cited = answer(
            QStringLiteral("根据会议记录，相关内容如下：\n\n"
                           "- 周经理（04:14，《产品路线评审》）：那为什么当初设五分钟？ [1]\n"
                           "- 周经理（07:33，《产品路线评审》）：为什么是百分之五？上次我们是百分之十。 [2]\n"
                           "- 发言人 2（01:58，《产品路线评审》）：补充一下，四秒是冷启动，热启动一秒左右。 [3]\n\n"
                           "（以上为本地检索摘录，非 AI 生成） [4]"));
        cited.citations = citations(4);
        f.show({RagQaMessage::question(QStringLiteral("为什么？")), cited});
        QaMessageGeometry g;
        QTRY_COMPARE((g = f.view->messageGeometry(1)).chips.size(), 4);
        const QRect row = f.view->messageRect(1);
        QVERIFY(g.card.width() <= 506);
        // The first chip starts higher than the last, which shows the chips wrapped.
        QVERIFY(g.chips.first().rect.top() < g.chips.last().rect.top());
        // From top to bottom, the card holds the text, then the copy button, then the chips.
        QVERIFY(g.copy.top() > g.content.bottom());
        for (const QaChipBox& chip : g.chips) {
            QVERIFY(chip.rect.top() > g.copy.bottom());
            QVERIFY(g.card.contains(chip.rect));
        }
        QVERIFY(row.contains(g.card));
        // The text is as tall as its documents laid out at the body's width.
        int height = 0;
        // Each part is laid out at the content's width and adds its height, rounded up, to the
        // total.
        for (const QTextDocument* part : f.view->messageDelegate()->answerDocuments(f.view->messageIndex(1))) {
            QCOMPARE(part->textWidth(), qreal(g.content.width()));
            height += qCeil(part->documentLayout()->documentSize().height());
        }
        QCOMPARE(g.content.height(), height);
    }

    // While an answer streams, the paragraphs that settled keep their
    // documents and only the rest is read again; finished, it loses the
    // cursor and keeps them too.
    void aStreamedAnswerKeepsItsSettledParagraphs()
    {
        Fixture f;
        QString content;
        // Six paragraphs, each ending in a blank line, give several settled parts while the answer
        // streams.
        for (int i = 0; i < 6; ++i)
            content += QStringLiteral("第%1段：客户反馈的问题需要在下周之前给出答复。\n\n").arg(i);
        QList<RagQaMessage> messages{RagQaMessage::question(QStringLiteral("总结")), answer(content, true)};
        f.show(messages);
        // The test waits until the whole streamed text plus the cursor glyph is shown before it
        // takes the list of parts.
        QTRY_COMPARE(f.view->messageDelegate()->shownAnswer(f.view->messageIndex(1)),
                     content + answerCursorGlyph());
        const QList<const QTextDocument*> before = f.view->messageDelegate()->answerDocuments(f.view->messageIndex(1));
        QVERIFY(before.size() > 1);

        // Adds an unfinished seventh paragraph that has no blank line after it.
        messages.last().content += QStringLiteral("第六段还在");
        f.show(messages);
        QTRY_COMPARE(f.view->messageDelegate()->shownAnswer(f.view->messageIndex(1)),
                     messages.last().content + answerCursorGlyph());
        QList<const QTextDocument*> after = f.view->messageDelegate()->answerDocuments(f.view->messageIndex(1));
        // The comparison is by pointer: every part of before except its last must be the very same
        // document, not a rebuilt one. The last part may be read again together with the new text.
        QCOMPARE(after.mid(0, before.size() - 1), before.mid(0, before.size() - 1));

        messages.last().streaming = false;
        // Once the stream finishes, the cursor glyph goes, and the settled documents are again
        // kept.
        f.show(messages);
        QTRY_COMPARE(f.view->messageDelegate()->shownAnswer(f.view->messageIndex(1)), messages.last().content);
        after = f.view->messageDelegate()->answerDocuments(f.view->messageIndex(1));
        QCOMPARE(after.mid(0, before.size() - 1), before.mid(0, before.size() - 1));
        for (const QTextDocument* part : after)
            QVERIFY(!part->toPlainText().contains(answerCursorGlyph()));
    }

    void htmlImagesAndLinksStayInert_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("finished") << false;
        QTest::newRow("streaming") << true;
    }

    void htmlImagesAndLinksStayInert()
    {
        QFETCH(bool, streaming);
        Fixture f;
        // The answer mixes raw HTML tags, Markdown images pointing at a local file and at a
        // loopback server, a Markdown link and a script tag.
        const QString content = QStringLiteral("<img src=\"file:///etc/hostname\" onerror=\"x\"> <b>粗体</b>\n\n"
                                               "![会议截图](file:///etc/hostname) 与 ![](http://127.0.0.1:9/x.png)\n\n"
                                               "[链接](https://example.com) <script>alert(1)</script>");
        f.show({RagQaMessage::question(QStringLiteral("<b>问题</b>")), answer(content, streaming)});
        // Any shown text means the delegate has built its documents.
        QTRY_VERIFY(!f.view->messageDelegate()->shownAnswer(f.view->messageIndex(1)).isEmpty());
        QString shown;
        const QList<const QTextDocument*> parts = f.view->messageDelegate()->answerDocuments(f.view->messageIndex(1));
        for (const QTextDocument* part : parts)
            shown += part->toPlainText() + u'\n';
        // The raw tags survive as literal characters in the plain text, so none of them was read
        // as HTML.
        QVERIFY2(shown.contains(QStringLiteral("<b>粗体</b>")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\"")));
        QVERIFY(shown.contains(QStringLiteral("<script>alert(1)</script>")));
        QVERIFY(shown.contains(QStringLiteral("会议截图")));
        // An image with empty alt text is shown as the placeholder that imagePlaceholderText gives
        // for an empty argument. An image with alt text shows that text instead.
        QVERIFY(shown.contains(AppMarkdownBody::imagePlaceholderText(QString())));
        // No image format in any part may name the local file.
        for (const QTextDocument* part : parts) {
            for (QTextBlock block = part->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    if (format.isImageFormat())
                        QVERIFY(!format.toImageFormat().name().contains(QStringLiteral("hostname")));
                }
            }
        }
        // A click on the link's text opens nothing: only the actions press.
        QSignalSpy chips(f.view, &QaMessageListView::citationClicked);
        // The click lands on the middle of the rendered content, where no chip lies.
        QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, f.view->messageGeometry(1).content.center());
        QCOMPARE(chips.size(), 0);
    }
};

} // namespace cf

QTEST_MAIN(cf::QaMessageListTest)
#include "qa_message_list_test.moc"
