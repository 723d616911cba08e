#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"

namespace cfcore {

// Question answering: the Q&A topics, the stored history of every session,
// and answers that a local full-text search over the account's meetings
// gives. An accepted question is answered to the end and stored even when
// the application stops listening, in the account it was asked in.
class ChatArea final : public ChatHandlers {
public:
    explicit ChatArea(CoreContext& context) : m_context(context) {}

    void chatHistoryLoad(Call<std::vector<cfcore::ChatMessage>> call, ChatHistoryLoadArgs args) override;
    void chatTopicCreate(Call<std::string> call, ChatTopicCreateArgs args) override;
    void chatTopicDelete(Call<void> call, ChatTopicDeleteArgs args) override;
    void chatTopicRename(Call<void> call, ChatTopicRenameArgs args) override;
    void chatTopicsList(Call<std::vector<cfcore::ChatTopic>> call, ChatTopicsListArgs args) override;
    void ragAsk(Call<void> call, RagAskArgs args) override;

private:
    struct AskJob;

    void think(const std::shared_ptr<AskJob>& job);
    void streamAnswer(const std::shared_ptr<AskJob>& job);
    void fail(const std::shared_ptr<AskJob>& job, const std::string& code, const std::string& detail);
    // Stores the job's result in the account it was asked in; dropped when
    // its session has been deleted meanwhile.
    void storeResult(const AskJob& job, const std::string& content);

    CoreContext& m_context;
};

} // namespace cfcore
