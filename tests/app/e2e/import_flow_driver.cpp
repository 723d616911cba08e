// Drives the real application (real window, real stand-in core) through
// audio imports and exits with 0 when every step held. Phase "import": a
// new user imports an MP3 with a subtitle file beside it (dropped on the
// drop card) and a WAV (through the file dialog), follows the upload, the
// terms lane and the transcription to each finished meeting and checks its
// segments against the speech's known layout and its note. Before that,
// with the cloud features still off, the start says so before any consent
// and leads to the settings. A text file typed into the dialog and an empty
// file are refused at selection; a silent file ends with "未检测到语音",
// keeps its file name as title and is listed and opened as a failed import
// with its reason; a text file named .mp3 fails with a clear message; then
// a long import is left uploading for the script to kill. Phase
// "after-kill": the next start finds that import marked interrupted and
// shows why on its card and its page, and still shows why the silent file
// failed.
// The media and the layout come from the script, in CF_E2E_IMPORT_MEDIA.

#include <cmath>
#include <exception>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "e2e_driver.h"
#include "features/importing/logic/importing_page_controller.h"
#include "features/importing/ui/import_elided_label.h"
#include "features/importing/ui/import_file_chooser.h"
#include "features/importing/ui/importing_page.h"
#include "features/library/logic/meeting_list_model.h"
#include "features/library/ui/meeting_list_view.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/window_clicks.h"
#include "ui/widgets/app_markdown_body.h"

namespace {

using namespace cf::e2e;

constexpr int kImportTimeoutMs = 60000;
constexpr std::int64_t kToleranceMs = 400;
const QString kKilledTitle = QStringLiteral("长录音导入");

// A step whose picture shows the screen laid out: a page just switched
// has its layout requests still queued.
void settledStep(const char* what)
{
    // Each laid out widget may ask its parent for a new layout in turn.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    step(what);
}

QString mediaPath(const QString& name)
{
    return QDir(qEnvironmentVariable("CF_E2E_IMPORT_MEDIA")).filePath(name);
}

struct VoicedLine {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    QString text;
};

// Where the script's speech is voiced, and what is said there.
QList<VoicedLine> speechLayout()
{
    QFile file(mediaPath(QStringLiteral("layout.tsv")));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no speech layout in ") + file.fileName());
    QList<VoicedLine> lines;
    for (const QString& row : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        if (fields.size() != 3)
            fail(QStringLiteral("a bad layout row: ") + row);
        lines.append({fields[0].toLongLong(), fields[1].toLongLong(), fields[2]});
    }
    if (lines.isEmpty())
        fail(QStringLiteral("the speech layout is empty"));
    return lines;
}

cf::ImportingPage* openImportPage()
{
    router().go(QString::fromLatin1(cf::kImportingRoute));
    auto* page = need<cf::ImportingPage>(QStringLiteral("page-importing"));
    need(QStringLiteral("file-picker-card"));
    return page;
}

QString labelText(const QString& key)
{
    auto* label = qobject_cast<QLabel*>(findShown(key));
    return label ? label->text() : QString();
}

// What the progress card showed while the import ran: its signal fires for
// each change of the page's state, after the page has drawn it.
class ProgressWatch final : public QObject {
public:
    explicit ProgressWatch(cf::ImportingPage* page)
    {
        connect(&page->controller(), &cf::ImportingPageController::stateChanged, this, [this, page] { look(page); });
    }

    QSet<QString> uploadPercentages;
    bool uploadBarShown = false;
    QSet<QString> termsStatuses;
    bool transcribingShown = false;
    bool processingShown = false;

private:
    void look(cf::ImportingPage* page)
    {
        const cf::ImportingPageViewState& s = page->controller().state();
        if (s.stage == cf::ImportStage::uploading && !s.uploadDone) {
            const QString percentage = labelText(QStringLiteral("import-lane-upload-status"));
            if (QRegularExpression(QStringLiteral("^\\d{1,3}%$")).match(percentage).hasMatch())
                uploadPercentages.insert(percentage);
            uploadBarShown = uploadBarShown || findShown(QStringLiteral("import-lane-upload-bar"));
        }
        if (s.stage == cf::ImportStage::uploading || s.stage == cf::ImportStage::transcribing) {
            const QString terms = labelText(QStringLiteral("import-lane-terms-status"));
            if (!terms.isEmpty())
                termsStatuses.insert(terms);
            processingShown = processingShown || findShown(QStringLiteral("import-processing-pill"));
        }
        if (s.stage == cf::ImportStage::transcribing
            && labelText(QStringLiteral("import-lane-transcription-status")) == QStringLiteral("转写中")
            && labelText(QStringLiteral("import-lane-upload-status")) == QStringLiteral("已完成")) {
            // The picture once the page has laid the new texts out.
            if (!transcribingShown)
                QTimer::singleShot(0, this, [] { step("the transcribing stage shown"); });
            transcribingShown = true;
        }
    }
};

// The drag enters the drop card, which lights up, and the files are dropped.
void dropOnCard(const QString& cardKey, const QStringList& paths)
{
    QWidget* card = need(cardKey);
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = card->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    if (!enter.isAccepted())
        fail(QStringLiteral("the drop card refused a drag of files"));
    if (auto* dropCard = qobject_cast<cf::ImportDropCard*>(card); dropCard && !dropCard->isHighlighted())
        fail(QStringLiteral("the drop card is not highlighted under the drag"));
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &drop);
    if (!drop.isAccepted())
        fail(QStringLiteral("the drop card refused the drop"));
}

// Picks the file in the application's own open-file dialog as a user types
// its path there.
void pickWithDialog(const QString& path)
{
    click(QStringLiteral("import-pick-button"));
    QFileDialog* dialog = nullptr;
    if (!waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<QFileDialog*>(top); candidate && candidate->isVisible())
                    dialog = candidate;
            }
            return dialog != nullptr;
        }))
        fail(QStringLiteral("the open-file dialog did not open"));
    const QString filter = dialog->nameFilters().join(QLatin1Char(' '));
    for (const char* pattern : {"*.mp3", "*.MP3", "*.wav", "*.WAV", "*.3gp", "*.3GP"}) {
        if (!filter.contains(QString::fromLatin1(pattern)))
            fail(QStringLiteral("the dialog's filter lacks %1: %2").arg(QString::fromLatin1(pattern), filter));
    }
    settledStep("the open-file dialog");
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!name || !buttons || !buttons->button(QDialogButtonBox::Open))
        fail(QStringLiteral("the open-file dialog has no name field or open button"));
    name->setText(path);
    buttons->button(QDialogButtonBox::Open)->click();
    if (!waitFor([&] { return !dialog->isVisible(); }))
        fail(QStringLiteral("the open-file dialog did not take the typed path"));
}

void expectSelected(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    need(QStringLiteral("import-selected-card"));
    need<cf::ImportElidedLabel>(QStringLiteral("import-selected-file-name"),
                                [&](cf::ImportElidedLabel* label) { return label->fullText() == name; });
    const QString metadata = labelText(QStringLiteral("import-selected-file-metadata"));
    const QString extension = QFileInfo(path).suffix().toUpper();
    if (!metadata.startsWith(extension + QStringLiteral(" · ")))
        fail(QStringLiteral("the file's metadata reads \"%1\"").arg(metadata));
}

// "开始转写", then the cloud consent a first import asks for and the upload
// dialog; answers the import's meeting id.
QString startUpload(cf::ImportingPage* page, const QString& title)
{
    type(QStringLiteral("import-title-field"), title);
    click(QStringLiteral("import-start-upload"));
    if (!waitFor([] {
            return findShown(QStringLiteral("sensitive-consent-confirm")) || findShown(QStringLiteral("import-privacy-confirm"));
        }))
        fail(QStringLiteral("neither the consent nor the upload dialog came"));
    if (findShown(QStringLiteral("sensitive-consent-confirm")))
        click(QStringLiteral("sensitive-consent-confirm"));
    need(QStringLiteral("import-privacy-confirm"));
    need(QStringLiteral("import-privacy-cancel"));
    click(QStringLiteral("import-privacy-confirm"));
    if (!waitFor([&] { return page->controller().state().importMeetingId.has_value(); }))
        fail(QStringLiteral("the import got no meeting id"));
    return *page->controller().state().importMeetingId;
}

void expectProgressSeen(const ProgressWatch& watch)
{
    if (watch.uploadPercentages.isEmpty() || !watch.uploadBarShown)
        fail(QStringLiteral("no upload percentage or bar was shown"));
    if (!watch.termsStatuses.contains(QStringLiteral("构建中"))
        || !(watch.termsStatuses.contains(QStringLiteral("已完成")) || watch.termsStatuses.contains(QStringLiteral("已跳过"))))
        fail(QStringLiteral("the terms lane showed: ") + QStringList(watch.termsStatuses.values()).join(QLatin1Char(',')));
    if (!watch.transcribingShown || !watch.processingShown)
        fail(QStringLiteral("the transcribing stage was not shown"));
}

QList<cf::TranscriptSegment> storedSegments(const QString& meetingId)
{
    const auto port = container().read(cf::apiPortProvider);
    return awaitTask(port->getFinalSegments(meetingId), "reading the segments");
}

QString clockText(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// One segment per voiced stretch of the speech, at its place; the texts
// are the subtitle's lines when there is one, else the stand-in's markers.
void expectSegments(const QString& meetingId, bool withSubtitles)
{
    const QList<VoicedLine> layout = speechLayout();
    const QList<cf::TranscriptSegment> segments = storedSegments(meetingId);
    QStringList stored;
    for (const cf::TranscriptSegment& s : segments)
        stored.append(QStringLiteral("%1-%2 %3").arg(s.startMs).arg(s.endMs).arg(s.text));
    const QString all = stored.join(QStringLiteral(" | "));
    QStringList voicedAt;
    for (const VoicedLine& line : layout)
        voicedAt.append(QStringLiteral("%1-%2").arg(line.startMs).arg(line.endMs));
    std::fprintf(stderr, "segments: %s; voiced at %s\n", all.toUtf8().constData(),
                 voicedAt.join(QStringLiteral(", ")).toUtf8().constData());
    if (segments.size() != layout.size())
        fail(QStringLiteral("expected %1 segments, stored: %2").arg(layout.size()).arg(all));
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const cf::TranscriptSegment& segment = segments[i];
        const VoicedLine& line = layout[i];
        if (std::abs(segment.startMs - line.startMs) > kToleranceMs || std::abs(segment.endMs - line.endMs) > kToleranceMs)
            fail(QStringLiteral("segment %1 is not at %2-%3: %4").arg(i + 1).arg(line.startMs).arg(line.endMs).arg(all));
        const QString expected = withSubtitles ? line.text
                                               : QStringLiteral("〔模拟转写〕语音片段 %1（%2–%3）")
                                                     .arg(i + 1)
                                                     .arg(clockText(segment.startMs), clockText(segment.endMs));
        if (segment.text != expected)
            fail(QStringLiteral("segment %1 reads \"%2\", not \"%3\"").arg(i + 1).arg(segment.text, expected));
        // "说话人1：" and "说话人2：" take turns in the subtitles.
        if (withSubtitles && segment.speakerId != static_cast<int>(i % 2))
            fail(QStringLiteral("segment %1 has speaker %2").arg(i + 1).arg(segment.speakerId));
    }
}

void expectFinishedMeeting(const QString& meetingId, const QString& title, bool withSubtitles)
{
    awaitLocation(cf::postMeetingRoute(meetingId));
    need<QLabel>(QStringLiteral("postmeeting-title"), [&](QLabel* label) { return label->text().contains(title); });
    auto* note = need<cf::AppMarkdownBody>(QStringLiteral("postmeeting-note-markdown"),
                                           [](cf::AppMarkdownBody* body) { return !body->data().trimmed().isEmpty(); },
                                           kImportTimeoutMs);
    Q_UNUSED(note);
    settledStep("the note shown");
    expectSegments(meetingId, withSubtitles);
    const auto port = container().read(cf::apiPortProvider);
    if (!awaitTask(port->hasNote(meetingId), "asking for the note"))
        fail(QStringLiteral("the finished import has no stored note"));
}

// A full import to its post-meeting page.
void importToTheEnd(cf::ImportingPage* page, const QString& title, bool withSubtitles)
{
    ProgressWatch watch(page);
    settledStep("the upload starts");
    const QString meetingId = startUpload(page, title);
    if (!waitFor([&] { return router().current().location == cf::postMeetingRoute(meetingId); }, kImportTimeoutMs))
        fail(QStringLiteral("the import did not reach its post-meeting page; the page shows: ")
             + labelText(QStringLiteral("import-failed-text")));
    expectProgressSeen(watch);
    expectFinishedMeeting(meetingId, title, withSubtitles);
}

enum class Choice { drop, dialog };

// Fails the import on the page and answers its meeting id; `retry` goes
// back to the drop card.
enum class AfterFailure { retry, stay };
QString expectFailure(cf::ImportingPage* page, Choice choice, const QString& path, const QString& title,
                      const QString& expectedTitle, const std::function<bool(const QString&)>& textFits,
                      AfterFailure after = AfterFailure::retry)
{
    if (choice == Choice::drop)
        dropOnCard(QStringLiteral("file-picker-card"), {path});
    else
        pickWithDialog(path);
    expectSelected(path);
    const QString meetingId = startUpload(page, title);
    auto* retry = need(QStringLiteral("import-retry"), {}, kImportTimeoutMs);
    const QString text = labelText(QStringLiteral("import-failed-text"));
    if (!textFits(text))
        fail(QStringLiteral("the failure of %1 reads \"%2\"").arg(QFileInfo(path).fileName(), text));
    if (labelText(QStringLiteral("import-failed-title")) != expectedTitle)
        fail(QStringLiteral("the failed title reads \"%1\"").arg(labelText(QStringLiteral("import-failed-title"))));
    settledStep("the failure shown");
    if (after == AfterFailure::retry) {
        static_cast<QAbstractButton*>(retry)->click();
        need(QStringLiteral("file-picker-card"));
    }
    return meetingId;
}

// A file the dialog passes, refused as it is chosen: the page stays on the
// drop card and nothing reaches the core.
void expectRefusedAtSelection(const QString& path, const QString& message)
{
    pickWithDialog(path);
    need(QStringLiteral("file-picker-card"));
    if (findShown(QStringLiteral("import-selected-card")))
        fail(QStringLiteral("%1 was taken as the import's file").arg(QFileInfo(path).fileName()));
    const auto snackSays = [&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* label = qobject_cast<QLabel*>(widget);
            if (label && label->isVisible() && label->text() == message)
                return true;
        }
        return false;
    };
    if (!waitFor(snackSays))
        fail(QStringLiteral("choosing %1 did not say \"%2\"").arg(QFileInfo(path).fileName(), message));
    settledStep("the file refused as it is chosen");
}

// With the cloud features off the start says so at once, before the
// consent, and offers the settings at the switch; their way back finds the
// picked file and the typed title as they were.
void expectCloudOffLeadsToSettings(cf::ImportingPage* page)
{
    const QString wav = mediaPath(QStringLiteral("memo.wav"));
    dropOnCard(QStringLiteral("file-picker-card"), {wav});
    expectSelected(wav);
    const QString title = QStringLiteral("云端关闭时的导入");
    type(QStringLiteral("import-title-field"), title);
    click(QStringLiteral("import-start-upload"));
    need(QStringLiteral("import-cloud-settings-confirm"));
    if (findShown(QStringLiteral("sensitive-consent-confirm")) || findShown(QStringLiteral("import-privacy-confirm")))
        fail(QStringLiteral("a consent was asked for an import that cannot run"));
    if (page->controller().state().importMeetingId)
        fail(QStringLiteral("an import started with the cloud features off"));
    settledStep("the cloud features are off");
    click(QStringLiteral("import-cloud-settings-confirm"));
    expectCloudSwitchLanding();
    settledStep("the settings open at the cloud switch");
    click(QStringLiteral("settings-back"));
    awaitLocation(QString::fromLatin1(cf::kImportingRoute));
    if (need<cf::ImportingPage>(QStringLiteral("page-importing")) != page)
        fail(QStringLiteral("the way back built a new import page"));
    expectSelected(wav);
    need<QLineEdit>(QStringLiteral("import-title-field"), [&](QLineEdit* field) { return field->text() == title; });
    settledStep("back on the import page with its file and title");
}

cf::MeetingListView* meetingsList()
{
    return need<cf::MeetingListView>(QStringLiteral("meetings-list"));
}

// The card's body once it is laid out and scrolled into view.
QPoint cardPoint(const QString& id)
{
    cf::MeetingListView* list = meetingsList();
    QRect rect;
    if (!waitFor([&] {
            auto* model = static_cast<cf::MeetingListModel*>(list->model());
            for (int row = 0; row < model->rowCount(); ++row) {
                const cf::Meeting* meeting = model->meetingAt(row);
                if (meeting && meeting->id == id)
                    list->scrollTo(model->index(row, 0));
            }
            rect = list->partRect(id, cf::MeetingCardPart::body);
            return !rect.isEmpty() && list->viewport()->rect().contains(rect.center());
        }))
        fail(QStringLiteral("the card of %1 is not on screen").arg(id));
    return rect.center();
}

// A failed import in the library: its title, "导入失败" and, over its card,
// why; opened, its page says why and offers a new import and deletion, and
// no note.
void expectFailedImportShown(const QString& meetingId, const QString& title, const QString& reason)
{
    router().go(QString::fromLatin1(cf::kMeetingsRoute));
    const QPoint at = cardPoint(meetingId);
    auto* model = static_cast<cf::MeetingListModel*>(meetingsList()->model());
    const cf::Meeting* meeting = model->meetingWithId(meetingId);
    if (!meeting || meeting->title != title)
        fail(QStringLiteral("the failed import is listed as \"%1\", not \"%2\"").arg(meeting ? meeting->title : QString(), title));
    QWidget* viewport = meetingsList()->viewport();
    const auto tipSays = [&] {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() && QToolTip::text().contains(reason) && QToolTip::text().contains(title);
    };
    if (!waitFor(tipSays))
        fail(QStringLiteral("the card's tooltip reads \"%1\"").arg(QToolTip::text()));
    settledStep("the failed import in the library");
    QToolTip::hideText();
    cf::test::clickWindowAt(viewport, at);
    awaitLocation(cf::postMeetingRoute(meetingId));
    need(QStringLiteral("postmeeting-import-failed"), {}, kImportTimeoutMs);
    if (labelText(QStringLiteral("postmeeting-import-failed-reason")) != reason)
        fail(QStringLiteral("the failed import's page reads \"%1\"")
                 .arg(labelText(QStringLiteral("postmeeting-import-failed-reason"))));
    expectShown({QStringLiteral("postmeeting-import-retry"), QStringLiteral("postmeeting-import-delete")},
                "failed import");
    for (const char* key : {"postmeeting-empty-guide", "postmeeting-generate-empty", "postmeeting-generate",
                            "postmeeting-view-transcript"}) {
        if (findShown(QString::fromLatin1(key)))
            fail(QStringLiteral("the failed import's page offers %1").arg(QString::fromLatin1(key)));
    }
    settledStep("the failed import's page");
    click(QStringLiteral("postmeeting-import-retry"));
    awaitLocation(QString::fromLatin1(cf::kImportingRoute));
    need(QStringLiteral("file-picker-card"));
}

void leaveImportToBeKilled(cf::ImportingPage* page)
{
    // Slow enough that the kill lands while the copy is under way.
    if (!cf::test::setCoreSpeedFactor(0.1))
        fail(QStringLiteral("the core refused the speed factor (are its test hooks on?)"));
    const QString path = mediaPath(QStringLiteral("long.wav"));
    dropOnCard(QStringLiteral("file-picker-card"), {path});
    expectSelected(path);
    startUpload(page, kKilledTitle);
    if (!waitFor([&] { return page->controller().state().uploadProgress > 0; }, kImportTimeoutMs))
        fail(QStringLiteral("the long import did not start uploading"));
    settledStep("the long import uploads when the application is killed");
    std::fprintf(stderr, "kill-me: %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stderr);
    waitFor([] { return false; }, kImportTimeoutMs);
    fail(QStringLiteral("the application was not killed"));
}

void runImports()
{
    settledStep("a new user logs in");
    onboardNewUser(QStringLiteral("13800138000"), QStringLiteral("预算、推广"));
    switchCloudFeaturesOff();
    settledStep("an import with the cloud features switched off");
    expectCloudOffLeadsToSettings(openImportPage());
    settledStep("cloud features on");
    enableCloudFeatures();

    settledStep("an MP3 with subtitles dropped");
    cf::ImportingPage* page = openImportPage();
    const QString mp3 = mediaPath(QStringLiteral("周会录音.mp3"));
    // A folder in the drop is no media file and is passed over.
    dropOnCard(QStringLiteral("file-picker-card"), {mediaPath(QString()), mp3});
    expectSelected(mp3);
    importToTheEnd(page, QStringLiteral("周会录音导入"), true);

    settledStep("a WAV picked in the file dialog");
    page = openImportPage();
    const QString wav = mediaPath(QStringLiteral("memo.wav"));
    pickWithDialog(wav);
    expectSelected(wav);
    importToTheEnd(page, QStringLiteral("备忘录导入"), false);

    // The dialog's filter is no guard against a typed path or an empty file.
    settledStep("a typed text file");
    page = openImportPage();
    expectRefusedAtSelection(mediaPath(QStringLiteral("议程.txt")), QStringLiteral("仅支持音视频文件，请检查文件格式"));
    settledStep("an empty file");
    QTemporaryDir empties;
    const QString empty = empties.filePath(QStringLiteral("空录音.wav"));
    QFile emptyFile(empty);
    if (!empties.isValid() || !emptyFile.open(QIODevice::WriteOnly))
        fail(QStringLiteral("no empty file could be made"));
    emptyFile.close();
    expectRefusedAtSelection(empty, QStringLiteral("文件为空，无法导入"));

    // Left without a title, the failed import keeps the file's name (without
    // its extension).
    settledStep("a silent file");
    const QString silent = expectFailure(page, Choice::drop, mediaPath(QStringLiteral("silent.wav")), QString(),
                                         QStringLiteral("转写失败"),
                                         [](const QString& text) { return text == QStringLiteral("未检测到语音"); },
                                         AfterFailure::stay);
    expectFailedImportShown(silent, QStringLiteral("silent"), QStringLiteral("未检测到语音"));

    settledStep("a text file named .mp3");
    page = need<cf::ImportingPage>(QStringLiteral("page-importing"));
    expectFailure(page, Choice::drop, mediaPath(QStringLiteral("notes.mp3")), QStringLiteral("假音频导入"), QStringLiteral("转写失败"),
                  [](const QString& text) { return text.contains(QStringLiteral("无法读取")) && text.contains(QStringLiteral("音视频")); });

    settledStep("a long import");
    leaveImportToBeKilled(page);
}

void runAfterKill()
{
    settledStep("the next start");
    if (!waitFor([] { return router().current().location == QStringLiteral("/home"); }, kImportTimeoutMs))
        fail(QStringLiteral("the next start did not reach home: ") + router().current().location);
    const auto port = container().read(cf::apiPortProvider);
    const QList<cf::Meeting> meetings = awaitTask(port->listMeetings(), "listing the meetings");
    const cf::Meeting* killed = nullptr;
    const cf::Meeting* silent = nullptr;
    for (const cf::Meeting& meeting : meetings) {
        if (meeting.title == kKilledTitle)
            killed = &meeting;
        if (meeting.title == QStringLiteral("silent"))
            silent = &meeting;
    }
    if (!killed)
        fail(QStringLiteral("the killed import is not among the meetings"));
    if (!silent)
        fail(QStringLiteral("the silent import is not among the meetings"));
    if (killed->status != cf::MeetingStatus::aborted)
        fail(QStringLiteral("the killed import is not marked aborted (%1)").arg(static_cast<int>(killed->status)));
    // The core tells why as it opens, before the application has subscribed.
    const auto told = [&] {
        const cf::AsyncValue<cf::MeetingState> state = container().read(cf::meetingStateStreamProvider);
        const cf::MeetingState* value = state.valueOrNull();
        return value && value->meetingId == killed->id && value->status == cf::MeetingStateStatus::aborted
               && value->message == QStringLiteral("导入在应用退出时中断，请重新导入");
    };
    if (!waitFor(told))
        fail(QStringLiteral("the application was not told why the import was interrupted"));
    settledStep("the interrupted import");
    expectFailedImportShown(killed->id, kKilledTitle, QStringLiteral("导入在应用退出时中断，请重新导入"));
    // Told by the run that failed it, and by every start after it.
    settledStep("the silent import after the restart");
    expectFailedImportShown(silent->id, QStringLiteral("silent"), QStringLiteral("未检测到语音"));
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [](QWidget&) {
        QTimer::singleShot(0, [] {
            if (qEnvironmentVariable("CF_E2E_IMPORT_PHASE") == QStringLiteral("after-kill"))
                runAfterKill();
            else
                runImports();
            finish(0);
        });
    });
}
