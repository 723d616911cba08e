// Drives the real application (real window, real stand-in core) through the
// post-meeting page and exits with 0 when every step held: a new user
// records a meeting and ends it; the finished meeting, while
// it has no note, shows its editable transcript, where the user stars a
// line and jumps to it from its chip, edits a line, replaces a word in the
// whole transcript, adds the replacement as a hotword, undoes the replace
// and names a speaker; then the note is generated while a line is still
// being edited (the line is stored, not dropped) and read, the side panel
// shows the transcript and answers a question, the note is edited with its
// preview and saved, exported as Markdown and the meeting renamed; the
// rename dialog is opened again, saved or cancelled, and the page left by
// its "<" and by the sidebar with the application alive. Last, the layout
// of the panel and the editor is checked at 1280 and 1920 px.

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include "app/shell/app_sidebar.h"
#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "e2e_driver.h"
#include "features/postmeeting/logic/postmeeting_layout.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/postmeeting_page.h"
#include "features/postmeeting/ui/transcript_drawer.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/rag_qa_view.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/window_clicks.h"
#include "ui/widgets/app_markdown_body.h"

namespace {

using namespace cf::e2e;

// kEditedNote contains a heading and bold markup, which the preview must render without showing
// the marks. kHeldEdit is the text left in an open line editor while the note is generated.
const QString kTitle = QStringLiteral("产品路线评审");
const QString kRenamed = QStringLiteral("产品路线评审（定稿）");
const QString kEditedLine = QStringLiteral("这一句由人工校对过");
const QString kReplacement = QStringLiteral("云端平台");
const QString kSpeakerName = QStringLiteral("周经理");
const QString kQuestion = QStringLiteral("会议讨论了什么");
const QString kInterimTitle = QStringLiteral("路线图评审（初稿）");
const QString kEditedNote = QStringLiteral("# 评审结论\n\n- 路线图按季度推进\n- **周经理**负责跟进");
const QString kHeldEdit = QStringLiteral("生成纪要时仍在校对的一句");
// Bounds for the waits on the live transcript and on the streamed answer.
constexpr int kLiveTimeoutMs = 45000;
constexpr int kAnswerTimeoutMs = 45000;

// Set in main's launch callback before run starts; resizeWindow resizes this window.
QWidget* g_window = nullptr;

// Waits for the post-meeting page and for its controller to be set, so the callers can use the
// controller right away.
cf::PostMeetingPage* page()
{
    return need<cf::PostMeetingPage>(QStringLiteral("page-postmeeting"),
                                     [](cf::PostMeetingPage* p) { return p->controller() != nullptr; });
}

// Turns the cloud features off through the core's port directly, without going through the
// settings page.
QCoro::Task<bool> switchCloudFeaturesOff()
{
    co_await port()->setCloudFeaturesEnabled(false);
    co_return true;
}

// Records the bundled dialogue for ten meeting minutes, transcribed live,
// and ends it without a note; the meeting's id.
QString recordMeeting()
{
    // The driver starts from the pre-meeting form with only a title. The consent must be asked
    // here, since this run has not given it before.
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    need(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), kTitle);
    startFromPreMeeting(kLiveTimeoutMs, Consent::mustBeAsked);
    need(QStringLiteral("meeting-elapsed-time"), {}, kLiveTimeoutMs);
    // The burst runs the core's meeting through 600000 ms (ten minutes) of audio. Fewer than 20
    // finals would make the transcript too short for the scrolling and replacing steps.
    const std::int64_t finals = cf::test::burstMeeting(10 * 60'000);
    if (finals < 20)
        fail(QStringLiteral("the burst of the meeting gave %1 finals").arg(finals));
    // The settings lock the switch while a meeting runs; turned off in the
    // core behind them, the end generates no note.
    awaitTask(switchCloudFeaturesOff(), "switching the cloud features off");

    click(QStringLiteral("meeting-end-btn"));
    const QString prefix = QString::fromLatin1(cf::kPostMeetingPrefix) + QLatin1Char('/');
    // The rest of the location after the post-meeting prefix and its slash is the meeting's id.
    if (!waitFor([&] { return router().current().location.startsWith(prefix); }, kLiveTimeoutMs))
        fail(QStringLiteral("the ended meeting did not open its minutes: ") + router().current().location);
    return router().current().location.mid(prefix.size());
}

QList<cf::TranscriptSegment> storedFinals(const QString& meetingId)
{
    // Blocks on the port's call until it returns, so every check reads what the core has stored,
    // not what the screen shows.
    return awaitTask(port()->getFinalSegments(meetingId), "reading the finals");
}

// Joined with newlines. The pieces that are searched contain letters only, so no match can span
// two lines, and the count matches the per-line count that the find row shows.
QString joinedText(const QList<cf::TranscriptSegment>& segments)
{
    QStringList lines;
    for (const cf::TranscriptSegment& segment : segments)
        lines.append(segment.text);
    return lines.join(QLatin1Char('\n'));
}

// Non-overlapping, as the find row counts.
qsizetype occurrences(const QString& text, const QString& piece)
{
    // After each match the search moves on by the length of the piece. For example, "aa" counts
    // once in "aaa".
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(piece); at >= 0; at = text.indexOf(piece, at + piece.size()))
        ++count;
    return count;
}

// The most frequent two-character piece of the texts, so the replace-all
// changes several lines.
QString frequentPiece(const QList<cf::TranscriptSegment>& segments)
{
    // Counts every two-character window whose two characters are both letters (isLetter also
    // covers Chinese characters); overlapping windows are counted, so "aaa" gives "aa" a count of
    // 2. replaceAndUndo later counts the chosen piece again with occurrences.
    QHash<QString, int> counts;
    for (const cf::TranscriptSegment& segment : segments) {
        for (qsizetype i = 0; i + 2 <= segment.text.size(); ++i) {
            const QString piece = segment.text.mid(i, 2);
            if (piece.front().isLetter() && piece.back().isLetter())
                ++counts[piece];
        }
    }
    QString best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Ties go to the smaller string, so the choice does not depend on the hash order. The
        // result is empty when no line has two adjacent letters.
        if (best.isEmpty() || it.value() > counts.value(best) || (it.value() == counts.value(best) && it.key() < best))
            best = it.key();
    }
    return best;
}

cf::TranscriptDrawerView* editableDrawer()
{
    cf::TranscriptDrawerView* drawer = nullptr;
    if (!waitFor([&] {
            drawer = page()->editableDrawer();
            // The drawer must exist, be visible and hold rows; the page shows it only while the
            // meeting has no note.
            return drawer && drawer->isVisible() && drawer->model()->rowCount() > 0;
        }))
        fail(QStringLiteral("the meeting without a note shows no editable transcript"));
    return drawer;
}

cf::TranscriptDrawerView* panelDrawer()
{
    cf::TranscriptDrawerView* drawer = nullptr;
    if (!waitFor([&] {
            QWidget* panel = findShown(QStringLiteral("postmeeting-side-panel"));
            if (!panel)
                return false;
            for (auto* candidate : panel->findChildren<cf::TranscriptDrawerView*>()) {
                // The panel's transcript is the read-only drawer, so an editable one inside the
                // panel is skipped.
                if (candidate->isVisible() && !candidate->isEditable() && candidate->model()->rowCount() > 0) {
                    drawer = candidate;
                    return true;
                }
            }
            return false;
        }))
        fail(QStringLiteral("the side panel shows no transcript"));
    return drawer;
}

QString segmentAtViewportMiddle(cf::TranscriptDrawerList* list)
{
    const QModelIndex index = list->indexAt(QPoint(list->viewport()->width() / 2, list->viewport()->height() / 2));
    // Empty for space below the rows, and for a gap row, which has no line to star.
    if (!index.isValid())
        return {};
    if (index.data(cf::TranscriptDrawerListModel::IsGapRole).toBool())
        return {};
    return index.data(cf::TranscriptDrawerListModel::SegmentIdRole).toString();
}

void hover(cf::TranscriptDrawerList* list, const QPoint& at)
{
    QWidget* viewport = list->viewport();
    QTest::mouseMove(viewport->window()->windowHandle(), viewport->mapTo(viewport->window(), at));
}

bool storedAsKey(const QString& meetingId, const QString& segmentId)
{
    const QList<cf::KeySegment> keys = awaitTask(port()->getKeySegments(meetingId), "reading the key segments");
    return std::any_of(keys.begin(), keys.end(), [&](const cf::KeySegment& key) { return key.segmentId == segmentId; });
}

// Stars the line in the middle of the list, scrolled half way down.
QString starMiddleLine(cf::TranscriptDrawerView* drawer, const QString& meetingId)
{
    cf::TranscriptDrawerList* list = drawer->listView();
    // Lays the list out before the scroll range is read, so that the maximum counts every row.
    list->layOutNow();
    QScrollBar* bar = list->verticalScrollBar();
    if (bar->maximum() <= 0)
        fail(QStringLiteral("the transcript is too short to scroll"));
    // Half of the maximum puts the viewport in the middle of the transcript.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString segmentId = segmentAtViewportMiddle(list);
        if (segmentId.isEmpty()) {
            // When the centre of the viewport holds no line, the list moves down by 40 px and the
            // attempt starts over.
            bar->setValue(bar->value() + 40);
            QCoreApplication::processEvents();
            continue;
        }
        hover(list, list->rowRect(segmentId).center());
        QRect star;
        // `star` is assigned inside the predicate, so it holds the rect that was last seen
        // non-empty.
        if (!waitFor([&] { return !(star = list->starRect(segmentId)).isEmpty(); }, 2000))
            continue;
        cf::test::clickWindowAt(list->viewport(), star.center());
        // The chip appearing on the page is not enough: the star must also be stored in the core
        // as a key segment.
        if (waitFor([&] { return findShown(QStringLiteral("postmeeting-key-chip-") + segmentId) != nullptr; }, 5000)) {
            if (!storedAsKey(meetingId, segmentId))
                fail(QStringLiteral("the star of %1 was not stored").arg(segmentId));
            return segmentId;
        }
    }
    fail(QStringLiteral("no line of the drawer could be starred"));
}

// The chip scrolls the list so the line's top sits at 30 % of its height.
void jumpWithChip(cf::TranscriptDrawerView* drawer, const QString& segmentId)
{
    cf::TranscriptDrawerList* list = drawer->listView();
    // Scrolled to the top first, so the chip has to move the list to pass.
    list->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    click(QStringLiteral("postmeeting-key-chip-") + segmentId);
    const int height = list->viewport()->height();
    // For example, a 600 px viewport gives a target of 180 and a tolerance of max(8, 30) = 30, so
    // the line's top must end up between 150 and 210. A viewport of 100 px allows 8.
    const int target = qRound(0.3 * height);
    int top = -1;
    if (!waitFor([&] {
            const QRect row = list->rowRect(segmentId);
            top = row.isEmpty() ? -1 : row.top();
            return top >= 0 && std::abs(top - target) <= std::max(8, height / 20);
        }))
        fail(QStringLiteral("the chip put the line at %1 px of %2, not near 30 %").arg(top).arg(height));
}

// Where typing lands: the focus widget of the active window, or of the
// window while no window manager activates it.
QWidget* keyTarget(const QWidget* inWindow)
{
    // When the line's window is active, the application's focus widget is where key events go.
    // Without an active window, the window's own focus widget is used instead.
    if (QApplication::activeWindow() == inWindow->window())
        return QApplication::focusWidget();
    return inWindow->window()->focusWidget();
}

QString describeFocus(const QWidget* inWindow)
{
    const QWidget* focus = keyTarget(inWindow);
    if (!focus)
        return QStringLiteral("nothing");
    QStringList chain;
    // Names at most four widgets, from the focus widget upward, as class and object name, each
    // followed by " in " and its parent.
    for (const QWidget* w = focus; w && chain.size() < 4; w = w->parentWidget())
        chain << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    return chain.join(QStringLiteral(" in "));
}

// Clicks a line of the drawer and answers its edit box, which typing
// reaches at once: the box has the keyboard focus, the caret after the
// line's text. `again` clicks once more, on the line's time above the box,
// as the second click of a double click does once the box is open.
enum class Clicks { once, again };
QPlainTextEdit* clickToEdit(cf::TranscriptDrawerList* list, const QString& segmentId, QPoint at, Clicks clicks)
{
    // The row's top is read before the click, because opening the box may change the layout of the
    // row.
    const int rowTop = list->rowRect(segmentId).top();
    cf::test::clickWindowAt(list->viewport(), at);
    if (clicks == Clicks::again) {
        need<QPlainTextEdit>(QStringLiteral("transcript-edit-field-") + segmentId);
        cf::test::drainEvents();
        // The second click lands 6 px below the row's top, which is the line's time above the box.
        // The events of the first click are drained first.
        cf::test::clickWindowAt(list->viewport(), QPoint(at.x(), rowTop + 6));
    }
    auto* box = need<QPlainTextEdit>(QStringLiteral("transcript-edit-field-") + segmentId);
    if (!waitFor([&] { return keyTarget(box) == box; }))
        fail(QStringLiteral("the edit box opened without the keyboard focus, which is on %1").arg(describeFocus(box)));
    const QString before = box->toPlainText();
    // Typing "ok" must append exactly that text, which shows that the caret was after the line's
    // text and that the box had the keys.
    QTest::keyClicks(keyTarget(box), QStringLiteral("ok"));
    if (box->toPlainText() != before + QStringLiteral("ok"))
        fail(QStringLiteral("typed \"ok\" into the opened box, it reads \"%1\"").arg(box->toPlainText()));
    return box;
}

void editLine(cf::TranscriptDrawerView* drawer, const QString& meetingId, const QString& segmentId)
{
    cf::TranscriptDrawerList* list = drawer->listView();
    const QRect row = list->rowRect(segmentId);
    if (row.isEmpty())
        fail(QStringLiteral("the line to edit is not on screen"));
    // Clicks in the middle of the row's height, which is where the row's text is.
    clickToEdit(list, segmentId, QPoint(row.center().x(), row.top() + row.height() / 2), Clicks::once);
    const QString field = QStringLiteral("transcript-edit-field-") + segmentId;
    type(field, kEditedLine);
    click(QStringLiteral("transcript-edit-save-") + segmentId);
    // The editor counts as closed once the drawer reports no segment being edited.
    if (!waitFor([&] { return !drawer->editingSegmentId(); }))
        fail(QStringLiteral("the edited line did not close its editor"));
    const QList<cf::TranscriptSegment> finals = storedFinals(meetingId);
    const auto edited = std::find_if(finals.begin(), finals.end(),
                                     [&](const cf::TranscriptSegment& s) { return s.segmentId == segmentId; });
    // The stored line must equal the new text exactly; the failure message shows whatever was
    // stored instead.
    if (edited == finals.end() || edited->text != kEditedLine)
        fail(QStringLiteral("the edit was not stored: ") + (edited == finals.end() ? QString() : edited->text));
    const QModelIndex index = list->indexOfSegment(segmentId);
    if (index.data(cf::TranscriptDrawerListModel::TextRole).toString() != kEditedLine)
        fail(QStringLiteral("the drawer does not show the edited line"));
}

QWidget* snackBarSaying(const QString& text)
{
    QWidget* bar = nullptr;
    waitFor([&] {
        bar = findShown(QStringLiteral("app-snackbar"));
        auto* message = bar ? bar->findChild<QLabel*>(QStringLiteral("app-snackbar-message")) : nullptr;
        return message && message->text().contains(text);
    });
    // Fails only when no snack bar is shown at all.
    if (!bar)
        fail(QStringLiteral("no snack bar saying \"%1\"").arg(text));
    return bar;
}

void clickIn(QWidget* parent, const QString& key)
{
    // Searches inside `parent` only, so a button with the same key elsewhere on screen cannot be
    // chosen.
    auto* button = parent->findChild<QAbstractButton*>(key);
    if (!button || !button->isVisible() || !button->isEnabled())
        fail(QStringLiteral("no usable \"%1\"").arg(key));
    cf::test::clickWindowAt(button, button->rect().center());
}

// Replace-all, its hotword, then the undo through the drawer's button.
void replaceAndUndo(const QString& meetingId)
{
    const QList<cf::TranscriptSegment> before = storedFinals(meetingId);
    const QString find = frequentPiece(before);
    const qsizetype expected = occurrences(joinedText(before), find);
    // Needs a piece that occurs at least twice, so the replace-all changes more than one place.
    if (find.isEmpty() || expected < 2)
        fail(QStringLiteral("no word occurs twice in the transcript"));

    click(QStringLiteral("transcript-replace-toggle"));
    type(QStringLiteral("transcript-find-field"), find);
    type(QStringLiteral("transcript-replace-field"), kReplacement);
    // The find row has to show the same count as occurrences gives for the stored transcript.
    const QString count = QStringLiteral("%1 处匹配").arg(expected);
    need<QLabel>(QStringLiteral("transcript-match-count"), [&](QLabel* label) { return label->text() == count; });
    click(QStringLiteral("transcript-replace-all"));
    QWidget* bar = snackBarSaying(QStringLiteral("已替换 %1 处").arg(expected));
    const QString replaced = joinedText(storedFinals(meetingId));
    // After the replace, the piece may remain only inside the replacement text. For example, if
    // the replacement holds the piece once and 5 places were replaced, exactly 5 remain. The
    // replacement must also appear at least as often as the number of places replaced.
    if (occurrences(replaced, find) != occurrences(kReplacement, find) * expected
        || occurrences(replaced, kReplacement) < expected)
        fail(QStringLiteral("the stored transcript was not replaced"));

    step("the replacement added as a hotword from the snack bar");
    auto* hotword = bar->findChild<QAbstractButton*>(QStringLiteral("app-snackbar-action2"));
    // The snack bar's second action must carry the hotword label before it is clicked inside that
    // bar.
    if (!hotword || hotword->text() != QStringLiteral("加入热词"))
        fail(QStringLiteral("the snack bar offers no \"加入热词\""));
    clickIn(bar, QStringLiteral("app-snackbar-action2"));
    snackBarSaying(QStringLiteral("已加入热词"));

    step("the replace undone");
    click(QStringLiteral("transcript-undo"));
    // Compares whole segment lists, so the undo must restore every stored line exactly as it was.
    if (!waitFor([&] { return storedFinals(meetingId) == before; }))
        fail(QStringLiteral("the undo did not bring the stored transcript back"));
    snackBarSaying(QStringLiteral("已撤销"));
}

void nameSpeaker(cf::TranscriptDrawerView* drawer, const QString& meetingId)
{
    auto* panel = drawer->findChild<QWidget*>(QStringLiteral("speaker-label-panel"));
    if (!panel)
        fail(QStringLiteral("the drawer has no speaker naming"));
    // The capture group holds the speaker's number, which links the field to the core's speaker
    // and to the drawer's rows.
    static const QRegularExpression inputKey(QStringLiteral("^speaker-label-(\\d+)-input$"));
    QWidget* field = nullptr;
    waitFor([&] {
        // Takes the first visible, enabled input in the drawer's naming panel.
        for (QWidget* candidate : panel->findChildren<QWidget*>(inputKey)) {
            if (candidate->isVisible() && candidate->isEnabled()) {
                field = candidate;
                return true;
            }
        }
        return false;
    });
    if (!field)
        fail(QStringLiteral("no speaker to name in the drawer"));
    const QString prefix = field->objectName().chopped(QStringLiteral("-input").size());
    const std::int32_t speakerId = inputKey.match(field->objectName()).captured(1).toInt();
    type(field->objectName(), kSpeakerName);
    click(prefix + QStringLiteral("-save"));
    need<QLabel>(prefix + QStringLiteral("-name"), [](QLabel* label) { return label->text().contains(kSpeakerName); });
    // Polls the core until the speaker with that number carries the label; a speaker that is not
    // listed counts as not yet stored.
    if (!waitFor([&] {
            for (const cf::Speaker& speaker : awaitTask(port()->getSpeakers(meetingId), "reading the speakers")) {
                if (speaker.speakerId == speakerId)
                    return speaker.label == kSpeakerName;
            }
            return false;
        }))
        fail(QStringLiteral("the speaker's name was not stored"));
    // The drawer's lines of that speaker carry the name.
    if (!waitFor([&] {
            // The name must also reach the prefix of at least one of that speaker's lines in the
            // drawer.
            cf::TranscriptDrawerListModel* model = drawer->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (index.data(cf::TranscriptDrawerListModel::SpeakerIdRole).toInt() == speakerId
                    && index.data(cf::TranscriptDrawerListModel::PrefixRole).toString().contains(kSpeakerName))
                    return true;
            }
            return false;
        }))
        fail(QStringLiteral("the drawer's lines do not show the speaker's name"));
}

void expectHotwordStored()
{
    // Passes a sample text and false to the core's hotword extraction; the user's replacement word
    // must be among the words returned.
    const QList<cf::Hotword> words = awaitTask(port()->hotwordExtract(QStringLiteral("季度路线"), false),
                                               "extracting hotwords");
    if (std::none_of(words.begin(), words.end(), [](const cf::Hotword& word) { return word.word == kReplacement; }))
        fail(QStringLiteral("the user's hotword \"%1\" is not stored").arg(kReplacement));
}

// Opens the editor of a line on screen other than `avoid` and types into
// it, leaving it open; the line's id.
QString openLineEditor(cf::TranscriptDrawerView* drawer, const QString& avoid)
{
    cf::TranscriptDrawerList* list = drawer->listView();
    // Scrolls to the top, so that the first rows of the model are the ones on screen.
    list->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QString segmentId;
    // Takes the first row that is not a gap, is not `avoid` and has a non-empty rect, meaning it
    // is on screen.
    for (int row = 0; row < drawer->model()->rowCount() && segmentId.isEmpty(); ++row) {
        const QModelIndex index = drawer->model()->index(row, 0);
        const QString id = index.data(cf::TranscriptDrawerListModel::SegmentIdRole).toString();
        if (!index.data(cf::TranscriptDrawerListModel::IsGapRole).toBool() && id != avoid
            && !list->rowRect(id).isEmpty())
            segmentId = id;
    }
    if (segmentId.isEmpty())
        fail(QStringLiteral("no line of the drawer is on screen to edit"));
    // Opened with the double-click form, and then left open with the held text typed in.
    clickToEdit(list, segmentId, list->rowRect(segmentId).center(), Clicks::again);
    type(QStringLiteral("transcript-edit-field-") + segmentId, kHeldEdit);
    return segmentId;
}

// The line still being edited when the note arrives is stored, not dropped.
void expectHeldEditStored(const QString& meetingId, const QString& segmentId)
{
    // Polls the stored finals until the held line carries its text.
    if (!waitFor([&] {
            const QList<cf::TranscriptSegment> finals = storedFinals(meetingId);
            return std::any_of(finals.begin(), finals.end(), [&](const cf::TranscriptSegment& s) {
                return s.segmentId == segmentId && s.text == kHeldEdit;
            });
        }))
        fail(QStringLiteral("the line edited while the note arrived was not stored"));
    // Once the note has arrived, the page must no longer offer the editable transcript.
    if (page()->editableDrawer())
        fail(QStringLiteral("the stored edit kept the transcript over the note"));
}

QString generateNote(const QString& meetingId, const QString& heldSegment)
{
    // Opened again only when not shown: a new page would drop the open editor.
    if (router().current().location != cf::postMeetingRoute(meetingId))
        router().go(cf::postMeetingRoute(meetingId));
    // Speeds up the core while the note is generated. The next step waits until the button shows
    // its generating text, so the generation is known to have started.
    cf::test::setCoreSpeedFactor(20);
    click(QStringLiteral("postmeeting-generate"));
    need<QAbstractButton>(QStringLiteral("postmeeting-generate"),
                          [](QAbstractButton* b) { return b->text() == QStringLiteral("生成中..."); });
    step("the note being generated");
    auto* markdown = need<cf::AppMarkdownBody>(
        QStringLiteral("postmeeting-note-markdown"),
        [](cf::AppMarkdownBody* body) { return !body->document()->toPlainText().trimmed().isEmpty(); },
        kLiveTimeoutMs);
    // Set back to 1 once the note shows text.
    cf::test::setCoreSpeedFactor(1);
    step("the line being edited stored when the note arrived");
    expectHeldEditStored(meetingId, heldSegment);
    const QString stored = awaitTask(port()->noteExport(meetingId, QStringLiteral("markdown")), "exporting the note");
    // The page's Markdown must equal the core's export exactly, so the page shows the stored note
    // rather than an earlier version.
    if (stored.trimmed().isEmpty() || markdown->data() != stored)
        fail(QStringLiteral("the page does not show the stored note"));
    if (!markdown->document()->toPlainText().contains(kSpeakerName))
        fail(QStringLiteral("the note does not name the named speaker: ") + markdown->document()->toPlainText().left(300));
    return stored;
}

void openPanelTranscript()
{
    auto* panel = findShown(QStringLiteral("postmeeting-side-panel"));
    // The toggle opens and closes the panel, so it is clicked only when the panel is not already
    // showing the transcript.
    const bool onTranscript = panel && isChecked(QStringLiteral("postmeeting-transcript-toggle"));
    if (!onTranscript)
        click(QStringLiteral("postmeeting-transcript-toggle"));
    need(QStringLiteral("postmeeting-side-panel"));
}

void askInPanel(const QString& meetingId)
{
    if (!isChecked(QStringLiteral("postmeeting-qa-toggle")))
        click(QStringLiteral("postmeeting-qa-toggle"));
    // Waits until both the view and its controller are bound to this meeting and nothing is
    // loading, so the question is not sent to another session.
    auto* view = need<cf::RagQaView>(QStringLiteral("rag-qa-view"), [&](cf::RagQaView* v) {
        return v->sessionId() == meetingId && v->controller()->sessionId() == meetingId
               && !v->controller()->state().loading;
    });
    type(QStringLiteral("rag-input"), kQuestion);
    QTest::keyClick(need(QStringLiteral("rag-input")), Qt::Key_Return);
    if (!awaitStreamedAnswer(*view, kAnswerTimeoutMs))
        fail(QStringLiteral("no part of the answer was shown while it streamed"));
    // The text rendered on screen must equal the last message's content and must not be blank.
    if (!waitFor([&] {
            const QList<cf::RagQaMessage> messages = view->controller()->state().messages;
            return !messages.isEmpty() && view->renderedAnswer() == messages.last().content
                   && !view->renderedAnswer().trimmed().isEmpty();
        }))
        fail(QStringLiteral("the finished answer is not on screen"));
}

void editNote(const QString& meetingId)
{
    click(QStringLiteral("postmeeting-edit"));
    need<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
    type(QStringLiteral("postmeeting-content"), kEditedNote);
    // A narrow editor switches to its preview; a wide one shows it beside.
    if (findShown(QStringLiteral("postmeeting-editor-tab"))) {
        auto* preview = findShown(QStringLiteral("postmeeting-editor-tab"))->findChildren<QAbstractButton*>().value(1);
        if (!preview || preview->text() != QStringLiteral("预览"))
            fail(QStringLiteral("the editor's switch has no \"预览\""));
        cf::test::clickWindowAt(preview, preview->rect().center());
    }
    // The rendered preview must contain the heading's words without the "**" and "# " marks, which
    // shows that the Markdown was rendered.
    need<cf::AppMarkdownBody>(QStringLiteral("postmeeting-preview-markdown"), [](cf::AppMarkdownBody* body) {
        const QString shown = body->document()->toPlainText();
        return shown.contains(QStringLiteral("评审结论")) && !shown.contains(QStringLiteral("**"))
               && !shown.contains(QStringLiteral("# "));
    });
    click(QStringLiteral("postmeeting-edit-done"));
    need(QStringLiteral("postmeeting-edit"));
    // "Done" saves the note: the core's export must equal the edited text, and the page must show
    // it.
    const QString stored = awaitTask(port()->noteExport(meetingId, QStringLiteral("markdown")), "exporting the note");
    if (stored != kEditedNote)
        fail(QStringLiteral("the saved note is not the edited one: ") + stored.left(200));
    need<cf::AppMarkdownBody>(QStringLiteral("postmeeting-note-markdown"),
                              [](cf::AppMarkdownBody* body) { return body->data() == kEditedNote; });
}

void exportMarkdown(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("纪要.md"));
    // Replaces the page's file chooser with one that always returns the path in the temporary dir,
    // so no dialog opens.
    page()->setSavePathChooser([path](QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return path;
    });
    click(QStringLiteral("postmeeting-export"));
    auto* menu = need<QMenu>(QStringLiteral("postmeeting-export-menu"));
    // Waits until the menu's window is exposed and the Markdown action has a geometry, so that the
    // click lands on that entry.
    if (!QTest::qWaitForWindowExposed(menu->windowHandle(), kStepTimeoutMs))
        fail(QStringLiteral("the export menu was not shown"));
    QAction* markdown = menu->findChild<QAction*>(QStringLiteral("postmeeting-export-markdown"));
    if (!markdown || !waitFor([&] { return !menu->actionGeometry(markdown).isEmpty(); }))
        fail(QStringLiteral("the export menu has no Markdown entry"));
    cf::test::clickWindowAt(menu, menu->actionGeometry(markdown).center());
    QString written;
    // Polls until the file can be opened and read as non-empty, because the writing finishes after
    // the click.
    if (!waitFor([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            written = QString::fromUtf8(file.readAll());
            return !written.isEmpty();
        }))
        fail(QStringLiteral("no Markdown file was written"));
    if (!written.contains(QStringLiteral("评审结论")) || !written.contains(QStringLiteral("路线图按季度推进")))
        fail(QStringLiteral("the exported file lacks the note: ") + written.left(200));
}

void renameMeeting(const QString& meetingId, const QString& newTitle)
{
    click(QStringLiteral("postmeeting-rename"));
    type(QStringLiteral("meeting-rename-field"), newTitle);
    click(QStringLiteral("meeting-rename-confirm"));
    // Passes when either the label's text or its tooltip equals the new title.
    need<QLabel>(QStringLiteral("postmeeting-title"), [&](QLabel* title) {
        return title->text() == newTitle || title->toolTip() == newTitle;
    });
    // Polls the core's meeting list until the meeting with this id has the new title.
    if (!waitFor([&] {
            for (const cf::Meeting& meeting : awaitTask(port()->listMeetings(), "listing the meetings")) {
                if (meeting.id == meetingId)
                    return meeting.title == newTitle;
            }
            return false;
        }))
        fail(QStringLiteral("the new title was not stored"));
}

// Opens the rename dialog and closes it with `closeWith`, then leaves the
// page by `leave` and comes back: the application must outlive both.
void renameThenLeave(const QString& meetingId, const QString& closeWith, const std::function<void()>& leave)
{
    click(QStringLiteral("postmeeting-rename"));
    need(QStringLiteral("meeting-rename-field"));
    click(closeWith);
    if (!waitFor([] { return !findShown(QStringLiteral("meeting-rename-dialog")); }))
        fail(QStringLiteral("the rename dialog did not close"));
    // The QPointer becomes null once the page is deleted, which is how the deletion after leaving
    // is detected.
    const QPointer<cf::PostMeetingPage> left = page();
    leave();
    awaitLocation(QString::fromLatin1(cf::kMeetingsRoute));
    need(QStringLiteral("page-meetings"));
    // The page goes on a later turn; the run must survive its deletion.
    if (!waitFor([] { return !findShown(QStringLiteral("page-postmeeting")); }))
        fail(QStringLiteral("the post-meeting page stayed after leaving"));
    if (!waitFor([&] { return !left; }))
        fail(QStringLiteral("the post-meeting page was not deleted after leaving"));
    // Coming back must build a working page again, with its rename button.
    router().go(cf::postMeetingRoute(meetingId));
    page();
    need(QStringLiteral("postmeeting-rename"));
}

void leaveBySidebar()
{
    for (auto* item : need(QStringLiteral("app-sidebar"))->findChildren<cf::NavItem*>()) {
        // Found by the item's label; the first item with that label is clicked.
        if (item->label() == QStringLiteral("会议记录")) {
            cf::test::clickWindowAt(item, item->rect().center());
            return;
        }
    }
    fail(QStringLiteral("the sidebar has no \"会议记录\""));
}

// The generated note names the meeting in its heading; on screen and in
// the core it follows the rename.
void expectNoteHeading(const QString& meetingId, const QString& title)
{
    // The heading has to be the note's first line and end right after the title.
    const QString heading = QStringLiteral("# 会议纪要：") + title + u'\n';
    need<cf::AppMarkdownBody>(QStringLiteral("postmeeting-note-markdown"),
                              [&](cf::AppMarkdownBody* body) { return body->data().startsWith(heading); });
    if (!awaitTask(port()->noteExport(meetingId, QStringLiteral("markdown")), "exporting the note").startsWith(heading))
        fail(QStringLiteral("the stored note does not name the new title"));
}

void resizeWindow(int width)
{
    // The height is fixed at 1000. The width must be taken exactly, and the pending events are
    // drained before any layout is checked.
    g_window->resize(width, 1000);
    if (!waitFor([&] { return g_window->width() == width; }))
        fail(QStringLiteral("the window did not take the width %1 (it is %2)").arg(width).arg(g_window->width()));
    cf::test::drainEvents();
}

QRect geometryIn(QWidget* widget, QWidget* ancestor)
{
    // Maps the widget's top-left corner into the coordinates of `ancestor` and keeps the widget's
    // size.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// The panel beside the body from a content width (window less the sidebar)
// of 1080 on, a third of the body area clamped to 360..600; over it below.
void expectPanelLayout(int width)
{
    openPanelTranscript();
    QWidget* panel = need(QStringLiteral("postmeeting-side-panel"));
    QWidget* area = panel->parentWidget();
    // Subtracts 220 px from the window width for the sidebar: 1920 gives 1700 and 1280 gives 1060.
    const int contentWidth = width - 220;
    const QRect placed = geometryIn(panel, area);
    QWidget* header = panel->findChild<QWidget*>(QStringLiteral("postmeeting-side-panel-header"));
    if (contentWidth >= cf::kPostMeetingPanelBesideFrom) {
        // The expected width comes from the area's actual width. For example, an area of 1500 px
        // gives 500, which lies inside the clamp, and a 1 px difference is allowed. The panel must
        // be flush with the area's right edge and take its full height.
        const int expected = std::clamp(area->width() / 3, cf::kPostMeetingPanelMinWidth, cf::kPostMeetingPanelMaxWidth);
        if (std::abs(placed.width() - expected) > 1 || placed.right() != area->rect().right()
            || placed.height() != area->height())
            fail(QStringLiteral("at %1 px the panel is %2 wide at x %3 in a %4 px area, not %5 beside the body")
                     .arg(width)
                     .arg(placed.width())
                     .arg(placed.x())
                     .arg(area->width())
                     .arg(expected));
        if (header && header->isVisible())
            fail(QStringLiteral("the panel beside the body has a header"));
        QWidget* noteArea = need(QStringLiteral("postmeeting-note-markdown"));
        const QRect note = geometryIn(noteArea, area);
        // The note has to end to the left of the panel's left edge.
        if (note.right() >= placed.left())
            fail(QStringLiteral("at %1 px the note runs under the panel").arg(width));
    } else {
        // A covering panel must take the area's exact rect.
        if (placed != area->rect())
            fail(QStringLiteral("at %1 px the panel does not cover the body").arg(width));
        if (!header || !header->isVisible() || !findShown(QStringLiteral("postmeeting-transcript-close")))
            fail(QStringLiteral("the covering panel has no header with its close button"));
        auto* title = need<QLabel>(QStringLiteral("postmeeting-side-panel-title"));
        if (title->text() != QStringLiteral("转写原文"))
            fail(QStringLiteral("the covering panel's title is \"%1\"").arg(title->text()));
        // Nothing of the body beneath takes a click.
        QWidget* atCentre = QApplication::widgetAt(panel->mapToGlobal(panel->rect().center()));
        if (!atCentre || (atCentre != panel && !panel->isAncestorOf(atCentre)))
            fail(QStringLiteral("a click on the covering panel reaches the body"));
    }
}

// The editor and its preview side by side from an editor 1440 px wide on,
// switched below.
void expectEditorLayout(int width)
{
    if (findShown(QStringLiteral("postmeeting-side-panel"))) {
        // A covering panel closes with its close button; a panel beside the body closes through
        // the toggle.
        if (findShown(QStringLiteral("postmeeting-transcript-close")))
            click(QStringLiteral("postmeeting-transcript-close"));
        else
            click(QStringLiteral("postmeeting-transcript-toggle"));
        if (!waitFor([] { return !findShown(QStringLiteral("postmeeting-side-panel")); }))
            fail(QStringLiteral("the side panel did not close"));
    }
    click(QStringLiteral("postmeeting-edit"));
    // The narrow editor may come back on its preview tab, chosen before.
    auto* editor = page()->findChild<QPlainTextEdit*>(QStringLiteral("postmeeting-content"));
    // The editor's parent is the area whose width decides the layout.
    QWidget* editorArea = editor ? editor->parentWidget() : nullptr;
    if (!editorArea || !waitFor([&] { return editorArea->isVisible(); }))
        fail(QStringLiteral("the note editor did not open"));
    cf::test::drainEvents();
    const bool wide = editorArea->width() >= cf::kNoteEditorSideBySideFrom;
    QWidget* preview = page()->findChild<QWidget*>(QStringLiteral("postmeeting-preview"));
    QWidget* tab = page()->findChild<QWidget*>(QStringLiteral("postmeeting-editor-tab"));
    if (wide) {
        if (tab->isVisible() || !editor->isVisible() || !preview->isVisible())
            fail(QStringLiteral("at %1 px (editor area %2) editor and preview are not side by side")
                     .arg(width)
                     .arg(editorArea->width()));
        const QRect left = geometryIn(editor, editorArea);
        const QRect right = geometryIn(preview, editorArea);
        if (right.left() <= left.right() || std::abs(left.width() - right.width()) > 2 || left.top() != right.top())
            fail(QStringLiteral("the editor and the preview are not equal halves of one row"));
    } else {
        // A narrow editor shows its switch and exactly one of the editor and the preview.
        if (!tab->isVisible() || editor->isVisible() == preview->isVisible())
            fail(QStringLiteral("at %1 px (editor area %2) the editor is not switched with its preview")
                     .arg(width)
                     .arg(editorArea->width()));
    }
    step(wide ? "the editor beside its preview" : "the editor switched with its preview");
    click(QStringLiteral("postmeeting-edit-cancel"));
    need(QStringLiteral("postmeeting-edit"));
    // The widths checked here are expected to fall on both sides of the editor's threshold: 1920
    // must be wide and 1280 must not.
    if (width == 1920 && !wide)
        fail(QStringLiteral("at 1920 px the editor area is only %1 px wide").arg(editorArea->width()));
    if (width == 1280 && wide)
        fail(QStringLiteral("at 1280 px the editor area is %1 px wide").arg(editorArea->width()));
}

void run()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));

    step("a new user logs in");
    onboardNewUser(QStringLiteral("13800138005"), QStringLiteral("路线图、季度"));

    step("cloud features on for the live transcript");
    // The live transcript needs the cloud features. recordMeeting turns them off again before the
    // meeting ends.
    enableCloudFeatures();

    step("a meeting recorded on the stand-in engine and ended");
    const QString meetingId = recordMeeting();
    // Cloud features are off at the end: the meeting ends without a note,
    // and its page offers the transcript to correct under the generate
    // button.
    need(QStringLiteral("postmeeting-generate"), {}, kLiveTimeoutMs);

    step("the meeting without a note shows its transcript to correct");
    cf::TranscriptDrawerView* drawer = editableDrawer();

    step("a line starred in the drawer");
    const QString starred = starMiddleLine(drawer, meetingId);

    step("its chip scrolls the line to 30 % of the drawer");
    jumpWithChip(drawer, starred);

    step("a line edited");
    editLine(drawer, meetingId, starred);

    step("a word replaced in the whole transcript");
    replaceAndUndo(meetingId);

    step("a speaker named from the drawer");
    nameSpeaker(drawer, meetingId);

    step("cloud features on; the hotword is stored");
    // Turned on again, since recordMeeting had switched them off.
    enableCloudFeatures();
    expectHotwordStored();

    step("a line left open in its editor");
    // A new page for the meeting, on which a line editor is then left open before the note is
    // generated.
    router().go(cf::postMeetingRoute(meetingId));
    const QString held = openLineEditor(editableDrawer(), starred);

    step("the note generated and read");
    generateNote(meetingId, held);
    expectNoteHeading(meetingId, kTitle);

    step("the meeting renamed; the note's heading follows");
    renameMeeting(meetingId, kInterimTitle);
    expectNoteHeading(meetingId, kInterimTitle);

    step("the transcript in the side panel, its chip jumps");
    // At 1920 px the panel sits beside the body, so its drawer and chip can be used with the note
    // in view.
    resizeWindow(1920);
    openPanelTranscript();
    cf::TranscriptDrawerView* panel = panelDrawer();
    jumpWithChip(panel, starred);

    step("a question asked in the side panel, the answer streamed");
    askInPanel(meetingId);

    step("the note edited with its preview and saved");
    // Unchecks the QA toggle that askInPanel left on, and then narrows the window so the editor
    // shows its switch.
    click(QStringLiteral("postmeeting-qa-toggle"));
    resizeWindow(1280);
    editNote(meetingId);

    step("the note exported as Markdown");
    exportMarkdown(dir);

    step("the meeting renamed");
    renameMeeting(meetingId, kRenamed);

    step("renamed again, saved, and the page left by its \"<\"");
    renameThenLeave(meetingId, QStringLiteral("meeting-rename-confirm"),
                    [] { click(QStringLiteral("postmeeting-meetings")); });

    step("the rename cancelled and the page left by the sidebar");
    renameThenLeave(meetingId, QStringLiteral("meeting-rename-cancel"), leaveBySidebar);

    // Each width sets the window, then checks the panel and then the editor.
    for (const int width : {1280, 1920}) {
        resizeWindow(width);
        step(width == 1280 ? "at 1280 px: the panel covers the body" : "at 1920 px: the panel beside the body");
        expectPanelLayout(width);
        step(width == 1280 ? "at 1280 px: editor and preview switched" : "at 1920 px: editor and preview side by side");
        expectEditorLayout(width);
    }
    step("done");
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [](QWidget& window) {
        // Stored before the run starts, so resizeWindow has the main window.
        g_window = &window;
        QTimer::singleShot(0, [] {
            run();
            finish(0);
        });
    });
}
