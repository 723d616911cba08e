#pragma once

#include <QList>
#include <QString>

#include "features/qa/logic/rag_qa_controller.h"
#include "platform/list/list_model_base.h"

namespace cf {

// One message of a conversation as its row shows it: the message at
// `index` of the state's messages, and the thinking stage its hint names
// (none for every message but an answer still waiting for text).
struct QaMessageRow {
    int index = 0;
    RagQaMessage message;
    RagThinkingStage stage = RagThinkingStage::none;

    bool operator==(const QaMessageRow&) const = default;
};

// What a message row shows.
enum class QaMessageMode { question, answer, hint, error };

QaMessageMode messageModeOf(const RagQaMessage& message, RagThinkingStage stage);

// The chat's messages as a long list. A published state is laid against
// the rows shown: a growing answer changes its own row (one dataChanged of
// the last row per event-loop turn, however many chunks arrived), new
// messages are appended and dropped ones removed from the end; only a new
// conversation resets the list.
class QaMessageListModel final : public ListModelBase<QaMessageRow> {
    Q_DISABLE_COPY_MOVE(QaMessageListModel)

public:
    enum Role : int {
        // int, a QaMessageMode.
        ModeRole = FirstRowRole,
        IsQuestionRole,
        // The question, or the answer's Markdown as it has arrived.
        ContentRole,
        StreamingRole,
        // The error shown instead of the answer; null without one.
        ErrorTextRole,
        // The error offers the proxy settings.
        OffersProxyRole,
        // int, a RagThinkingStage; none unless the hint shows.
        ThinkingStageRole,
        // QList<RagCitation>, empty without citations.
        CitationsRole,
        // int, the message's place in the conversation's messages.
        MessageIndexRole,
    };

    explicit QaMessageListModel(QObject* parent = nullptr);
    ~QaMessageListModel() override;

    // The conversation's messages as published; unchanged rows are not
    // announced.
    void setMessages(const QList<RagQaMessage>& messages, RagThinkingStage stage);
    // Another conversation's messages: the list starts over.
    void resetMessages(const QList<RagQaMessage>& messages, RagThinkingStage stage);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const QaMessageRow& row) const override;
    QVariant rowData(const QaMessageRow& row, int role) const override;
};

} // namespace cf

Q_DECLARE_METATYPE(QList<cf::RagCitation>)
