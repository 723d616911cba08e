// Drives the real application (real window, real stand-in core) through the
// library: the home page, the recovery of a recording a killed process left
// open, the meetings page and the to-do page. The .sh runs it three times
// on one data folder (the phase in CF_LIBRARY_FLOW_PHASE) and kills it twice while a meeting records:
//   record   a new user saves a draft, records two meetings whose notes
//            hold action items (one past due), and starts a third, which
//            the .sh kills;
//   resume   the home page greets, lists the recorded meetings and raises
//            the banner; with another meeting live the banner's resume
//            asks first, a cancel touches nothing, an agreement ends the
//            live meeting and resumes the orphan, which the .sh kills again;
//   archive  the repeated recovery offers archiving only and archives the
//            orphan while another meeting records untouched; the meetings
//            page opens by status, renames and deletes (not the current
//            meeting); the to-do page lists the notes' action items with
//            their deadlines and overdue marks; a start while a meeting
//            records asks first and ends that meeting only on agreement.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QTime>
#include <QTimer>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "e2e_driver.h"
#include "features/home/logic/home_page_rules.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/ui/meeting_list_view.h"
#include "features/todos/logic/todo_deadline.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_list_view.h"
#include "features/todos/ui/todo_row_delegate.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/window_clicks.h"

namespace {

using namespace cf::e2e;

// The phases share one data folder but not memory, so later phases find each meeting again by one
// of these distinct titles with storedByTitle, which returns the first stored meeting whose title
// matches exactly.
const QString kDraftTitle = QStringLiteral("预算草案讨论");
const QString kNotedTitle = QStringLiteral("移动端发布周会");
const QString kShortTitle = QStringLiteral("临时同步会");
const QString kOrphanTitle = QStringLiteral("架构评审会");
const QString kLiveTitle = QStringLiteral("产品例会");
const QString kSecondLiveTitle = QStringLiteral("客户回访会");
const QString kReplacingTitle = QStringLiteral("季度复盘会");
// renameFromMenu stores this title for the noted meeting in archive. After that,
// storedByTitle(kNotedTitle) no longer finds it, so archive looks up every id it needs before the
// rename.
const QString kRenamed = QStringLiteral("发布周会（已整理）");
// Two lines of the recorded dialogue are edited into action items: one
// long past due, one due next week.
const QString kPastDueLine = QStringLiteral("决定：旧版接口下线由李娜负责，2025年3月5日前完成。");
const QString kNextWeekLine = QStringLiteral("发布说明由陈静负责，下周五前发给大家。");
// The ISO form the to-do card is expected to show for the deadline written in kPastDueLine.
// expectTodos compares the card's shownDeadline to it as a string.
const QString kPastDueDate = QStringLiteral("2025-03-05");
// Waits that hang on the core's live work (starting a meeting, finals arriving, notes being made,
// the recovery banner) use this bound instead of the default step timeout.
constexpr int kLiveTimeoutMs = 45000;

// The meeting as the core stores it, or none when it is gone.
std::optional<cf::Meeting> stored(const QString& id)
{
    // Each call lists the store afresh through the port, so polls inside waitFor see the latest
    // state. No match gives nullopt, which the delete check in archive waits for.
    const QList<cf::Meeting> meetings = awaitTask(port()->listMeetings(), "listing the meetings");
    for (const cf::Meeting& meeting : meetings) {
        if (meeting.id == id)
            return meeting;
    }
    return std::nullopt;
}

std::optional<cf::Meeting> storedByTitle(const QString& title)
{
    // Returns the first listed meeting with this title, for meetings an earlier process made whose
    // ids this process never saw.
    const QList<cf::Meeting> meetings = awaitTask(port()->listMeetings(), "listing the meetings");
    for (const cf::Meeting& meeting : meetings) {
        if (meeting.title == title)
            return meeting;
    }
    return std::nullopt;
}

cf::Meeting present(const std::optional<cf::Meeting>& meeting, const QString& what)
{
    // Turns a missing lookup into a failure that names `what`, so callers can read .id or .status
    // directly.
    if (!meeting)
        fail(QStringLiteral("the store has no meeting ") + what);
    return *meeting;
}

void expectStatus(const QString& id, cf::MeetingStatus status, const char* why)
{
    // Polls the store until the meeting has the status. On timeout the message reads the store
    // again and shows the last stored status, or "gone" when the id is no longer listed.
    if (!waitFor([&] {
            const std::optional<cf::Meeting> meeting = stored(id);
            return meeting && meeting->status == status;
        }))
        fail(QStringLiteral("%1: meeting %2 is stored as %3").arg(QString::fromUtf8(why), id,
                                                                  stored(id) ? cf::toString(stored(id)->status)
                                                                             : QStringLiteral("gone")));
}

std::optional<QString> currentMeeting()
{
    // Reads the meeting controller's state from the provider container. It is empty when nothing
    // records, so a meeting stored as recording while this is empty counts as an orphan in resume.
    return container().read(cf::meetingControllerProvider).currentRecordingId;
}

void saveDraft()
{
    // The draft is saved rather than started, so the page moves to the meetings route and the
    // store must hold it as planned. expectRecentMeetings later checks that the home page leaves
    // it out.
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    needWidget(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), kDraftTitle);
    click(QStringLiteral("pre-meeting-save-draft"));
    awaitLocation(QString::fromLatin1(cf::kMeetingsRoute));
    if (present(storedByTitle(kDraftTitle), kDraftTitle).status != cf::MeetingStatus::planned)
        fail(QStringLiteral("the saved draft is not stored as planned"));
}

// Starts a meeting from the pre-meeting page; its id once it records.
QString startMeeting(const QString& title)
{
    // Returns only once the controller names a current meeting and the store agrees it records, so
    // callers can rely on the returned id being live.
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    needWidget(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), title);
    startFromPreMeeting(kLiveTimeoutMs);
    // The current id shows up only after the start has gone through the core, so this polls
    // instead of reading it at once.
    if (!waitFor([] { return currentMeeting().has_value(); }))
        fail(QStringLiteral("no meeting became current"));
    const QString id = *currentMeeting();
    expectStatus(id, cf::MeetingStatus::recording, "a started meeting");
    return id;
}

QList<cf::TranscriptSegment> awaitFinals(const QString& id, int count)
{
    // Polls the port until at least `count` finals exist, then returns the whole list as the port
    // ordered it. record edits the entries at positions 0 and 1 of this list.
    QList<cf::TranscriptSegment> finals;
    if (!waitFor(
            [&] {
                finals = awaitTask(port()->getFinalSegments(id), "reading the finals");
                return finals.size() >= count;
            },
            kLiveTimeoutMs))
        fail(QStringLiteral("meeting %1 has %2 finals, not %3").arg(id).arg(finals.size()).arg(count));
    return finals;
}

void endShownMeeting(const QString& id)
{
    // Expects the meeting page to be shown, since it clicks that page's end button. Ending must
    // move to this meeting's post-meeting route and store it as ended.
    click(QStringLiteral("meeting-end-btn"));
    awaitLocation(cf::postMeetingRoute(id));
    expectStatus(id, cf::MeetingStatus::ended, "an ended meeting");
}

QList<cf::ActionItemRow> actionItemsOf(const QString& id)
{
    // Keeps only the open action items whose meetingId matches. record waits for two or more, and
    // expectTodos sizes its loop by the count.
    QList<cf::ActionItemRow> items;
    for (const cf::ActionItemRow& item : awaitTask(port()->listOpenActionItems(), "listing the action items")) {
        if (item.meetingId == id)
            items.push_back(item);
    }
    return items;
}

// The process is killed from outside while this meeting records.
[[noreturn]] void awaitKill(const QString& id)
{
    // Prints the id and pid on one line and flushes stdout, so the script can read the pid while
    // the process still blocks. The wait's predicate never holds, so the process sits in the event
    // loop for 60 s; if no kill arrives by then, fail ends it, hence [[noreturn]].
    std::printf("recording %s pid %lld\n", id.toUtf8().constData(),
                static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    waitFor([] { return false; }, 60000);
    fail(QStringLiteral("the process was not killed while %1 recorded").arg(id));
}

void record()
{
    step("a new user logs in");
    // The first phase starts from a new user's login, so the later phases reopen a data folder
    // that already has an onboarded account.
    onboardNewUser(QStringLiteral("13800138005"), QStringLiteral("发布、迁移"));

    step("cloud features on, so ended meetings get their notes");
    // Notes and their action items are made only for ended meetings with cloud features on, and
    // the wait for action items after the first meeting depends on them.
    enableCloudFeatures();

    step("a draft saved");
    saveDraft();

    step("a meeting recorded with two lines edited into action items");
    const QString noted = startMeeting(kNotedTitle);
    // A factor of 20 makes the core produce finals faster for the two finished meetings. If the
    // core's test hooks are off the call returns false and the phase fails.
    if (!cf::test::setCoreSpeedFactor(20))
        fail(QStringLiteral("the core refused the speed factor (are its test hooks on?)"));
    const QList<cf::TranscriptSegment> finals = awaitFinals(noted, 4);
    // Replaces the text of the finals at positions 0 and 1 with the two dated lines, so the note
    // made at the end holds action items with known deadlines. The port reports how many lines it
    // changed, which must be exactly one per edit.
    for (const auto& [index, text] : {std::pair{0, kPastDueLine}, std::pair{1, kNextWeekLine}}) {
        const std::uint32_t changed = awaitTask(
            port()->transcriptUpdateSegment(noted, finals.at(index).segmentId, text), "editing a line");
        if (changed != 1)
            fail(QStringLiteral("the edit changed %1 lines").arg(changed));
    }

    step("the meeting ended; its note holds the action items");
    endShownMeeting(noted);
    // Notes come after the end, asynchronously, so this polls with the live timeout until at least
    // two open action items belong to this meeting.
    if (!waitFor([&] { return actionItemsOf(noted).size() >= 2; }, kLiveTimeoutMs))
        fail(QStringLiteral("the note of %1 holds no action items").arg(noted));

    step("a short meeting recorded and ended");
    const QString shortOne = startMeeting(kShortTitle);
    // One final is enough for this meeting; it exists so the home page and the meetings page have
    // a second ended meeting, and archive deletes it.
    awaitFinals(shortOne, 1);
    endShownMeeting(shortOne);

    step("a meeting left recording when the process is killed");
    const QString orphan = startMeeting(kOrphanTitle);
    // The third meeting gets two finals, the speed factor goes back to 1, and the process then
    // waits to be killed while this meeting is still stored as recording.
    awaitFinals(orphan, 2);
    cf::test::setCoreSpeedFactor(1);
    awaitKill(orphan);
}

cf::Meeting orphanMeeting()
{
    // The orphan is found by title because its id was only printed by the killed process, never
    // passed on.
    return present(storedByTitle(kOrphanTitle), kOrphanTitle);
}

QWidget* awaitBanner()
{
    // The banner may need the core to report the orphan first, so it gets the live timeout instead
    // of the step timeout.
    return needWidget(QStringLiteral("home-recovery-banner"), {}, kLiveTimeoutMs);
}

void goHome()
{
    router().go(QString::fromLatin1(cf::kHomeRoute));
    needWidget(QStringLiteral("page-home"));
}

// The confirmation dialog whose confirm button has `confirmKey`.
QWidget* dialogWith(const QString& confirmKey)
{
    // Starts from the confirm button and takes its top-level window. If that window is not the
    // confirm dialog (the dialog is a child inside another window), it walks up the parents to the
    // widget named app-confirm-dialog. With none found, it falls back to the window.
    QWidget* button = needWidget(confirmKey);
    QWidget* dialog = button->window();
    if (dialog->objectName() != QStringLiteral("app-confirm-dialog")) {
        for (QWidget* up = button; up; up = up->parentWidget()) {
            if (up->objectName() == QStringLiteral("app-confirm-dialog"))
                return up;
        }
    }
    return dialog;
}

void clickButtonLabelled(QWidget* within, const QString& label)
{
    // Clicks the first visible button whose text equals `label` exactly. Hidden buttons are
    // skipped, and no match fails the step.
    for (auto* button : within->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == label) {
            button->click();
            return;
        }
    }
    fail(QStringLiteral("no \"%1\" button in the dialog").arg(label));
}

// The shown confirmation dialog with a button labelled `label`.
QWidget* dialogLabelled(const QString& label)
{
    // Polls every visible top-level widget, checking both the confirm dialogs among its
    // descendants and the top-level itself when it carries that name. `found` keeps the last
    // visible dialog holding a visible button with this text and stays null if the wait times out.
    QWidget* found = nullptr;
    waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            QList<QWidget*> dialogs = top->findChildren<QWidget*>(QStringLiteral("app-confirm-dialog"));
            if (top->objectName() == QStringLiteral("app-confirm-dialog"))
                dialogs.push_back(top);
            for (QWidget* dialog : dialogs) {
                for (auto* button : dialog->findChildren<QAbstractButton*>()) {
                    if (dialog->isVisible() && button->isVisible() && button->text() == label)
                        found = dialog;
                }
            }
        }
        return found != nullptr;
    });
    if (!found)
        fail(QStringLiteral("no dialog offers \"%1\"").arg(label));
    return found;
}

// Starts a meeting while `live` records: the meeting page asks to end it.
void startOver(const QString& live, bool agree)
{
    // The start goes through the pre-meeting page's start button while `live` records, so the
    // meeting page must ask before doing anything.
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    needWidget(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), kReplacingTitle);
    click(QStringLiteral("pre-meeting-start-btn"));
    const QString endAndGoOn = QStringLiteral("结束并继续");
    QWidget* question = dialogLabelled(endAndGoOn);
    // The step is logged only after the dialog has shown, so the log marks that the question was
    // actually raised.
    step(agree ? "the meeting page asks again" : "the meeting page asks to end the live meeting");
    // On decline, nothing may change: back on the pre-meeting route, `live` still recording and
    // current, and no meeting stored under kReplacingTitle. archive calls the declined case first,
    // so that last check holds.
    if (!agree) {
        clickButtonLabelled(question, QStringLiteral("取消"));
        awaitLocation(QString::fromLatin1(cf::kPreMeetingRoute));
        expectStatus(live, cf::MeetingStatus::recording, "after a declined start the live meeting");
        if (currentMeeting() != live)
            fail(QStringLiteral("a declined start changed the current meeting"));
        if (storedByTitle(kReplacingTitle))
            fail(QStringLiteral("a declined start stored a meeting"));
        return;
    }
    // On agreement, the meeting page must come up with a new current meeting other than `live`,
    // `live` stored as ended (not aborted), and the new one recording under kReplacingTitle.
    clickButtonLabelled(question, endAndGoOn);
    needWidget(QStringLiteral("meeting-action-row"), {}, kLiveTimeoutMs);
    if (!waitFor([&] { return currentMeeting() && currentMeeting() != live; }, kLiveTimeoutMs))
        fail(QStringLiteral("the new meeting did not become current"));
    expectStatus(live, cf::MeetingStatus::ended, "the meeting ended for a new start");
    expectStatus(*currentMeeting(), cf::MeetingStatus::recording, "the meeting started after the end");
    if (present(stored(*currentMeeting()), kReplacingTitle).title != kReplacingTitle)
        fail(QStringLiteral("the new meeting lost its title"));
}

void expectHomeGreeting()
{
    // The time is read before the label. At 00:00 the accepted hours are 0 and (0 + 23) % 24 = 23,
    // the previous hour, so a greeting drawn just before midnight still passes.
    const QTime time = QTime::currentTime();
    auto* greeting = cf::e2e::need<QLabel>(QStringLiteral("home-greeting"));
    const QString shown = greeting->text();
    // The hour may turn while the page is drawn.
    if (shown != cf::homeGreeting(time.hour()) && shown != cf::homeGreeting((time.hour() + 23) % 24))
        fail(QStringLiteral("the home page greets with \"%1\" at %2").arg(shown, time.toString()));
    auto* date = cf::e2e::need<QLabel>(QStringLiteral("home-date"));
    // The date may likewise be today's or yesterday's, for a page drawn before midnight. Its text
    // must also carry the weekday part.
    const QDate today = QDate::currentDate();
    if (date->text() != cf::homeDateString(today) && date->text() != cf::homeDateString(today.addDays(-1)))
        fail(QStringLiteral("the home page shows the date \"%1\"").arg(date->text()));
    if (!date->text().contains(QStringLiteral(" 日 · 周")))
        fail(QStringLiteral("the date has no weekday: ") + date->text());
}

QStringList recentTitles()
{
    // Collects only visible title labels, preferring each label's tooltip when it is set and its
    // text otherwise.
    QStringList titles;
    QWidget* list = needWidget(QStringLiteral("home-recent-list"));
    for (auto* title : list->findChildren<QLabel*>(QStringLiteral("home-recent-title"))) {
        if (title->isVisible())
            titles.push_back(title->toolTip().isEmpty() ? title->text() : title->toolTip());
    }
    return titles;
}

void expectRecentMeetings()
{
    // Each of the three recorded meetings must appear, in any order, while the planned draft must
    // not. The list may not hold more than kRecentMeetingCount entries.
    const QStringList expected{kOrphanTitle, kShortTitle, kNotedTitle};
    QStringList shown;
    if (!waitFor([&] {
            shown = recentTitles();
            return std::all_of(expected.begin(), expected.end(), [&](const QString& t) { return shown.contains(t); });
        }))
        fail(QStringLiteral("the recent meetings are ") + shown.join(QStringLiteral(", ")));
    if (shown.contains(kDraftTitle))
        fail(QStringLiteral("the recent meetings list the draft"));
    if (shown.size() > cf::kRecentMeetingCount)
        fail(QStringLiteral("more than five recent meetings: ") + shown.join(QStringLiteral(", ")));
}

void resume()
{
    step("after the kill the home page greets with the hour and the date");
    // After the restart, the application opens on the home route by itself, and the greeting is
    // checked there before any navigation.
    awaitLocation(QString::fromLatin1(cf::kHomeRoute));
    needWidget(QStringLiteral("page-home"));
    expectHomeGreeting();

    step("the home page lists the recorded meetings, not the draft");
    expectRecentMeetings();

    step("the banner stands for the meeting left recording");
    const cf::Meeting orphan = orphanMeeting();
    // The killed meeting is an orphan only while it is still stored as recording and no meeting is
    // current in this new process.
    if (orphan.status != cf::MeetingStatus::recording || currentMeeting())
        fail(QStringLiteral("the killed meeting is not an orphan: ") + cf::toString(orphan.status));
    awaitBanner();

    step("another meeting goes live");
    // A second meeting is started and the home page opened again, so the banner must still stand
    // for the orphan while another meeting records.
    const QString live = startMeeting(kLiveTitle);
    goHome();
    awaitBanner();

    step("the banner's recovery dialog offers resume and archive");
    click(QStringLiteral("home-recovery-action"));
    // The abort control shows that the recovery dialog is open before its resume is clicked.
    needWidget(QStringLiteral("home-recovery-abort"));
    step("its resume asks to end the live meeting first");
    click(QStringLiteral("home-recovery-resume"));
    const QString endCurrent = QStringLiteral("home-recovery-resume-end-current");
    // With a meeting live, the resume raises a confirm question keyed by endCurrent; dialogWith
    // finds the dialog around that button so its cancel can be clicked by label.
    QWidget* question = dialogWith(endCurrent);
    step("a cancel of the question touches nothing");
    clickButtonLabelled(question, QStringLiteral("取消"));
    // The cancel must close the question before the state is checked.
    if (!waitFor([&] { return !findShown(endCurrent); }))
        fail(QStringLiteral("the question stayed open after the cancel"));
    // What the cancel set off is queued by now; the core serves the reads
    // below after any write it sent.
    cf::test::drainEvents();
    // After the cancel, both meetings still record, the live one stays current, and the home page
    // stays shown.
    expectStatus(live, cf::MeetingStatus::recording, "after the cancel the live meeting");
    expectStatus(orphan.id, cf::MeetingStatus::recording, "after the cancel the orphan");
    if (currentMeeting() != live)
        fail(QStringLiteral("the cancel changed the current meeting"));
    if (router().current().location != QString::fromLatin1(cf::kHomeRoute))
        fail(QStringLiteral("the cancel left the home page for ") + router().current().location);

    step("agreed: the live meeting ends (not aborted) and the orphan records again");
    // The second try clicks the confirm button by its key instead of its label, and must land on
    // the meeting page with the orphan as the current meeting.
    awaitBanner();
    click(QStringLiteral("home-recovery-action"));
    click(QStringLiteral("home-recovery-resume"));
    click(endCurrent);
    awaitLocation(QString::fromLatin1(cf::kMeetingRoute));
    needWidget(QStringLiteral("meeting-action-row"), {}, kLiveTimeoutMs);
    if (!waitFor([&] { return currentMeeting() == orphan.id; }, kLiveTimeoutMs))
        fail(QStringLiteral("the resumed meeting is not current"));
    // The live meeting must be ended, not aborted. The orphan records again, and its stored
    // resumeCount shows the resume was counted.
    expectStatus(live, cf::MeetingStatus::ended, "the live meeting ended for the resume");
    expectStatus(orphan.id, cf::MeetingStatus::recording, "the resumed orphan");
    if (present(stored(orphan.id), orphan.id).resumeCount < 1)
        fail(QStringLiteral("the resume was not counted"));

    step("the resumed meeting records when the process is killed again");
    // The script kills this process again, so archive starts from an orphan that has already been
    // resumed once.
    awaitKill(orphan.id);
}

cf::MeetingListView* meetingsList()
{
    return cf::e2e::need<cf::MeetingListView>(QStringLiteral("meetings-list"));
}

// The card's part, once it is laid out and scrolled into view.
QPoint cardPoint(const QString& id, cf::MeetingCardPart part)
{
    // Scrolls to each model row holding this meeting and then asks the view for the part's rect.
    // The wait holds once that rect is non-empty and its center lies inside the viewport, and the
    // center is returned in viewport coordinates.
    cf::MeetingListView* list = meetingsList();
    QRect rect;
    if (!waitFor([&] {
            auto* model = static_cast<cf::MeetingListModel*>(list->model());
            for (int row = 0; row < model->rowCount(); ++row) {
                const cf::Meeting* meeting = model->meetingAt(row);
                if (meeting && meeting->id == id)
                    list->scrollTo(model->index(row, 0));
            }
            rect = list->partRect(id, part);
            return !rect.isEmpty() && list->viewport()->rect().contains(rect.center());
        }))
        fail(QStringLiteral("the card of %1 is not on screen").arg(id));
    return rect.center();
}

void clickCard(const QString& id, cf::MeetingCardPart part = cf::MeetingCardPart::body)
{
    // Clicks the card's body unless another part is given; the delete button part is how archive
    // deletes.
    const QPoint at = cardPoint(id, part);
    cf::test::clickWindowAt(meetingsList()->viewport(), at);
}

void openMeetingsPage()
{
    // Opening the page completes only once the list widget exists, which meetingsList enforces.
    router().go(QString::fromLatin1(cf::kMeetingsRoute));
    meetingsList();
}

void expectListedByDay(const QList<QString>& ids)
{
    // Waits until the model holds every given id. Then the first row must be a header whose label
    // is 今天, so the listed meetings begin under that day's heading.
    if (!waitFor([&] {
            auto* model = static_cast<cf::MeetingListModel*>(meetingsList()->model());
            return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return model->hasMeeting(id); });
        }))
        fail(QStringLiteral("the meetings page does not list every meeting"));
    auto* model = static_cast<cf::MeetingListModel*>(meetingsList()->model());
    if (model->rowCount() == 0 || !model->index(0, 0).data(cf::MeetingListModel::IsHeaderRole).toBool()
        || model->index(0, 0).data(cf::MeetingListModel::LabelRole).toString() != QStringLiteral("今天"))
        fail(QStringLiteral("the meetings are not under the heading 今天"));
}

void renameFromMenu(const QString& id)
{
    cf::MeetingListView* list = meetingsList();
    // A right click on the card body opens a menu named after the meeting id. The rename action is
    // clicked only once the menu window is exposed and the action has a geometry.
    const QPoint at = cardPoint(id, cf::MeetingCardPart::body);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    auto* menu = cf::e2e::need<QMenu>(QStringLiteral("meetings-item-%1-menu").arg(id));
    if (!QTest::qWaitForWindowExposed(menu->windowHandle(), kStepTimeoutMs))
        fail(QStringLiteral("the card menu was not shown"));
    QAction* rename = menu->findChild<QAction*>(QStringLiteral("meetings-item-%1-rename").arg(id));
    if (!rename || !waitFor([&] { return !menu->actionGeometry(rename).isEmpty(); }))
        fail(QStringLiteral("the card menu has no 重命名"));
    cf::test::clickWindowAt(menu, menu->actionGeometry(rename).center());
    type(QStringLiteral("meeting-rename-field"), kRenamed);
    click(QStringLiteral("meeting-rename-confirm"));
    // The new title must reach both the store and the card's model entry before the rename counts
    // as done.
    if (!waitFor([&] { return present(stored(id), id).title == kRenamed; }))
        fail(QStringLiteral("the new title was not stored"));
    if (!waitFor([&] {
            const cf::Meeting* shown = static_cast<cf::MeetingListModel*>(list->model())->meetingWithId(id);
            return shown && shown->title == kRenamed;
        }))
        fail(QStringLiteral("the card does not show the new title"));
}

cf::TodoListView* todoList()
{
    return cf::e2e::need<cf::TodoListView>(QStringLiteral("todos-list"));
}

// The to-do list's row with this key, once it is listed.
QModelIndex todoRow(const QString& key, int timeoutMs = kStepTimeoutMs)
{
    cf::TodoListView* list = todoList();
    // rowIndexOfKey gives a negative index while the key is not listed, so this waits for a
    // non-negative one before building the index.
    if (!waitFor([&] { return list->todoModel()->rowIndexOfKey(key) >= 0; }, timeoutMs))
        fail(QStringLiteral("the to-do list has no row ") + key);
    return list->todoModel()->index(static_cast<int>(list->todoModel()->rowIndexOfKey(key)));
}

// The to-do card as the list paints it, scrolled into view.
cf::TodoCardGeometry todoCard(const QString& key)
{
    cf::TodoListView* list = todoList();
    const QModelIndex index = todoRow(key);
    list->scrollTo(index);
    // The card's geometry, deadline text and font come from the row delegate's own computation
    // over the row's visual rect, so the checks see what the list paints.
    return cf::TodoRowDelegate::cardGeometry(list->visualRect(index), index);
}

void expectTodos(const QString& noted)
{
    // As a user gets there: from the home page's entry.
    router().go(QStringLiteral("/home"));
    // The page is reached from the home page's entry. The group row for the meeting gets the live
    // timeout, since its items come from the note.
    click(QStringLiteral("home-todos"));
    awaitLocation(QString::fromLatin1(cf::kTodosRoute));
    needWidget(QStringLiteral("page-todos"));
    todoRow(QStringLiteral("todo-group-") + noted, kLiveTimeoutMs);
    // Keys number a meeting's items from 0. With dated items first and the earliest first, item 0
    // must be the past-due one: shown as kPastDueDate, overdue, and drawn at least DemiBold.
    const QList<cf::ActionItemRow> items = actionItemsOf(noted);
    // Dated items first, the earliest first: the past-due one leads.
    const cf::TodoCardGeometry first = todoCard(QStringLiteral("todo-item-%1-0").arg(noted));
    if (first.shownDeadline != kPastDueDate)
        fail(QStringLiteral("the first item of the meeting is due %1, not %2").arg(first.shownDeadline, kPastDueDate));
    if (!cf::isTodoOverdue(first.shownDeadline) || first.deadlineFont.weight() < QFont::DemiBold)
        fail(QStringLiteral("the past-due item is not marked overdue"));
    // "下周五" of the meeting's day: the Friday of the week after.
    const QDate meetingDay = QDateTime::fromMSecsSinceEpoch(present(stored(noted), noted).startedAtMs).date();
    // dayOfWeek runs 1 for Monday to 7 for Sunday, so adding 7 − d + 5 days lands on the next
    // week's Friday. A Wednesday meeting gives 7 − 3 + 5 = 9 days later; a Sunday gives 5.
    const QString nextFriday = meetingDay.addDays(7 - meetingDay.dayOfWeek() + 5).toString(Qt::ISODate);
    bool sawNextWeek = false;
    // Items 1 onward may not be overdue or bold. The one whose tooltip text contains 发布说明 must
    // show exactly the computed next Friday and parse as a date.
    for (int index = 1; index < items.size(); ++index) {
        const QString key = QStringLiteral("todo-item-%1-%2").arg(noted).arg(index);
        const cf::TodoCardGeometry deadline = todoCard(key);
        const QString text = todoRow(key).data(Qt::ToolTipRole).toString();
        const std::optional<std::chrono::year_month_day> date = cf::parseTodoDeadline(deadline.shownDeadline);
        if (cf::isTodoOverdue(deadline.shownDeadline) || deadline.deadlineFont.weight() >= QFont::DemiBold)
            fail(QStringLiteral("item %1 due %2 is marked overdue").arg(index).arg(deadline.shownDeadline));
        if (text.contains(QStringLiteral("发布说明")) && date && deadline.shownDeadline == nextFriday)
            sawNextWeek = true;
    }
    if (!sawNextWeek)
        fail(QStringLiteral("the item due next Friday is not listed as due ") + nextFriday);
}

void archive()
{
    step("after the second kill the banner stands for the orphan again");
    awaitLocation(QString::fromLatin1(cf::kHomeRoute));
    // After the second kill the orphan is still stored as recording, now with resumeCount of at
    // least 1, which is what limits the recovery to archiving.
    const cf::Meeting orphan = orphanMeeting();
    if (orphan.status != cf::MeetingStatus::recording || orphan.resumeCount < 1)
        fail(QStringLiteral("the resumed meeting is not an orphan with a resume"));
    awaitBanner();

    step("with another meeting live, the repeated recovery archives the orphan");
    // A second live meeting runs while the orphan is archived, so the archive is shown to leave
    // the current recording alone.
    const QString live = startMeeting(kSecondLiveTitle);
    goHome();
    awaitBanner();
    click(QStringLiteral("home-recovery-action"));
    needWidget(QStringLiteral("home-recovery-abort"));
    step("the repeated recovery offers archiving only");
    if (findShown(QStringLiteral("home-recovery-resume")))
        fail(QStringLiteral("the repeated recovery still offers a resume"));
    click(QStringLiteral("home-recovery-abort"));
    // Archiving stores the orphan as aborted and takes the banner down. The live meeting keeps
    // recording and stays current.
    expectStatus(orphan.id, cf::MeetingStatus::aborted, "the archived orphan");
    if (!waitFor([] { return !findShown(QStringLiteral("home-recovery-banner")); }))
        fail(QStringLiteral("the banner stayed after the archive"));
    expectStatus(live, cf::MeetingStatus::recording, "the live meeting during the archive");
    if (currentMeeting() != live)
        fail(QStringLiteral("the archive changed the current meeting"));

    // Every id is looked up here, before renameFromMenu changes the noted meeting's title and the
    // delete removes the short one.
    const QString noted = present(storedByTitle(kNotedTitle), kNotedTitle).id;
    const QString shortOne = present(storedByTitle(kShortTitle), kShortTitle).id;
    const QString ended = present(storedByTitle(kLiveTitle), kLiveTitle).id;
    const QString draft = present(storedByTitle(kDraftTitle), kDraftTitle).id;

    step("the meetings page lists every meeting by day");
    openMeetingsPage();
    // Six meetings are listed: the three recorded in the first phase, including the now aborted
    // orphan, the one ended by the resume, the current one, and the planned draft.
    expectListedByDay({noted, shortOne, ended, orphan.id, live, draft});

    step("a finished meeting opens its minutes");
    // An ended meeting's card leads to its post-meeting route, while the current recording's card
    // leads to the meeting page without changing which meeting is current.
    clickCard(noted);
    awaitLocation(cf::postMeetingRoute(noted));

    step("the current recording opens the meeting page");
    openMeetingsPage();
    clickCard(live);
    awaitLocation(QString::fromLatin1(cf::kMeetingRoute));
    needWidget(QStringLiteral("meeting-action-row"), {}, kLiveTimeoutMs);
    if (currentMeeting() != live)
        fail(QStringLiteral("the meeting page changed the current meeting"));

    step("the current meeting offers no delete");
    openMeetingsPage();
    // A tap on the current meeting's delete button is followed by a drain of queued events, so a
    // delete confirmation would have shown by the time of the check. None may show, and the
    // meeting keeps recording.
    clickCard(live, cf::MeetingCardPart::deleteButton);
    cf::test::drainEvents();
    if (findShown(QStringLiteral("meetings-item-%1-delete-confirm").arg(live)))
        fail(QStringLiteral("the current meeting offers a delete"));
    expectStatus(live, cf::MeetingStatus::recording, "the current meeting after a tap on delete");

    step("a finished meeting renamed");
    renameFromMenu(noted);

    step("a finished meeting deleted");
    // Deleting a finished meeting goes through its confirm button, and the meeting must leave both
    // the store and the list model.
    clickCard(shortOne, cf::MeetingCardPart::deleteButton);
    click(QStringLiteral("meetings-item-%1-delete-confirm").arg(shortOne));
    if (!waitFor([&] { return !stored(shortOne); }))
        fail(QStringLiteral("the deleted meeting is still stored"));
    if (!waitFor([&] { return !static_cast<cf::MeetingListModel*>(meetingsList()->model())->hasMeeting(shortOne); }))
        fail(QStringLiteral("the deleted meeting is still listed"));

    step("the to-do page, opened from the home page, lists the note's action items with deadlines and overdue marks");
    // Runs after the rename, so the noted meeting's items are looked up by id, not by title.
    expectTodos(noted);

    step("a to-do opens its meeting");
    const QString firstItem = QStringLiteral("todo-item-%1-0").arg(noted);
    cf::TodoListView* list = todoList();
    list->scrollTo(todoRow(firstItem));
    // The clickable rect comes from the view for item 0, and it must lie inside the viewport after
    // the scroll. A click there must open the item's meeting minutes.
    const QRect card = list->clickableRect(firstItem);
    if (card.isEmpty() || !list->viewport()->rect().contains(card.center()))
        fail(QStringLiteral("the first to-do is not on screen"));
    cf::test::clickWindowAt(list->viewport(), card.center());
    awaitLocation(cf::postMeetingRoute(noted));

    step("a start while a meeting records asks first; a cancel keeps the live meeting");
    // The declined start must come before the agreed one: the decline asserts that no meeting is
    // stored under kReplacingTitle, which the agreed start then creates.
    startOver(live, false);
    step("agreed: the live meeting ends (not aborted) before the new one starts");
    startOver(live, true);
    step("done");
}

} // namespace

int main(int argc, char** argv)
{
    // The phase is read from the environment before the application is built. An empty or unknown
    // value fails in the queued call below.
    const QString phase = qEnvironmentVariable("CF_LIBRARY_FLOW_PHASE");
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [phase](QWidget&) {
        // The phase is queued with a zero timer, so it runs from the event loop after the window
        // callback returns. A phase that returns ends with finish(0); record and resume never
        // return, since awaitKill ends only by the kill or by fail.
        QTimer::singleShot(0, [phase] {
            if (phase == QStringLiteral("record"))
                record();
            else if (phase == QStringLiteral("resume"))
                resume();
            else if (phase == QStringLiteral("archive"))
                archive();
            else
                fail(QStringLiteral("unknown phase \"%1\"").arg(phase));
            finish(0);
        });
    });
}
