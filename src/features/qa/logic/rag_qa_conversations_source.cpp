/*
 * Adapts a ProviderContainer to RagQaConversationsSource. conversations() reads the current value
 * of ragQaConversationsProvider, and followAccounts() registers a listener on that provider that
 * discards the old and new values and only calls the caller's callback. The source holds just a
 * reference to the container, so the container must outlive every source composed from it.
 */
#include "features/qa/logic/rag_qa_conversations_source.h"

#include <optional>
#include <utility>

#include "features/qa/logic/rag_qa_controller.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

class ContainerConversationsSource final : public RagQaConversationsSource {
public:
    explicit ContainerConversationsSource(ProviderContainer& container)
        : m_container(container)
    {
    }

    std::shared_ptr<RagQaConversations> conversations() const override
    {
        return m_container.read(ragQaConversationsProvider);
    }

    void followAccounts(QObject* context, std::function<void()> changed) const override
    {
        // Both values handed to the listener are ignored, so a caller told of a change must call
        // conversations() again to get the new set.
        m_container.listen(ragQaConversationsProvider, context,
                           [changed = std::move(changed)](const std::optional<std::shared_ptr<RagQaConversations>>&,
                                                          const std::shared_ptr<RagQaConversations>&) { changed(); });
    }

private:
    // Not owned; it is bound once at construction and never reseated.
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<const RagQaConversationsSource> composeRagQaConversationsSource(ProviderContainer& container)
{
    return std::make_shared<ContainerConversationsSource>(container);
}

} // namespace cf
