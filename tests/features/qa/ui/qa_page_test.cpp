// The question-answering view and the Q&A page over a scripted core: Enter
// sends the trimmed question, a streamed answer renders coalesced, stored
// HTML and images stay inert, a citation chip opens its meeting, a hidden
// view keeps its own conversation, the question field holds the core's
// limit, and the topics panel's collapsed state is read and written back.

#include <memory>
#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest/QTest>

#include "app/router/app_routes.h"
#include "core/format/text_limits.h"
#include "core/port_override.h"
#include "core/providers/per_account_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/cited_passage.h"
#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/logic/qa_topics.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_answer_settle.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "features/qa/ui/qa_page.h"
#include "features/qa/ui/qa_question_input.h"
#include "features/qa/ui/qa_topics_panel.h"
#include "features/qa/ui/rag_qa_view.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_chat_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/async/spawn.h"
#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_markdown_body.h"

namespace cf {

namespace {

using testing::_;
using testing::Return;

// The only topic the default topic list holds, and the session every view opened by openView uses.
const QString kTopic = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
// The one config key that configGet answers from m_storedCollapsed and that the panel toggle
// writes.
const QString kCollapsedKey = QStringLiteral("qa_topics_panel_collapsed");

// A dialog's control, in whichever window the dialog opened.
template <typename W>
W* topLevelChild(const QString& key)
{
    // Only visible top-level windows are searched, because a dialog can open as its own window
    // rather than inside the test's; the first match in topLevelWidgets order is returned, or
    // null.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* widget = top->findChild<W*>(key))
            return widget;
    }
    return nullptr;
}

QLineEdit* renameField()
{
    return topLevelChild<QLineEdit>(QStringLiteral("qa-rename-field"));
}

// A topic with the given id and title, zero for its two numeric fields, the current time, and an
// empty last field.
ChatTopic topic(const QString& id, const QString& title)
{
    return {id, title, 0, 0, QDateTime::currentMSecsSinceEpoch(), QString()};
}

} // namespace

// Each test gets a fresh container over mock ports and a router at "/qa" from init. ragAsk records
// the question and returns m_answer's stream, which a test feeds with add, ends with "[DONE]" and
// close, and which an account change can cancel. History, the stored panel state and the topic
// list come from the fields below, so a test shapes the core by setting them before it opens a
// view or page.
class QaPageTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<MockAreaPorts> m_port;
    std::unique_ptr<Router> m_router;
    // Replaced in init, so each test's answer stream starts open and empty.
    std::shared_ptr<StreamController<QString>> m_answer;
    // Every question that reaches ragAsk, in order.
    QList<QString> m_questions;
    // Every configSet call as a key and value pair, in order.
    QList<std::pair<QString, QString>> m_configWrites;
    // The history that chatHistoryLoad returns for any session and limit.
    QList<ChatMessage> m_history;
    // The value configGet returns for kCollapsedKey; empty means it was never stored.
    std::optional<QString> m_storedCollapsed;

    RagQaView* openView(QWidget& window)
    {
        // Built from the container's conversation and proxy-config sources on kTopic, and parented
        // to `window`, which owns it.
        auto* view =
            new RagQaView(composeRagQaConversationsSource(*m_container), composeProxyConfigSource(*m_container),
                          m_router.get(), kTopic, QStringLiteral("recent"), &window);
        window.resize(900, 700);
        view->resize(900, 700);
        window.show();
        return view;
    }

    // False while the provider has no controller for `session`, while that controller is still
    // loading, or while it reports another session.
    bool sessionLoaded(const QString& session = kTopic) const
    {
        const auto controller = m_container->read(ragQaConversationsProvider)->find(session);
        return controller && !controller->state().loading && controller->sessionId() == session;
    }

    // Where the view paints its message at `index`.
    static QaMessageGeometry geometryOf(const RagQaView& view, int index)
    {
        return view.messageList()->messageGeometry(index);
    }

    // The chip numbered `number` under message `index`, or nullopt when that message draws no such
    // chip.
    static std::optional<QaChipBox> chipOf(const RagQaView& view, int index, int number)
    {
        for (const QaChipBox& chip : geometryOf(view, index).chips) {
            if (chip.number == number)
                return chip;
        }
        return std::nullopt;
    }

    // The answer's documents as its row renders them, as plain text.
    static QString shownDocuments(const RagQaView& view, int index)
    {
        QString shown;
        for (const QTextDocument* part : view.messageList()->messageDelegate()->answerDocuments(
                 view.messageList()->messageIndex(index)))
            shown += part->toPlainText();
        return shown;
    }

private slots:
    // Runs before every test: a fresh container, port and router, cleared records, and default
    // mock answers set with ON_CALL, which single tests override.
    void init()
    {
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<MockAreaPorts>();
        test::usePort(*m_container, m_port);
        m_router = std::make_unique<Router>(appRoutes(), QStringLiteral("/qa"), nullptr);
        m_router->start();
        m_questions.clear();
        m_configWrites.clear();
        m_history.clear();
        m_storedCollapsed.reset();
        m_answer = std::make_shared<StreamController<QString>>();
        // Each history load answers at once with m_history, whatever session and limit it asks
        // for.
        ON_CALL(m_port->chat(), chatHistoryLoad(_, _)).WillByDefault([this](const QString&, std::int64_t) {
            return test::ready(m_history);
        });
        ON_CALL(m_port->chat(), ragAsk(_, _, _, _))
            .WillByDefault([this](const QString&, const QString& question, const QString&, bool) {
                m_questions.append(question);
                return m_answer->stream();
            });
        ON_CALL(m_port->settings(), configGet(_)).WillByDefault([this](const QString& key) {
            // Only kCollapsedKey has a stored value; any other key reads as unset.
            return test::ready(key == kCollapsedKey ? m_storedCollapsed : std::optional<QString>());
        });
        ON_CALL(m_port->settings(), configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) {
            m_configWrites.append({key, value});
            return test::readyVoid();
        });
        ON_CALL(m_port->chat(), chatTopicsList()).WillByDefault([] {
            return test::ready(QList<ChatTopic>{topic(kTopic, QStringLiteral("周会问答"))});
        });
    }

    // The container is released first, so what it built goes while the router and port it used
    // still exist.
    void cleanup()
    {
        m_container.reset();
        m_router.reset();
        m_port.reset();
    }

    void enterSendsTheTrimmedQuestionButShiftEnterBreaksTheLine()
    {
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        QVERIFY(input);
        // Leading spaces, then Shift+Return, which inserts a line break instead of sending, then a
        // trailing space: the sent question is trimmed at both ends but keeps its inner line
        // break.
        input->insertPlainText(QStringLiteral("  上线"));
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        input->insertPlainText(QStringLiteral("时间？ "));
        QCOMPARE(input->toPlainText(), QStringLiteral("  上线\n时间？ "));
        QVERIFY(m_questions.isEmpty());
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(m_questions, QList<QString>{QStringLiteral("上线\n时间？")});
        // Sending clears the field at once.
        QCOMPARE(input->toPlainText(), QString());
        // While the answer arrives the field takes nothing.
        QVERIFY(!input->isEnabled());
        QVERIFY(!view->findChild<QPushButton*>(QStringLiteral("rag-send"))->isEnabled());
    }

    // While the answer arrives the focus of what sent the question (the
    // field, the send button, an example) stays in the view, never down the
    // window's chain to a button of another screen that Space presses; the
    // field has it once the answer is in.
    void sendingKeepsTheFocusWithTheQuestionBox_data()
    {
        // Object names of the three senders; an example button's name is "rag-example-" followed
        // by its text.
        QTest::addColumn<QString>("sender");
        QTest::newRow("enter in the field") << QStringLiteral("rag-input");
        QTest::newRow("the send button") << QStringLiteral("rag-send");
        QTest::newRow("an example") << QStringLiteral("rag-example-最近一次会议定了哪些事项？");
    }

    void sendingKeepsTheFocusWithTheQuestionBox()
    {
        QFETCH(QString, sender);
        QWidget window;
        RagQaView* view = openView(window);
        // A button outside the view, in the same window; `pressed` counts its clicks, and any
        // click fails the test.
        auto* outside = new QPushButton(QStringLiteral("开始会议"), &window);
        int pressed = 0;
        connect(outside, &QPushButton::clicked, this, [&pressed] { ++pressed; });
        outside->show();
        window.activateWindow();
        // The window must be active for focus changes and key clicks to land on widgets.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(sessionLoaded());
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        input->setPlainText(QStringLiteral("上线时间？"));
        QWidget* from = view->findChild<QWidget*>(sender);
        QVERIFY(from);
        from->setFocus();
        // Enter sends from the field; Space activates a focused button.
        if (from == input)
            QTest::keyClick(input, Qt::Key_Return);
        else
            QTest::keyClick(from, Qt::Key_Space);
        QTRY_COMPARE(m_questions.size(), 1);
        QVERIFY(!input->isEnabled());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus == view || view->isAncestorOf(focus));
        // Space on whatever holds the focus while the answer streams must not press the outside
        // button.
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(pressed, 0);

        m_answer->add(QStringLiteral("下月中上线"));
        // "[DONE]" ends the answer inside the stream; close then ends the stream itself.
        m_answer->add(QStringLiteral("[DONE]"));
        m_answer->close();
        QTRY_VERIFY(input->isEnabled());
        QCOMPARE(QApplication::focusWidget(), input);
    }

    void streamedAnswerRendersCoalescedAndItsChipOpensTheMeeting()
    {
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        input->setPlainText(QStringLiteral("上线时间？"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(m_questions.size(), 1);
        // The first stream item is a "[HITS: ...]" list of two segment citations; only the second
        // carries start and end times and a segment id.
        m_answer->add(
            QStringLiteral("[HITS: [{\"meetingId\":\"m-1\",\"meetingTitle\":\"周会\",\"text\":\"t\",\"meetingDate\":1,"
                           "\"score\":0.5,\"sourceType\":\"segment\"},{\"meetingId\":\"m-2\",\"meetingTitle\":\"评审\","
                           "\"text\":\"下月中上线\",\"meetingDate\":2,\"score\":1,\"sourceType\":\"segment\",\"startedAt\":1000,"
                           "\"endedAt\":2000,\"segmentId\":\"s-9\"}]]"));
        QString answer;
        // 200 chunks, and only the one at i == 100 cites [2], so the finished answer cites the
        // second hit and never the first.
        for (int i = 0; i < 200; ++i) {
            const QString chunk = i == 100 ? QStringLiteral("见 [2] ") : QStringLiteral("下月中");
            answer += chunk;
            m_answer->add(chunk);
        }
        // The chunks change the answer's own row, a few times at most; the
        // list is never reset nor the question's row touched again.
        QaMessageListModel* model = view->messageModel();
        // The spies are attached after the chunks were queued but before the view shows them, so
        // they see every change the rendering makes as QTRY turns the loop.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        // While the answer streams, the rendered text ends with the cursor glyph.
        QTRY_COMPARE(view->renderedAnswer(), answer + answerCursorGlyph());
        // 200 chunks must reach the model in at most 3 dataChanged signals.
        QVERIFY2(changed.count() <= 3, qPrintable(QString::number(changed.count())));
        for (const QList<QVariant>& signal : changed) {
            // Row 0 is the question and row 1 the answer; every change must start and end on row
            // 1.
            QCOMPARE(signal.at(0).toModelIndex().row(), 1);
            QCOMPARE(signal.at(1).toModelIndex().row(), 1);
        }
        QCOMPARE(reset.count(), 0);
        // No chips nor copy while it streams.
        QVERIFY(geometryOf(*view, 1).chips.isEmpty());
        QVERIFY(geometryOf(*view, 1).copy.isNull());

        m_answer->add(QStringLiteral("[DONE]"));
        m_answer->close();
        QTRY_VERIFY(chipOf(*view, 1, 2));
        QCOMPARE(view->renderedAnswer(), answer);
        // The first hit is never cited in the text, so it gets no chip although it was returned.
        QVERIFY(!chipOf(*view, 1, 1));
        QVERIFY(!geometryOf(*view, 1).copy.isNull());
        const QaChipBox chip = *chipOf(*view, 1, 2);
        // The label is "[n] " and the cited meeting's title.
        QCOMPARE(chip.label, QStringLiteral("[2] 评审"));
        QTest::mouseClick(view->messageList()->viewport(), Qt::LeftButton, {}, chip.rect.center());
        QCOMPARE(m_router->current().location, QStringLiteral("/postmeeting/m-2"));
        // Opened at the cited segment.
        QCOMPARE(m_router->current().argument.as<CitedPassage>(),
                 std::optional<CitedPassage>(CitedPassage{QStringLiteral("s-9"), QStringLiteral("下月中上线")}));
    }

    // A burst of streamed text reaches the answer's row a paragraph budget
    // per frame, not in one long frame, also when the answer finishes with
    // it; the finished answer shows whole.
    void aStreamedBurstIsShownOverSeveralFrames()
    {
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        input->setPlainText(QStringLiteral("总结？"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(m_questions.size(), 1);
        m_answer->add(QStringLiteral("客户"));
        QTRY_COMPARE(view->renderedAnswer(), QStringLiteral("客户") + answerCursorGlyph());

        QString burst;
        // Whole paragraphs are added until the burst holds at least four frames' worth of
        // characters, so it cannot be shown in fewer than four steps.
        while (burst.size() < 4 * kAnswerCharactersPerFrame)
            burst += QStringLiteral("反馈的问题需要在下周之前给出答复，预算部分由财务同事补充说明。\n\n");
        QList<qsizetype> shown;
        QaMessageListModel* model = view->messageModel();
        // Records the answer row's content length at each change the model signals.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [&] { shown.append(model->at(1).message.content.size()); });
        m_answer->add(burst);
        const QString full = QStringLiteral("客户") + burst;
        QTRY_COMPARE(view->renderedAnswer(), full + answerCursorGlyph());
        QVERIFY2(shown.size() >= 4, qPrintable(QString::number(shown.size())));
        // Starts from 2, the length of the first chunk already shown.
        qsizetype before = 2;
        for (const qsizetype size : shown) {
            // Each step may add at most one frame's budget plus 64 characters of slack.
            QVERIFY(size - before <= kAnswerCharactersPerFrame + 64);
            before = size;
        }
        // A last burst with the end of the answer.
        shown.clear();
        m_answer->add(burst);
        m_answer->add(QStringLiteral("[DONE]"));
        m_answer->close();
        QTRY_COMPARE(view->renderedAnswer(), full + burst);
        QVERIFY2(shown.size() >= 4, qPrintable(QString::number(shown.size())));
        // This burst is measured from the length already shown before it.
        before = full.size();
        for (const qsizetype size : shown) {
            QVERIFY(size - before <= kAnswerCharactersPerFrame + 64);
            before = size;
        }
        // After "[DONE]" and close, the message no longer counts as streaming.
        QVERIFY(!view->messageModel()->at(1).message.streaming);
    }

    // A long conversation opens at its end; a growing answer keeps the end
    // in view while the user stays there, and leaves the place alone once
    // the user scrolled up.
    void theListFollowsTheEndWhileTheUserIsAtIt()
    {
        // 20 question and answer pairs give messages 0 to 39; the third field grows by one per
        // message, 2*i then 2*i+1.
        for (int i = 0; i < 20; ++i) {
            m_history.append({QStringLiteral("user"), QStringLiteral("第%1个问题？").arg(i), 2 * i});
            m_history.append({QStringLiteral("assistant"), QStringLiteral("第%1个回答。\n\n- 要点一\n- 要点二").arg(i), 2 * i + 1});
        }
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        QScrollBar* bar = view->messageList()->verticalScrollBar();
        // The list opens scrolled to its maximum, with the last stored message, 39, laid out and
        // visible.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum()
                    && !view->messageList()->messageRect(39).isNull()
                    && view->messageList()->viewport()->rect().intersects(view->messageList()->messageRect(39)));

        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        input->setPlainText(QStringLiteral("再说说？"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(m_questions.size(), 1);
        m_answer->add(QStringLiteral("开头"));
        for (int i = 0; i < 30; ++i)
            m_answer->add(QStringLiteral("\n\n第%1段").arg(i));
        QTRY_VERIFY(view->renderedAnswer().contains(QStringLiteral("第29段")));
        QTRY_VERIFY(bar->value() == bar->maximum());
        // The new question is row 40, so its answer is row 41.
        const QRect answer = view->messageList()->messageRect(41);
        // The answer's bottom edge, 8 px up, lies inside the viewport.
        QVERIFY(view->messageList()->viewport()->rect().contains(answer.bottomLeft() - QPoint(0, 8)));

        // Scrolling to the top acts as the user leaving the end; the current maximum is kept to
        // prove the list grows afterwards.
        bar->setValue(0);
        const int maximum = bar->maximum();
        for (int i = 0; i < 20; ++i)
            m_answer->add(QStringLiteral("\n\n后来第%1段").arg(i));
        QTRY_VERIFY(view->renderedAnswer().contains(QStringLiteral("后来第19段")));
        QTRY_VERIFY(bar->maximum() > maximum);
        // The list grew, yet the scroll position stayed where the user left it.
        QCOMPARE(bar->value(), 0);
    }

    void storedHtmlAndImagesRenderInert()
    {
        // The stored question holds HTML; the stored answer holds an HTML image tag, a Markdown
        // image and a Markdown link.
        m_history = {{QStringLiteral("user"), QStringLiteral("<b>问题</b>"), 1},
                     {QStringLiteral("assistant"),
                      QStringLiteral("<img src=\"file:///etc/hostname\"> ![白板](file:///etc/hostname) "
                                     "[链接](https://example.com)"),
                      2}};
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        QTRY_COMPARE(view->shownMessageCount(), 2);
        // The question is painted as the text it is, not read as markup.
        const QModelIndex question = view->messageList()->messageIndex(0);
        QCOMPARE(question.data(QaMessageListModel::ModeRole).toInt(), int(QaMessageMode::question));
        // The question's content role keeps the raw text, tags included.
        QCOMPARE(question.data(QaMessageListModel::ContentRole).toString(), QStringLiteral("<b>问题</b>"));
        QTRY_VERIFY(!shownDocuments(*view, 1).isEmpty());
        const QString shown = shownDocuments(*view, 1);
        // The HTML tag shows as literal text, the Markdown image as its alt text, and the link's
        // target is not part of the shown text.
        QVERIFY2(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\">")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("白板")));
        QVERIFY(!shown.contains(QStringLiteral("https://example.com")));
    }

    // A hidden view loads its own conversation, as no other view can take
    // it; shown, its answers take the list's width, not the least width they
    // had while hidden.
    void aHiddenViewShowsItsConversationOnceShown()
    {
        m_history = {{QStringLiteral("user"), QStringLiteral("服务器迁移"), 1},
                     {QStringLiteral("assistant"),
                      QStringLiteral("根据会议记录，相关内容如下：未知发言人：我这边还想加一项，服务器迁移的事情也得聊一下。"),
                      2}};
        QWidget window;
        window.resize(900, 700);
        // A blank first page keeps the view hidden behind it in the stack.
        auto* stack = new QStackedWidget(&window);
        stack->resize(900, 700);
        stack->addWidget(new QWidget(stack));
        auto* view =
            new RagQaView(composeRagQaConversationsSource(*m_container), composeProxyConfigSource(*m_container),
                          m_router.get(), kTopic, QStringLiteral("recent"), stack);
        stack->addWidget(view);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(sessionLoaded());
        // The conversation finished loading while the view was still hidden.
        QVERIFY(!view->isVisible());
        QTRY_COMPARE(view->shownMessageCount(), 2);
        stack->setCurrentWidget(view);
        // Once shown in the 900 px window, the answer's content must be wider than 400 px.
        QTRY_VERIFY2(geometryOf(*view, 1).content.width() > 400,
                     qPrintable(QString::number(geometryOf(*view, 1).content.width())));
    }

    // A logout or login drops the account's conversations: the answer still
    // arriving stops and the view follows the next account's controller.
    void anAccountChangeGivesTheViewANewConversation()
    {
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        const std::shared_ptr<RagQaController> before = view->controller();
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        input->setPlainText(QStringLiteral("上线时间？"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(view->shownMessageCount(), 2);

        // invalidatePerAccount drops the account's providers; the pending answer stream is
        // cancelled and the view switches to a new controller.
        invalidatePerAccount(m_container->ref());
        QTRY_VERIFY(m_answer->isCancelled());
        QVERIFY(view->controller() != before);
        QTRY_VERIFY(sessionLoaded());
        // m_history is empty in this test, so the new conversation loads with no messages.
        QTRY_COMPARE(view->shownMessageCount(), 0);
        // The new conversation is not sending, so the field takes input again.
        QVERIFY(input->isEnabled());
    }

    // The core refuses a question past 2000 code points; the field cuts a
    // paste to that many, counting a character outside the BMP once.
    void theQuestionFieldHoldsNoMoreThanTheCoreTakes()
    {
        QWidget window;
        RagQaView* view = openView(window);
        QTRY_VERIFY(sessionLoaded());
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        QString pasted;
        // Five more copies than the limit of a character outside the BMP, which takes two UTF-16
        // units each, so counting code points with toUcs4 tells a code point limit apart from a
        // UTF-16 one: a limit of 2000 keeps 2000 characters, that is 4000 units.
        for (int i = 0; i < kRagQuestionMaxRunes + 5; ++i)
            pasted += QString::fromUcs4(U"\U0001F4C5", 1);
        input->insertPlainText(pasted);
        QCOMPARE(input->toPlainText().toUcs4().size(), kRagQuestionMaxRunes);
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(m_questions.size(), 1);
        // The question that reaches ragAsk holds exactly the limit too.
        QCOMPARE(m_questions.first().toUcs4().size(), kRagQuestionMaxRunes);
    }

    void collapsedPanelIsReadAndWrittenBack_data()
    {
        // Only "1" reads as collapsed; "0", any other text such as "true", and no stored value all
        // read as expanded.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("stored 1") << std::optional<QString>(QStringLiteral("1")) << true;
        QTest::newRow("stored 0") << std::optional<QString>(QStringLiteral("0")) << false;
        QTest::newRow("stored other") << std::optional<QString>(QStringLiteral("true")) << false;
        QTest::newRow("never stored") << std::optional<QString>() << false;
    }

    void collapsedPanelIsReadAndWrittenBack()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, collapsed);
        m_storedCollapsed = stored;
        QWidget window;
        auto* page = new QaPage(*m_container, m_router.get(), &window);
        window.resize(1200, 700);
        page->resize(1200, 700);
        window.show();
        QTRY_VERIFY(page->activeTopicId() == kTopic);
        QTRY_COMPARE(page->isPanelCollapsed(), collapsed);
        // The panel's grandparent is the area whose width reaches 0 when collapsed and kPanelWidth
        // when expanded.
        auto* area = page->topicsPanel()->parentWidget()->parentWidget();
        QTRY_COMPARE(area->width(), collapsed ? 0 : QaPage::kPanelWidth);
        // The toggle's object name follows the state: an expand button while collapsed, a collapse
        // button while expanded.
        const QString toggleKey = collapsed ? QStringLiteral("qa-expand-panel") : QStringLiteral("qa-collapse-panel");
        auto* toggle = page->findChild<QToolButton*>(toggleKey);
        QVERIFY(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(page->isPanelCollapsed(), !collapsed);
        // Exactly one write, the new state as "1" or "0".
        QTRY_COMPARE(m_configWrites, (QList<std::pair<QString, QString>>{
                                         {kCollapsedKey, collapsed ? QStringLiteral("0") : QStringLiteral("1")}}));
        QVERIFY(page->findChild<QToolButton*>(collapsed ? QStringLiteral("qa-collapse-panel")
                                                        : QStringLiteral("qa-expand-panel")));
        QTRY_COMPARE(area->width(), collapsed ? QaPage::kPanelWidth : 0);
    }

    void conversationColumnIsCentredWhenWide_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("width");
        // At 1200 px the column is held to kColumnWidth; at 1000 px it takes the whole width.
        QTest::newRow("1200 px") << 1200 << QaPage::kColumnWidth;
        QTest::newRow("1000 px") << 1000 << 1000;
    }

    void conversationColumnIsCentredWhenWide()
    {
        QFETCH(int, available);
        QFETCH(int, width);
        // The panel is stored as collapsed, so the whole page width is left for the column.
        m_storedCollapsed = QStringLiteral("1");
        QWidget window;
        auto* page = new QaPage(*m_container, m_router.get(), &window);
        window.resize(available, 700);
        page->resize(available, 700);
        window.show();
        QTRY_VERIFY(page->isPanelCollapsed());
        auto* column = page->findChild<QWidget*>(QStringLiteral("qa-conversation-column"));
        QVERIFY(column);
        QTRY_COMPARE(column->width(), width);
        // Centred: its x is half the width left over beside it.
        QCOMPARE(column->x(), (available - width) / 2);
    }

    void topicMenuRenamesTrimmedAndKeepsTheStreamingTopic()
    {
        const QString other = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        QList<std::pair<QString, QString>> renames;
        ON_CALL(m_port->chat(), chatTopicRename(_, _)).WillByDefault([&renames](const QString& id, const QString& title) {
            renames.append({id, title});
            return test::readyVoid();
        });
        QWidget window;
        QaTopicsPanel panel(composeQaTopicsController(*m_container), &window);
        panel.setTopics({topic(kTopic, QStringLiteral("周会问答")), topic(other, QStringLiteral("评审"))});
        panel.setActiveTopicId(kTopic);
        // Marks the active topic as the one still receiving an answer.
        panel.setSending(true);
        window.resize(300, 600);
        window.show();

        const auto openMenu = [&panel](const QString& id) -> QMenu* {
            auto* button = panel.findChild<QToolButton*>(QStringLiteral("qa-topic-menu-") + id);
            if (!button)
                return nullptr;
            QTest::mouseClick(button, Qt::LeftButton);
            const QList<QMenu*> menus = panel.findChildren<QMenu*>(QStringLiteral("qa-topic-actions"));
            // Menus opened earlier may still be children, so the last one found is the one just
            // opened.
            return menus.isEmpty() ? nullptr : menus.last();
        };
        QMenu* activeMenu = openMenu(kTopic);
        QVERIFY(activeMenu);
        QCOMPARE(activeMenu->actions().size(), 2);
        QVERIFY(activeMenu->actions().at(0)->isEnabled());
        // The active topic's second action is disabled while it is sending; another topic's stays
        // enabled.
        QVERIFY(!activeMenu->actions().at(1)->isEnabled());
        activeMenu->close();
        QMenu* otherMenu = openMenu(other);
        QVERIFY(otherMenu);
        QVERIFY(otherMenu->actions().at(1)->isEnabled());

        otherMenu->actions().at(0)->trigger();
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = renameField()) != nullptr);
        QCOMPARE(field->text(), QStringLiteral("评审"));
        auto* save = field->window()->findChild<QPushButton*>(QStringLiteral("qa-rename-confirm"));
        QVERIFY(save);
        // A title of only spaces disables saving.
        field->setText(QStringLiteral("   "));
        QVERIFY(!save->isEnabled());
        field->setText(QStringLiteral("  评审纪要  "));
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        // The rename reaches the port with the title trimmed at both ends.
        QTRY_COMPARE(renames, (QList<std::pair<QString, QString>>{{other, QStringLiteral("评审纪要")}}));
    }

    void deletingTheActiveTopicMakesTheFirstRemainingActive()
    {
        const QString other = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        QList<ChatTopic> topics{topic(kTopic, QStringLiteral("周会问答")), topic(other, QStringLiteral("评审"))};
        // The topic list is read from `topics` on every call, so a deletion shows on the next
        // load.
        ON_CALL(m_port->chat(), chatTopicsList()).WillByDefault([&topics] { return test::ready(topics); });
        QList<QString> deleted;
        ON_CALL(m_port->chat(), chatTopicDelete(_)).WillByDefault([&](const QString& id) {
            deleted.append(id);
            topics.removeIf([&id](const ChatTopic& t) { return t.id == id; });
            return test::readyVoid();
        });
        QWidget window;
        auto* page = new QaPage(*m_container, m_router.get(), &window);
        window.resize(1200, 700);
        page->resize(1200, 700);
        window.show();
        QTRY_COMPARE(page->activeTopicId(), std::optional<QString>(kTopic));

        // Spawned instead of awaited, so the test can click the confirmation dialog while the
        // deletion waits on it.
        spawn(page->topicsPanel()->deleteTopic(topics.first()));
        QPushButton* confirm = nullptr;
        QTRY_VERIFY((confirm = topLevelChild<QPushButton>(QStringLiteral("qa-delete-confirm"))) != nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_COMPARE(deleted, QList<QString>{kTopic});
        // With the active topic deleted, the first remaining topic becomes active and its
        // conversation opens.
        QTRY_COMPARE(page->activeTopicId(), std::optional<QString>(other));
        QTRY_COMPARE(page->conversation()->sessionId(), other);
    }

    void userWithoutTopicsGetsOneCreated()
    {
        QList<ChatTopic> topics;
        // The account starts with no topics; creating one fills the list and returns kTopic.
        ON_CALL(m_port->chat(), chatTopicsList()).WillByDefault([&topics] { return test::ready(topics); });
        int created = 0;
        ON_CALL(m_port->chat(), chatTopicCreate()).WillByDefault([&] {
            ++created;
            topics = {topic(kTopic, QStringLiteral("新对话"))};
            return test::ready(kTopic);
        });
        QWidget window;
        auto* page = new QaPage(*m_container, m_router.get(), &window);
        window.resize(1000, 700);
        window.show();
        QTRY_COMPARE(page->activeTopicId(), std::optional<QString>(kTopic));
        // A short wait that gives any second creation time to happen before the count is checked.
        QTest::qWait(50);
        QCOMPARE(created, 1);
        QVERIFY(page->conversation());
        QCOMPARE(page->conversation()->sessionId(), kTopic);
        // The new, empty conversation shows its example questions.
        QTRY_VERIFY(page->findChild<QPushButton*>(QStringLiteral("rag-example-各项目待办事项汇总")));
    }
};

} // namespace cf

// Runs every private slot as a test, with init before it and cleanup after it.
QTEST_MAIN(cf::QaPageTest)
#include "qa_page_test.moc"
