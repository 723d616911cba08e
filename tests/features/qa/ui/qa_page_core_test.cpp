// The Q&A page on the stand-in core, as a user takes it: a question about a
// recorded meeting shows the thinking stage, then the streamed answer with
// its citation chip, which opens the cited meeting; a transcript holding
// HTML and a Markdown image is cited as inert text.

#include "features/qa/ui/qa_page.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <gmock/gmock.h>

#include <QApplication>
#include <QTextDocument>

#include "app/router/app_routes.h"
#include "core/providers/core_providers.h"
#include "core/routing/cited_passage.h"
#include "features/postmeeting/ui/postmeeting_page.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "features/qa/ui/qa_question_input.h"
#include "features/qa/ui/rag_qa_view.h"
#include "native/bridge/confera_api.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

const QString kUser = QStringLiteral("3b8e1c2d-5f6a-4b7c-9d8e-0f1a2b3c4d5e");

using test::driveCoreUntil;

// Runs `task` to its end by wrapping it in a coroutine that stores its result, then turning the
// core's loop through driveCoreUntil until that result is present. If the core never answers, only
// a non-fatal failure is recorded, and the following value() on the empty optional throws
// std::bad_optional_access instead of returning.
template <typename T>
T settled(QCoro::Task<T> task)
{
    // Filled from inside the wrapper coroutine; its presence is the wait's stop condition.
    std::optional<T> out;
    // Takes the task by value so the wrapper owns it for the whole wait, and writes through a
    // reference to `out`, which is declared before the driver and so outlives it.
    auto store = [](QCoro::Task<T> inner, std::optional<T>& into) -> QCoro::Task<void> {
        into.emplace(co_await std::move(inner));
    };
    // Held in a named local so the wrapper coroutine stays alive while the loop below turns.
    QCoro::Task<void> driver = store(std::move(task), out);
    EXPECT_TRUE(driveCoreUntil([&] { return out.has_value(); })) << "the core never answered";
    return std::move(out).value();
}

// The same wait for tasks without a value: a flag set after the awaited task ends plays the role
// of the stored result. A timeout only records a failure and returns normally.
void settledVoid(QCoro::Task<void> task)
{
    bool done = false;
    auto flag = [](QCoro::Task<void> inner, bool& into) -> QCoro::Task<void> {
        co_await std::move(inner);
        into = true;
    };
    QCoro::Task<void> driver = flag(std::move(task), done);
    EXPECT_TRUE(driveCoreUntil([&] { return done; })) << "the core never answered";
}

// Each test runs over the shared core built for kUser, a manual core clock, cloud features
// switched on, and a router started at "/qa". The helpers below record meetings and drive the page
// through a real Enter key press, so every step goes through the core's own asynchronous answers.
class QaPageCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The api holder is set before anything reads apiPortProvider, so the port read below is
        // built over this core.
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::sharedStandInCore(kUser).api));
        // ASSERT inside SetUp stops the test before it runs when the manual clock cannot be
        // installed.
        ASSERT_TRUE(test::useManualCoreClock(1'765'000'000'000));
        m_port = m_container.read(apiPortProvider);
        // Awaited here, so every test starts with the setting already applied in the core.
        settledVoid(m_port->setCloudFeaturesEnabled(true));
        m_router.start();
    }

    // A meeting of `title` recorded on the stand-in engine for `ms` and
    // ended; empty when a step failed.
    QString endedMeeting(const QString& title, std::int64_t ms)
    {
        const QString meetingId = settled(m_port->generateMeetingId());
        settled(m_port->meetingStart(meetingId, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        // A non-positive result from burstMeeting returns an empty id, and callers assert on that,
        // so a failed recording stops the test before the meeting is ended or asked about.
        if (test::burstMeeting(ms) <= 0)
            return {};
        // The end is awaited so the meeting is over before its id is handed back.
        settledVoid(m_port->meetingEndFast(meetingId));
        return meetingId;
    }

    // The Q&A page in `window` once its topic is open, with `question` sent
    // from its field by Enter; null when the page never got so far.
    RagQaView* ask(QWidget& window, const QString& question)
    {
        // Parented to `window`, so it is deleted with the window the caller owns.
        auto* page = new QaPage(m_container, &m_router, &window);
        window.resize(1200, 760);
        page->resize(1200, 760);
        window.show();
        // Both the conversation view and its question input must exist before the view is read
        // below; a timeout returns null.
        if (!driveCoreUntil([&] { return page->conversation() && page->findChild<QaQuestionInput*>(); }))
            return nullptr;
        RagQaView* view = page->conversation();
        const auto controller = view->controller();
        // The question is typed only after the controller has finished loading and has a session
        // id, so Enter reaches a conversation that can send.
        if (!driveCoreUntil([&] { return !controller->state().loading && controller->sessionId(); }))
            return nullptr;
        auto* input = view->findChild<QaQuestionInput*>(QStringLiteral("rag-input"));
        input->setPlainText(question);
        // A real key event goes through the input's own key handling, the path a user's Enter
        // takes.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(input, &enter);
        return view;
    }

    // The first chip under the last message that `wanted` takes.
    static std::optional<QaChipBox> lastChip(RagQaView& view, const std::function<bool(const QaChipBox&)>& wanted)
    {
        // Only the last shown message is searched, and its chips in their drawn order; the first
        // match wins, and no match gives nullopt.
        for (const QaChipBox& chip : view.messageList()->messageGeometry(view.shownMessageCount() - 1).chips) {
            if (wanted(chip))
                return chip;
        }
        return std::nullopt;
    }

    // A meeting `title` whose note is `note`, asked `question` on the page:
    // the answer's text as drawn and the chip that quotes the note.
    struct NoteQuote {
        QString shown;
        QaChipBox chip;
    };
    // Uses ASSERT macros, so it returns void and reports through `quote`; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so a failure here also ends the test.
    void askAboutNote(const QString& title, const QString& note, const QString& question, NoteQuote& quote)
    {
        const QString meetingId = endedMeeting(title, 30'000);
        ASSERT_FALSE(meetingId.isEmpty());
        // The note is saved and awaited before the page opens, so it is already in the core when
        // the question is asked.
        settledVoid(m_port->noteSave(meetingId, note));

        RagQaView* view = ask(m_window, question);
        ASSERT_NE(view, nullptr);
        const auto controller = view->controller();
        QaMessageListView* messages = view->messageList();
        const auto noteChip = [&] {
            return lastChip(*view, [](const QaChipBox& chip) { return chip.citation.sourceType == QLatin1String("note"); });
        };
        // Waits for sending to end and for a chip whose citation's sourceType is "note"; on a
        // timeout the controller's state is printed.
        ASSERT_TRUE(driveCoreUntil([&] { return !controller->state().sending && noteChip().has_value(); }))
            << controller->state().toString().toStdString();
        const QString content = controller->state().messages.last().content;
        // The drawn answer can lag behind the controller's content, so the documents are read only
        // once the two match.
        ASSERT_TRUE(driveCoreUntil([&] { return view->renderedAnswer() == content; }));

        // The answer's row can be drawn as several documents; their plain texts are joined in
        // order.
        for (const QTextDocument* part :
             messages->messageDelegate()->answerDocuments(messages->messageIndex(view->shownMessageCount() - 1)))
            quote.shown += part->toPlainText();
        quote.chip = *noteChip();
    }

    ProviderContainer m_container;
    std::shared_ptr<const ConferaApiPort> m_port;
    Router m_router{appRoutes(), QStringLiteral("/qa"), nullptr};
    QWidget m_window;
};

TEST_F(QaPageCoreTest, AQuestionAboutARecordedMeetingIsAnsweredWithAChipThatOpensIt)
{
    // 120'000 is the recording length handed to burstMeeting, enough to produce final segments.
    const QString meetingId = endedMeeting(QStringLiteral("季度预算评审"), 120'000);
    ASSERT_FALSE(meetingId.isEmpty());
    const QList<TranscriptSegment> finals = settled(m_port->getFinalSegments(meetingId));
    ASSERT_FALSE(finals.isEmpty());
    const QString marked =
        QStringLiteral("预算 <img src=\"file:///etc/hostname\"> ![白板照片](file:///etc/hostname) 审批");
    // The first final segment's text is replaced with raw HTML and a Markdown image, so the
    // passage the answer cites carries markup.
    settled(m_port->transcriptUpdateSegment(meetingId, finals.first().segmentId, marked));

    QWidget window;
    RagQaView* view = ask(window, QStringLiteral("预算审批"));
    ASSERT_NE(view, nullptr);
    const auto controller = view->controller();
    QaMessageListView* messages = view->messageList();
    const auto lastIndex = [&] { return messages->messageIndex(view->shownMessageCount() - 1); };
    // Before the answer arrives, the last message is in hint mode with its animation running: the
    // thinking stage.
    ASSERT_TRUE(driveCoreUntil([&] {
        return lastIndex().data(QaMessageListModel::ModeRole).toInt() == int(QaMessageMode::hint)
               && messages->isHintAnimating();
    }));
    const auto chipOne = [&] { return lastChip(*view, [](const QaChipBox& chip) { return chip.number == 1; }); };
    // Waits until sending has ended and chip number 1 is drawn; on a timeout the controller's
    // state is printed.
    ASSERT_TRUE(driveCoreUntil([&] { return !controller->state().sending && chipOne().has_value(); }))
        << controller->state().toString().toStdString();

    const QString content = controller->state().messages.last().content;
    ASSERT_TRUE(driveCoreUntil([&] { return view->renderedAnswer() == content; }));
    QString shown;
    for (const QTextDocument* part : messages->messageDelegate()->answerDocuments(lastIndex()))
        shown += part->toPlainText();
    // The HTML tag must appear as literal text, while the Markdown image shows its alt text
    // without the image syntax.
    EXPECT_TRUE(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\">"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("白板照片"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("![白板照片]"))) << shown.toStdString();

    // The chip names the cited meeting; the tooltip names it too and
    // quotes the passage.
    const QaChipBox chip = *chipOne();
    // The controller's first citation of the last message is the reference that the chip, the
    // tooltip and the opened meeting are compared with.
    const RagCitation cited = controller->state().messages.last().citations->first();
    EXPECT_EQ(chip.label, QStringLiteral("[1] 季度预算评审")) << chip.label.toStdString();
    EXPECT_TRUE(citationToolTipText(chip.citation).contains(QStringLiteral("季度预算评审")))
        << citationToolTipText(chip.citation).toStdString();
    EXPECT_TRUE(citationToolTipText(chip.citation).endsWith(cited.text))
        << citationToolTipText(chip.citation).toStdString();
    // A press and release at the chip's centre in viewport coordinates make the click; the global
    // position is mapped from the viewport.
    const QPointF at = QRectF(chip.rect).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, messages->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, messages->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(messages->viewport(), &press);
    QApplication::sendEvent(messages->viewport(), &release);
    // The click routes to the cited meeting's postmeeting page.
    EXPECT_EQ(m_router.current().location, QStringLiteral("/postmeeting/") + meetingId);

    // The meeting opens at the cited segment, marked, on screen.
    const std::optional<CitedPassage> passage = m_router.current().argument.as<CitedPassage>();
    ASSERT_TRUE(passage.has_value());
    EXPECT_EQ(passage->segmentId, cited.segmentId);
    QWidget meetingWindow;
    meetingWindow.resize(1400, 800);
    // The page is built from the current route by buildAppPage, then reparented into its own
    // window.
    auto* meetingPage = qobject_cast<PostMeetingPage*>(buildAppPage(m_container, m_router, m_router.current()));
    ASSERT_NE(meetingPage, nullptr);
    meetingPage->setParent(&meetingWindow);
    meetingPage->resize(1400, 800);
    meetingWindow.show();
    // Whichever transcript drawer the page shows, the panel one or the editable one, is the one
    // checked.
    const auto drawer = [&]() -> TranscriptDrawerView* {
        return meetingPage->panelDrawer() ? meetingPage->panelDrawer() : meetingPage->editableDrawer();
    };
    ASSERT_TRUE(driveCoreUntil([&] { return drawer() && drawer()->markedSegmentId() == cited.segmentId; }));
    TranscriptDrawerList* list = drawer()->listView();
    // An empty row rect means the row is not laid out yet; the wait ends once the row overlaps the
    // visible viewport.
    ASSERT_TRUE(driveCoreUntil([&] {
        const QRect row = list->rowRect(cited.segmentId);
        return !row.isEmpty() && list->viewport()->rect().intersects(row);
    })) << "the cited segment is scrolled into view";
}

// A note's task items are quoted without their boxes: neither the answer
// nor the chip's tooltip shows a raw "[ ]" or "[x]".
TEST_F(QaPageCoreTest, ANotesTaskItemIsQuotedWithoutItsBox)
{
    NoteQuote quote;
    // The note holds one open task item and one done task item under a heading.
    ASSERT_NO_FATAL_FAILURE(askAboutNote(QStringLiteral("导出需求评审"),
                                         QStringLiteral("# 导出需求评审\n\n## 待办\n\n"
                                                        "- [ ] 导出功能由王磊负责，下周三前完成\n"
                                                        "- [x] 导出按钮的文案已经改好\n"),
                                         QStringLiteral("导出功能由谁负责"), quote));
    // The open item's text must reach the answer without its box.
    EXPECT_TRUE(quote.shown.contains(QStringLiteral("导出功能由王磊负责"))) << quote.shown.toStdString();
    const QString tip = citationToolTipText(quote.chip.citation);
    // The label is "[n] " and the title, with n read from the chip itself, because this test does
    // not fix the number the note's citation gets.
    EXPECT_EQ(quote.chip.label, QStringLiteral("[%1] 导出需求评审").arg(quote.chip.number));
    // Both the open box and the ticked box are checked, in the answer and in the tooltip.
    for (const QString& box : {QStringLiteral("[ ]"), QStringLiteral("[x]")}) {
        EXPECT_FALSE(quote.shown.contains(box)) << quote.shown.toStdString();
        EXPECT_FALSE(tip.contains(box)) << tip.toStdString();
    }
}

// A note's table row is quoted as its cells' text: neither the answer nor
// the chip's tooltip shows the table's raw Markdown.
TEST_F(QaPageCoreTest, ANotesTableRowIsQuotedAsItsCells)
{
    NoteQuote quote;
    // The note holds a table with a header row, a separator row and one data row.
    ASSERT_NO_FATAL_FAILURE(askAboutNote(QStringLiteral("测试排期会"),
                                         QStringLiteral("# 测试排期会\n\n## 分工\n\n"
                                                        "| 任务 | 负责人 |\n"
                                                        "| --- | --- |\n"
                                                        "| 系统测试 | 王磊 |\n"),
                                         QStringLiteral("系统测试由王磊负责吗"), quote));
    // The data row's two cells appear joined by one space, both in the drawn answer and as the
    // citation's own text.
    EXPECT_TRUE(quote.shown.contains(QStringLiteral("系统测试 王磊"))) << quote.shown.toStdString();
    EXPECT_EQ(quote.chip.citation.text, QStringLiteral("系统测试 王磊"));
    const QString tip = citationToolTipText(quote.chip.citation);
    // No pipe character is left in either the answer or the tooltip.
    EXPECT_FALSE(quote.shown.contains(u'|')) << quote.shown.toStdString();
    EXPECT_FALSE(tip.contains(u'|')) << tip.toStdString();
}

} // namespace
} // namespace cf
