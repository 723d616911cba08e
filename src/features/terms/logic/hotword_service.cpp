#include "features/terms/logic/hotword_service.h"

#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

QCoro::Task<void> HotwordService::addUserCorrection(QString meetingId, QString word) const
{
    const std::shared_ptr<const HotwordsPort> hotwords = m_hotwords;
    co_await hotwords->hotwordUserCorrect(meetingId, word);
}

const Provider<std::shared_ptr<const HotwordService>> hotwordServiceProvider(
    "hotwordServiceProvider", [](Ref ref) -> std::shared_ptr<const HotwordService> {
        return std::make_shared<HotwordService>(ref.watch(apiPortProvider));
    });

} // namespace cf
