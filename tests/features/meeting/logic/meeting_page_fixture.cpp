/*
 * Builds a provider container whose services wrap the fixture's NiceMock ports and two test-fed
 * streams, and gives every port call a ready default that a test can override. A test calls page()
 * to compose the controller, dispatches, then calls settle() so spawned tasks and queued stream
 * items run. Every stateChanged signal appends a snapshot to states, which statusTexts() later
 * condenses. meeting() and transcript() read their controllers from the same container, so they
 * see the same state the page acts on. Teardown drops the controller before settling, so the work
 * it leaves runs while the ports still exist.
 */
#include "features/meeting/logic/meeting_page_fixture.h"

#include <chrono>

namespace cf::test {

MeetingPageFixture::MeetingPageFixture()
{
    // Each factory captures this and builds its service from the fixture's own ports, so
    // expectations set on a port member reach the service the page uses. The overrides are
    // installed here, before any test reads a provider.
    container.overrideWith(meetingServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingService> {
        return std::make_shared<MeetingService>(meetingsPort, transcriptPort, nullptr);
    });
    container.overrideWith(configServiceProvider, [this](Ref) -> std::shared_ptr<const ConfigService> {
        return std::make_shared<ConfigService>(settingsPort);
    });
    container.overrideWith(hotwordServiceProvider, [this](Ref ref) -> std::shared_ptr<const HotwordService> {
        // The hotword service watches configServiceProvider, so it receives the overridden
        // ConfigService built on the same settings port.
        return std::make_shared<HotwordService>(hotwordsPort, nullptr, ref.watch(configServiceProvider));
    });
    container.overrideWith(speakerServiceProvider, [this](Ref) -> std::shared_ptr<const SpeakerService> {
        return std::make_shared<SpeakerService>(transcriptPort);
    });
    container.overrideWith(materialServiceProvider, [this](Ref) -> std::shared_ptr<const MaterialService> {
        return std::make_shared<MaterialService>(materialsPort);
    });
    container.overrideWith(cloudFeaturesServiceProvider, [this](Ref) -> std::shared_ptr<const CloudFeaturesService> {
        return std::make_shared<CloudFeaturesService>(settingsPort);
    });
    container.overrideWith(sensitiveConsentServiceProvider,
                           [this](Ref) -> std::shared_ptr<const SensitiveConsentService> {
                               return std::make_shared<SensitiveConsentService>(accountPort);
                           });
    container.overrideWith(transcriptServiceProvider, [this](Ref) -> std::shared_ptr<const TranscriptService> {
        return std::make_shared<TranscriptService>(meetingsPort, transcriptPort);
    });
    // Both streams are fixture members: emitState feeds meetingStates, and a test can add
    // transcript updates the same way.
    container.overrideWith(meetingStateStreamProvider, [this](Ref) { return meetingStates.stream(); });
    container.overrideWith(transcriptStreamProvider, [this](Ref) { return transcriptUpdates.stream(); });
    // The notice callback returns true for any text, so a root notice never stops a flow.
    container.overrideWith(rootInfoNoticeProvider,
                           [](Ref) -> RootInfoNotice { return [](const QString&) { return true; }; });

    using testing::_;
    // workTerms is read when the call happens, not when the default is set, so a test may assign
    // it any time before the flow runs.
    ON_CALL(*settingsPort, getWorkBackground()).WillByDefault([this] { return ready(workTerms); });
    ON_CALL(*settingsPort, cloudFeaturesEnabled()).WillByDefault([] { return ready(true); });
    ON_CALL(*accountPort, sensitiveConsentVersion()).WillByDefault([] { return ready(std::optional<QString>()); });
    ON_CALL(*accountPort, giveSensitiveConsent(_)).WillByDefault([](const QString&) { return readyVoid(); });
    // Together with meetingStart echoing its id back, a plain start ends up with "new-id" as its
    // meeting and current recording.
    ON_CALL(*meetingsPort, generateMeetingId()).WillByDefault([] { return ready(QStringLiteral("new-id")); });
    ON_CALL(*meetingsPort, meetingStart(_, _, _, _, _, _))
        .WillByDefault([](const QString& id, const auto&, const auto&, const auto&, const auto&, const auto&) {
            return ready(id);
        });
    ON_CALL(*meetingsPort, markMeetingAborted(_)).WillByDefault([](const QString&) { return readyVoid(); });
    ON_CALL(*hotwordsPort, hotwordExtract(_, _)).WillByDefault([](const QString&, bool) { return ready(QList<Hotword>{}); });
    ON_CALL(*hotwordsPort, createPhrases(_, _)).WillByDefault([](const QList<Hotword>&, const QString&) {
        return ready(PhrasesResponse{QStringLiteral("phrase-1"), true});
    });
    ON_CALL(*materialsPort, deletePreMeetingMaterials(_)).WillByDefault([](const QString&) { return readyVoid(); });
    ON_CALL(*materialsPort, insertPreMeetingMaterials(_, _))
        .WillByDefault([](const QString&, const QList<PreMeetingMaterialInput>&) {
            return ready(MaterialPersistSummary{0, 0});
        });
    ON_CALL(*transcriptPort, getFinalSegments(_)).WillByDefault([](const QString&) {
        return ready(QList<TranscriptSegment>{});
    });
    ON_CALL(*transcriptPort, getKeySegments(_)).WillByDefault([](const QString&) { return ready(QList<KeySegment>{}); });
    ON_CALL(*transcriptPort, getSpeakers(_)).WillByDefault([](const QString&) { return ready(QList<Speaker>{}); });
    ON_CALL(*meetingsPort, isDriverAlive()).WillByDefault([] { return ready(true); });
    ON_CALL(*meetingsPort, meetingResume(_)).WillByDefault([](const QString&) { return readyVoid(); });
    ON_CALL(*meetingsPort, meetingPosition(_)).WillByDefault([](const QString&) { return ready(std::int64_t{0}); });
    ON_CALL(*meetingsPort, meetingPause(_)).WillByDefault([](const QString&) { return readyVoid(); });
    // A successful end is the default; a test that needs a failure replaces it with its own
    // ON_CALL.
    ON_CALL(*meetingsPort, meetingEndFast(_)).WillByDefault([](const QString&) { return readyVoid(); });
    ON_CALL(*meetingsPort, listMeetings()).WillByDefault([] { return ready(QList<Meeting>{}); });
}

// Members are destroyed only after this body, so resetting the controller and then settling lets
// its leftover work finish against ports and a container that still exist.
MeetingPageFixture::~MeetingPageFixture()
{
    logic.reset();
    settle();
}

MeetingPageController& MeetingPageFixture::page(MeetingEntry entry)
{
    // Each call replaces the previous controller. The slot reads logic->state() at the moment of
    // the signal, so states records every intermediate state in order.
    logic = composeMeetingPageController(container, std::move(entry), host, clock.clock());
    QObject::connect(logic.get(), &MeetingPageController::stateChanged,
                     [this] { states.push_back(logic->state()); });
    return *logic;
}

void MeetingPageFixture::verifyAndClearPorts()
{
    testing::Mock::VerifyAndClearExpectations(meetingsPort.get());
    testing::Mock::VerifyAndClearExpectations(transcriptPort.get());
    testing::Mock::VerifyAndClearExpectations(hotwordsPort.get());
    testing::Mock::VerifyAndClearExpectations(materialsPort.get());
    testing::Mock::VerifyAndClearExpectations(settingsPort.get());
}

// A fixed 20 ms spin of the event loop. Work that needs longer than that is still pending when
// settle() returns.
void MeetingPageFixture::settle()
{
    spinFor(std::chrono::milliseconds(20));
}

std::shared_ptr<MeetingController> MeetingPageFixture::meeting()
{
    return container.controller(meetingControllerProvider);
}

std::shared_ptr<TranscriptController> MeetingPageFixture::transcript()
{
    return container.controller(transcriptControllerProvider);
}

// The recording flag is derived from the status, so only MeetingStateStatus::recording yields
// true. Settling afterwards lets listeners see the item before the test asserts.
void MeetingPageFixture::emitState(std::optional<QString> id, MeetingStateStatus status, bool persistFailed)
{
    meetingStates.add(MeetingState{std::move(id), status, status == MeetingStateStatus::recording, std::nullopt,
                                   persistFailed});
    settle();
}

// Only states with starting set count, and repeats of the last kept text are skipped. Example:
// starting texts A, A, B, A plus a non-starting C give {A, B, A}.
std::vector<QString> MeetingPageFixture::statusTexts() const
{
    std::vector<QString> out;
    for (const MeetingPageViewState& s : states) {
        if (s.starting && (out.empty() || out.back() != s.statusText))
            out.push_back(s.statusText);
    }
    return out;
}

} // namespace cf::test
