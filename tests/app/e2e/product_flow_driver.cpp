// Drives the real application (real window, real stand-in core fed from a
// speech recording) along the main road of a new user and exits with 0 when
// every step held: consent, SMS login with the outbox code, work terms, a
// pre-meeting form with a material, a live meeting paused, resumed and
// ended, its generated note edited and exported as PDF and Word, a
// transcript replace and its undo, a question answered with a citation, the
// meetings and home pages, an audio import, the to-do list, a backup export
// and its preview, and logout. Each step checks what the window shows and
// what the core stored.
//   CF_E2E_IMPORT_AUDIO  the MP3 to import (a transcript .txt beside it)
//   CF_E2E_PYTHON        the Python with python-docx

#include <algorithm>
#include <exception>
#include <optional>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/app_paths.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/session/meeting_controller.h"
#include "e2e_driver.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/meeting/ui/final_pane_view.h"
#include "features/postmeeting/logic/postmeeting_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_citation_chip.h"
#include "features/qa/ui/qa_message_delegate.h"
#include "features/qa/ui/qa_page.h"
#include "features/qa/ui/rag_qa_view.h"
#include "features/todos/logic/todo_list_model.h"
#include "features/todos/ui/todo_list_view.h"
#include "features/todos/ui/todo_row_delegate.h"
#include "features/transcript/logic/final_list_model.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/window_clicks.h"
#include "ui/widgets/app_markdown_body.h"

namespace {

using namespace cf::e2e;

// The backup preview in previewBackup expects this number masked as "138****8024" (its first three
// and last four digits), and the login page after logout may show either nothing or this number,
// so changing it means changing both checks.
const QString kPhone = QStringLiteral("13800138024");
// Typed as one field, but enterWorkTerms and startMeeting look for "预算" and "KPI" as separate
// stored words, so the text must still split into exactly those terms.
const QString kTerms = QStringLiteral("预算、KPI");
// Checked in many places: the stored meeting, the note's title label, the meetings list label, the
// home card, the citation chip label "[1] " plus this title, the chip tooltip, and its absence in
// clear from the backup bytes.
const QString kTitle = QStringLiteral("季度预算与发布周会");
// Compared for exact equality with the stored agenda, newline included.
const QString kAgenda = QStringLiteral("一、预算报告\n二、发布计划");
// The name is also required among the stored meeting's hotwords, besides being stored as the
// single participant.
const QString kParticipant = QStringLiteral("李娜");
const QString kParticipantRole = QStringLiteral("财务");
// The material file is written into the temporary folder under this name, and both the form label
// and the stored material's fileName must match it.
const QString kMaterialName = QStringLiteral("预算说明.txt");
// Written as the UTF-8 content of the material file; the form's markdownText must contain it, and
// the exported backup must not hold its UTF-8 bytes anywhere.
const QString kMaterialText = QStringLiteral("本季度预算上限为八十万元，报告由财务部汇总。");
// The core speeds its meeting clock up by this much for the whole run.
constexpr double kCoreSpeed = 20;
// Used for the waits that depend on the core's pace rather than the window: the live start, finals
// arriving, note generation, the Q&A answer, the import landing, and the backup export.
constexpr int kLiveTimeoutMs = 45000;
// A total row count over the whole meeting, not a count after the resume; if more than two finals
// came before the pause, fewer than two new ones are needed here.
constexpr int kFinalsWanted = 4;

// A single immediate check through findShown with no waiting, so it only proves the widget is
// absent at the moment of the call.
void expectNotShown(const QString& key)
{
    if (findShown(key))
        fail(QStringLiteral("\"%1\" is shown").arg(key));
}

// Waits for a substring match, not equality: "ASR 已连接" passes inside a longer label, and the saved
// backup path passes inside a sentence around it.
void expectLabel(const QString& key, const QString& text)
{
    // The label must exist first; need fails the step if it never appears, before any text is
    // compared.
    auto* label = need<QLabel>(key);
    if (!waitFor([&] { return label->text().contains(text); }))
        fail(QStringLiteral("\"%1\" shows \"%2\", not \"%3\"").arg(key, label->text(), text));
}

// The accounts registry and each account's database are read straight from disk under the
// "Confera/" folder of the app data root, bypassing the core.
QString dataFile(const QString& relative)
{
    return QDir(cf::appDataRoot()).filePath(QStringLiteral("Confera/") + relative);
}

QString readFile(const QString& path)
{
    // The whole file is read at once and decoded as UTF-8; a file that cannot be opened ends the
    // step with the path in the message.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(file.readAll());
}

// Asks the core for the full meeting list on every call and scans it for the id, so callers
// polling inside waitFor see fresh data each time; an unknown id gives nullopt.
std::optional<cf::Meeting> storedMeeting(const QString& id)
{
    for (const cf::Meeting& meeting : awaitTask(port()->listMeetings(), "listing the meetings")) {
        if (meeting.id == id)
            return meeting;
    }
    return std::nullopt;
}

cf::Meeting needStoredMeeting(const QString& id)
{
    const std::optional<cf::Meeting> meeting = storedMeeting(id);
    if (!meeting)
        fail(QStringLiteral("the core holds no meeting ") + id);
    return *meeting;
}

// Polls the core until the meeting exists and carries the wanted status; on failure the status is
// printed as its integer value, not its name.
void awaitStoredStatus(const QString& id, cf::MeetingStatus status)
{
    if (!waitFor([&] {
            const std::optional<cf::Meeting> meeting = storedMeeting(id);
            return meeting && meeting->status == status;
        }))
        fail(QStringLiteral("meeting %1 was not stored with status %2").arg(id).arg(static_cast<int>(status)));
}

// ---- consent, login, work terms

void giveConsent()
{
    // The consent gate is checked before it is used: the next button must still be disabled while
    // the checkbox is unticked, then the consent is ticked, the auth screen must follow, and the
    // core must hold a non-empty consent_version.
    need(QStringLiteral("onboarding-intro"));
    if (need<QAbstractButton>(QStringLiteral("onboarding-intro-next"))->isEnabled())
        fail(QStringLiteral("onboarding goes on before the consent is given"));
    click(QStringLiteral("onboarding-consent-checkbox"));
    click(QStringLiteral("onboarding-intro-next"));
    need(QStringLiteral("onboarding-auth"));
    const std::optional<QString> version =
        awaitTask(port()->configGet(QStringLiteral("consent_version")), "reading the consent");
    // An absent key and an empty string both count as no consent stored.
    if (!version || version->isEmpty())
        fail(QStringLiteral("the consent was not stored"));
}

// The logged-in account's id, from the accounts registry.
QString logInWithOutboxCode()
{
    // Reaching the background screen is what marks the login as finished; only then is the
    // accounts registry read.
    logIn(kPhone);
    need(QStringLiteral("onboarding-background"));
    const QJsonDocument accounts = QJsonDocument::fromJson(readFile(dataFile(QStringLiteral("accounts.json"))).toUtf8());
    // A missing or non-string "current" field yields an empty string here, which fails with the
    // registry's full JSON in the message.
    const QString userId = accounts.object().value(QStringLiteral("current")).toString();
    if (userId.isEmpty())
        fail(QStringLiteral("the accounts registry names no current user: ") + QString::fromUtf8(accounts.toJson()));
    // Each account has its own database at data/<user id>/confera.db; its presence shows the login
    // created per-user storage.
    if (!QFileInfo::exists(dataFile(QStringLiteral("data/%1/confera.db").arg(userId))))
        fail(QStringLiteral("the account has no database of its own"));
    return userId;
}

void enterWorkTerms()
{
    // Once the terms are entered, the core is asked for them: a null result or either word missing
    // fails, printing the stored list joined with commas.
    finishWorkTerms(kTerms);
    const std::optional<QList<QString>> stored = awaitTask(port()->getWorkBackground(), "reading the work terms");
    if (!stored || !stored->contains(QStringLiteral("预算")) || !stored->contains(QStringLiteral("KPI")))
        fail(QStringLiteral("the work terms were not stored: ") + (stored ? stored->join(QLatin1Char(',')) : QString()));
    // Entering the terms must end on the home page.
    need(QStringLiteral("page-home"));
}

// ---- the pre-meeting form

void fillForm(const QString& materialPath)
{
    // The form is opened by route rather than through a button on the home page.
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    need(QStringLiteral("page-pre-meeting"));
    type(QStringLiteral("pre-meeting-title"), kTitle);
    type(QStringLiteral("pre-meeting-agenda"), kAgenda);
    // The add click must come first: the row with the keys ending in "-0-name" and "-0-role"
    // exists only after it.
    click(QStringLiteral("pre-meeting-participant-add"));
    type(QStringLiteral("pre-meeting-participant-0-name"), kParticipant);
    type(QStringLiteral("pre-meeting-participant-0-role"), kParticipantRole);
    click(QStringLiteral("pre-meeting-material-pick"));
    chooseInFileDialog(materialPath);
    expectLabel(QStringLiteral("pre-meeting-material-0-name"), kMaterialName);
    const auto form = container().controller(cf::preMeetingFormProvider);
    // Beyond the label, the form controller must hold exactly one material whose markdownText
    // contains the file's text, which shows the file content was read into the form.
    if (!waitFor([&] {
            const QList<cf::PreMeetingMaterialInput> materials = form->state().materials;
            return materials.size() == 1 && materials.first().markdownText.contains(kMaterialText);
        }))
        fail(QStringLiteral("the form does not hold the material's text"));
}

// ---- the live meeting

cf::FinalPaneView* finalList()
{
    // The final list is looked up again on each poll, as a child of the meeting page named
    // "final-list", until it is found or the wait ends.
    cf::FinalPaneView* finals = nullptr;
    waitFor([&] {
        finals = need(QStringLiteral("page-meeting"))->findChild<cf::FinalPaneView*>(QStringLiteral("final-list"));
        return finals != nullptr;
    });
    if (!finals)
        fail(QStringLiteral("the meeting page has no final list"));
    return finals;
}

// The id of the meeting now running.
QString startMeeting()
{
    // Waits up to the live timeout for the elapsed-time widget, since the live session starts at
    // the core's pace.
    startFromPreMeeting(kLiveTimeoutMs, Consent::mustBeAsked);
    need(QStringLiteral("meeting-elapsed-time"), {}, kLiveTimeoutMs);
    expectShown({QStringLiteral("meeting-elapsed-time"), QStringLiteral("meeting-recording-indicator"),
                 QStringLiteral("meeting-pause-btn"), QStringLiteral("meeting-end-btn")},
                "running");
    expectLabel(QStringLiteral("meeting-asr-label"), QStringLiteral("ASR 已连接"));
    const auto meeting = container().controller(cf::meetingControllerProvider);
    // The current recording id is what every later core query about the live meeting uses.
    if (!waitFor([&] { return meeting->state().currentRecordingId.has_value(); }))
        fail(QStringLiteral("no meeting is current"));
    const QString id = *meeting->state().currentRecordingId;
    // The stored checks follow only once the core reports the meeting as recording.
    awaitStoredStatus(id, cf::MeetingStatus::recording);
    const cf::Meeting stored = needStoredMeeting(id);
    if (stored.title != kTitle || stored.agenda != kAgenda)
        fail(QStringLiteral("the meeting was stored under another title or agenda"));
    // Exactly one participant must be stored, equal to the name and role pair typed in the form.
    if (!stored.participants || stored.participants->size() != 1
        || stored.participants->first() != cf::Participant{kParticipant, kParticipantRole})
        fail(QStringLiteral("the meeting's participant was not stored"));
    // The standing work terms and the participant's name are always among
    // the meeting's hotwords.
    QStringList hotwords;
    // A meeting stored without hotwords is treated as an empty list, so the failure below names
    // the missing word.
    for (const cf::Hotword& hotword : stored.hotwords.value_or(QList<cf::Hotword>{}))
        hotwords.append(hotword.word);
    for (const QString& word : {QStringLiteral("预算"), QStringLiteral("KPI"), kParticipant}) {
        if (!hotwords.contains(word))
            fail(QStringLiteral("the meeting's hotwords lack \"%1\": %2").arg(word, hotwords.join(QLatin1Char(','))));
    }
    const QList<cf::PreMeetingMaterial> materials =
        awaitTask(port()->listPreMeetingMaterials(id), "listing the meeting's materials");
    // Exactly one material, under the typed file name, must be linked to the meeting.
    if (materials.size() != 1 || materials.first().fileName != kMaterialName)
        fail(QStringLiteral("the meeting's material was not stored"));
    return id;
}

void awaitFinals(int count)
{
    cf::FinalPaneView* finals = finalList();
    // At least count rows are needed, so extra finals pass; the failure reports the row count at
    // the moment the wait ended.
    if (!waitFor([&] { return finals->model()->rowCount() >= count; }, kLiveTimeoutMs))
        fail(QStringLiteral("%1 finals arrived, %2 wanted").arg(finals->model()->rowCount()).arg(count));
}

void pauseMeeting(const QString& id)
{
    // Pausing must show the overlay, its title, the resume button and the paused label, and only
    // then is the core's stored status checked.
    click(QStringLiteral("meeting-pause-btn"));
    need(QStringLiteral("meeting-paused-overlay"));
    expectLabel(QStringLiteral("meeting-paused-title"), QStringLiteral("会议已暂停"));
    expectShown({QStringLiteral("meeting-resume-btn"), QStringLiteral("meeting-paused-label")}, "paused");
    awaitStoredStatus(id, cf::MeetingStatus::paused);
}

void resumeMeeting(const QString& id)
{
    click(QStringLiteral("meeting-resume-btn"));
    // Both conditions are tested in one poll: the overlay gone and the pause button back, so a
    // half-switched page does not pass.
    if (!waitFor([] {
            return !findShown(QStringLiteral("meeting-paused-overlay")) && findShown(QStringLiteral("meeting-pause-btn"));
        }))
        fail(QStringLiteral("the meeting did not resume"));
    awaitStoredStatus(id, cf::MeetingStatus::recording);
}

// The texts of the finals the meeting shows.
QStringList shownFinals()
{
    QStringList texts;
    // The rows are read through the model's TextRole in column 0, in display order, which is the
    // order endMeeting compares against.
    const QAbstractItemModel* model = finalList()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data(cf::FinalListModel::TextRole).toString());
    return texts;
}

void endMeeting(const QString& id, const QStringList& shown)
{
    // Ending must route to this meeting's post-meeting page before the stored finals are read.
    click(QStringLiteral("meeting-end-btn"));
    awaitLocation(cf::postMeetingRoute(id));
    need(QStringLiteral("page-postmeeting"));
    const QList<cf::TranscriptSegment> stored = awaitTask(port()->getFinalSegments(id), "reading the finals");
    // The core may hold more finals than the page showed; only the shown ones are compared, by
    // position. With 4 shown and 5 stored, indexes 0 to 3 are compared and the fifth is ignored.
    if (stored.size() < shown.size())
        fail(QStringLiteral("the core stored %1 finals, the meeting showed %2").arg(stored.size()).arg(shown.size()));
    for (int index = 0; index < shown.size(); ++index) {
        if (stored.at(index).text != shown.at(index))
            fail(QStringLiteral("final %1 was stored as \"%2\", shown as \"%3\"")
                     .arg(index)
                     .arg(stored.at(index).text, shown.at(index)));
    }
}

// ---- the note

QString shownNote()
{
    // The rendered document's plain text drops the markdown syntax, so checks on it compare words,
    // not markup.
    return need<cf::AppMarkdownBody>(QStringLiteral("postmeeting-note-markdown"))->document()->toPlainText();
}

void awaitGeneratedNote(const QString& id)
{
    // Generation runs at the core's pace, so both the widget and non-blank text get the live
    // timeout.
    need(QStringLiteral("postmeeting-note-markdown"), {}, kLiveTimeoutMs);
    if (!waitFor([] { return !shownNote().trimmed().isEmpty(); }, kLiveTimeoutMs))
        fail(QStringLiteral("the generated note is not shown"));
    if (!awaitTask(port()->hasNote(id), "asking for the note"))
        fail(QStringLiteral("the core reports no note for the meeting"));
    expectLabel(QStringLiteral("postmeeting-title"), kTitle);
    // The markdown the core exports must equal, character for character, the content the
    // post-meeting controller loaded.
    const QString stored = awaitTask(port()->noteExport(id, QStringLiteral("markdown")), "reading the note");
    const QString loaded = container().controller(cf::postMeetingControllerProvider)->state().content;
    if (stored != loaded)
        fail(QStringLiteral("the page holds another note than the core stored"));
}


// ---- editing and export

const QString kEditMarker = QStringLiteral("补充：预算报告请于下周五前提交");

QString storedNote(const QString& id)
{
    // Exported as markdown, the same form the controller's content holds, so the two can be
    // compared directly.
    return awaitTask(port()->noteExport(id, QStringLiteral("markdown")), "reading the note");
}

void editNote(const QString& id)
{
    click(QStringLiteral("postmeeting-edit"));
    auto* editor = need<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
    // The existing note text plus a blank line, the marker and a newline make a new paragraph,
    // which noteLines later expects as a whole line.
    const QString edited = editor->toPlainText() + QStringLiteral("\n\n") + kEditMarker + QLatin1Char('\n');
    type(QStringLiteral("postmeeting-content"), edited);
    click(QStringLiteral("postmeeting-edit-done"));
    need(QStringLiteral("postmeeting-note-markdown"));
    // Three things must follow the done click: the rendered view shows the marker, the core stores
    // it, and the controller no longer marks the note dirty.
    if (!waitFor([] { return shownNote().contains(kEditMarker); }))
        fail(QStringLiteral("the edited note is not shown"));
    if (!waitFor([&] { return storedNote(id).contains(kEditMarker); }))
        fail(QStringLiteral("the edit was not stored"));
    if (container().controller(cf::postMeetingControllerProvider)->state().dirty)
        fail(QStringLiteral("the saved note is still marked unsaved"));
}

void chooseMenuEntry(const QString& menuKey, const QString& actionKey)
{
    // The popup's window must be exposed before its action geometry means anything; the entry is
    // found by its objectName.
    auto* menu = need<QMenu>(menuKey);
    if (!QTest::qWaitForWindowExposed(menu->windowHandle(), kStepTimeoutMs))
        fail(QStringLiteral("the menu \"%1\" was not shown").arg(menuKey));
    for (QAction* entry : menu->actions()) {
        if (entry->objectName() != actionKey)
            continue;
        // An entry whose geometry stays empty breaks out of the loop and ends in the same failure
        // as a missing entry.
        if (!waitFor([&] { return !menu->actionGeometry(entry).isEmpty(); }))
            break;
        // The click goes to the centre of the entry's rectangle in the menu's own coordinates.
        cf::test::clickWindowAt(menu, menu->actionGeometry(entry).center());
        return;
    }
    fail(QStringLiteral("the menu \"%1\" has no usable \"%2\"").arg(menuKey, actionKey));
}

// What an independent reader finds in the file, read through its own
// program with an argument vector.
QString readWith(const QString& program, const QStringList& arguments)
{
    // The reader gets 30 seconds; a timeout, a crash or a non-zero exit code fails with the
    // reader's stderr, otherwise its stdout is decoded as UTF-8.
    QProcess reader;
    reader.start(program, arguments);
    if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        fail(QStringLiteral("%1 could not read the export: %2")
                 .arg(program, QString::fromUtf8(reader.readAllStandardError())));
    return QString::fromUtf8(reader.readAllStandardOutput());
}

QString exportedText(const QString& path, const QString& extension)
{
    // With "-" as the output file, pdftotext writes the text to stdout, which readWith collects.
    if (extension == QLatin1String("pdf"))
        return readWith(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                      QStringLiteral("-")});
    // Falls back to "python3" on the path when the variable is unset.
    const QString python = qEnvironmentVariable("CF_E2E_PYTHON", QStringLiteral("python3"));
    // The path is passed as argv[1] rather than written into the script, and paragraph texts are
    // written as UTF-8 bytes to stdout so the console's encoding does not alter them.
    return readWith(python, {QStringLiteral("-c"),
                             QStringLiteral("import sys, docx\n"
                                            "d = docx.Document(sys.argv[1])\n"
                                            "sys.stdout.buffer.write('\\n'.join(p.text for p in d.paragraphs)"
                                            ".encode('utf-8'))\n"),
                             path});
}

// Every line of the note as the page renders it, the edit among them.
QStringList noteLines()
{
    QStringList lines;
    // Blank lines are dropped, so each remaining line is a paragraph or heading the export must
    // contain.
    for (const QString& line : shownNote().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    // The marker was added as its own paragraph, so it has to appear as a whole line; a missing
    // one means the export check would not cover the edit.
    if (!lines.contains(kEditMarker))
        fail(QStringLiteral("the shown note lacks the edit"));
    return lines;
}

void exportNote(const QString& id, const QString& actionKey, const QString& extension, const QString& folder)
{
    // Each export opens the menu anew, picks the entry by its key, and saves as "纪要." plus the
    // extension in the given folder.
    click(QStringLiteral("postmeeting-export"));
    chooseMenuEntry(QStringLiteral("postmeeting-export-menu"), actionKey);
    const QString path = QDir(folder).filePath(QStringLiteral("纪要.") + extension);
    chooseInFileDialog(path);
    // The file must exist and be non-empty; the snackbar must then read exactly "已导出到 " followed
    // by the path.
    if (!waitFor([&] { return QFileInfo(path).isFile() && QFileInfo(path).size() > 0; }))
        fail(QStringLiteral("no file was exported to ") + path);
    need<QLabel>(QStringLiteral("app-snackbar-message"),
                 [&](QLabel* label) { return label->text() == QStringLiteral("已导出到 ") + path; });
    // The export is of the stored note, which the page shows.
    if (storedNote(id) != container().controller(cf::postMeetingControllerProvider)->state().content)
        fail(QStringLiteral("the page shows another note than the core exported"));
    const QString text = exportedText(path, extension);
    // Readers break lines and drop spaces as their layout wants.
    QString flat = text;
    // Whitespace is stripped on both sides before matching. A line like "一、预算报告" that the PDF
    // reader wraps as "一、预算\n报告" still matches once both are flattened.
    flat.remove(QRegularExpression(QStringLiteral("\\s+")));
    // Every non-blank rendered line must be found; the failure shows the first 400 characters of
    // the reader's text.
    for (const QString& word : noteLines()) {
        QString flatWord = word;
        flatWord.remove(QRegularExpression(QStringLiteral("\\s+")));
        if (!flat.contains(flatWord))
            fail(QStringLiteral("the %1 export lacks \"%2\": %3").arg(extension, word, text.left(400)));
    }
}

// ---- the transcript: replace all and undo

// The find word and what it becomes; the first line of the dialogue holds it.
const QString kFindWord = QStringLiteral("开始");
// The drawer and stored texts after replaceAll are expected to be the stored texts with every "开始"
// turned into this.
const QString kReplacement = QStringLiteral("启动");

// The texts the drawer's list shows, segment rows only.
QStringList drawerTexts()
{
    // Gap rows are skipped through IsGapRole so the list lines up one to one with the stored
    // segments.
    auto* list = need<QAbstractItemView>(QStringLiteral("transcript-list"));
    QStringList texts;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!index.data(cf::TranscriptDrawerListModel::IsGapRole).toBool())
            texts.append(index.data(cf::TranscriptDrawerListModel::TextRole).toString());
    }
    return texts;
}

// The core's finals in stored order, texts only, re-read on every call.
QStringList storedTexts(const QString& id)
{
    QStringList texts;
    for (const cf::TranscriptSegment& segment : awaitTask(port()->getFinalSegments(id), "reading the finals"))
        texts.append(segment.text);
    return texts;
}

// The side panel's transcript of a meeting with a note.
void openTranscriptPanel()
{
    // The toggle is clicked only when the drawer is not shown, so calling this on an open drawer
    // clicks nothing.
    if (!findShown(QStringLiteral("transcript-drawer")))
        click(QStringLiteral("postmeeting-transcript-toggle"));
    need(QStringLiteral("transcript-drawer"));
    need(QStringLiteral("transcript-list"));
}

// The page offers its find-and-replace row only over the transcript of a
// meeting without a note, which the stand-in core never shows (it exports
// no text for such a meeting); the change goes through the same edit
// controller the row calls, and the side panel's transcript shows it.
void replaceAndUndo(const QString& id)
{
    openTranscriptPanel();
    const QStringList before = storedTexts(id);
    // The expected count is the number of occurrences across the stored texts; zero fails early,
    // since a replace of nothing would prove nothing.
    const qsizetype expected = before.join(QString()).count(kFindWord);
    if (expected == 0)
        fail(QStringLiteral("the transcript holds no \"%1\" to replace").arg(kFindWord));
    // The drawer must first match the stored transcript exactly, so the later comparisons start
    // from a known state.
    if (!waitFor([&] { return drawerTexts() == before; }))
        fail(QStringLiteral("the drawer does not show the stored transcript"));

    const auto edits = container().controller(cf::transcriptEditControllerProvider);
    const cf::Result<cf::ReplaceAllResult> replacedAll =
        awaitTask(edits->replaceAll(id, kFindWord, kReplacement), "replacing in the transcript");
    if (const cf::Fail* failure = replacedAll.failure())
        fail(QStringLiteral("replacing in the transcript failed: ") + failure->error().toString());
    const cf::ReplaceAllResult result = replacedAll.success()->value();
    // The controller's reported count must equal the count taken from the stored texts before the
    // change.
    if (result.replacedCount != expected)
        fail(QStringLiteral("%1 replaced, %2 expected").arg(result.replacedCount).arg(expected));
    // The expectation is built from the snapshot, each segment replaced in place, so order and
    // segment count must be kept by the replace.
    QStringList replaced = before;
    for (QString& text : replaced)
        text.replace(kFindWord, kReplacement);
    if (storedTexts(id) != replaced)
        fail(QStringLiteral("the stored transcript was not replaced: ") + storedTexts(id).join(QLatin1Char('|')));
    if (!waitFor([&] { return drawerTexts() == replaced; }))
        fail(QStringLiteral("the drawer does not show the replaced transcript"));

    // The undo yields an optional string; an empty optional counts as nothing undone and fails.
    const cf::Result<std::optional<QString>> undone = awaitTask(edits->undo(id), "undoing the replacement");
    if (const cf::Fail* failure = undone.failure())
        fail(QStringLiteral("undoing the replacement failed: ") + failure->error().toString());
    if (!undone.success()->value())
        fail(QStringLiteral("there was nothing to undo"));
    // Both the core and the drawer must return to the snapshot exactly, not merely lose the
    // replacement word.
    if (storedTexts(id) != before)
        fail(QStringLiteral("the undo did not bring the stored transcript back"));
    if (!waitFor([&] { return drawerTexts() == before; }))
        fail(QStringLiteral("the drawer does not show the transcript brought back"));
}

// ---- a question with a cited answer

// Words of the dialogue's second line, which the recording always gives in full.
const QString kQuestion = QStringLiteral("发布计划");

cf::QaPage* qaPage()
{
    // The page is looked up by its key each time, so callers always get the page currently shown.
    return need<cf::QaPage>(QStringLiteral("page-qa"));
}

cf::RagQaView* conversation()
{
    // A page without a conversation view fails here rather than leaving a null to dereference.
    cf::RagQaView* view = qaPage()->conversation();
    if (!view)
        fail(QStringLiteral("the Q&A page shows no conversation"));
    return view;
}

// The conversation of the topic the Q&A page shows.
std::shared_ptr<cf::RagQaController> qa()
{
    // The controller is fetched through the current view on every call, so polls see the view
    // current at that moment.
    return conversation()->controller();
}

// The segment the answer quotes, and the chip that cites its meeting.
cf::QaChipBox askAboutTheMeeting(const QString& id)
{
    // The page must have an active topic, a conversation and no loading in progress before the
    // input is used.
    router().go(QString::fromLatin1(cf::kQaRoute));
    cf::QaPage* page = qaPage();
    if (!waitFor([&] { return page->activeTopicId() && page->conversation() && !qa()->state().loading; }))
        fail(QStringLiteral("the Q&A page opened no topic"));
    needWidget(QStringLiteral("rag-input"), [](QWidget* w) { return w->isEnabled(); });
    type(QStringLiteral("rag-input"), kQuestion);
    // The Return key on the input sends the question.
    QTest::keyClick(need(QStringLiteral("rag-input")), Qt::Key_Return);
    // The answer is complete once there are at least two messages, the last from the assistant, no
    // longer streaming, and no send in flight.
    if (!waitFor(
            [] {
                const QList<cf::RagQaMessage> messages = qa()->state().messages;
                return messages.size() >= 2 && messages.last().role == cf::RagQaRole::assistant
                       && !messages.last().streaming && !qa()->state().sending;
            },
            kLiveTimeoutMs))
        fail(QStringLiteral("the answer did not finish: ") + qa()->state().toString());
    const cf::RagQaMessage answer = qa()->state().messages.last();
    if (answer.error)
        fail(QStringLiteral("the answer failed: ") + *answer.error);
    // The answer must contain the question's words and cite this meeting first; the failure prints
    // the stored transcript for comparison.
    if (!answer.content.contains(kQuestion))
        fail(QStringLiteral("the answer does not quote the meeting: %1; its transcript: %2")
                 .arg(answer.content, storedTexts(id).join(QLatin1Char('|'))));
    if (!answer.citations || answer.citations->isEmpty() || answer.citations->first().meetingId != id)
        fail(QStringLiteral("the answer does not cite the meeting: ") + answer.toString());
    // The chip numbered 1 must be shown and labelled "[1] " plus the meeting title.
    const cf::QaChipBox chip = awaitShownChip(*conversation(), 1);
    if (chip.label != QStringLiteral("[1] ") + kTitle)
        fail(QStringLiteral("the chip does not name the cited meeting: ") + chip.label);
    // The tooltip text must both name the meeting and quote the passage with the question's words.
    const QString tip = cf::citationToolTipText(chip.citation);
    if (!tip.contains(kTitle) || !tip.contains(kQuestion))
        fail(QStringLiteral("the chip's tooltip does not name the meeting and quote the passage: ") + tip);
    return chip;
}

void followCitation(const QString& id)
{
    // Clicking chip 1 must route to the cited meeting's post-meeting page, whose drawer must then
    // show a segment containing the question's words.
    clickShownChip(*conversation(), 1);
    awaitLocation(cf::postMeetingRoute(id));
    openTranscriptPanel();
    if (!waitFor([] {
            for (const QString& text : drawerTexts()) {
                if (text.contains(kQuestion))
                    return true;
            }
            return false;
        }))
        fail(QStringLiteral("the cited meeting's transcript shows no segment with \"%1\"").arg(kQuestion));
}

// ---- the meetings and home pages

void expectListed(const QString& id)
{
    // Header rows are skipped through IsHeaderRole; a row matches when its label equals the title
    // exactly.
    router().go(QString::fromLatin1(cf::kMeetingsRoute));
    auto* list = need<QAbstractItemView>(QStringLiteral("meetings-list"));
    if (!waitFor([&] {
            const QAbstractItemModel* model = list->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (!index.data(cf::MeetingListModel::IsHeaderRole).toBool()
                    && index.data(cf::MeetingListModel::LabelRole).toString() == kTitle)
                    return true;
            }
            return false;
        }))
        fail(QStringLiteral("the meetings page does not list the meeting"));
    // Being listed is not enough: the core must also hold the meeting as ended.
    if (needStoredMeeting(id).status != cf::MeetingStatus::ended)
        fail(QStringLiteral("the listed meeting is not stored as ended"));
}

void expectOnHome(const QString& id)
{
    // The home card is keyed by "home-recent-" plus the meeting id, and its title label must
    // contain the title.
    router().go(QString::fromLatin1(cf::kHomeRoute));
    QWidget* card = need(QStringLiteral("home-recent-") + id);
    auto* title = card->findChild<QLabel*>(QStringLiteral("home-recent-title"));
    if (!title || !title->text().contains(kTitle))
        fail(QStringLiteral("the home page's card does not show the title"));
}


// ---- an audio import

// The home and migration cards take a click as a whole, not as buttons.
void clickCard(const QString& key)
{
    // The card must be enabled before the click, which lands on the centre of its rectangle.
    QWidget* card = needWidget(key, [](QWidget* w) { return w->isEnabled(); });
    cf::test::clickWindowAt(card, card->rect().center());
}


// Typed into the import form; the stored meeting, the post-meeting title label and the backup
// check all compare against it.
const QString kImportTitle = QStringLiteral("预算复盘录音");
// Said in the recording and written in the transcript beside it.
const QString kActionWords = QStringLiteral("预算报告");

// The id of the imported meeting, from the minutes it lands on.
QString importAudio(const QString& audioPath, const QString& liveId)
{
    // The import starts from the home page's card, which must route to the importing page.
    router().go(QString::fromLatin1(cf::kHomeRoute));
    clickCard(QStringLiteral("home-cta-import"));
    awaitLocation(QString::fromLatin1(cf::kImportingRoute));
    need(QStringLiteral("page-importing"));
    click(QStringLiteral("import-pick-button"));
    chooseInFileDialog(audioPath);
    expectLabel(QStringLiteral("import-selected-file-name"), QFileInfo(audioPath).fileName());
    type(QStringLiteral("import-title-field"), kImportTitle);
    step("the import's form filled");
    click(QStringLiteral("import-start-upload"));
    // The privacy confirmation is always clicked; the sensitive-consent confirmation is clicked
    // only if it is shown at that moment, without waiting for it.
    click(QStringLiteral("import-privacy-confirm"));
    if (findShown(QStringLiteral("sensitive-consent-confirm")))
        click(QStringLiteral("sensitive-consent-confirm"));
    const QString prefix = QString::fromLatin1(cf::kPostMeetingPrefix) + QLatin1Char('/');
    // The route must start with the post-meeting prefix and differ from the live meeting's, so a
    // landing on the earlier meeting does not count as the import's.
    if (!waitFor(
            [&] {
                const QString at = router().current().location;
                return at.startsWith(prefix) && at != cf::postMeetingRoute(liveId);
            },
            kLiveTimeoutMs))
        fail(QStringLiteral("the import did not land on its meeting: ") + router().current().location);
    // Everything after the prefix and its slash is taken as the imported meeting's id.
    const QString id = router().current().location.mid(prefix.size());
    awaitStoredStatus(id, cf::MeetingStatus::ended);
    const cf::Meeting meeting = needStoredMeeting(id);
    if (meeting.title != kImportTitle)
        fail(QStringLiteral("the import was stored as \"%1\"").arg(meeting.title));
    // The segments are joined before the search, so the words may span stored segments.
    if (!storedTexts(id).join(QString()).contains(kActionWords))
        fail(QStringLiteral("the imported transcript lacks the words beside the file: ")
             + storedTexts(id).join(QLatin1Char('|')));
    expectLabel(QStringLiteral("postmeeting-title"), kImportTitle);
    need(QStringLiteral("postmeeting-note-markdown"), {}, kLiveTimeoutMs);
    // The note is generated at the core's pace and must mention the same words as the transcript.
    if (!waitFor([] { return shownNote().contains(kActionWords); }, kLiveTimeoutMs))
        fail(QStringLiteral("the imported meeting's note does not mention the report: ") + shownNote());
    return id;
}

// ---- the to-do list

void expectToDo(const QString& importId)
{
    // The core's open to-dos must include one from the imported meeting containing the report
    // words; the page is checked only after that.
    const QList<cf::ActionItemRow> items = awaitTask(port()->listOpenActionItems(), "listing the to-dos");
    const auto stored = std::find_if(items.cbegin(), items.cend(), [&](const cf::ActionItemRow& item) {
        return item.meetingId == importId && item.text.contains(kActionWords);
    });
    if (stored == items.cend())
        fail(QStringLiteral("the core holds no open to-do about the report"));
    router().go(QString::fromLatin1(cf::kTodosRoute));
    auto* list = need<cf::TodoListView>(QStringLiteral("todos-list"));
    // A to-do's text is painted; its tooltip holds all of it.
    QModelIndex shown;
    // A row counts only when it is not a group row, its tooltip equals the stored text in full,
    // and the list is visible.
    if (!waitFor([&] {
            const cf::TodoListModel* model = list->todoModel();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row);
                if (!index.data(cf::TodoListModel::IsGroupRole).toBool()
                    && index.data(Qt::ToolTipRole).toString() == stored->text) {
                    shown = index;
                    return list->isVisible();
                }
            }
            return false;
        }))
        fail(QStringLiteral("the to-do list does not show \"%1\"").arg(stored->text));
    // Scrolling first makes the visual rectangle the row's on-screen one, which the delegate's
    // geometry is computed from.
    list->scrollTo(shown);
    // The deadline the delegate would paint must equal the stored deadline.
    if (cf::TodoRowDelegate::cardGeometry(list->visualRect(shown), shown).shownDeadline != stored->deadline)
        fail(QStringLiteral("the to-do list does not show the deadline %1").arg(stored->deadline));
}

// ---- a backup and its preview

const QString kBackupPassword = QStringLiteral("Beifen-2026!");

void openMigrationPage()
{
    // The migration page is reached from settings by its button and must change the route.
    router().go(QString::fromLatin1(cf::kSettingsRoute));
    click(QStringLiteral("settings-device-migration"));
    awaitLocation(QString::fromLatin1(cf::kMigrationRoute));
    need(QStringLiteral("device-migration-page"));
}

QString exportBackup(const QString& folder)
{
    openMigrationPage();
    clickCard(QStringLiteral("migration-export"));
    need(QStringLiteral("export-dialog"));
    // The same password goes in both fields, so the mismatch warning must be absent before the
    // export starts.
    type(QStringLiteral("export-pw1"), kBackupPassword);
    type(QStringLiteral("export-pw2"), kBackupPassword);
    expectNotShown(QStringLiteral("export-mismatch"));
    step("the backup's password entered twice");
    click(QStringLiteral("export-start"));
    const QString path = QDir(folder).filePath(QStringLiteral("confera-backup.cfb"));
    chooseInFileDialog(path);
    // Writing the backup runs at the core's pace, so the close button gets the live timeout.
    need(QStringLiteral("export-close"), {}, kLiveTimeoutMs);
    expectLabel(QStringLiteral("export-saved-path"), path);
    click(QStringLiteral("export-close"));
    // The file must be readable and non-empty after the dialog closes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        fail(QStringLiteral("no backup file at ") + path);
    const QByteArray bytes = file.readAll();
    // None of the two titles or the material text may appear as UTF-8 bytes in the file; any one
    // found fails the step.
    for (const QString& plain : {kTitle, kImportTitle, kMaterialText}) {
        if (bytes.contains(plain.toUtf8()))
            fail(QStringLiteral("the backup holds \"%1\" in clear").arg(plain));
    }
    return path;
}

void previewBackup(const QString& path, int meetings)
{
    openMigrationPage();
    clickCard(QStringLiteral("migration-import"));
    need(QStringLiteral("import-dialog"));
    click(QStringLiteral("import-pick-file"));
    chooseInFileDialog(path);
    type(QStringLiteral("import-pw"), kBackupPassword);
    click(QStringLiteral("import-check"));
    need(QStringLiteral("import-confirm"), {}, kLiveTimeoutMs);
    // Preview value 0 is checked as the masked phone number and value 2 as the meeting count.
    expectLabel(QStringLiteral("import-preview-value-0"), QStringLiteral("138****8024"));
    expectLabel(QStringLiteral("import-preview-value-2"), QString::number(meetings));
    step("the backup's preview shown");
    // The core's own preview must report the same count, compared as quint64.
    const cf::BackupPreviewInfo info = awaitTask(port()->backupPreview(path, kBackupPassword), "previewing the backup");
    if (info.meetingCount != static_cast<quint64>(meetings))
        fail(QStringLiteral("the backup holds %1 meetings, %2 expected").arg(info.meetingCount).arg(meetings));
    // A preview only: nothing is restored.
    click(QStringLiteral("import-back"));
    // Back and then cancel close the restore dialog without restoring, which must vanish.
    click(QStringLiteral("import-cancel"));
    if (!waitFor([] { return !findShown(QStringLiteral("import-dialog")); }))
        fail(QStringLiteral("the restore dialog did not close"));
}

// ---- logout

void logOut()
{
    // Logout goes through settings, a confirmation, and must route to the auth page.
    router().go(QString::fromLatin1(cf::kSettingsRoute));
    click(QStringLiteral("settings-logout"));
    click(QStringLiteral("settings-logout-confirm"));
    awaitLocation(QString::fromLatin1(cf::kAuthRoute));
    // The core reports the logout, and the login page shows, before the
    // logout has forgotten the current account in the registry.
    const auto registryForgetsTheUser = [] {
        const QJsonDocument accounts =
            QJsonDocument::fromJson(readFile(dataFile(QStringLiteral("accounts.json"))).toUtf8());
        // isNull holds only for an explicit JSON null; a missing "current" key gives an undefined
        // value, which keeps the wait going.
        return accounts.object().value(QStringLiteral("current")).isNull();
    };
    if (!waitFor(registryForgetsTheUser))
        fail(QStringLiteral("the accounts registry still names a current user"));
    // After the registry forgets the user, the core must no longer return a persisted login.
    if (awaitTask(port()->loadPersistedAuth(), "reading the stored login"))
        fail(QStringLiteral("the core still holds the login"));
}

void run()
{
    // The folder and everything in it, material, exports and backup, are removed when run returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString materialPath = dir.filePath(kMaterialName);
    {
        // The material is written and closed at the end of this block, before the form's file
        // dialog picks it.
        QFile material(materialPath);
        if (!material.open(QIODevice::WriteOnly) || material.write(kMaterialText.toUtf8()) < 0)
            fail(QStringLiteral("cannot write the material file"));
    }
    // Set before any step, so every wait sized by kLiveTimeoutMs assumes the faster meeting clock.
    if (!cf::test::setCoreSpeedFactor(kCoreSpeed))
        fail(QStringLiteral("the core refused the speed factor (are its test hooks on?)"));

    // The first picture shows the consent, not the splash before it.
    need(QStringLiteral("onboarding-intro"));
    step("consent given");
    giveConsent();

    step("SMS login with the outbox code");
    logInWithOutboxCode();

    step("work terms entered");
    enterWorkTerms();

    step("cloud features on in settings");
    enableCloudFeatures();

    step("pre-meeting form with a material");
    fillForm(materialPath);

    step("live meeting on the recording");
    const QString meetingId = startMeeting();
    // Two finals before the pause make sure a transcript is already flowing when the meeting is
    // paused.
    awaitFinals(2);

    step("paused");
    pauseMeeting(meetingId);

    step("resumed");
    resumeMeeting(meetingId);
    awaitFinals(kFinalsWanted);

    step("ended");
    // The shown finals are taken before endMeeting's click, so they are the page's list at the
    // moment of ending.
    endMeeting(meetingId, shownFinals());

    step("generated note");
    awaitGeneratedNote(meetingId);

    step("note edited");
    editNote(meetingId);

    step("exported as PDF");
    exportNote(meetingId, QStringLiteral("postmeeting-export-pdf"), QStringLiteral("pdf"), dir.path());

    step("exported as Word");
    exportNote(meetingId, QStringLiteral("postmeeting-export-word"), QStringLiteral("docx"), dir.path());

    step("a question answered with a citation");
    askAboutTheMeeting(meetingId);

    step("the citation followed to the meeting's segment");
    followCitation(meetingId);

    step("transcript replaced and undone");
    // No navigation happens here: followCitation left the app on this meeting's post-meeting page,
    // which replaceAndUndo needs.
    replaceAndUndo(meetingId);

    step("the meetings page lists the meeting");
    expectListed(meetingId);

    step("the home page shows it");
    expectOnHome(meetingId);

    step("an audio file imported lands on its finished meeting");
    // An unset variable gives an empty path to the file dialog.
    const QString importId = importAudio(qEnvironmentVariable("CF_E2E_IMPORT_AUDIO"), meetingId);

    step("the to-do list shows its action item");
    expectToDo(importId);

    step("a password-protected backup exported");
    const QString backup = exportBackup(dir.path());

    step("the backup previewed");
    // Two meetings: the live one and the imported one.
    previewBackup(backup, 2);

    step("logged out");
    logOut();

    step("back on the login page");
    // The login field may be empty or still hold the same number; any other number fails.
    auto* phone = need<QLineEdit>(QStringLiteral("login-phone"));
    if (!phone->text().isEmpty() && phone->text() != kPhone)
        fail(QStringLiteral("the login page shows another number: ") + phone->text());
    expectShown({QStringLiteral("login-send-sms"), QStringLiteral("login-submit")}, "login");
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before launchConfera builds the window.
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [](QWidget&) {
        // A zero-delay timer runs the steps from the event loop after the launch callback returns,
        // and finish(0) follows only when every step has passed.
        QTimer::singleShot(0, [] {
            run();
            finish(0);
        });
    });
}
