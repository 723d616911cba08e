// The pre-meeting page and its cards over a scripted port, found by their
// keys: the road from a filled form through a saved draft and its reopening
// to a started meeting, the page reused for another draft, the material
// card's conversions, drops and removal mid-conversion, the limits of the
// fields (the participant role's included) and the help dialog.

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <variant>

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QVBoxLayout>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include "app/router/router_view.h"
#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/meetings/meeting_entry.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/routing/settings_landing.h"
#include "core/services/meeting_service.h"
#include "features/meeting/logic/meeting_start_service.h"
#include "features/meeting/ui/pre_meeting_page.h"
#include "features/preparation/logic/material_service.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/preparation/ui/material_file_picker.h"
#include "features/preparation/ui/pre_meeting_material_card.h"
#include "native/api_error.h"
#include "native/generated/mock_materials_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/completer.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/run_task.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::Completer;
using test::failing;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;
using testing::NiceMock;

// Builds a planned Meeting in which only the id, title, agenda and participants come from the
// caller; every other field is a fixed zero, nullopt or the "live" string. It serves both for the
// drafts the scripted save stores and for the drafts tests seed into m_meetings.
Meeting plannedMeeting(const QString& id, const QString& title, std::optional<QString> agenda,
                       std::optional<QList<Participant>> participants)
{
    return Meeting{id, title, 0, std::nullopt, std::move(agenda), MeetingStatus::planned, QStringLiteral("live"), 0,
                   std::move(participants), std::nullopt, std::nullopt, 0, 0, 0};
}

// Makes a conversion result from the path alone. For example, "/data/docs/plan.docx" gives the id
// "mat-plan" (baseName stops at the first dot) and the text "# plan.docx". The file type is docx
// whatever the extension.
MaterialConvertResult converted(const QString& path)
{
    return MaterialConvertResult{QStringLiteral("mat-") + QFileInfo(path).baseName(),
                                 QStringLiteral("# ") + QFileInfo(path).fileName(), FileType::docx};
}

// The shown widget of that name: rows rebuilt on a change leave their old
// widgets behind until the event loop deletes them.
template <typename W>
W* visibleChild(const QWidget& root, const QString& name)
{
    // Widgets a layout takes while shown appear on the next turn.
    QApplication::processEvents();
    for (W* candidate : root.findChildren<W*>(name)) {
        if (candidate->isVisible())
            return candidate;
    }
    // Returning nullptr rather than failing lets callers poll this inside waitUntil until the
    // widget shows.
    return nullptr;
}

// The page runs on real services built over three NiceMock ports. Every default action reads or
// writes a fixture field at call time, so a test scripts the ports by setting m_picked, m_cloudOn,
// m_meetings or m_savedMaterials before the step that uses them. The router starts at "/meetings",
// and each test calls start() and then open() itself.
class PreMeetingPageTest : public testing::Test {
protected:
    PreMeetingPageTest()
    {
        // Each override builds a fresh service over the fixture's mock; the lambdas capture this,
        // which lives as long as the container since both are members of the fixture.
        m_container.overrideWith(configServiceProvider, [this](Ref) -> std::shared_ptr<const ConfigService> {
            return std::make_shared<ConfigService>(m_settingsPort);
        });
        m_container.overrideWith(meetingServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingService> {
            return std::make_shared<MeetingService>(m_meetingsPort, nullptr, nullptr);
        });
        m_container.overrideWith(materialServiceProvider, [this](Ref) -> std::shared_ptr<const MaterialService> {
            return std::make_shared<MaterialService>(m_materialsPort);
        });
        m_container.overrideWith(cloudFeaturesServiceProvider, [this](Ref) -> std::shared_ptr<const CloudFeaturesService> {
            return std::make_shared<CloudFeaturesService>(m_settingsPort);
        });
        // The flag is read when the port is asked, so a test sets m_cloudOn before the start press
        // to get the cloud notice.
        ON_CALL(*m_settingsPort, cloudFeaturesEnabled()).WillByDefault([this] { return ready(m_cloudOn); });
        // The picker ignores its parent widget and answers with m_picked; an empty list acts as a
        // cancelled pick.
        m_container.overrideWith(materialFilePickerProvider, [this](Ref) -> MaterialFilePicker {
            return [this](QWidget*) { return ready(m_picked); };
        });
        // configGet and configSet share m_stored as an in-memory settings store. A key never set
        // reads as std::nullopt, and tests afterwards check "recording_consent" and
        // "recording_enabled" in it.
        ON_CALL(*m_settingsPort, configGet(_)).WillByDefault([this](const QString& key) {
            return ready(m_stored.contains(key) ? std::optional(m_stored.value(key)) : std::optional<QString>());
        });
        ON_CALL(*m_settingsPort, configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) {
            m_stored.insert(key, value);
            return readyVoid();
        });
        // By default every conversion succeeds at once with converted(path). Tests that need a
        // conversion held open replace this with an EXPECT_CALL returning a Completer's task.
        ON_CALL(*m_materialsPort, materialConvert(_)).WillByDefault([](const QString& path) { return ready(converted(path)); });
        // Read at call time, so drafts the scripted save appends show up in later listings.
        ON_CALL(*m_meetingsPort, listMeetings()).WillByDefault([this] { return ready(m_meetings); });
        // Each stored input becomes a ready PreMeetingMaterial tagged with the meeting id. An id
        // with nothing stored gives an empty list, since QHash::value returns a default list.
        ON_CALL(*m_materialsPort, listPreMeetingMaterials(_)).WillByDefault([this](const QString& id) {
            QList<PreMeetingMaterial> stored;
            for (const PreMeetingMaterialInput& material : m_savedMaterials.value(id)) {
                stored.append({material.materialId, id, material.fileName, material.fileType, material.markdownText,
                               PreMeetingMaterialStatus::ready, 0});
            }
            return ready(stored);
        });
        // The scripted core keeps a saved draft as a planned meeting.
        ON_CALL(*m_meetingsPort, meetingSaveDraft(_, _, _, _, _))
            .WillByDefault([this](const std::optional<QString>& draftId, const QString& title,
                                  const std::optional<QString>& agenda,
                                  const std::optional<QList<Participant>>& participants,
                                  const QList<PreMeetingMaterialInput>& materials) {
                // A new draft gets "draft-1", "draft-2" and so on from the counter, while a save
                // under an existing id keeps that id. Either way the meeting is appended to
                // m_meetings, and insert replaces the materials stored for the id.
                const QString id = draftId.value_or(QStringLiteral("draft-%1").arg(++m_draftCount));
                m_meetings.append(plannedMeeting(id, title, agenda, participants));
                m_savedMaterials.insert(id, materials);
                return ready(id);
            });

        // Only "/pre-meeting" builds the real page through buildAppPage. Any other route gets an
        // empty placeholder named "page" plus its pattern, such as "page/meetings".
        m_view = new RouterView(
            &m_router,
            [this](const RouteState& route) -> QWidget* {
                if (route.pattern == QStringLiteral("/pre-meeting"))
                    return buildAppPage(m_container, m_router, route);
                auto* other = new QWidget;
                other->setObjectName(QStringLiteral("page") + route.pattern);
                return other;
            },
            [this] {
                auto* shell = new QWidget;
                auto* area = new QStackedWidget(shell);
                (new QVBoxLayout(shell))->addWidget(area);
                return RouterView::Shell{shell, area};
            },
            &m_window);
        (new QVBoxLayout(&m_window))->addWidget(m_view);
        m_window.resize(1000, 800);
        m_window.show();
    }

    // Empties the form that the container's preMeetingFormProvider holds when each test ends.
    ~PreMeetingPageTest() override { m_container.controller(preMeetingFormProvider)->reset(); }

    // Returns nullptr when the current page is a placeholder or no page is shown.
    PreMeetingPage* page() const { return qobject_cast<PreMeetingPage*>(m_view->currentPage()); }

    // With the default empty argument the page opens an empty form, and a MeetingEntryEditDraft
    // argument opens that draft. On failure the ASSERT_NE ends only this helper. The events
    // processed after it let the page lay out before the test looks for fields.
    void open(RouteArgument argument = {})
    {
        m_router.go(QStringLiteral("/pre-meeting"), std::move(argument));
        ASSERT_NE(page(), nullptr);
        QApplication::processEvents();
    }

    template <typename W>
    W* key(const QString& name) const
    {
        W* widget = visibleChild<W>(m_window, name);
        // A miss records a failure naming the key but still returns nullptr to the caller.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Typed as an input method commits it, as Chinese text arrives.
    static void commit(QWidget* field, const QString& text)
    {
        field->setFocus();
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }

    void type(const QString& name, const QString& text) { commit(key<QLineEdit>(name), text); }

    // Buttons in dialogs appear only after the click that opens them, so this waits for a shown
    // button with that name and then looks it up again to click it.
    void press(const QString& buttonKey)
    {
        ASSERT_TRUE(waitUntil([&] { return visibleChild<QPushButton>(m_window, buttonKey) != nullptr; }))
            << buttonKey.toStdString();
        visibleChild<QPushButton>(m_window, buttonKey)->click();
    }

    // Returns non-null only on "/meeting" with a MeetingEntryStart argument; the form is what the
    // page handed on to the meeting.
    std::shared_ptr<const PreMeetingForm> startedForm() const
    {
        if (m_router.current().pattern != QStringLiteral("/meeting"))
            return nullptr;
        const std::optional<MeetingEntry> entry = m_router.current().argument.as<MeetingEntry>();
        const auto* start = entry ? std::get_if<MeetingEntryStart>(&*entry) : nullptr;
        return start ? start->form : nullptr;
    }

    QString snackBar() const
    {
        AppSnackBar* bar = m_host.currentSnackBar();
        return bar ? bar->message() : QString();
    }

    std::shared_ptr<NiceMock<MockSettingsPort>> m_settingsPort = std::make_shared<NiceMock<MockSettingsPort>>();
    std::shared_ptr<NiceMock<MockMeetingsPort>> m_meetingsPort = std::make_shared<NiceMock<MockMeetingsPort>>();
    std::shared_ptr<NiceMock<MockMaterialsPort>> m_materialsPort = std::make_shared<NiceMock<MockMaterialsPort>>();
    ProviderContainer m_container;
    Router m_router{appRoutes(), QStringLiteral("/meetings"), nullptr};
    QWidget m_window;
    AppSnackBarHost m_host{&m_window, &rootMessengerKey()};
    RouterView* m_view = nullptr;
    QStringList m_picked;
    QHash<QString, QString> m_stored;
    QList<Meeting> m_meetings;
    QHash<QString, QList<PreMeetingMaterialInput>> m_savedMaterials;
    int m_draftCount = 0;
    bool m_cloudOn = true;
};

TEST_F(PreMeetingPageTest, FilledFormIsSavedReopenedAndStartedAfterTheConsent)
{
    // Longer than the three lines the field grows to.
    const QString agenda = QStringLiteral("回顾与计划\n第二行\n第三行\n第四行");
    m_router.start();
    open();
    // The spaces around the title are not kept: the stored meeting and the started form both carry
    // "季度评审".
    type(QStringLiteral("pre-meeting-title"), QStringLiteral("  季度评审 "));
    commit(key<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda")), agenda);
    key<QToolButton>(QStringLiteral("pre-meeting-participant-add"))->click();
    // "，" turns this one row into two participants, 张三 and 李四, each with the role typed next.
    type(QStringLiteral("pre-meeting-participant-0-name"), QStringLiteral("张三，李四"));
    type(QStringLiteral("pre-meeting-participant-0-role"), QStringLiteral("评审"));
    // m_picked must be set before the pick click, since the picker reads it when called;
    // converted() gives this file the id "mat-plan".
    m_picked = {QStringLiteral("/data/docs/plan.docx")};
    key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->click();
    // The material row appears once the default conversion has completed.
    ASSERT_TRUE(waitUntil([&] { return m_window.findChild<QWidget*>(QStringLiteral("pre-meeting-material-0")); }));
    EXPECT_EQ(key<QLabel>(QStringLiteral("pre-meeting-material-0-name"))->toolTip(), QStringLiteral("plan.docx"));

    // Clearing drops any message left by adding the material, so the next check reads the save's
    // own message.
    m_host.clearSnackBars();
    press(QStringLiteral("pre-meeting-save-draft"));
    ASSERT_TRUE(waitUntil([&] { return m_router.current().pattern == QStringLiteral("/meetings"); }));
    ASSERT_EQ(m_meetings.size(), 1);
    EXPECT_EQ(m_meetings.first().title, QStringLiteral("季度评审"));
    EXPECT_EQ(m_meetings.first().agenda, agenda);
    EXPECT_EQ(m_meetings.first().participants,
              (QList<Participant>{{QStringLiteral("张三"), QStringLiteral("评审")},
                                  {QStringLiteral("李四"), QStringLiteral("评审")}}));
    EXPECT_EQ(snackBar(), QStringLiteral("已暂存，可在会议记录中找到"));

    // Whatever the form still holds, the reopened page shows the draft.
    m_container.controller(preMeetingFormProvider)->reset();
    const QString draftId = m_meetings.first().id;
    open(MeetingEntry(MeetingEntryEditDraft{draftId}));
    // The draft is loaded from the port, so fields are checked only once loadingDraft() is false.
    ASSERT_TRUE(waitUntil([&] { return !page()->controller().loadingDraft(); }));
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text(), QStringLiteral("季度评审"));
    EXPECT_EQ(key<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"))->toPlainText(), agenda);
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("pre-meeting-participant-1-name"))->text(), QStringLiteral("李四"));
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("pre-meeting-participant-1-role"))->text(), QStringLiteral("评审"));
    EXPECT_NE(visibleChild<QWidget>(m_window, QStringLiteral("pre-meeting-material-0")), nullptr);

    // Whoever shows the recording switch (the settings) follows the
    // preferences.
    QObject follower;
    // Every value the preferences push for recordingEnabled is appended here; after the consent,
    // the last one must be true.
    QList<bool> recordingSwitch;
    m_container.read(preferencesServiceProvider)
        ->listen<bool>(settings::recordingEnabled, &follower, [&](const bool& on) { recordingSwitch.append(on); });
    // No consent is stored yet, so the start asks the backup question, and
    // "recording-consent-agree" answers it.
    press(QStringLiteral("pre-meeting-start-btn"));
    press(QStringLiteral("recording-consent-agree"));
    ASSERT_TRUE(waitUntil([&] { return startedForm() != nullptr; }));
    const std::shared_ptr<const PreMeetingForm> form = startedForm();
    EXPECT_EQ(form->title, QStringLiteral("季度评审"));
    EXPECT_EQ(form->agenda, agenda);
    EXPECT_EQ(form->participants->size(), 2);
    ASSERT_EQ(form->materials->size(), 1);
    EXPECT_EQ(form->materials->first().fileName, QStringLiteral("plan.docx"));
    // The started meeting keeps the draft's id instead of getting a new one.
    EXPECT_EQ(form->meetingId, draftId);
    // Agreeing stores both the consent and recording_enabled as "true" strings through configSet.
    EXPECT_EQ(m_stored.value(QStringLiteral("recording_consent")), QStringLiteral("true"));
    EXPECT_EQ(m_stored.value(QStringLiteral("recording_enabled")), QStringLiteral("true"));
    ASSERT_FALSE(recordingSwitch.isEmpty());
    EXPECT_TRUE(recordingSwitch.last());
}

TEST_F(PreMeetingPageTest, TheRetryOfADraftWhoseMaterialsWereUnreadableReadsThemAgain)
{
    const QString draftId = QStringLiteral("d1");
    m_meetings = {plannedMeeting(draftId, QStringLiteral("周会"), std::nullopt, std::nullopt)};
    m_savedMaterials.insert(draftId, {PreMeetingMaterialInput{QStringLiteral("m1"), QStringLiteral("plan.docx"),
                                                              FileType::docx, QStringLiteral("# plan")}});
    // Captured by reference, so setting it to false before the retry makes the next read succeed.
    bool unreadable = true;
    // The coroutine throws an ApiError while unreadable is set; otherwise it lists the stored
    // materials just as the default action does.
    const auto stored = [this, &unreadable](const QString& id) -> QCoro::Task<QList<PreMeetingMaterial>> {
        if (unreadable)
            throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        QList<PreMeetingMaterial> materials;
        for (const PreMeetingMaterialInput& material : m_savedMaterials.value(id)) {
            materials.append({material.materialId, id, material.fileName, material.fileType, material.markdownText,
                              PreMeetingMaterialStatus::ready, 0});
        }
        co_return materials;
    };
    ON_CALL(*m_materialsPort, listPreMeetingMaterials(_)).WillByDefault(stored);
    m_router.start();
    open(MeetingEntry(MeetingEntryEditDraft{draftId}));
    // The failed read is reported in a snack bar with a retry action, and materialsLoadFailed()
    // stays set until a read succeeds.
    ASSERT_TRUE(waitUntil([&] { return snackBar() == QStringLiteral("草稿材料读取失败，已阻止保存以防覆盖"); }));
    EXPECT_TRUE(page()->controller().materialsLoadFailed());
    auto* retry = m_host.currentSnackBar()->findChild<QAbstractButton*>(QStringLiteral("app-snackbar-action"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("重试"));

    unreadable = false;
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return !page()->controller().materialsLoadFailed(); }));
    // After the retry, the material row is built and the success message replaces the failure.
    EXPECT_NE(visibleChild<QWidget>(m_window, QStringLiteral("pre-meeting-material-0")), nullptr);
    EXPECT_EQ(snackBar(), QStringLiteral("已加载暂存的会前信息"));
}

TEST_F(PreMeetingPageTest, ARefusedBackupIsStoredOnceAndTheMeetingStillStarts)
{
    m_router.start();
    open();
    press(QStringLiteral("pre-meeting-start-btn"));
    AppConfirmDialog* dialog = nullptr;
    // An empty name in findChildren matches every object name, so this finds whichever confirm
    // dialog is shown; the assignment keeps it for the checks below.
    ASSERT_TRUE(waitUntil([&] { return (dialog = visibleChild<AppConfirmDialog>(m_window, QString())) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("录音本地备份"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("拒绝"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("同意"));
    // Refusing still starts the meeting; only recording_consent is written, as "false".
    press(QStringLiteral("recording-consent-deny"));
    ASSERT_TRUE(waitUntil([&] { return startedForm() != nullptr; }));
    EXPECT_EQ(m_stored.value(QStringLiteral("recording_consent")), QStringLiteral("false"));
    EXPECT_FALSE(m_stored.contains(QStringLiteral("recording_enabled")));

    // Answered once: the next start asks nothing.
    open();
    press(QStringLiteral("pre-meeting-start-btn"));
    ASSERT_TRUE(waitUntil([&] { return m_router.current().pattern == QStringLiteral("/meeting"); }));
    EXPECT_EQ(visibleChild<AppConfirmDialog>(m_window, QString()), nullptr);
}

// With the cloud features off the start says so before it asks about the
// recording backup; "仍然开始" goes on to that question.
TEST_F(PreMeetingPageTest, WithTheCloudFeaturesOffTheNoticeComesBeforeTheBackupConsent)
{
    // Set before the start press, so the cloud check reads false.
    m_cloudOn = false;
    m_router.start();
    open();
    press(QStringLiteral("pre-meeting-start-btn"));
    AppConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = visibleChild<AppConfirmDialog>(m_window, QString())) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("云端功能已关闭"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("去设置"));
    ASSERT_NE(dialog->secondaryButton(), nullptr);
    EXPECT_EQ(dialog->secondaryButton()->text(), QStringLiteral("仍然开始"));
    // This is the "仍然开始" button; after it, the backup question appears as a second dialog.
    press(QStringLiteral("meeting-cloud-settings-continue"));
    ASSERT_TRUE(waitUntil([&] {
        dialog = visibleChild<AppConfirmDialog>(m_window, QString());
        return dialog && dialog->windowTitle() == QStringLiteral("录音本地备份");
    }));
    press(QStringLiteral("recording-consent-agree"));
    ASSERT_TRUE(waitUntil([&] { return startedForm() != nullptr; }));
}

// "去设置" opens the settings over the form, and their way back finds it as
// it was left.
TEST_F(PreMeetingPageTest, TheWayToTheCloudSettingsAndBackKeepsTheForm)
{
    m_cloudOn = false;
    m_router.start();
    open();
    // A QPointer turns null if the page is deleted, so matching it after the way back shows that
    // the same page object came back, not a rebuilt one.
    const QPointer<PreMeetingPage> form = page();
    type(QStringLiteral("pre-meeting-title"), QStringLiteral("季度评审"));
    press(QStringLiteral("pre-meeting-start-btn"));
    // "去设置" leads to "/settings" carrying SettingsLanding::cloudFeatures. The backup question has
    // not been asked, so no consent is stored.
    press(QStringLiteral("meeting-cloud-settings-confirm"));
    ASSERT_TRUE(waitUntil([&] { return m_router.current().pattern == QStringLiteral("/settings"); }));
    EXPECT_EQ(m_router.current().argument.as<SettingsLanding>(), std::optional(SettingsLanding::cloudFeatures));
    EXPECT_FALSE(m_stored.contains(QStringLiteral("recording_consent"))) << "the backup question waits for a start";

    // pop() returns to the form; page() may be null until the view shows it again, hence the wait.
    m_router.pop();
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    EXPECT_EQ(page(), form.data());
    EXPECT_EQ(key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text(), QStringLiteral("季度评审"));
}

TEST_F(PreMeetingPageTest, OpeningTheRouteAgainKeepsThePageStateAndTakesTheNewDraft)
{
    m_meetings = {plannedMeeting(QStringLiteral("A"), QStringLiteral("草稿A"), std::nullopt, std::nullopt),
                  plannedMeeting(QStringLiteral("B"), QStringLiteral("草稿B"), QStringLiteral("B议程"), std::nullopt)};
    m_router.start();
    open(MeetingEntry(MeetingEntryEditDraft{QStringLiteral("A")}));
    // Both the page and its controller are kept so later opens can be checked to reuse them.
    const QPointer<PreMeetingPage> shown = page();
    PreMeetingPageController* state = &page()->controller();
    ASSERT_TRUE(waitUntil([&] { return key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text() == QStringLiteral("草稿A"); }));

    // Opening another draft on the same route reuses the page and controller and loads "草稿B" into
    // them.
    open(MeetingEntry(MeetingEntryEditDraft{QStringLiteral("B")}));
    EXPECT_EQ(page(), shown.data());
    EXPECT_EQ(&page()->controller(), state);
    ASSERT_TRUE(waitUntil([&] { return key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text() == QStringLiteral("草稿B"); }));
    EXPECT_EQ(state->draftMeetingId(), QStringLiteral("B"));

    // From a draft to no draft: the form is emptied, so a save makes a new draft.
    open();
    EXPECT_EQ(&page()->controller(), state);
    ASSERT_TRUE(waitUntil([&] { return key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text().isEmpty(); }));
    EXPECT_TRUE(m_container.controller(preMeetingFormProvider)->state().title.isEmpty());
    EXPECT_EQ(state->draftMeetingId(), std::nullopt);
}

TEST_F(PreMeetingPageTest, FilesConvertingWhenAnotherDraftOpensDoNotJoinIt)
{
    m_meetings = {plannedMeeting(QStringLiteral("A"), QStringLiteral("草稿A"), std::nullopt, std::nullopt)};
    Completer<MaterialConvertResult> conversion;
    // WillOnce makes any second conversion a failure; this one stays open until complete() is
    // called.
    EXPECT_CALL(*m_materialsPort, materialConvert(_)).WillOnce([&conversion](const QString&) { return conversion.task(); });
    m_router.start();
    open();
    // The path is Windows-style, but the result is built from "notes.pdf" directly, so the form of
    // the path does not matter to converted().
    m_picked = {QStringLiteral("C:\\docs\\notes.pdf")};
    key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->click();
    ASSERT_TRUE(waitUntil([&] { return conversion.isAwaited(); }));

    // The draft opens while the pick's conversion is still held.
    open(MeetingEntry(MeetingEntryEditDraft{QStringLiteral("A")}));
    ASSERT_TRUE(waitUntil([&] { return key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text() == QStringLiteral("草稿A"); }));
    conversion.complete(converted(QStringLiteral("notes.pdf")));
    // The pick button coming back enabled marks the end of the conversion; its material must not
    // have joined draft A's form.
    ASSERT_TRUE(waitUntil([&] { return key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->isEnabled(); }));
    EXPECT_TRUE(m_container.controller(preMeetingFormProvider)->state().materials.isEmpty());
    EXPECT_EQ(page()->controller().draftMeetingId(), QStringLiteral("A"));
}

TEST_F(PreMeetingPageTest, TheButtonsWaitForAConversionAndThePickerMayBeCancelled)
{
    Completer<MaterialConvertResult> conversion;
    EXPECT_CALL(*m_materialsPort, materialConvert(_)).WillOnce([&conversion](const QString&) { return conversion.task(); });
    m_router.start();
    open();
    // An empty pick acts as a cancelled picker: the button comes back enabled, and since
    // materialConvert is expected once, converting anything here would fail the test.
    m_picked = {};
    key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->click();
    ASSERT_TRUE(waitUntil([&] { return key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->isEnabled(); }));

    m_picked = {QStringLiteral("C:\\docs\\notes.pdf")};
    key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->click();
    ASSERT_TRUE(waitUntil([&] { return conversion.isAwaited(); }));
    // While the conversion runs, saving, starting and picking are all disabled.
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("pre-meeting-save-draft"))->isEnabled());
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("pre-meeting-start-btn"))->isEnabled());
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("pre-meeting-material-pick"))->isEnabled());

    conversion.complete(converted(QStringLiteral("notes.pdf")));
    ASSERT_TRUE(waitUntil([&] { return key<QPushButton>(QStringLiteral("pre-meeting-start-btn"))->isEnabled(); }));
    EXPECT_EQ(m_container.controller(preMeetingFormProvider)->state().materials.first().fileName,
              QStringLiteral("notes.pdf"));
    // The summary counts the one file added.
    EXPECT_EQ(snackBar(), QStringLiteral("已添加 1 个材料"));
}

TEST_F(PreMeetingPageTest, FieldsKeepTheirLimitsInCodePoints)
{
    m_router.start();
    open();
    // Characters outside the Basic Multilingual Plane count once.
    const QString wide = QString::fromUcs4(U"\U00020000");
    QLineEdit* title = key<QLineEdit>(QStringLiteral("pre-meeting-title"));
    // 99 'a' plus one character outside the BMP (two UTF-16 units, one code point) make 100 code
    // points; the "bc" after them is cut.
    commit(title, QString(99, QLatin1Char('a')) + wide + QStringLiteral("bc"));
    EXPECT_EQ(title->text(), QString(99, QLatin1Char('a')) + wide);
    QPlainTextEdit* agenda = key<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"));
    // Each of the 600 characters is inside the BMP, so size() counts code points here: 600 are
    // typed and 500 are kept, both in the field and in the form state.
    commit(agenda, QString(600, QChar(0x8BAE)));
    EXPECT_EQ(agenda->toPlainText().size(), 500);
    EXPECT_EQ(m_container.controller(preMeetingFormProvider)->state().agenda.size(), 500);

    // A role is one person's, as long as the core takes it; a name field may
    // list several people and has no limit.
    key<QToolButton>(QStringLiteral("pre-meeting-participant-add"))->click();
    QLineEdit* role = key<QLineEdit>(QStringLiteral("pre-meeting-participant-0-role"));
    // 49 characters plus the wide one make 50 code points, and "bc" is cut again.
    commit(role, QString(49, QChar(0x8BC4)) + wide + QStringLiteral("bc"));
    EXPECT_EQ(role->text(), QString(49, QChar(0x8BC4)) + wide);
    // 40 copies of "张三" joined by 39 "，" make 119 characters, and all of them are kept.
    const QString names = QStringList(40, QStringLiteral("张三")).join(QStringLiteral("，"));
    QLineEdit* name = key<QLineEdit>(QStringLiteral("pre-meeting-participant-0-name"));
    commit(name, names);
    EXPECT_EQ(name->text(), names);
    const QList<Participant> rows = m_container.controller(preMeetingFormProvider)->state().participants;
    ASSERT_EQ(rows.size(), 1);
    // The form state holds the cut role and the full names of its one row.
    EXPECT_EQ(rows.first().role, QString(49, QChar(0x8BC4)) + wide);
    EXPECT_EQ(rows.first().name, names);
}

TEST_F(PreMeetingPageTest, HelpDialogExplainsAndCloses)
{
    m_router.start();
    open();
    key<QToolButton>(QStringLiteral("pre-meeting-help"))->click();
    auto* dialog = m_window.findChild<QDialog*>(QStringLiteral("pre-meeting-help-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    // Counts the labels opening with ①, ② or ③; exactly three such paragraphs must be shown.
    const int paragraphs = static_cast<int>(std::count_if(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().startsWith(QStringLiteral("①")) || label->text().startsWith(QStringLiteral("②"))
               || label->text().startsWith(QStringLiteral("③"));
    }));
    EXPECT_EQ(paragraphs, 3);
    // The guard turns null if closing deletes the dialog, so the wait accepts a dialog that is
    // either deleted or hidden.
    QPointer<QDialog> guard(dialog);
    press(QStringLiteral("pre-meeting-help-close"));
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
}

// --- the material card on its own ---

class MaterialCardTest : public testing::Test {
protected:
    // The card is tested alone over a material service on a mock port; makeCard's callbacks record
    // what the card reports instead of driving a page.
    MaterialCardTest()
    {
        m_container.overrideWith(materialServiceProvider, [this](Ref) -> std::shared_ptr<const MaterialService> {
            return std::make_shared<MaterialService>(m_materialsPort);
        });
        m_window.resize(700, 500);
        makeCard();
        m_window.show();
    }

    void makeCard()
    {
        MaterialCardCallbacks callbacks;
        // Conversion goes through MaterialService::convertAll over the mock, with the card's
        // wanted check passed on unchanged.
        callbacks.convert = [this](QStringList paths, std::function<bool()> wanted) {
            return m_container.read(materialServiceProvider)->convertAll(std::move(paths), std::move(wanted));
        };
        // Each added material is appended and the whole list is handed back to the card, so a
        // second conversion shows up as row 1.
        callbacks.onAdd = [this](const PreMeetingMaterialInput& material) {
            m_added.append(material.fileName);
            m_materials.append(material);
            m_card->setMaterials(m_materials);
        };
        callbacks.onRemove = [this](int index) { m_removed.append(index); };
        callbacks.onMaterialsAdded = [this](int added, int failed) { m_summaries.append({added, failed}); };
        callbacks.onConvertingChanged = [this](bool converting) { m_converting.append(converting); };
        // m_card is a QPointer, so it turns null when a test deletes the card.
        m_card =
            new PreMeetingMaterialCard(m_container.read(materialFilePickerProvider),
                                       QStringLiteral("pre-meeting-material"), true, std::move(callbacks), &m_window);
        m_card->resize(600, 300);
    }

    // The file holds one byte. Its content never matters, because conversions come from the mock
    // port, and the file closes when out goes out of scope.
    QString file(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        return path;
    }

    // Both events are sent synchronously, so the mime data can be deleted right after the drop.
    void drop(const QList<QUrl>& urls)
    {
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_card, &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_card, &dropped);
        delete data;
    }

    std::shared_ptr<NiceMock<MockMaterialsPort>> m_materialsPort = std::make_shared<NiceMock<MockMaterialsPort>>();
    ProviderContainer m_container;
    QWidget m_window;
    AppSnackBarHost m_host{&m_window};
    QTemporaryDir m_dir;
    QPointer<PreMeetingMaterialCard> m_card;
    QList<PreMeetingMaterialInput> m_materials;
    QStringList m_added;
    QList<int> m_removed;
    QList<std::pair<int, int>> m_summaries;
    QList<bool> m_converting;
};

TEST_F(MaterialCardTest, DroppedFilesAreConvertedInOrderAndAFailureIsCounted)
{
    const QString good1 = file(QStringLiteral("a.docx"));
    const QString bad = file(QStringLiteral("b.doc"));
    const QString good2 = file(QStringLiteral("c.png"));
    QStringList asked;
    ON_CALL(*m_materialsPort, materialConvert(_)).WillByDefault([&](const QString& path) {
        // Paths are recorded in the order they are asked for, which shows the files are converted
        // one after another in drop order.
        asked.append(path);
        // b.doc fails with MATERIAL_CONVERT_FAILED, and the other two succeed.
        return path == bad ? failing<MaterialConvertResult>(
                                 ApiError(QStringLiteral("MATERIAL_CONVERT_FAILED"), QStringLiteral("old format")))
                           : ready(converted(path));
    });
    drop({QUrl::fromLocalFile(good1), QUrl::fromLocalFile(bad), QUrl::fromLocalFile(good2)});
    ASSERT_TRUE(waitUntil([&] { return m_summaries.size() == 1; }));
    EXPECT_EQ(asked, (QStringList{good1, bad, good2}));
    EXPECT_EQ(m_added, (QStringList{QStringLiteral("a.docx"), QStringLiteral("c.png")}));
    // Two added and one failed are reported once, as a pair.
    EXPECT_EQ(m_summaries.first(), std::make_pair(2, 1));
    // The converting flag goes on once for the whole drop and off once at its end.
    EXPECT_EQ(m_converting, (QList<bool>{true, false}));
    EXPECT_FALSE(m_card->isDragging());
    // Row 1 exists because c.png was appended after a.docx.
    EXPECT_NE(m_window.findChild<QWidget*>(QStringLiteral("pre-meeting-material-1")), nullptr);
}

TEST_F(MaterialCardTest, FoldersAndRemoteEntriesAreSkipped)
{
    // Times(0) means neither a folder nor an https URL may reach the converter.
    EXPECT_CALL(*m_materialsPort, materialConvert(_)).Times(0);
    drop({QUrl::fromLocalFile(m_dir.path())});
    drop({QUrl(QStringLiteral("https://example.com/a.pdf"))});
    QApplication::processEvents();
    EXPECT_TRUE(m_converting.isEmpty());
    EXPECT_FALSE(m_card->isConverting());
    EXPECT_FALSE(m_card->isDragging());
    // The empty card still shows its drop zone.
    EXPECT_NE(m_window.findChild<QWidget*>(QStringLiteral("pre-meeting-material-dropzone")), nullptr);
}

TEST_F(MaterialCardTest, ACardRemovedDuringAConversionGetsNoCallback)
{
    Completer<MaterialConvertResult> conversion;
    // Only the first of the two files reaches the converter, where the Completer holds it open.
    EXPECT_CALL(*m_materialsPort, materialConvert(_)).WillOnce([&conversion](const QString&) { return conversion.task(); });
    drop({QUrl::fromLocalFile(file(QStringLiteral("a.docx"))), QUrl::fromLocalFile(file(QStringLiteral("b.docx")))});
    ASSERT_TRUE(waitUntil([&] { return conversion.isAwaited(); }));
    EXPECT_EQ(m_converting, QList<bool>{true});
    // The card is deleted while its conversion is held; completing the conversion afterwards must
    // call no callback, flip no flag and show no snack bar.
    delete m_card.data();

    conversion.complete(converted(QStringLiteral("a.docx")));
    QApplication::processEvents();
    EXPECT_TRUE(m_added.isEmpty());
    EXPECT_TRUE(m_summaries.isEmpty());
    EXPECT_EQ(m_converting, QList<bool>{true});
    EXPECT_EQ(m_host.currentSnackBar(), nullptr);
}

TEST_F(MaterialCardTest, WhileConvertingNothingElseIsTaken)
{
    // An existing material gives the card a row 0 with a remove button.
    m_materials = {PreMeetingMaterialInput{QStringLiteral("m0"), QStringLiteral("old.md"), FileType::md, QString()}};
    m_card->setMaterials(m_materials);
    Completer<MaterialConvertResult> conversion;
    EXPECT_CALL(*m_materialsPort, materialConvert(_)).WillOnce([&conversion](const QString&) { return conversion.task(); });
    drop({QUrl::fromLocalFile(file(QStringLiteral("a.docx")))});
    ASSERT_TRUE(waitUntil([&] { return conversion.isAwaited(); }));

    // This second drop comes while converting; since materialConvert is expected once, taking the
    // drop would fail the test.
    drop({QUrl::fromLocalFile(file(QStringLiteral("b.docx")))});
    auto* remove = visibleChild<QToolButton>(m_window, QStringLiteral("pre-meeting-material-0-remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->toolTip(), QStringLiteral("转换中，完成后可删除"));
    EXPECT_FALSE(visibleChild<QPushButton>(m_window, QStringLiteral("pre-meeting-material-pick"))->isEnabled());

    conversion.complete(converted(QStringLiteral("a.docx")));
    ASSERT_TRUE(waitUntil([&] { return !m_card->isConverting(); }));
    // The row is looked up again, as the card may have rebuilt its widgets after the add.
    remove = visibleChild<QToolButton>(m_window, QStringLiteral("pre-meeting-material-0-remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("删除材料"));
    remove->click();
    // The card reports only the index; removing the row is left to the callback, which here just
    // records it.
    EXPECT_EQ(m_removed, QList<int>{0});
}

// Each row of the table holds a path and the name expected from it, both as UTF-8.
struct FileNameCase {
    const char* path;
    const char* expected;
};

class ExtractFileNameTest : public testing::TestWithParam<FileNameCase> {};

TEST_P(ExtractFileNameTest, TakesThePartAfterTheLastSeparator)
{
    EXPECT_EQ(extractFileName(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().expected));
}

// Backslash and slash both act as separators, a bare name comes back as it is, and when both kinds
// appear the last separator wins.
INSTANTIATE_TEST_SUITE_P(Rows, ExtractFileNameTest,
                         testing::Values(FileNameCase{"C:\\会议\\议程.docx", "议程.docx"},
                                         FileNameCase{"/home/u/a.pdf", "a.pdf"}, FileNameCase{"plain.txt", "plain.txt"},
                                         FileNameCase{"mixed/dir\\file.md", "file.md"}));

} // namespace
} // namespace cf
