// The pre-meeting page's decisions over scripted meetings, materials and
// settings ports and a fake screen: what a save sends, the cloud-features
// notice and the recording consent before a start, draft loads and
// switches, the blocks, and the statistics of a filled form.

#include "features/meeting/logic/pre_meeting_page_controller.h"

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>

#include <gmock/gmock.h>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/meetings/meeting_entry.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/consent/start_gate.h"
#include "features/preparation/logic/material_service.h"
#include "native/api_error.h"
#include "native/generated/mock_materials_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "platform/completer.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::Completer;
using test::failing;
using test::failingVoid;
using test::ready;
using test::readyVoid;
using testing::_;
using testing::NiceMock;

// Every scripted failure uses this one error. Expected texts are built by converting it with
// CfException::fromApiError(...).userMessage(), so they follow that conversion rather than the raw
// strings.
ApiError coreError()
{
    return ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// Fills only the id, title, agenda and participants. The positional aggregate relies on Meeting's
// field order, and every other field is zero, none, planned or "live".
Meeting draftMeeting(const QString& id, const QString& title, std::optional<QString> agenda,
                     std::optional<QList<Participant>> participants)
{
    return Meeting{id, title, 0, std::nullopt, std::move(agenda), MeetingStatus::planned, QStringLiteral("live"), 0,
                   std::move(participants), std::nullopt, std::nullopt, 0, 0, 0};
}

// The shape the materials port returns. The id also names the file, for example "m1.md", and the
// content "# m1". The load test expects it to become inputMaterial with the same id.
PreMeetingMaterial storedMaterial(const QString& meetingId, const char* id)
{
    return PreMeetingMaterial{QString::fromLatin1(id), meetingId, QString::fromLatin1(id) + QStringLiteral(".md"),
                              FileType::md, QStringLiteral("# ") + QString::fromLatin1(id),
                              PreMeetingMaterialStatus::ready, 0};
}

// Uses the same file name, type and content as storedMaterial, so a stored material and its input
// form compare equal by id.
PreMeetingMaterialInput inputMaterial(const char* id)
{
    return PreMeetingMaterialInput{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(".md"),
                                   FileType::md, QStringLiteral("# ") + QString::fromLatin1(id)};
}

// Names the rows of a table after their case.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& row)
{
    // gtest accepts only letters, digits and underscores in these names, and the case names keep
    // to that.
    return row.param.name;
}

// Pairs a notice's text with its kind. The defaulted equality lets whole notice lists be compared
// in one assertion.
struct Notice {
    QString message;
    PreMeetingNotice kind;
    bool operator==(const Notice&) const = default;
};

// gtest finds this through argument lookup and uses it in failure output. The kind prints as its
// integer value.
void PrintTo(const Notice& notice, std::ostream* out)
{
    *out << notice.message.toStdString() << " (" << static_cast<int>(notice.kind) << ")";
}

// Stands in for the page. Each call is recorded, and each dialog answers from a field the test
// sets beforehand.
class FakeHost final : public PreMeetingPageHost {
public:
    // The controller checks this after its awaits. Setting it to false mid-task acts as the page
    // having gone away.
    bool shown = true;
    PreMeetingFieldTexts fields;
    // With the default, the consent dialog is closed without a choice.
    RecordingConsentAnswer answer = RecordingConsentAnswer::dismissed;
    int consentAsked = 0;
    // No value means cancel, true means open the settings, and false means start locally. See
    // offerCloudSettings.
    std::optional<bool> cloudAnswer;
    int cloudSettingsOpened = 0;
    // The dialogs in the order they were shown.
    QList<QString> dialogs;
    QList<Notice> notices;
    QList<QString> aboveAll;
    // Counts only notifyErrorWithRetry calls, which add an error notice as well.
    int retriesOffered = 0;
    // locations and arguments grow together on each go(), so the last argument belongs to the last
    // location.
    QList<QString> locations;
    QList<RouteArgument> arguments;

    bool isShown() const override { return shown; }
    PreMeetingFieldTexts fieldTexts() const override { return fields; }
    // Writes the shown values back into fields, so a later fieldTexts returns what the page
    // displays. A participant without a role gets an empty role string, which keeps names and
    // roles the same length.
    void showFields(const QString& title, const QString& agenda, const QList<Participant>& participants) override
    {
        fields.title = title;
        fields.agenda = agenda;
        fields.names.clear();
        fields.roles.clear();
        for (const Participant& participant : participants) {
            fields.names.append(participant.name);
            fields.roles.append(participant.role.value_or(QString()));
        }
    }
    void notify(const QString& message, PreMeetingNotice kind) override { notices.append({message, kind}); }
    void notifyErrorWithRetry(const QString& message) override
    {
        notices.append({message, PreMeetingNotice::error});
        ++retriesOffered;
    }
    void notifyAboveAll(const QString& message) override { aboveAll.append(message); }
    // Finishes at once with the scripted answer, after counting the ask and logging the dialog in
    // order.
    QCoro::Task<RecordingConsentAnswer> askRecordingConsent() override
    {
        ++consentAsked;
        dialogs.append(QStringLiteral("recording consent"));
        co_return answer;
    }
    QCoro::Task<CloudOffChoice> offerCloudSettings() override
    {
        dialogs.append(QStringLiteral("cloud features off"));
        if (!cloudAnswer)
            co_return CloudOffChoice::cancel;
        co_return *cloudAnswer ? CloudOffChoice::openSettings : CloudOffChoice::startLocally;
    }
    void openCloudSettings() override { ++cloudSettingsOpened; }
    void go(const QString& location, RouteArgument argument) override
    {
        locations.append(location);
        arguments.append(std::move(argument));
    }
};

// Holds one meetingSaveDraft call with its arguments as the port received them.
struct SaveCall {
    std::optional<QString> draftId;
    QString title;
    std::optional<QString> agenda;
    std::optional<QList<Participant>> participants;
    QList<PreMeetingMaterialInput> materials;
};

class PreMeetingPageControllerTest : public testing::Test {
protected:
    PreMeetingPageControllerTest()
    {
        // Each list load bumps m_listLoads first, so tests can count reloads even when the load
        // fails or is held open. The order is gate, then failure flag, then m_meetings.
        m_list = std::make_shared<MeetingsListController>([this]() -> QCoro::Task<Result<QList<Meeting>>> {
            ++m_listLoads;
            if (m_listGate) {
                // With a gate set, the load waits on the test's completer. A test can then look at
                // the controller while a draft load is still in flight, and release it later with
                // any result.
                QCoro::Task<Result<QList<Meeting>>> waiting = m_listGate->task();
                co_return co_await waiting;
            }
            if (m_listFails)
                co_return Fail(CfException::fromApiError(coreError()));
            co_return Success(m_meetings);
        });
        // Keys in m_failingKeys fail with the core error. Other keys read from m_stored, and a key
        // that was never stored reads as no value.
        ON_CALL(*m_settings, configGet(_)).WillByDefault([this](const QString& key) {
            if (m_failingKeys.contains(key))
                return failing<std::optional<QString>>(coreError());
            const auto found = m_stored.find(key);
            return ready(found == m_stored.end() ? std::optional<QString>() : std::optional(found->second));
        });
        // A failing key is not recorded. Every successful write is logged as "key=value", for
        // example "recording_consent=true", which is the form the k* constants below compare
        // against.
        ON_CALL(*m_settings, configSet(_, _)).WillByDefault([this](const QString& key, const QString& value) {
            if (m_failingWrites.contains(key))
                return failingVoid(coreError());
            m_written.append(key + QLatin1Char('=') + value);
            return readyVoid();
        });
        // The lambda reads m_cloudOn on every call, so a test can turn the cloud off after the
        // fixture has built the controller.
        ON_CALL(*m_settings, cloudFeaturesEnabled()).WillByDefault([this] { return ready(m_cloudOn); });
        // What the settings controller hears: the writes and the stored
        // switch read before a start.
        m_preferences->listen<bool>(settings::recordingEnabled, &m_listening,
                                    [this](const bool& enabled) { m_recordingEnabled.append(enabled); });
        // Every save is recorded with all five arguments and answers "saved-1", which becomes the
        // new draft id when the save succeeds.
        ON_CALL(*m_meetingsPort, meetingSaveDraft(_, _, _, _, _))
            .WillByDefault([this](const std::optional<QString>& draftId, const QString& title,
                                  const std::optional<QString>& agenda,
                                  const std::optional<QList<Participant>>& participants,
                                  const QList<PreMeetingMaterialInput>& materials) {
                m_saves.append({draftId, title, agenda, participants, materials});
                return ready(QStringLiteral("saved-1"));
            });
        // By default a draft has no materials, so loads that don't script materials still finish.
        ON_CALL(*m_materialsPort, listPreMeetingMaterials(_)).WillByDefault([](const QString&) {
            return ready(QList<PreMeetingMaterial>());
        });
        // The default controller opens on no draft. Tests that need a draft id call openOn, which
        // replaces it.
        m_state = std::make_unique<PreMeetingPageController>(services(), m_host, std::nullopt);
    }

    // Builds a fresh service bundle each time, but always over the same shared services, form and
    // list. Replacing the controller therefore keeps the form state.
    PreMeetingPageServices services()
    {
        PreMeetingPageServices services;
        services.meetings = m_meetingService;
        services.materials = m_materialService;
        services.cloud = m_cloud;
        services.preferences = m_preferences;
        services.form = m_form;
        services.meetingsList = m_list;
        // Flattens each statistic to "event key=value …". For example, the event
        // "premeeting_agenda_depth" with len 50_200 becomes "premeeting_agenda_depth len=50_200".
        services.logStat = [this](const QString& event, const StatDimensions& dimensions) {
            QString line = event;
            for (const auto& [key, value] : dimensions)
                line += QLatin1Char(' ') + key + QLatin1Char('=') + value;
            m_stats.append(line);
        };
        return services;
    }

    // The new controller takes the same host and services, so earlier form edits and scripted
    // answers carry over.
    void openOn(std::optional<QString> draftId)
    {
        m_state = std::make_unique<PreMeetingPageController>(services(), m_host, std::move(draftId));
    }

    // Looks only at the argument of the latest go(). It yields a value only when that argument
    // holds a MeetingEntry whose alternative is a start, so navigating to the list gives none.
    std::optional<MeetingEntryStart> startedEntry() const
    {
        if (m_host.arguments.isEmpty())
            return std::nullopt;
        const std::optional<MeetingEntry> entry = m_host.arguments.last().as<MeetingEntry>();
        if (!entry)
            return std::nullopt;
        const auto* start = std::get_if<MeetingEntryStart>(&*entry);
        return start ? std::optional(*start) : std::nullopt;
    }

    // Null when no meeting was started. Tests use this to check that a start handed on a form.
    std::shared_ptr<const PreMeetingForm> startedForm() const
    {
        const std::optional<MeetingEntryStart> start = startedEntry();
        return start ? start->form : nullptr;
    }

    // How the started meeting's entry says it passed the gate.
    std::optional<StartGatePass> startedPass() const
    {
        const std::optional<MeetingEntryStart> start = startedEntry();
        return start ? std::optional(start->pass) : std::nullopt;
    }

    // NiceMock keeps calls with no expectation from producing warnings. Only the EXPECT_CALLs in
    // single tests are checked.
    std::shared_ptr<NiceMock<MockMeetingsPort>> m_meetingsPort = std::make_shared<NiceMock<MockMeetingsPort>>();
    std::shared_ptr<NiceMock<MockMaterialsPort>> m_materialsPort = std::make_shared<NiceMock<MockMaterialsPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> m_settings = std::make_shared<NiceMock<MockSettingsPort>>();
    std::shared_ptr<const MeetingService> m_meetingService = std::make_shared<MeetingService>(m_meetingsPort, nullptr, nullptr);
    std::shared_ptr<const MaterialService> m_materialService = std::make_shared<MaterialService>(m_materialsPort);
    std::shared_ptr<const CloudFeaturesService> m_cloud = std::make_shared<CloudFeaturesService>(m_settings);
    bool m_cloudOn = true;
    // The preferences service sits on a ConfigService over the same settings port. Its reads and
    // writes therefore go through the configGet and configSet behaviour scripted above.
    std::shared_ptr<PreferencesService> m_preferences =
        std::make_shared<PreferencesService>(std::make_shared<ConfigService>(m_settings));
    QObject m_listening;
    std::shared_ptr<PreMeetingFormController> m_form = std::make_shared<PreMeetingFormController>();
    std::shared_ptr<MeetingsListController> m_list;
    QList<Meeting> m_meetings;
    bool m_listFails = false;
    // When set, every list load waits until the test completes it.
    std::optional<Completer<Result<QList<Meeting>>>> m_listGate;
    int m_listLoads = 0;
    std::map<QString, QString> m_stored;
    QSet<QString> m_failingKeys;
    QSet<QString> m_failingWrites;
    QList<QString> m_written;
    // Holds every value the preferences listener heard, in order.
    QList<bool> m_recordingEnabled;
    QList<QString> m_stats;
    QList<SaveCall> m_saves;
    // m_host is declared before m_state, so it is destroyed after the controller that holds a
    // reference to it.
    FakeHost m_host;
    std::unique_ptr<PreMeetingPageController> m_state;
};

// --- what a save sends ---

struct SaveCase {
    const char* name;
    PreMeetingFieldTexts fields;
    std::optional<QString> draftId;
    QString title;
    std::optional<QString> agenda;
    std::optional<QList<Participant>> participants;
};

// Prints a row by its name instead of the raw bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveSendsTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveSendsTest, SendsTheCollectedForm)
{
    // Each row opens on its own draft id and field texts.
    const SaveCase& c = GetParam();
    openOn(c.draftId);
    m_host.fields = c.fields;
    // Adds one form participant row per names entry, so the form and the page fields have the same
    // number of rows.
    for (qsizetype row = 0; row < c.fields.names.size(); ++row)
        m_form->addParticipant();
    // Every row also carries one material, which must reach the port unchanged.
    m_form->addMaterial(inputMaterial("m1"));

    // runTask drives the save coroutine until it ends.
    test::runTask(m_state->saveDraft());

    ASSERT_EQ(m_saves.size(), 1);
    const SaveCall& sent = m_saves.first();
    EXPECT_EQ(sent.draftId, c.draftId);
    EXPECT_EQ(sent.title, c.title);
    EXPECT_EQ(sent.agenda, c.agenda);
    EXPECT_EQ(sent.participants, c.participants);
    EXPECT_EQ(sent.materials, QList<PreMeetingMaterialInput>{inputMaterial("m1")});
}

// EmptyForm sends an empty title and no agenda or participants. In the second row the title is
// trimmed but an agenda of three spaces is sent as is. In the third row the full-width comma
// splits one entry into two people who share its trimmed role, and an entry of only spaces yields
// nobody, so its empty role is lost.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveSendsTest,
    testing::Values(
        SaveCase{"EmptyForm", {}, std::nullopt, QString(), std::nullopt, std::nullopt},
        SaveCase{"TitleTrimmedAgendaOfSpacesKept",
                 {QStringLiteral("  周会  "), QStringLiteral("   "), {}, {}},
                 std::nullopt,
                 QStringLiteral("周会"),
                 QStringLiteral("   "),
                 std::nullopt},
        SaveCase{"ParticipantsExpandedRolesTrimmed",
                 {QString(), QStringLiteral("议程"), {QStringLiteral("张三，李四"), QStringLiteral("  ")},
                  {QStringLiteral(" 主持 "), QString()}},
                 QStringLiteral("d1"),
                 QString(),
                 QStringLiteral("议程"),
                 QList<Participant>{{QStringLiteral("张三"), QStringLiteral("主持")},
                                    {QStringLiteral("李四"), QStringLiteral("主持")}}}),
    caseName<SaveCase>);

// A successful save adopts the returned id "saved-1" and clears the reported fields. It reloads
// the list exactly once, logs the statistic, shows the above-all notice and goes to "/meetings".
TEST_F(PreMeetingPageControllerTest, SuccessfulSaveTakesTheNewIdReloadsTheListAndLeaves)
{
    m_host.fields.title = QStringLiteral("周会");
    test::runTask(m_state->saveDraft());

    EXPECT_EQ(m_state->draftMeetingId(), QStringLiteral("saved-1"));
    EXPECT_FALSE(m_state->savingDraft());
    EXPECT_TRUE(m_state->reportedFields().isEmpty());
    EXPECT_EQ(m_listLoads, 1);
    EXPECT_TRUE(m_stats.contains(QStringLiteral("premeeting_draft_saved")));
    EXPECT_EQ(m_host.aboveAll, QList<QString>{QStringLiteral("已暂存，可在会议记录中找到")});
    EXPECT_EQ(m_host.locations, QList<QString>{QStringLiteral("/meetings")});
    // Saving keeps the form.
    EXPECT_EQ(m_form->state().title, QStringLiteral("周会"));
}

struct SaveFailureCase {
    const char* name;
    bool apiError;
    QString shown;
};

void PrintTo(const SaveFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveFailureTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailureTest, ShowsTheErrorAndStays)
{
    const SaveFailureCase& c = GetParam();
    // The rows choose between a core API error and an unexpected std::runtime_error. WillOnce also
    // makes a second save call fail the test.
    EXPECT_CALL(*m_meetingsPort, meetingSaveDraft(_, _, _, _, _)).WillOnce([&c] {
        return c.apiError ? failing<QString>(coreError()) : failing<QString>(std::runtime_error("broken"));
    });
    openOn(QStringLiteral("d1"));
    test::runTask(m_state->saveDraft());

    // In both rows there is exactly one error notice. The draft id stays "d1", and the page does
    // not navigate.
    EXPECT_EQ(m_host.notices, (QList<Notice>{Notice{c.shown, PreMeetingNotice::error}}));
    EXPECT_EQ(m_state->draftMeetingId(), QStringLiteral("d1"));
    EXPECT_FALSE(m_state->savingDraft());
    EXPECT_TRUE(m_host.locations.isEmpty());
}

// The core error shows its converted user message, and any other exception shows the generic retry
// text.
INSTANTIATE_TEST_SUITE_P(Rows, SaveFailureTest,
                         testing::Values(SaveFailureCase{"CoreError", true,
                                                         CfException::fromApiError(coreError()).userMessage()},
                                         SaveFailureCase{"Unexpected", false, QStringLiteral("暂存失败，请重试")}),
                         caseName<SaveFailureCase>);

// A completer holds the save open, so a second press and the page going away can both happen
// before the result arrives.
TEST_F(PreMeetingPageControllerTest, SaveOnAPageThatWentAwayChangesNothingMore)
{
    Completer<QString> saved;
    EXPECT_CALL(*m_meetingsPort, meetingSaveDraft(_, _, _, _, _)).WillOnce([&saved] { return saved.task(); });
    bool done = false;
    // The wrapper marks done only after saveDraft has finished, which proves the held save
    // finishes rather than hanging.
    auto run = [](PreMeetingPageController& state, bool& flag) -> QCoro::Task<void> {
        co_await state.saveDraft();
        flag = true;
    };
    QCoro::Task<void> saving = run(*m_state, done);
    EXPECT_TRUE(m_state->savingDraft());
    // A second press while the save runs is dropped.
    test::runTask(m_state->saveDraft());
    // The page disappears before the id arrives. The controller still clears savingDraft, but it
    // neither reloads the list nor navigates.
    m_host.shown = false;
    saved.complete(QStringLiteral("saved-2"));
    test::runTask(std::move(saving));
    EXPECT_TRUE(done);
    EXPECT_FALSE(m_state->savingDraft());
    EXPECT_EQ(m_listLoads, 0);
    EXPECT_TRUE(m_host.locations.isEmpty());
}

// --- the consent before a start ---

struct ConsentCase {
    const char* name;
    std::optional<QString> storedConsent;  // none: never answered
    bool consentReadFails;
    RecordingConsentAnswer answer;
    std::optional<QString> storedEnabled;
    bool asked;
    QList<QString> written;
    QList<bool> recordingEnabled;
};

void PrintTo(const ConsentCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConsentFlowTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentFlowTest, AsksOnceStoresTheAnswerAndStartsWhatever)
{
    // Each row seeds the stored consent, a failing consent read, a stored recording switch and the
    // dialog answer. The cloud stays on, so every row must end at "/meeting" with a form and a
    // cloud pass.
    const ConsentCase& c = GetParam();
    if (c.storedConsent)
        m_stored[QStringLiteral("recording_consent")] = *c.storedConsent;
    if (c.consentReadFails)
        m_failingKeys.insert(QStringLiteral("recording_consent"));
    if (c.storedEnabled)
        m_stored[QStringLiteral("recording_enabled")] = *c.storedEnabled;
    m_host.answer = c.answer;

    test::runTask(m_state->enterMeeting());

    EXPECT_EQ(m_host.consentAsked, c.asked ? 1 : 0);
    EXPECT_EQ(m_written, c.written);
    EXPECT_EQ(m_recordingEnabled, c.recordingEnabled);
    EXPECT_EQ(m_host.locations, QList<QString>{QStringLiteral("/meeting")});
    EXPECT_NE(startedForm(), nullptr);
    EXPECT_EQ(startedPass(), std::optional(StartGatePass::cloud));
}

// These match configSet's "key=value" log format.
const QString kConsentTrue = QStringLiteral("recording_consent=true");
const QString kConsentFalse = QStringLiteral("recording_consent=false");
const QString kEnabledTrue = QStringLiteral("recording_enabled=true");

// The dialog appears only when no consent is stored or the consent read fails. Deny writes only
// the refusal, and dismissed writes nothing. A stored answer of either value skips the dialog, and
// a stored switch value then reaches the listener as read, so "false" becomes false.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConsentFlowTest,
    testing::Values(
        // Agreeing stores both flags; the store holds no enabled value in the
        // scripted core, so the read afterwards changes nothing more.
        ConsentCase{"AgreeStoresConsentAndEnables", std::nullopt, false, RecordingConsentAnswer::agree, std::nullopt,
                    true, {kConsentTrue, kEnabledTrue}, {true}},
        ConsentCase{"DenyStoresOnlyTheRefusal", std::nullopt, false, RecordingConsentAnswer::deny, std::nullopt, true,
                    {kConsentFalse}, {}},
        ConsentCase{"DismissedStoresNothing", std::nullopt, false, RecordingConsentAnswer::dismissed, std::nullopt,
                    true, {}, {}},
        ConsentCase{"UnreadableConsentAsks", std::nullopt, true, RecordingConsentAnswer::deny, std::nullopt, true,
                    {kConsentFalse}, {}},
        ConsentCase{"StoredFalseSkipsTheDialog", QStringLiteral("false"), false, RecordingConsentAnswer::agree,
                    std::nullopt, false, {}, {}},
        ConsentCase{"StoredEnabledIsApplied", QStringLiteral("true"), false, RecordingConsentAnswer::agree,
                    QStringLiteral("false"), false, {}, {false}},
        ConsentCase{"StoredEnabledTrueIsApplied", QStringLiteral("false"), false, RecordingConsentAnswer::agree,
                    QStringLiteral("true"), false, {}, {true}}),
    caseName<ConsentCase>);

// The consent write fails, yet the switch write and the listener still get true. One error notice
// joins the fixed prefix to the converted core message, and the start still happens.
TEST_F(PreMeetingPageControllerTest, AnAnswerThatCouldNotBeStoredIsReportedAndTheMeetingStillStarts)
{
    m_failingWrites.insert(QStringLiteral("recording_consent"));
    m_host.answer = RecordingConsentAnswer::agree;

    test::runTask(m_state->enterMeeting());

    EXPECT_EQ(m_written, QList<QString>{kEnabledTrue});
    EXPECT_EQ(m_recordingEnabled, QList<bool>{true});
    const Notice unsaved{QStringLiteral("录音设置保存失败，重启后可能回退：") +
                             CfException::fromApiError(coreError()).userMessage(),
                         PreMeetingNotice::error};
    EXPECT_EQ(m_host.notices, QList<Notice>{unsaved});
    EXPECT_EQ(m_host.locations, QList<QString>{QStringLiteral("/meeting")});
}

// The switch write fails but the consent write succeeds. The failure yields a single notice with
// the same prefix, and the start continues.
TEST_F(PreMeetingPageControllerTest, ASwitchThatCouldNotBeStoredIsReportedOnceAndTheMeetingStillStarts)
{
    m_failingWrites.insert(QStringLiteral("recording_enabled"));
    m_host.answer = RecordingConsentAnswer::agree;

    test::runTask(m_state->enterMeeting());

    EXPECT_EQ(m_written, QList<QString>{kConsentTrue});
    EXPECT_EQ(m_recordingEnabled, QList<bool>{true}) << "the choice holds for this session";
    const Notice unsaved{QStringLiteral("录音设置保存失败，重启后可能回退：") +
                             CfException::fromApiError(coreError()).userMessage(),
                         PreMeetingNotice::error};
    EXPECT_EQ(m_host.notices, QList<Notice>{unsaved});
    EXPECT_EQ(m_host.locations, QList<QString>{QStringLiteral("/meeting")});
}

// With consent stored, no dialog appears. The title " 评审 " is trimmed. The enumeration comma
// splits the one names entry into two people, and the empty role becomes no role. The opened draft
// id "d7" travels with the form.
TEST_F(PreMeetingPageControllerTest, StartHandsOnTheCollectedFormWithTheDraftId)
{
    openOn(QStringLiteral("d7"));
    m_stored[QStringLiteral("recording_consent")] = QStringLiteral("true");
    m_host.fields = {QStringLiteral(" 评审 "), QStringLiteral("议程"), {QStringLiteral("王五、赵六")}, {QString()}};
    m_form->addParticipant();
    m_form->addMaterial(inputMaterial("m1"));
    m_state->reportMaterialsSelected();

    test::runTask(m_state->enterMeeting());

    const std::shared_ptr<const PreMeetingForm> form = startedForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title, QStringLiteral("评审"));
    EXPECT_EQ(form->agenda, QStringLiteral("议程"));
    EXPECT_EQ(*form->participants,
              (QList<Participant>{{QStringLiteral("王五"), std::nullopt}, {QStringLiteral("赵六"), std::nullopt}}));
    EXPECT_EQ(*form->materials, QList<PreMeetingMaterialInput>{inputMaterial("m1")});
    EXPECT_EQ(form->meetingId, QStringLiteral("d7"));
    // Starting clears what was reported, here the material selection.
    EXPECT_TRUE(m_state->reportedFields().isEmpty());
}

// A stored refusal skips the dialog. The participant and material lists are still present, only
// empty, and the meeting id is none because no draft was opened.
TEST_F(PreMeetingPageControllerTest, EmptyFormStartsWithNothing)
{
    m_stored[QStringLiteral("recording_consent")] = QStringLiteral("false");
    test::runTask(m_state->enterMeeting());
    const std::shared_ptr<const PreMeetingForm> form = startedForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->title.isEmpty());
    EXPECT_TRUE(form->agenda.isEmpty());
    EXPECT_TRUE(form->participants->isEmpty());
    EXPECT_TRUE(form->materials->isEmpty());
    EXPECT_EQ(form->meetingId, std::nullopt);
}

TEST_F(PreMeetingPageControllerTest, StartWhosePageWentAwayDuringTheDialogGoesNowhere)
{
    Completer<RecordingConsentAnswer> answered;
    // Forwards to m_host except for the consent dialog, which waits on the test's completer. This
    // lets the page go away while the dialog is open.
    class GatedHost final : public PreMeetingPageHost {
    public:
        // Keeps references to the test's locals, which outlive the controller built on this host.
        explicit GatedHost(FakeHost& inner, Completer<RecordingConsentAnswer>& gate) : m_inner(inner), m_gate(gate) {}
        bool isShown() const override { return m_inner.isShown(); }
        PreMeetingFieldTexts fieldTexts() const override { return {}; }
        void showFields(const QString&, const QString&, const QList<Participant>&) override {}
        void notify(const QString& message, PreMeetingNotice kind) override { m_inner.notify(message, kind); }
        void notifyErrorWithRetry(const QString&) override {}
        void notifyAboveAll(const QString&) override {}
        QCoro::Task<RecordingConsentAnswer> askRecordingConsent() override { return m_gate.task(); }
        QCoro::Task<CloudOffChoice> offerCloudSettings() override { return m_inner.offerCloudSettings(); }
        void openCloudSettings() override { m_inner.openCloudSettings(); }
        void go(const QString& location, RouteArgument argument) override { m_inner.go(location, std::move(argument)); }

    private:
        FakeHost& m_inner;
        Completer<RecordingConsentAnswer>& m_gate;
    };
    GatedHost host(m_host, answered);
    m_state = std::make_unique<PreMeetingPageController>(services(), host, std::nullopt);
    // The start runs up to the consent await and stops there until the completer is completed.
    QCoro::Task<void> starting = m_state->enterMeeting();
    auto driver = [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await task; };
    QCoro::Task<void> driven = driver(std::move(starting));
    // The page hides before the answer arrives. An agree answer then stores nothing and does not
    // navigate.
    m_host.shown = false;
    answered.complete(RecordingConsentAnswer::agree);
    test::runTask(std::move(driven));
    EXPECT_TRUE(m_written.isEmpty());
    EXPECT_TRUE(m_host.locations.isEmpty());
}

// --- the cloud features off ---

struct CloudOffCase {
    const char* name;
    std::optional<bool> answer;
    QList<QString> dialogs;
    int settingsOpened;
    QList<QString> locations;
};

void PrintTo(const CloudOffCase& c, std::ostream* out)
{
    *out << c.name;
}

class CloudOffStartTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<CloudOffCase> {};

// The notice comes before the recording consent: the user decides on the
// local recording knowing that it is all the meeting will keep.
TEST_P(CloudOffStartTest, SaysSoBeforeTheRecordingConsent)
{
    // Cloud off, and consent would be agreed if asked, so only the cloud choice decides whether
    // the consent dialog appears and the start goes ahead.
    const CloudOffCase& c = GetParam();
    m_cloudOn = false;
    m_host.cloudAnswer = c.answer;
    m_host.answer = RecordingConsentAnswer::agree;

    test::runTask(m_state->enterMeeting());

    EXPECT_EQ(m_host.dialogs, c.dialogs);
    EXPECT_EQ(m_host.cloudSettingsOpened, c.settingsOpened);
    EXPECT_EQ(m_host.locations, c.locations);
    // A start that did not happen must not have stored a consent. One that did happen must carry
    // the local-only pass.
    if (c.locations.isEmpty()) {
        EXPECT_TRUE(m_written.isEmpty()) << "nothing is stored for a start that did not happen";
    } else {
        EXPECT_EQ(startedPass(), std::optional(StartGatePass::localOnly))
            << "the meeting page is told the start is without the cloud";
    }
}

const QString kCloudOff = QStringLiteral("cloud features off");
const QString kRecordingConsent = QStringLiteral("recording consent");

// Starting locally shows both dialogs and goes. Opening the settings and cancelling both stop
// after the cloud notice, and only the first of them opens the settings.
INSTANTIATE_TEST_SUITE_P(
    Rows, CloudOffStartTest,
    testing::Values(CloudOffCase{"StartedAllTheSame", false, {kCloudOff, kRecordingConsent}, 0, {QStringLiteral("/meeting")}},
                    CloudOffCase{"ToTheSettings", true, {kCloudOff}, 1, {}},
                    CloudOffCase{"Cancelled", std::nullopt, {kCloudOff}, 0, {}}),
    caseName<CloudOffCase>);

TEST_F(PreMeetingPageControllerTest, WithTheCloudFeaturesOnOrUnknownNoNoticeIsShown)
{
    // In the first pass the cloud is on. In the second, the cloud check fails, and that is treated
    // like on.
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "on" : "unreadable");
        // The host is reset in place, so the controller's reference sees fresh records in each
        // pass.
        m_host = FakeHost{};
        if (!readable)
            ON_CALL(*m_settings, cloudFeaturesEnabled()).WillByDefault([] { return failing<bool>(coreError()); });
        // Stored consent keeps the consent dialog out, so any dialog would have to be the cloud
        // notice.
        m_stored[QStringLiteral("recording_consent")] = QStringLiteral("true");
        test::runTask(m_state->enterMeeting());
        EXPECT_TRUE(m_host.dialogs.isEmpty());
        EXPECT_EQ(m_host.locations, QList<QString>{QStringLiteral("/meeting")});
        EXPECT_EQ(startedPass(), std::optional(StartGatePass::cloud));
    }
}

// --- draft loads ---

TEST_F(PreMeetingPageControllerTest, LoadFillsTheFormAndTheFields)
{
    // The list returns one draft with no agenda and one participant who has a role.
    m_meetings = {draftMeeting(QStringLiteral("d1"), QStringLiteral("周会"), std::nullopt,
                               QList<Participant>{{QStringLiteral("张三"), QStringLiteral("主持")}})};
    // Expects exactly one material listing, for "d1". The stored material must come back as its
    // input form.
    EXPECT_CALL(*m_materialsPort, listPreMeetingMaterials(QStringLiteral("d1"))).WillOnce([](const QString& id) {
        return ready(QList<PreMeetingMaterial>{storedMaterial(id, "m1")});
    });
    openOn(QStringLiteral("d1"));
    test::runTask(m_state->loadDraft(QStringLiteral("d1")));

    // A missing agenda becomes an empty string in the form. The host fields show the title, the
    // name and the role, and one info notice reports the load.
    EXPECT_EQ(m_form->state().title, QStringLiteral("周会"));
    EXPECT_EQ(m_form->state().agenda, QString());
    EXPECT_EQ(m_form->state().materials, QList<PreMeetingMaterialInput>{inputMaterial("m1")});
    EXPECT_EQ(m_host.fields.title, QStringLiteral("周会"));
    EXPECT_EQ(m_host.fields.names, QList<QString>{QStringLiteral("张三")});
    EXPECT_EQ(m_host.fields.roles, QList<QString>{QStringLiteral("主持")});
    EXPECT_EQ(m_host.notices, (QList<Notice>{Notice{QStringLiteral("已加载暂存的会前信息"), PreMeetingNotice::info}}));
    EXPECT_FALSE(m_state->loadingDraft());
    EXPECT_FALSE(m_state->materialsLoadFailed());
}

struct LoadFailureCase {
    const char* name;
    bool listFails;
    Notice shown;
};

void PrintTo(const LoadFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoadFailureTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<LoadFailureCase> {};

// The title is set before openOn. The shared form survives the controller swap, so this tests that
// a failed load leaves earlier input alone.
TEST_P(LoadFailureTest, LeavesTheFormAsItWas)
{
    const LoadFailureCase& c = GetParam();
    m_listFails = c.listFails;
    m_form->setTitle(QStringLiteral("之前"));
    openOn(QStringLiteral("gone"));
    test::runTask(m_state->loadDraft(QStringLiteral("gone")));
    EXPECT_EQ(m_host.notices, QList<Notice>{c.shown});
    EXPECT_EQ(m_form->state().title, QStringLiteral("之前"));
    EXPECT_EQ(m_state->draftMeetingId(), QStringLiteral("gone"));
    EXPECT_FALSE(m_state->loadingDraft());
}

// A failing list gives the error notice. An empty list means draft "gone" is not found, which
// gives the info notice. In both cases the id stays "gone".
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadFailureTest,
    testing::Values(LoadFailureCase{"ListFails", true, {QStringLiteral("会议列表加载失败，请重试"), PreMeetingNotice::error}},
                    LoadFailureCase{"DraftMissing", false, {QStringLiteral("草稿不存在或已失效"), PreMeetingNotice::info}}),
    caseName<LoadFailureCase>);

TEST_F(PreMeetingPageControllerTest, UnreadableMaterialsBlockSaveAndStartUntilARetryReadsThem)
{
    // The draft itself loads, but its materials fail until the flag is cleared.
    m_meetings = {draftMeeting(QStringLiteral("d1"), QStringLiteral("周会"), QStringLiteral("议程"), std::nullopt)};
    bool materialsFail = true;
    // The flag is captured by reference, so clearing it later changes the next listing.
    ON_CALL(*m_materialsPort, listPreMeetingMaterials(_)).WillByDefault([&materialsFail](const QString& id) {
        return materialsFail ? failing<QList<PreMeetingMaterial>>(coreError())
                             : ready(QList<PreMeetingMaterial>{storedMaterial(id, "m1")});
    });
    // Consent is stored so the blocked start can't stop at a dialog instead.
    m_stored[QStringLiteral("recording_consent")] = QStringLiteral("true");
    openOn(QStringLiteral("d1"));
    test::runTask(m_state->loadDraft(QStringLiteral("d1")));

    // The title loads while the materials stay empty. The failure offers exactly one retry.
    EXPECT_TRUE(m_state->materialsLoadFailed());
    EXPECT_EQ(m_form->state().title, QStringLiteral("周会"));
    EXPECT_TRUE(m_form->state().materials.isEmpty());
    EXPECT_EQ(m_host.notices.last(), (Notice{QStringLiteral("草稿材料读取失败，已阻止保存以防覆盖"), PreMeetingNotice::error}));
    EXPECT_EQ(m_host.retriesOffered, 1);

    m_host.notices.clear();
    // Both actions are refused while the materials are unread, each with its own notice. Nothing
    // is saved, and the page does not navigate.
    test::runTask(m_state->saveDraft());
    test::runTask(m_state->enterMeeting());
    EXPECT_TRUE(m_saves.isEmpty());
    EXPECT_TRUE(m_host.locations.isEmpty());
    EXPECT_EQ(m_host.notices,
              (QList<Notice>{{QStringLiteral("材料读取失败，请重试加载成功后再保存（防覆盖已有材料）"), PreMeetingNotice::error},
                             {QStringLiteral("材料读取失败，请重试加载成功后再开始会议（防覆盖已有材料）"),
                              PreMeetingNotice::error}}));

    // Once the materials read again, a retry loads "m1", and a save goes through exactly once.
    materialsFail = false;
    test::runTask(m_state->retryDraftLoad());
    ASSERT_FALSE(m_state->loadingDraft());
    EXPECT_FALSE(m_state->materialsLoadFailed());
    EXPECT_EQ(m_form->state().materials, QList<PreMeetingMaterialInput>{inputMaterial("m1")});
    test::runTask(m_state->saveDraft());
    EXPECT_EQ(m_saves.size(), 1);
}

TEST_F(PreMeetingPageControllerTest, SwitchingDraftsWhileOneLoadsAppliesOnlyTheNewestAndStaysBlockedUntilItEnds)
{
    m_meetings = {draftMeeting(QStringLiteral("A"), QStringLiteral("草稿A"), std::nullopt, std::nullopt),
                  draftMeeting(QStringLiteral("B"), QStringLiteral("草稿B"), std::nullopt, std::nullopt)};
    Completer<QList<PreMeetingMaterial>> materialsA;
    Completer<QList<PreMeetingMaterial>> materialsB;
    // Each draft's materials wait on their own completer, so the test chooses which load ends
    // first.
    ON_CALL(*m_materialsPort, listPreMeetingMaterials(_)).WillByDefault([&](const QString& id) {
        return id == QStringLiteral("A") ? materialsA.task() : materialsB.task();
    });
    openOn(QStringLiteral("A"));
    auto driver = [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await task; };
    QCoro::Task<void> loadingA = driver(m_state->loadDraft(QStringLiteral("A")));
    // Waits until draft A's load has reached the materials call. The draft is then loading, and
    // the buttons must be off.
    ASSERT_TRUE(test::waitUntil([&] { return materialsA.isAwaited(); }));
    EXPECT_FALSE(m_state->actionsEnabled());

    // Moving to another draft asks for a load. The B load starts while A's is still open.
    EXPECT_EQ(m_state->changeDraftMeetingId(QStringLiteral("B")), PreMeetingPageController::ParameterChange::loadDraft);
    QCoro::Task<void> loadingB = driver(m_state->loadDraft(QStringLiteral("B")));
    ASSERT_TRUE(test::waitUntil([&] { return materialsB.isAwaited(); }));

    // A finishes first. Its result is dropped, so the title stays empty. Loading stays set, and
    // the save is refused while B is pending.
    materialsA.complete({storedMaterial(QStringLiteral("A"), "a1")});
    test::runTask(std::move(loadingA));
    EXPECT_TRUE(m_form->state().title.isEmpty());
    // The older load ending does not free the buttons while B still loads.
    EXPECT_TRUE(m_state->loadingDraft());
    EXPECT_FALSE(m_state->actionsEnabled());
    test::runTask(m_state->saveDraft());
    EXPECT_TRUE(m_saves.isEmpty());

    // Only B's result fills the form, and only then do the actions come back.
    materialsB.complete({storedMaterial(QStringLiteral("B"), "b1")});
    test::runTask(std::move(loadingB));
    EXPECT_EQ(m_form->state().title, QStringLiteral("草稿B"));
    EXPECT_EQ(m_form->state().materials.size(), 1);
    EXPECT_EQ(m_form->state().materials.first().materialId, QStringLiteral("b1"));
    EXPECT_TRUE(m_state->actionsEnabled());
}

TEST_F(PreMeetingPageControllerTest, ASecondLoadWhileOneRunsIsDropped)
{
    // The gate holds the first load at the list, so the second call arrives while it is in
    // progress.
    m_listGate.emplace();
    openOn(QStringLiteral("d1"));
    auto driver = [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await task; };
    QCoro::Task<void> first = driver(m_state->loadDraft(QStringLiteral("d1")));
    test::runTask(m_state->loadDraft(QStringLiteral("d1")));
    // The second call returns without loading the list again.
    EXPECT_EQ(m_listLoads, 1);
    // An empty list ends the held load as draft not found, and loading is cleared.
    m_listGate->complete(Success(QList<Meeting>{}));
    test::runTask(std::move(first));
    EXPECT_FALSE(m_state->loadingDraft());
}

// --- the page parameter ---

struct ParameterCase {
    const char* name;
    std::optional<QString> from;
    std::optional<QString> to;
    PreMeetingPageController::ParameterChange change;
};

void PrintTo(const ParameterCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParameterChangeTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<ParameterCase> {};

TEST_P(ParameterChangeTest, DecidesWhatTheShownPageDoes)
{
    // A title is reported as filled first, so the test can see whether the change keeps or clears
    // the reported fields.
    const ParameterCase& c = GetParam();
    openOn(c.from);
    m_form->setTitle(QStringLiteral("标题"));
    m_state->reportFormFilled(m_state->collectForm());
    const bool reportedBefore = !m_state->reportedFields().isEmpty();

    // The new id is adopted in every row. Only a change that does nothing keeps the reported
    // fields.
    EXPECT_EQ(m_state->changeDraftMeetingId(c.to), c.change);
    EXPECT_EQ(m_state->draftMeetingId(), c.to);
    if (c.change == PreMeetingPageController::ParameterChange::none)
        EXPECT_EQ(!m_state->reportedFields().isEmpty(), reportedBefore);
    else
        EXPECT_TRUE(m_state->reportedFields().isEmpty());
}

// The same draft, or still no draft, does nothing. Dropping the draft resets the form. Moving to
// any draft, from none or from another, loads it.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParameterChangeTest,
    testing::Values(
        ParameterCase{"SameDraft", QStringLiteral("d1"), QStringLiteral("d1"), PreMeetingPageController::ParameterChange::none},
        ParameterCase{"StillNoDraft", std::nullopt, std::nullopt, PreMeetingPageController::ParameterChange::none},
        ParameterCase{"DraftToNone", QStringLiteral("d1"), std::nullopt, PreMeetingPageController::ParameterChange::resetForm},
        ParameterCase{"NoneToDraft", std::nullopt, QStringLiteral("d2"), PreMeetingPageController::ParameterChange::loadDraft},
        ParameterCase{"OtherDraft", QStringLiteral("d1"), QStringLiteral("d2"),
                      PreMeetingPageController::ParameterChange::loadDraft}),
    caseName<ParameterCase>);

// Both the shared form and the page's fields end up empty after resetForm.
TEST_F(PreMeetingPageControllerTest, ResetEmptiesTheFormAndTheFields)
{
    m_form->setTitle(QStringLiteral("旧"));
    m_form->addParticipant();
    m_host.fields = {QStringLiteral("旧"), QStringLiteral("议程"), {QStringLiteral("甲")}, {QString()}};
    m_state->resetForm();
    EXPECT_TRUE(m_form->state().title.isEmpty());
    EXPECT_TRUE(m_form->state().participants.isEmpty());
    EXPECT_TRUE(m_host.fields.title.isEmpty());
    EXPECT_TRUE(m_host.fields.names.isEmpty());
}

// --- when the buttons work ---

struct EnabledCase {
    bool converting;
    bool loading;
    bool enabled;
};

class ActionsEnabledTest : public PreMeetingPageControllerTest, public testing::WithParamInterface<EnabledCase> {};

// The gate holds a load open only in rows that ask for one, and the conversion flag is set
// directly.
TEST_P(ActionsEnabledTest, OnlyWithoutConversionOrLoad)
{
    const EnabledCase& c = GetParam();
    m_listGate.emplace();
    openOn(QStringLiteral("d1"));
    auto driver = [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await task; };
    std::optional<QCoro::Task<void>> loading;
    if (c.loading)
        loading.emplace(driver(m_state->loadDraft(QStringLiteral("d1"))));
    m_state->setMaterialsConverting(c.converting);
    EXPECT_EQ(m_state->actionsEnabled(), c.enabled);
    // The gate is released and any load is driven to its end, so no task is left waiting after the
    // check.
    m_listGate->complete(Success(QList<Meeting>{}));
    if (loading)
        test::runTask(std::move(*loading));
}

// Actions are enabled only when nothing is converting and no draft is loading.
INSTANTIATE_TEST_SUITE_P(Rows, ActionsEnabledTest,
                         testing::Values(EnabledCase{false, false, true}, EnabledCase{true, false, false},
                                         EnabledCase{false, true, false}, EnabledCase{true, true, false}));

// --- statistics ---

TEST_F(PreMeetingPageControllerTest, FilledFieldsAreReportedOnceUntilEmptied)
{
    // The agenda of 60 letters lands in the 50_200 bucket. The ASCII commas split one entry into
    // three people, giving 3_5, and the two materials give "2".
    m_host.fields = {QStringLiteral("标题"), QString(60, QLatin1Char('a')),
                     {QStringLiteral("甲,乙,丙")}, {QString()}};
    m_form->addParticipant();
    m_form->addMaterial(inputMaterial("m1"));
    m_form->addMaterial(inputMaterial("m2"));
    m_state->reportFormFilled(m_state->collectForm());
    // The second report of the same form logs nothing more, so each field appears once, together
    // with its bucket.
    m_state->reportFormFilled(m_state->collectForm());
    EXPECT_EQ(m_stats, (QList<QString>{
                           QStringLiteral("premeeting_field_filled field=title"),
                           QStringLiteral("premeeting_field_filled field=agenda"),
                           QStringLiteral("premeeting_agenda_depth len=50_200"),
                           QStringLiteral("premeeting_field_filled field=participants"),
                           QStringLiteral("premeeting_participant_count cnt=3_5"),
                           QStringLiteral("premeeting_field_filled field=materials"),
                           QStringLiteral("premeeting_material_count cnt=2"),
                       }));
}

TEST_F(PreMeetingPageControllerTest, AnAgendaOfSpacesIsNotReportedAsFilled)
{
    // An agenda of only spaces is not counted as filled. With no title, participants or materials,
    // nothing is logged.
    m_host.fields = {QString(), QStringLiteral("    "), {}, {}};
    m_state->reportFormFilled(m_state->collectForm());
    EXPECT_TRUE(m_stats.isEmpty());
}

struct BucketCase {
    // Holds a bucket function with one input and the label it must return.
    QString (*bucket)(qsizetype);
    qsizetype value;
    const char* expected;
};

// Converts agendaDepthBucket's int parameter to the qsizetype signature that the other bucket
// functions share in the table.
QString agendaBucket(qsizetype runes)
{
    return agendaDepthBucket(static_cast<int>(runes));
}

class BucketTest : public testing::TestWithParam<BucketCase> {};

TEST_P(BucketTest, PutsTheCountInItsBucket)
{
    EXPECT_EQ(GetParam().bucket(GetParam().value), QString::fromLatin1(GetParam().expected));
}

// These rows pin the bucket edges. Agenda 49 is lt_50, 50 and 200 are 50_200, and 201 is gt_200.
// Participants 3 to 5 share a bucket and 6 is gt_5. Materials up to 3 keep their own count and 4
// is gt_3.
INSTANTIATE_TEST_SUITE_P(
    Rows, BucketTest,
    testing::Values(BucketCase{agendaBucket, 49, "lt_50"}, BucketCase{agendaBucket, 50, "50_200"},
                    BucketCase{agendaBucket, 200, "50_200"}, BucketCase{agendaBucket, 201, "gt_200"},
                    BucketCase{participantCountBucket, 1, "1"}, BucketCase{participantCountBucket, 2, "2"},
                    BucketCase{participantCountBucket, 3, "3_5"}, BucketCase{participantCountBucket, 5, "3_5"},
                    BucketCase{participantCountBucket, 6, "gt_5"}, BucketCase{materialCountBucket, 1, "1"},
                    BucketCase{materialCountBucket, 3, "3"}, BucketCase{materialCountBucket, 4, "gt_3"}));

} // namespace
} // namespace cf
