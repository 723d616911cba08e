/*
 * Runs the transcript port's two speaker calls through guardServiceCall, which hands back each
 * outcome as a Result. It also registers a provider that builds the service over the API port.
 */
#include "features/speakers/logic/speaker_service.h"

#include <cstdint>
#include <utility>

#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("speaker");

} // namespace

SpeakerService::SpeakerService(std::shared_ptr<const TranscriptPort> port)
    : m_port(std::move(port))
{
}

QCoro::Task<Result<QList<Speaker>>> SpeakerService::get(QString meetingId) const
{
    // The call captures by reference only: see src/platform/async/README.md.
    const std::shared_ptr<const TranscriptPort> port = m_port;
    co_return co_await guardServiceCall(kTag, QStringLiteral("get"), [&] { return port->getSpeakers(meetingId); });
}

QCoro::Task<Result<void>> SpeakerService::label(QString meetingId, int speakerId, std::optional<QString> label) const
{
    // The port takes an unsigned id, and a negative one would wrap to a very large number. It is
    // refused here with an internal error before any port call is made.
    if (speakerId < 0) {
        cfWarn(kTag, QStringLiteral("label refused: speaker ") + QString::number(speakerId) + QStringLiteral(" of ")
                         + meetingId + QStringLiteral(" is not identified"));
        co_return Result<void>(Fail(CfException(CfErrorCode::internalError, QStringLiteral("未识别的说话人无法标注"))));
    }
    const std::shared_ptr<const TranscriptPort> port = m_port;
    const Result<void> result = co_await guardServiceCall(kTag, QStringLiteral("label"), [&] {
        return port->speakerLabel(meetingId, static_cast<std::uint32_t>(speakerId), label);
    });
    // Each stored name is logged with its meeting and speaker id, but the name itself is not
    // logged.
    if (result.isSuccess())
        cfInfo(kTag, QStringLiteral("labeled ") + meetingId + QStringLiteral(" sp=") + QString::number(speakerId));
    co_return result;
}

const Provider<std::shared_ptr<const SpeakerService>> speakerServiceProvider(
    "speakerServiceProvider", [](Ref ref) -> std::shared_ptr<const SpeakerService> {
        return std::make_shared<SpeakerService>(ref.watch(apiPortProvider));
    });

} // namespace cf
