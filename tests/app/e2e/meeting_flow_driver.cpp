// Drives the real application (real window, real stand-in core) from a new
// user's first start to the end of a meeting and exits with 0 when every
// step held: the pre-meeting form is filled, a Word file, a PDF and an
// image with Chinese text are dropped on the material card and converted,
// the draft is saved and opened again, the meeting starts after the
// consents, drafts and finals arrive, a line is starred, a speaker named,
// the meeting paused, resumed and ended, and the post-meeting page opens.
// Widgets are found by their keys (object names) in the application's
// windows, as a user would find them on screen.

#include <string>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include "app/startup/app_launch.h"
#include "app/startup/error_hooks.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/routing/route_paths.h"
#include "e2e_driver.h"
#include "features/meeting/ui/final_pane_view.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/preparation/ui/pre_meeting_material_card.h"
#include "features/transcript/logic/final_list_model.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/drawn_material_fixtures.h"
#include "support/material_fixtures.h"
#include "support/window_clicks.h"

namespace {

using namespace cf::e2e;

// The form's values: savedDraftId finds the draft in the meetings list by an exact match on this
// title, and reopenDraft compares the fields with these same strings, so the text must come back
// from the core character for character.
const QString kTitle = QStringLiteral("第三季度预算评审");
const QString kAgenda = QStringLiteral("一、回顾上季度支出\n二、确定预算上限");
const QString kParticipant = QStringLiteral("李娜");
const QString kParticipantRole = QStringLiteral("财务");
// Written into the Word file and the PDF by makeMaterialFiles; expectMaterialRows then requires
// each file's converted Markdown to contain its text, both after the drop and after the draft is
// reopened.
const QString kDocxText = QStringLiteral("预算评审会议议程");
const QString kPdfText = QStringLiteral("Quarterly budget review");
// What the image shows, and what its recognised text must hold.
const QString kImageText = QStringLiteral("会议纪要测试");
// Typed into the first nameable speaker field; expectSpeakerNamed only requires the row's name
// label to contain it, both before the pause and after the resume.
const QString kSpeakerName = QStringLiteral("王总");
// The conversion wait covers all three dropped files, including the text recognition of the image.
// The live wait bounds each step that depends on the core's running meeting.
constexpr int kConversionTimeoutMs = 60000;
constexpr int kLiveTimeoutMs = 30000;

// Fails at the first key that findShown returns; a key with no widget, or only a hidden one,
// passes. `view` only names the state in the failure message.
void expectNotShown(const QStringList& keys, const char* view)
{
    for (const QString& key : keys) {
        if (findShown(key))
            fail(QStringLiteral("the %1 view shows \"%2\"").arg(QString::fromLatin1(view), key));
    }
}

// The starting view may be on screen for a moment only: what it showed is
// taken when it appears.
class StartingViewWatch final : public QObject {
public:
    // Shown with all its key widgets, with a status holding `status`.
    bool seen(const QString& status = {}) const
    {
        // With the default empty `status`, every recorded text contains it, so seen() is true once
        // any complete show was recorded. It is false while no show has met all the checks.
        for (const QString& shown : m_statuses) {
            if (shown.contains(status))
                return true;
        }
        return false;
    }
    QString missing() const { return m_missing; }
    QString statuses() const { return m_statuses.join(QStringLiteral(" | ")); }

protected:
    // Installed on the application, so it sees every object's events. It acts only on a Show event
    // of the object named "meeting-starting-view" and always returns false, so the event still
    // reaches the view.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || watched->objectName() != QLatin1String("meeting-starting-view"))
            return false;
        auto* view = static_cast<QWidget*>(watched);
        QStringList missing;
        // Each key child must exist and be visible at the moment of the Show; afterwards the view
        // may already be gone.
        for (const char* key : {"meeting-starting-indicator", "meeting-starting-status", "meeting-starting-cancel"}) {
            auto* child = view->findChild<QWidget*>(QString::fromLatin1(key));
            if (!child || !child->isVisible())
                missing.append(QString::fromLatin1(key));
        }
        auto* status = view->findChild<QLabel*>(QStringLiteral("meeting-starting-status"));
        // An empty status label counts as missing, so a view that shows without telling what it is
        // doing is not counted as seen.
        if (status && status->text().isEmpty())
            missing.append(QStringLiteral("meeting-starting-status (text)"));
        // Only a show that passes every check records its status. A failing show overwrites
        // m_missing, so after several shows it names the last failure only.
        if (missing.isEmpty())
            m_statuses.append(status->text());
        else
            m_missing = missing.join(QStringLiteral(", "));
        return false;
    }

private:
    // One status text per complete show, in the order shown; resuming.statuses() joins them for
    // the failure message.
    QStringList m_statuses;
    QString m_missing;
};

// Paths inside the temporary dir. `folder` is a directory that is dropped together with the three
// files, to check that the card skips it.
struct MaterialFiles {
    QString docx;
    QString pdf;
    QString png;
    QString folder;
};

// The Word file and the image have non-ASCII names, so the drop and the conversion run on such
// paths. `local` turns each path into the 8-bit local encoding with QFile::encodeName, because the
// fixture writers take a std::string.
MaterialFiles makeMaterialFiles(const QTemporaryDir& dir)
{
    MaterialFiles files{dir.filePath(QStringLiteral("议程.docx")), dir.filePath(QStringLiteral("budget.pdf")),
                        dir.filePath(QStringLiteral("白板.png")), dir.filePath(QStringLiteral("folder"))};
    const auto local = [](const QString& path) { return std::string(QFile::encodeName(path).constData()); };
    cfcore::test::writeDocx(local(files.docx), cfcore::test::docxParagraph(kDocxText.toStdString()));
    cfcore::test::writePdf(local(files.pdf), {kPdfText.toStdString()});
    cfcore::test::writeTextImage(local(files.png), kImageText.toStdString());
    // The folder only has to exist. Unlike the files, it is not checked after it is made.
    QDir().mkpath(files.folder);
    for (const QString& path : {files.docx, files.pdf, files.png}) {
        // A missing or empty file fails here, before any login, rather than later as a failed
        // conversion.
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
            fail(QStringLiteral("could not make the material file ") + path);
    }
    return files;
}

// Walks up the parent chain from the pick button and returns the first ancestor that is a
// PreMeetingMaterialCard. This is how the driver reaches a card that has no key of its own.
cf::PreMeetingMaterialCard* materialCard()
{
    QWidget* pick = need(QStringLiteral("pre-meeting-material-pick"));
    for (QWidget* up = pick; up; up = up->parentWidget()) {
        if (auto* card = qobject_cast<cf::PreMeetingMaterialCard*>(up))
            return card;
    }
    fail(QStringLiteral("the material pick button is not on a material card"));
}

// The drag enters the card, moves over it and is dropped, as the window
// system delivers a drag from the file manager.
void dropOnCard(cf::PreMeetingMaterialCard* card, const QList<QUrl>& urls)
{
    // The three events point at this stack object; sendEvent delivers each of them synchronously,
    // so the object outlives all of them.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = card->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    // Accepting the enter event is not enough: the card must also report isDragging, which is the
    // state it shows while files hover over it.
    if (!enter.isAccepted() || !card->isDragging())
        fail(QStringLiteral("the material card refused a drag of files"));
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &drop);
    if (!drop.isAccepted())
        fail(QStringLiteral("the material card refused the drop"));
}

// Reads the current state of the pre-meeting form controller, which holds the materials as they
// will be saved.
QList<cf::PreMeetingMaterialInput> formMaterials()
{
    return container().controller(cf::preMeetingFormProvider)->state().materials;
}

// Matches on the file name without its folder and returns the first material with that name; a
// missing one fails the run.
const cf::PreMeetingMaterialInput& materialNamed(const QList<cf::PreMeetingMaterialInput>& materials,
                                                 const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    for (const cf::PreMeetingMaterialInput& material : materials) {
        if (material.fileName == name)
            return material;
    }
    fail(QStringLiteral("no material named ") + name);
}

// need waits for the rows 0 to 2 to exist. The form must then hold exactly three materials, so the
// dropped folder added none. The files are matched by name, so their order in the list does not
// matter.
void expectMaterialRows(const MaterialFiles& files)
{
    for (int index = 0; index < 3; ++index)
        need(QStringLiteral("pre-meeting-material-%1-name").arg(index));
    const QList<cf::PreMeetingMaterialInput> materials = formMaterials();
    if (materials.size() != 3)
        fail(QStringLiteral("expected 3 materials, the form holds %1").arg(materials.size()));
    const struct {
        QString path;
        QString text;
    } expected[] = {{files.docx, kDocxText}, {files.pdf, kPdfText}, {files.png, kImageText}};
    for (const auto& [path, text] : expected) {
        const cf::PreMeetingMaterialInput& material = materialNamed(materials, path);
        // On failure, the first 200 characters of the Markdown go into the message.
        if (!material.markdownText.contains(text))
            fail(QStringLiteral("the Markdown of %1 lacks \"%2\": %3")
                     .arg(material.fileName, text, material.markdownText.left(200)));
    }
}

// The row for participant 0 exists only after "pre-meeting-participant-add" is clicked, so the
// click must come before the two fields are typed.
void fillForm()
{
    type(QStringLiteral("pre-meeting-title"), kTitle);
    type(QStringLiteral("pre-meeting-agenda"), kAgenda);
    click(QStringLiteral("pre-meeting-participant-add"));
    type(QStringLiteral("pre-meeting-participant-0-name"), kParticipant);
    type(QStringLiteral("pre-meeting-participant-0-role"), kParticipantRole);
}

void addMaterials(const MaterialFiles& files)
{
    cf::PreMeetingMaterialCard* card = materialCard();
    need(QStringLiteral("pre-meeting-material-dropzone"));
    // Several files at once; the folder among them is skipped.
    dropOnCard(card, {QUrl::fromLocalFile(files.docx), QUrl::fromLocalFile(files.folder),
                      QUrl::fromLocalFile(files.pdf), QUrl::fromLocalFile(files.png)});
    // The conversion must already be running when sendEvent returns. A conversion that started
    // later, or ended at once, fails here.
    if (!card->isConverting())
        fail(QStringLiteral("the drop started no conversion"));
    // Neither saved nor started while the files convert.
    if (need<QAbstractButton>(QStringLiteral("pre-meeting-save-draft"))->isEnabled()
        || need<QAbstractButton>(QStringLiteral("pre-meeting-start-btn"))->isEnabled())
        fail(QStringLiteral("save or start enabled during the conversion"));
    // Polls isConverting for up to the conversion timeout.
    if (!waitFor([&] { return !card->isConverting(); }, kConversionTimeoutMs))
        fail(QStringLiteral("the materials did not finish converting"));
    expectMaterialRows(files);
}

// The list provider's value is null while the list is loading, and that also fails. The first
// meeting with the form's title gives the id.
QString savedDraftId()
{
    const cf::AsyncValue<QList<cf::Meeting>> meetings = container().read(cf::meetingsListProvider);
    if (const QList<cf::Meeting>* list = meetings.valueOrNull()) {
        for (const cf::Meeting& meeting : *list) {
            if (meeting.title == kTitle)
                return meeting.id;
        }
    }
    fail(QStringLiteral("the saved draft is not in the meetings list"));
}

QString saveDraft()
{
    click(QStringLiteral("pre-meeting-save-draft"));
    // Saving leaves the form for the meetings route. The id is looked up only after the route has
    // changed.
    awaitLocation(QString::fromLatin1(cf::kMeetingsRoute));
    return savedDraftId();
}

void reopenDraft(const QString& draftId, const MaterialFiles& files)
{
    // Only what the core stored can come back.
    container().controller(cf::preMeetingFormProvider)->reset();
    // The MeetingEntryEditDraft argument opens the form on the saved draft's id.
    router().go(QString::fromLatin1(cf::kPreMeetingRoute), cf::RouteArgument(cf::MeetingEntryEditDraft{draftId}));
    // Each need with a predicate waits until its field holds the saved value exactly.
    need<QLineEdit>(QStringLiteral("pre-meeting-title"), [](QLineEdit* f) { return f->text() == kTitle; });
    need<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"),
                         [](QPlainTextEdit* f) { return f->toPlainText() == kAgenda; });
    need<QLineEdit>(QStringLiteral("pre-meeting-participant-0-name"),
                    [](QLineEdit* f) { return f->text() == kParticipant; });
    need<QLineEdit>(QStringLiteral("pre-meeting-participant-0-role"),
                    [](QLineEdit* f) { return f->text() == kParticipantRole; });
    expectMaterialRows(files);
}

// With the cloud features switched off the start says so before the
// recording consent and leads to the settings at the switch; their way back
// finds the draft's form as it was, so its start keeps the draft's id.
void cloudOffLeadsToSettings()
{
    click(QStringLiteral("pre-meeting-start-btn"));
    // Waits with the live timeout, because the prompt comes only after the start button has
    // checked the settings.
    need(QStringLiteral("meeting-cloud-settings-confirm"), {}, kLiveTimeoutMs);
    expectShown({QStringLiteral("meeting-cloud-settings-continue"), QStringLiteral("meeting-cloud-settings-cancel")},
                "cloud features off");
    // If any consent widget or the running action row is on screen, the start went past the cloud
    // prompt.
    if (findShown(QStringLiteral("recording-consent-agree")) || findShown(QStringLiteral("sensitive-consent-confirm"))
        || findShown(QStringLiteral("meeting-action-row")))
        fail(QStringLiteral("the start went on before saying the cloud features are off"));
    step("the start says the cloud features are off");
    click(QStringLiteral("meeting-cloud-settings-confirm"));
    expectCloudSwitchLanding();
    step("the settings open at the cloud switch");
    enableCloudFeatures();
    // Coming back from the settings must land on the pre-meeting route with the draft's title and
    // participant still in place. This is why the meeting later ends on the route for draftId.
    click(QStringLiteral("settings-back"));
    awaitLocation(QString::fromLatin1(cf::kPreMeetingRoute));
    need<QLineEdit>(QStringLiteral("pre-meeting-title"), [](QLineEdit* f) { return f->text() == kTitle; });
    need<QLineEdit>(QStringLiteral("pre-meeting-participant-0-name"),
                    [](QLineEdit* f) { return f->text() == kParticipant; });
}

void startMeeting(StartingViewWatch& watch)
{
    // Installed before the start begins, so that a starting view shown only for a moment is still
    // caught. It is removed once the start returns.
    qApp->installEventFilter(&watch);
    // The recording consent was given on the way to the settings.
    startFromPreMeeting(kLiveTimeoutMs, Consent::mayBeAnswered);
    qApp->removeEventFilter(&watch);
    if (!watch.seen())
        fail(QStringLiteral("the starting view did not show its key widgets: ") + watch.missing());
}

void expectRunningView()
{
    // Waits with the live timeout for the elapsed time, which appears only once the meeting runs.
    // The other widgets are then checked in a single pass.
    need(QStringLiteral("meeting-elapsed-time"), {}, kLiveTimeoutMs);
    expectShown({QStringLiteral("meeting-content"), QStringLiteral("meeting-top-bar"),
                 QStringLiteral("meeting-recording-indicator"), QStringLiteral("meeting-recording-label"),
                 QStringLiteral("meeting-elapsed-time"), QStringLiteral("meeting-asr-label"),
                 QStringLiteral("final-pane"), QStringLiteral("draft-pane"), QStringLiteral("meeting-speaker-sidebar"),
                 QStringLiteral("meeting-action-row"), QStringLiteral("meeting-mic-btn"),
                 QStringLiteral("meeting-pause-btn"), QStringLiteral("meeting-end-btn")},
                "running");
    expectNotShown({QStringLiteral("meeting-starting-view"), QStringLiteral("meeting-entry-error-view"),
                    QStringLiteral("meeting-paused-scrim"), QStringLiteral("meeting-paused-label"),
                    QStringLiteral("meeting-degraded-bar")},
                   "running");
    // The connection label must read the connected text exactly, not merely contain it.
    if (need<QLabel>(QStringLiteral("meeting-asr-label"))->text() != QStringLiteral("ASR 已连接"))
        fail(QStringLiteral("the connection text is not \"ASR 已连接\""));
}

// A widget of the page whether shown or not: a pane hides its list while
// the list is empty.
template <typename W>
W* pageWidget(const QString& key)
{
    // findChild also finds hidden widgets, unlike need and findShown, so a list that its pane
    // hides while empty is still found. The result of waitFor is not used; `found` is checked
    // instead.
    W* found = nullptr;
    waitFor([&] {
        found = need(QStringLiteral("page-meeting"))->findChild<W*>(key);
        return found != nullptr;
    });
    if (!found)
        fail(QStringLiteral("the meeting page has no \"%1\"").arg(key));
    return found;
}

// Rows ever inserted into a list, since drafts come and go.
class RowsSeen final : public QObject {
public:
    // Starts from the rows already in the model and adds the size of each insertion; removals are
    // ignored. For example, inserting rows 2 to 4 adds 3, and a draft that is later removed still
    // counts.
    explicit RowsSeen(QAbstractItemModel* model)
        : m_rows(model->rowCount())
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { m_rows += last - first + 1; });
    }
    int rows() const { return m_rows; }

private:
    int m_rows = 0;
};

QLineEdit* unnamedSpeakerField()
{
    // Matches a field for any speaker number. The first visible, enabled field found among the
    // sidebar's children is used.
    static const QRegularExpression key(QStringLiteral("^speaker-label-\\d+-input$"));
    QLineEdit* field = nullptr;
    waitFor(
        [&] {
            QWidget* sidebar = findShown(QStringLiteral("meeting-speaker-sidebar"));
            if (!sidebar)
                return false;
            for (QLineEdit* candidate : sidebar->findChildren<QLineEdit*>(key)) {
                if (candidate->isVisible() && candidate->isEnabled()) {
                    field = candidate;
                    return true;
                }
            }
            return false;
        },
        kLiveTimeoutMs);
    if (!field)
        fail(QStringLiteral("no speaker to name in the sidebar"));
    return field;
}

void awaitDraftsAndFinals()
{
    auto* drafts = pageWidget<QAbstractItemView>(QStringLiteral("draft-list"));
    auto* finals = pageWidget<cf::FinalPaneView>(QStringLiteral("final-list"));
    // Built before the core is sped up, so no row inserted after the speed-up is missed.
    const RowsSeen draftRows(drafts->model());
    // The core's meeting runs twenty times faster until the transcript has
    // a few lines.
    if (!cf::test::setCoreSpeedFactor(20))
        fail(QStringLiteral("the core refused the speed factor (are its test hooks on?)"));
    // At least one draft row must have been inserted at some point, and the final list must hold
    // at least three rows at once.
    const bool arrived =
        waitFor([&] { return draftRows.rows() > 0 && finals->model()->rowCount() >= 3; }, kLiveTimeoutMs);
    // The speed is set back to 1 before the result is checked, so that on failure too the steps
    // that follow run at the normal pace.
    cf::test::setCoreSpeedFactor(1);
    if (!arrived)
        fail(QStringLiteral("drafts or finals did not arrive: %1 drafts, %2 finals")
                 .arg(draftRows.rows())
                 .arg(finals->model()->rowCount()));
    // The final list has to be on screen now; a pane hides it while it is empty.
    need(QStringLiteral("final-list"));
    expectNotShown({QStringLiteral("final-empty")}, "running");
}

// Moves the pointer over a shown line, waits for its star and clicks it.
QString starALine()
{
    auto* list = need<cf::FinalPaneView>(QStringLiteral("final-list"));
    QAbstractItemModel* model = list->model();
    // Up to five attempts. Each takes the row at the centre of the viewport, or the last row when
    // the centre is empty space, and reads the row's segment id.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QModelIndex index = list->indexAt(QPoint(list->viewport()->width() / 2, list->viewport()->height() / 2));
        const QModelIndex row = index.isValid() ? index : model->index(model->rowCount() - 1, 0);
        const QString segmentId = row.data(cf::FinalListModel::SegmentIdRole).toString();
        QWidget* viewport = list->viewport();
        // The pointer is moved through the window's handle, so the list receives a real hover, and
        // the star appears only on a hovered row.
        QTest::mouseMove(viewport->window()->windowHandle(),
                         viewport->mapTo(viewport->window(), list->rowRect(segmentId).center()));
        // If the star does not show within 2 s, or its rect is empty, the next attempt starts
        // over.
        if (!waitFor([&] { return list->isStarShown(segmentId); }, 2000))
            continue;
        const QRect star = list->starRect(segmentId);
        if (star.isEmpty())
            continue;
        cf::test::clickWindowAt(viewport, star.center());
        const bool starred = waitFor(
            [&] {
                // A final's model key is "final-" followed by its segment id. The line counts as
                // starred only once the model sets IsKeyRole on it.
                const QModelIndex at = list->indexForKey(QStringLiteral("final-") + segmentId);
                return at.isValid() && at.data(cf::FinalListModel::IsKeyRole).toBool();
            },
            5000);
        if (starred)
            return segmentId;
    }
    fail(QStringLiteral("no line could be starred"));
}

bool isStarred(const QString& segmentId)
{
    // A single read with no wait; the caller after the resume polls it with waitFor.
    const QModelIndex at =
        need<cf::FinalPaneView>(QStringLiteral("final-list"))->indexForKey(QStringLiteral("final-") + segmentId);
    return at.isValid() && at.data(cf::FinalListModel::IsKeyRole).toBool();
}

void expectSpeakerNamed(const QString& rowKey)
{
    // The row's name label uses the row's key plus "-name"; the label only has to contain the
    // name.
    need<QLabel>(rowKey + QStringLiteral("-name"), [](QLabel* label) { return label->text().contains(kSpeakerName); });
}

// The key of the named speaker's row.
QString nameASpeaker()
{
    QLineEdit* field = unnamedSpeakerField();
    // Removes the "-input" suffix: for example, "speaker-label-3-input" gives "speaker-label-3",
    // which is the common prefix of the row's save button and name label.
    const QString prefix = field->objectName().chopped(QStringLiteral("-input").size());
    type(field->objectName(), kSpeakerName);
    click(prefix + QStringLiteral("-save"));
    expectSpeakerNamed(prefix);
    return prefix;
}

void expectPausedView()
{
    // Waits for the overlay first; every other paused widget is then checked in a single pass.
    need(QStringLiteral("meeting-paused-overlay"));
    expectShown({QStringLiteral("meeting-paused-scrim"), QStringLiteral("meeting-paused-overlay"),
                 QStringLiteral("meeting-paused-title"), QStringLiteral("meeting-resume-btn"),
                 QStringLiteral("meeting-paused-end-btn"), QStringLiteral("meeting-paused-label"),
                 QStringLiteral("meeting-end-btn")},
                "paused");
    expectNotShown({QStringLiteral("meeting-pause-btn"), QStringLiteral("meeting-mic-btn"),
                    QStringLiteral("meeting-recording-indicator"), QStringLiteral("meeting-elapsed-time")},
                   "paused");
    // The overlay's title must match the paused text exactly.
    if (need<QLabel>(QStringLiteral("meeting-paused-title"))->text() != QStringLiteral("会议已暂停"))
        fail(QStringLiteral("the overlay's title is not \"会议已暂停\""));
    // The overlay takes the input: a click on the end button under the scrim
    // is delivered at once and would end the meeting, hiding the row.
    auto* end = need<QAbstractButton>(QStringLiteral("meeting-end-btn"));
    // Clicks through the window at the end button's centre, so the click goes wherever the window
    // system would send it. The route, the overlay and the end button must all still be in place
    // afterwards.
    cf::test::clickWindowAt(end, end->rect().center());
    if (router().current().location != QString::fromLatin1(cf::kMeetingRoute)
        || !findShown(QStringLiteral("meeting-paused-overlay")) || !findShown(QStringLiteral("meeting-end-btn")))
        fail(QStringLiteral("a click under the paused overlay reached the page"));
}

void run()
{
    // The folder lives for the whole run, because the files are converted after the drop and their
    // Markdown is checked again after the draft is reopened.
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    const MaterialFiles files = makeMaterialFiles(dir);

    // The order of the steps matters: each step starts from the page and state that the step
    // before it left.
    step("a new user logs in");
    onboardNewUser(QStringLiteral("13800138000"), QStringLiteral("预算、KPI"));
    step("the user switches the cloud features off");
    switchCloudFeaturesOff();

    step("pre-meeting form filled");
    router().go(QString::fromLatin1(cf::kPreMeetingRoute));
    need(QStringLiteral("page-pre-meeting"));
    fillForm();

    step("a Word file, a PDF and an image dropped and converted");
    addMaterials(files);

    step("draft saved");
    const QString draftId = saveDraft();

    step("draft opened again");
    reopenDraft(draftId, files);

    step("with the cloud features off the start leads to the settings");
    cloudOffLeadsToSettings();

    step("meeting started after the consents");
    StartingViewWatch watch;
    startMeeting(watch);
    expectRunningView();

    step("drafts and finals arrive");
    awaitDraftsAndFinals();

    step("a line starred");
    const QString starred = starALine();

    step("a speaker named");
    const QString speakerRow = nameASpeaker();

    step("paused");
    click(QStringLiteral("meeting-pause-btn"));
    expectPausedView();

    step("resumed");
    // A separate watch, installed before the resume click, since the resume shows the starting
    // view too, perhaps only for a moment. It is removed once the meeting runs again.
    StartingViewWatch resuming;
    qApp->installEventFilter(&resuming);
    click(QStringLiteral("meeting-resume-btn"));
    if (!waitFor([] {
            return !findShown(QStringLiteral("meeting-paused-scrim")) && findShown(QStringLiteral("meeting-pause-btn"));
        }))
        fail(QStringLiteral("the meeting did not resume"));
    qApp->removeEventFilter(&resuming);
    // At least one complete starting view must have shown a status containing the resume text. The
    // failure message lists the recorded statuses and the last incomplete show.
    if (!resuming.seen(QStringLiteral("正在恢复会议")))
        fail(QStringLiteral("the resume showed no starting view \"正在恢复会议...\": ") + resuming.statuses()
             + resuming.missing());
    expectRunningView();
    // Finals and speakers come back from the core after the resume.
    if (!waitFor([&] { return isStarred(starred); }))
        fail(QStringLiteral("the starred line lost its star"));
    expectSpeakerNamed(speakerRow);

    step("ended");
    click(QStringLiteral("meeting-end-btn"));
    // The meeting keeps the draft's id, so the post-meeting route is built from the id that the
    // draft got when it was saved.
    awaitLocation(cf::postMeetingRoute(draftId));
}

} // namespace

int main(int argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    return cf::launchConfera(app, [](QWidget&) {
        // singleShot with 0 defers the run until the event loop is turning, after launchConfera
        // has called back with the window. finish(0) is reached only when run returns.
        QTimer::singleShot(0, [] {
            run();
            finish(0);
        });
    });
}
