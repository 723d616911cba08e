// Drives the real application (real window, real stand-in core) through the
// Q&A page and exits with 0 when every step held: a new user turns the cloud
// features on, records a meeting, edits one of its lines to hold HTML and a
// Markdown image, asks about the dialogue and sees the thinking stage, the
// streamed answer and its citation chip, which opens the cited meeting;
// renames and deletes topics; leaves a topic while its answer is on the way
// and finds the waiting question and then the answer on return; and sees
// the edited line cited as inert text.

#include <algorithm>
#include <exception>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "e2e_driver.h"
#include "features/meeting/ui/final_pane_view.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "features/qa/logic/qa_topics.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/logic/qa_message_list_model.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "features/qa/ui/qa_page.h"
#include "features/qa/ui/rag_qa_view.h"
#include "features/transcript/logic/final_list_model.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/window_clicks.h"

namespace {

using namespace cf::e2e;

// Typed as the new meeting's title; the first citation chip must read "[1] " followed by it, and
// the chip's tooltip must contain it.
const QString kMeetingTitle = QStringLiteral("移动端发布周会");
// Words of the bundled dialogue, and a question about them.
const QString kDialogueWords = QStringLiteral("服务器迁移");
// Same text as kDialogueWords, so the question asks for exactly the words the live check waits for
// and the answer check later looks for.
const QString kDialogueQuestion = QStringLiteral("服务器迁移");
// Must differ from kDialogueQuestion: it is asked in the topic that already holds that question,
// and the reopened topic must then count exactly one user message with this text.
const QString kPendingQuestion = QStringLiteral("服务器迁移的事情怎么安排");
// The edited line: HTML and a Markdown image between two words only it holds.
const QString kMarkedText = QStringLiteral(
    "预算 <img src=\"file:///etc/hostname\"> <a href=\"file:///etc/passwd\">详情</a> "
    "![白板照片](file:///etc/hostname) 审批");
// Joins the two words that stand only in the edited line, so the last question's citation lands on
// that line.
const QString kMarkedQuestion = QStringLiteral("预算审批");
const QString kRenamed = QStringLiteral("迁移问答");
// Bounds, in milliseconds, both the wait for the words in the live finals and the wait for the
// post-meeting page after ending.
constexpr int kLiveTimeoutMs = 45000;
// Bounds, in milliseconds, each wait for a streamed or finished answer.
constexpr int kAnswerTimeoutMs = 45000;

// The meeting's id, from the post-meeting page it ends on.
QString recordMeeting()
{
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    need(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), kMeetingTitle);
    startFromPreMeeting(kLiveTimeoutMs, Consent::mustBeAsked);

    // The core's meeting runs twenty times faster until the words are heard.
    if (!cf::test::setCoreSpeedFactor(20))
        fail(QStringLiteral("the core refused the speed factor (are its test hooks on?)"));
    // The pane hides its list while the list is empty.
    cf::FinalPaneView* finals = nullptr;
    // The final list is looked up again on each poll because the meeting page and its list may not
    // exist right after the start; the last lookup stays in finals.
    waitFor([&] {
        finals = need(QStringLiteral("page-meeting"))->findChild<cf::FinalPaneView*>(QStringLiteral("final-list"));
        return finals != nullptr;
    });
    // The result of waitFor is not kept here; a null finals after it is how a timed-out lookup
    // shows.
    if (!finals)
        fail(QStringLiteral("the meeting page has no final list"));
    // Scans rows from index 1 upward for kDialogueWords in TextRole, so text held only by row 0
    // never counts as heard.
    const auto heard = [finals] {
        const QAbstractItemModel* model = finals->model();
        for (int row = 1; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(cf::FinalListModel::TextRole).toString().contains(kDialogueWords))
                return true;
        }
        return false;
    };
    const bool arrived = waitFor(heard, kLiveTimeoutMs);
    // The speed goes back to 1 before the outcome is judged, so a failure message and every later
    // step see the core at normal speed.
    cf::test::setCoreSpeedFactor(1);
    if (!arrived)
        fail(QStringLiteral("no final holds \"%1\" (%2 finals)").arg(kDialogueWords).arg(finals->model()->rowCount()));

    // Ending the meeting should move the router to a location made of the post-meeting prefix, a
    // slash and the meeting's id.
    click(QStringLiteral("meeting-end-btn"));
    const QString prefix = QString::fromLatin1(cf::kPostMeetingPrefix) + QLatin1Char('/');
    if (!waitFor([&] { return router().current().location.startsWith(prefix); }, kLiveTimeoutMs))
        fail(QStringLiteral("the ended meeting did not open its minutes: ") + router().current().location);
    // Drops the prefix and slash: for a location made of the prefix, "/" and "m7", mid returns
    // "m7", which later names the edited meeting and the route the chip must open.
    return router().current().location.mid(prefix.size());
}

// Through the transcript's edit path, as the minutes' editor changes a line.
void markFirstLine(const QString& meetingId)
{
    // The stored finals are read through the API port rather than from the on-screen list.
    const auto port = container().read(cf::apiPortProvider);
    const QList<cf::TranscriptSegment> finals = awaitTask(port->getFinalSegments(meetingId), "reading the finals");
    if (finals.isEmpty())
        fail(QStringLiteral("the meeting stored no finals"));
    // The first stored segment is the one rewritten; its old text goes along with the new text to
    // the edit controller.
    const cf::TranscriptSegment& first = finals.first();
    const auto editor = container().controller(cf::transcriptEditControllerProvider);
    const cf::Result<std::uint32_t> edited =
        awaitTask(editor->updateSegment(meetingId, first.segmentId, kMarkedText, first.text), "editing a line");
    if (const cf::Fail* failure = edited.failure())
        fail(QStringLiteral("editing a line failed: ") + failure->error().toString());
    // success() is read only after failure() was null; the count of changed lines must be exactly
    // 1, so 0 and anything above 1 both fail.
    const std::uint32_t changed = edited.success()->value();
    if (changed != 1)
        fail(QStringLiteral("the edit changed %1 lines").arg(changed));
}

// Looks the page up by its object name on each call, so callers get the page built at that moment.
cf::QaPage* qaPage()
{
    return need<cf::QaPage>(QStringLiteral("page-qa"));
}

// The conversation of the topic the Q&A page shows.
std::shared_ptr<cf::RagQaController> qa()
{
    // Returns the controller of whichever topic is shown now, so helpers that poll through it
    // follow topic switches.
    cf::RagQaView* view = qaPage()->conversation();
    if (!view)
        fail(QStringLiteral("the Q&A page shows no conversation"));
    return view->controller();
}

// The page shows topic `id`'s conversation, loaded.
void awaitConversation(const QString& id)
{
    // The page's active id, the shown view's session and its controller's session must all equal
    // id and loading must be over, so a switch counts only once view and controller have both been
    // replaced and have loaded.
    if (!waitFor([&] {
            cf::QaPage* page = qaPage();
            return page->activeTopicId() == id && page->conversation() && page->conversation()->sessionId() == id
                   && qa()->sessionId() == id && !qa()->state().loading;
        }))
        fail(QStringLiteral("topic %1 did not open").arg(id));
}

QString openQaPage()
{
    // Returns whatever topic the page makes active; on the second visit the caller checks it is
    // the topic asked before.
    router().go(QString::fromLatin1(cf::kQaRoute));
    cf::QaPage* page = qaPage();
    if (!waitFor([&] { return page->activeTopicId().has_value(); }))
        fail(QStringLiteral("the Q&A page made no topic active"));
    // Read only after the wait, so the dereference meets a set id.
    const QString id = *page->activeTopicId();
    awaitConversation(id);
    // The input is also waited for until enabled, so typing right after this call reaches a ready
    // field.
    needWidget(QStringLiteral("rag-input"), [](QWidget* w) { return w->isEnabled(); });
    return id;
}

// Clicks only when the switch differs from on, then waits for the controller state, so a switch
// already in place still gets its state confirmed.
void setDeepThinking(bool on)
{
    auto* toggle = need<QAbstractButton>(QStringLiteral("rag-thinking-toggle"));
    if (toggle->isChecked() != on)
        click(QStringLiteral("rag-thinking-toggle"));
    if (!waitFor([&] { return qa()->state().thinkingEnabled == on; }))
        fail(QStringLiteral("deep thinking did not follow its switch"));
}

// Types into the field and presses Return, so the send goes through the keyboard path of the
// input.
void ask(const QString& question)
{
    type(QStringLiteral("rag-input"), question);
    auto* input = need(QStringLiteral("rag-input"));
    QTest::keyClick(input, Qt::Key_Return);
    // The second-to-last message must be the question, so the send has to add the question and one
    // more message after it before it counts.
    if (!waitFor([&] {
            const QList<cf::RagQaMessage> messages = qa()->state().messages;
            return messages.size() >= 2 && messages.at(messages.size() - 2).content == question;
        }))
        fail(QStringLiteral("Enter did not send \"%1\"").arg(question));
}

// Counts user messages whose content equals question exactly; the new topic should give 0 and the
// reopened topic 1.
qsizetype questionsAsked(const cf::RagQaState& state, const QString& question)
{
    return std::count_if(state.messages.begin(), state.messages.end(), [&](const cf::RagQaMessage& message) {
        return message.role == cf::RagQaRole::user && message.content == question;
    });
}

// Like qa(), but returns the view itself for checks of what is drawn.
cf::RagQaView* conversation()
{
    cf::RagQaView* view = qaPage()->conversation();
    if (!view)
        fail(QStringLiteral("the Q&A page shows no conversation"));
    return view;
}

// The last message waits with a thinking stage's word and moving dots.
bool thinkingHintShown()
{
    // The last shown row is at shownMessageCount() - 1; its index feeds both the model checks and
    // the rect check.
    cf::RagQaView* view = conversation();
    const QModelIndex last = view->messageList()->messageIndex(view->shownMessageCount() - 1);
    // Needs the list visible, the hint animating, the last row in hint mode with a thinking stage
    // other than none, and a laid-out rect for that row, so a hint that is in the model but not
    // drawn fails.
    return view->messageList()->isVisible() && view->messageList()->isHintAnimating()
           && last.data(cf::QaMessageListModel::ModeRole).toInt() == int(cf::QaMessageMode::hint)
           && last.data(cf::QaMessageListModel::ThinkingStageRole).toInt() != int(cf::RagThinkingStage::none)
           && !view->messageList()->messageRect(view->shownMessageCount() - 1).isNull();
}

void awaitThinkingHint()
{
    if (!waitFor(thinkingHintShown))
        fail(QStringLiteral("no thinking stage was shown: ") + qa()->state().toString());
}

// The last answer, once its row renders it as it stands.
int lastAnswer()
{
    // Polls until the view shows as many rows as the controller holds messages and the rendered
    // answer equals the last message's content, then returns the last row's index; with 4 messages
    // it returns 3.
    if (!waitFor([] {
            const QList<cf::RagQaMessage> messages = qa()->state().messages;
            return !messages.isEmpty() && conversation()->shownMessageCount() == messages.size()
                   && conversation()->renderedAnswer() == messages.last().content;
        }))
        fail(QStringLiteral("the last answer is not rendered"));
    return conversation()->shownMessageCount() - 1;
}

// The delegate's documents for a row are what it paints, so text checks read the drawn answer
// rather than the model's content.
QList<const QTextDocument*> answerDocuments(int message)
{
    cf::QaMessageListView* list = conversation()->messageList();
    return list->messageDelegate()->answerDocuments(list->messageIndex(message));
}

// Joins each part's plain text with a trailing newline; an answer drawn as two parts "a" and "b"
// gives "a\nb\n".
QString shownAnswer(int message)
{
    QString shown;
    for (const QTextDocument* part : answerDocuments(message))
        shown += part->toPlainText() + QLatin1Char('\n');
    return shown;
}

QWidget* topicRow(const QString& id)
{
    // Rows are named "qa-topic-item-" plus the topic id; the menu button below uses
    // "qa-topic-menu-" plus the id.
    return need(QStringLiteral("qa-topic-item-") + id);
}

void chooseTopicAction(const QString& id, const QString& action)
{
    // The menu is found by name after the click and must be exposed within kStepTimeoutMs before
    // its actions are read.
    click(QStringLiteral("qa-topic-menu-") + id);
    auto* menu = need<QMenu>(QStringLiteral("qa-topic-actions"));
    if (!QTest::qWaitForWindowExposed(menu->windowHandle(), kStepTimeoutMs))
        fail(QStringLiteral("the topic menu was not shown"));
    for (QAction* entry : menu->actions()) {
        // Actions are matched by their data string, not by their visible text.
        if (entry->data().toString() == action) {
            // An entry whose geometry stays empty is never clicked; the loop breaks to the failure
            // below.
            if (!waitFor([&] { return !menu->actionGeometry(entry).isEmpty(); }))
                break;
            // Clicked at the entry's centre through a window click, so the menu handles it as it
            // would a user's.
            cf::test::clickWindowAt(menu, menu->actionGeometry(entry).center());
            return;
        }
    }
    // Reached when no entry's data matches or the matching entry never gets a geometry.
    fail(QStringLiteral("the topic menu has no usable \"%1\"").arg(action));
}

bool topicListed(const QString& id)
{
    // Only a loaded list can report the topic; while the value is loading or failed, valueOrNull
    // gives null and the answer is false.
    const cf::AsyncValue<QList<cf::ChatTopic>> topics = container().read(cf::qaTopicsProvider);
    if (const QList<cf::ChatTopic>* list = topics.valueOrNull()) {
        for (const cf::ChatTopic& topic : *list) {
            if (topic.id == id)
                return true;
        }
    }
    return false;
}

void renameTopic(const QString& id)
{
    chooseTopicAction(id, QStringLiteral("rename"));
    type(QStringLiteral("qa-rename-field"), kRenamed);
    click(QStringLiteral("qa-rename-confirm"));
    // Both the row's title label and the header title are compared by tooltip; the header is found
    // with findShown, so it must also be on screen.
    if (!waitFor([&] {
            auto* title = topicRow(id)->findChild<QLabel*>(QStringLiteral("qa-topic-title"));
            auto* header = findShown(QStringLiteral("qa-header-title"));
            return title && title->toolTip() == kRenamed && header && header->toolTip() == kRenamed;
        }))
        fail(QStringLiteral("the topic did not take its new title"));
}

QString createTopic(const QString& besides)
{
    click(QStringLiteral("qa-new-topic"));
    cf::QaPage* page = qaPage();
    // The new topic must be active and differ from besides; topicRow then also requires the new
    // id's row in the list.
    if (!waitFor([&] { return page->activeTopicId() && *page->activeTopicId() != besides; }))
        fail(QStringLiteral("a new topic did not become active"));
    const QString id = *page->activeTopicId();
    topicRow(id);
    return id;
}

void deleteTopic(const QString& id, const QString& remaining)
{
    chooseTopicAction(id, QStringLiteral("delete"));
    click(QStringLiteral("qa-delete-confirm"));
    // The topic must be gone both from the topics provider and from the shown rows.
    if (!waitFor([&] { return !topicListed(id) && !findShown(QStringLiteral("qa-topic-item-") + id); }))
        fail(QStringLiteral("the deleted topic is still listed"));
    // The page must then show remaining, loaded, which later steps rely on.
    awaitConversation(remaining);
}

void expectInert(int message)
{
    // The cited line's HTML must come through as the literal tag text, and the Markdown image only
    // as its alt text without the "![...]" syntax.
    const QString shown = shownAnswer(message);
    for (const QString& literal :
         {QStringLiteral("<img src=\"file:///etc/hostname\">"), QStringLiteral("<a href=\"file:///etc/passwd\">")}) {
        if (!shown.contains(literal))
            fail(QStringLiteral("the cited HTML is not shown as text: ") + shown);
    }
    if (!shown.contains(QStringLiteral("白板照片")) || shown.contains(QStringLiteral("![白板照片]")))
        fail(QStringLiteral("the cited image is not shown by its alt text: ") + shown);
    // Then every fragment of every drawn part is checked: any anchor fails, as does an image
    // format whose name holds "hostname".
    for (const QTextDocument* part : answerDocuments(message)) {
        for (QTextBlock block = part->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isAnchor())
                    fail(QStringLiteral("the answer holds a link: ") + format.anchorHref());
                if (format.isImageFormat() && format.toImageFormat().name().contains(QStringLiteral("hostname")))
                    fail(QStringLiteral("the answer holds the cited image: ") + format.toImageFormat().name());
            }
        }
    }
}

void run()
{
    step("a new user logs in");
    onboardNewUser(QStringLiteral("13800138002"), QStringLiteral("迁移、发布"));

    step("cloud features on");
    enableCloudFeatures();

    step("a meeting recorded on the stand-in engine");
    // The id feeds both the line edit and the route the citation chip must open.
    const QString meetingId = recordMeeting();

    step("a line edited to hold HTML and an image");
    // The edit comes before any question, so the edited line is already stored when the last step
    // asks about it.
    markFirstLine(meetingId);

    step("a question about the dialogue: thinking, streamed answer, chips");
    // This topic's id must come back on the later visit; it is then renamed and holds the pending
    // question.
    const QString first = openQaPage();
    // Deep thinking on, so a thinking hint is expected before any streamed text.
    setDeepThinking(true);
    ask(kDialogueQuestion);
    awaitThinkingHint();
    if (!awaitStreamedAnswer(*conversation(), kAnswerTimeoutMs))
        fail(QStringLiteral("no part of the answer was shown while it streamed"));
    const QString text = shownAnswer(lastAnswer());
    // The drawn answer must hold the fixed lead phrase and the dialogue words.
    if (!text.contains(QStringLiteral("根据会议记录")) || !text.contains(kDialogueWords))
        fail(QStringLiteral("the answer does not quote the dialogue: ") + text);
    // Waits for the first chip; its label must be "[1] " plus the meeting title.
    const cf::QaChipBox chip = awaitShownChip(*conversation(), 1);
    if (chip.label != QStringLiteral("[1] ") + kMeetingTitle)
        fail(QStringLiteral("the chip does not name the cited meeting: ") + chip.label);
    const QString tip = cf::citationToolTipText(chip.citation);
    if (!tip.contains(kMeetingTitle) || !tip.contains(kDialogueWords))
        fail(QStringLiteral("the chip's tooltip does not name the meeting and quote the passage: ") + tip);
    // The last message's first citation must carry a segment id; it is kept to check the mark in
    // the meeting's transcript.
    const cf::RagQaMessage cited = qa()->state().messages.last();
    if (!cited.citations || cited.citations->isEmpty() || cited.citations->first().segmentId.isEmpty())
        fail(QStringLiteral("the citation names no segment: ") + cited.toString());
    const QString citedSegment = cited.citations->first().segmentId;

    step("the chip opens the cited meeting at the cited line");
    clickShownChip(*conversation(), 1);
    awaitLocation(cf::postMeetingRoute(meetingId));
    // Searches drawers in every top-level window: one must be visible, mark the cited segment and
    // have that row's rect meet its viewport, so the line has to be scrolled into view, not only
    // marked.
    if (!waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (auto* drawer : top->findChildren<cf::TranscriptDrawerView*>()) {
                    if (drawer->isVisible() && drawer->markedSegmentId() == citedSegment) {
                        const QRect row = drawer->listView()->rowRect(citedSegment);
                        if (drawer->listView()->viewport()->rect().intersects(row))
                            return true;
                    }
                }
            }
            return false;
        }))
        fail(QStringLiteral("the meeting does not show the cited line marked"));

    step("back on the Q&A page, a topic renamed");
    // Reopening the page must restore the topic asked before rather than make another active.
    if (openQaPage() != first)
        fail(QStringLiteral("the Q&A page did not come back to the asked topic"));
    renameTopic(first);

    step("a new topic deleted");
    // The extra topic is made beside the first and deleted again; deleteTopic then waits for the
    // first to be shown, which the next ask relies on.
    const QString extra = createTopic(first);
    deleteTopic(extra, first);

    step("topics switched mid-answer; the first one shows its pending question");
    // Asked in the first topic; the thinking hint shows its answer is still on the way before the
    // switch.
    ask(kPendingQuestion);
    awaitThinkingHint();
    // A fresh topic becomes active while the first topic's answer is still running.
    const QString other = createTopic(first);
    awaitConversation(other);
    if (questionsAsked(qa()->state(), kPendingQuestion) != 0)
        fail(QStringLiteral("the new topic shows the other topic's question"));
    // Switches back by clicking the row's centre, as a user would, rather than through the page's
    // methods.
    cf::test::clickWindowAt(topicRow(first), topicRow(first)->rect().center());
    awaitConversation(first);
    const cf::RagQaState reopened = qa()->state();
    // The state read right after loading must already hold the waiting question exactly once.
    if (questionsAsked(reopened, kPendingQuestion) != 1)
        fail(QStringLiteral("the reopened topic lacks its pending question: ") + reopened.toString());
    // It must also be on screen: some row that is a question with that text must have a rect
    // meeting the viewport of a visible list.
    if (!waitFor(
            [] {
                cf::QaMessageListView* list = conversation()->messageList();
                for (int message = 0; message < conversation()->shownMessageCount(); ++message) {
                    const QModelIndex row = list->messageIndex(message);
                    if (row.data(cf::QaMessageListModel::IsQuestionRole).toBool()
                        && row.data(cf::QaMessageListModel::ContentRole).toString() == kPendingQuestion
                        && list->isVisible() && list->viewport()->rect().intersects(list->messageRect(message)))
                        return true;
                }
                return false;
            }))
        fail(QStringLiteral("the pending question is not on screen"));
    // Its answer goes on arriving in its own conversation (a thinking stage
    // or streamed text), unless the core has finished it already.
    if (!waitFor([] {
            const QList<cf::RagQaMessage> messages = qa()->state().messages;
            if (!messages.isEmpty() && (!messages.last().streaming || !messages.last().content.isEmpty()))
                return true;
            return thinkingHintShown();
        }))
        fail(QStringLiteral("the pending question shows no waiting answer: ") + qa()->state().toString());
    // The finished answer must then arrive in this conversation: last message from the assistant,
    // no longer streaming, holding the dialogue words.
    if (!waitFor(
            [] {
                const QList<cf::RagQaMessage> messages = qa()->state().messages;
                return !messages.isEmpty() && messages.last().role == cf::RagQaRole::assistant
                       && !messages.last().streaming && messages.last().content.contains(kDialogueWords);
            },
            kAnswerTimeoutMs))
        fail(QStringLiteral("the answer finished in the background did not arrive: ") + qa()->state().toString());

    step("a hit on the edited line shows its HTML and image as inert text");
    // Thinking off for the last question, so no thinking hint is waited for.
    setDeepThinking(false);
    ask(kMarkedQuestion);
    // The streaming result is not judged here; lastAnswer waits for the whole answer to render.
    awaitStreamedAnswer(*conversation(), kAnswerTimeoutMs);
    const int marked = lastAnswer();
    // The chip's value is not used; the step needs the citation shown before the text is
    // inspected.
    awaitShownChip(*conversation(), 1);
    expectInert(marked);
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [](QWidget&) {
        // run is posted with a zero delay, so it starts from the event loop after the launch
        // callback returns; finish(0) follows only once run returns.
        QTimer::singleShot(0, [] {
            run();
            finish(0);
        });
    });
}
