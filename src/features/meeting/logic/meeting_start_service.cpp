#include "features/meeting/logic/meeting_start_service.h"

#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

QCoro::Task<CloudFeaturesState> MeetingStartService::cloudFeatures() const
{
    return readCloudFeatures(m_settings);
}

const Provider<std::shared_ptr<const MeetingStartService>> meetingStartServiceProvider(
    "meetingStartServiceProvider", [](Ref ref) -> std::shared_ptr<const MeetingStartService> {
        return std::make_shared<MeetingStartService>(ref.watch(apiPortProvider));
    });

} // namespace cf
