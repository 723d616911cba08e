#pragma once

#include <functional>
#include <memory>

class QObject;

namespace cf {

class ProviderContainer;
class RagQaConversations;

// The conversations of the account signed in now, as a view of one of them
// follows it: a logout or login brings a new set, and the view asks for its
// controller again. The page that shows the view hands it one.
class RagQaConversationsSource {
public:
    virtual ~RagQaConversationsSource() = default;

    virtual std::shared_ptr<RagQaConversations> conversations() const = 0;
    // `changed` hears of every new set for as long as `context` lives.
    virtual void followAccounts(QObject* context, std::function<void()> changed) const = 0;

protected:
    RagQaConversationsSource() = default;
    RagQaConversationsSource(const RagQaConversationsSource&) = default;
    RagQaConversationsSource& operator=(const RagQaConversationsSource&) = default;
};

// The conversations of the container's accounts; the container outlives
// every screen.
std::shared_ptr<const RagQaConversationsSource> composeRagQaConversationsSource(ProviderContainer& container);

} // namespace cf
