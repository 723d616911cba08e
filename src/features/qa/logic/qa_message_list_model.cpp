/*
 * Turns a conversation's messages plus the current thinking stage into list rows and decides what
 * each row shows. setMessages reconciles a new message list against the rows already shown. It
 * removes extra rows from the end, skips unchanged rows, replaces changed rows in place and
 * appends new ones. resetMessages replaces all rows at once. rowData maps each role onto the row's
 * message or stage.
 */
#include "features/qa/logic/qa_message_list_model.h"

namespace cf {

namespace {

// Each row's index is its position in messages. Example: with three messages, where the last is a
// streaming answer with no text yet and the stage is not none, only row 2 carries the stage and
// rows 0 and 1 get none.
QList<QaMessageRow> rowsOf(const QList<RagQaMessage>& messages, RagThinkingStage stage)
{
    QList<QaMessageRow> rows;
    rows.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const RagQaMessage& message = messages.at(i);
        // The stage belongs to the answer still waiting; any other row
        // keeps none, so a new stage changes only that row.
        const RagThinkingStage shown =
            messageModeOf(message, stage) == QaMessageMode::hint ? stage : RagThinkingStage::none;
        rows.append({static_cast<int>(i), message, shown});
    }
    return rows;
}

} // namespace

// The order of checks decides ties: a user message is always a question, even with an error; an
// error wins over streaming; a hint shows only while streaming with empty content and a stage set.
// Once the first chunk arrives, the row becomes an answer.
QaMessageMode messageModeOf(const RagQaMessage& message, RagThinkingStage stage)
{
    if (message.role == RagQaRole::user)
        return QaMessageMode::question;
    if (message.error)
        return QaMessageMode::error;
    if (message.streaming && message.content.isEmpty() && stage != RagThinkingStage::none)
        return QaMessageMode::hint;
    return QaMessageMode::answer;
}

QaMessageListModel::QaMessageListModel(QObject* parent)
    : ListModelBase<QaMessageRow>(parent)
{
}

QaMessageListModel::~QaMessageListModel() = default;

void QaMessageListModel::setMessages(const QList<RagQaMessage>& messages, RagThinkingStage stage)
{
    QList<QaMessageRow> rows = rowsOf(messages, stage);
    // Trimming from the end keeps every remaining row at its position, which keyOf relies on
    // because it names rows by index.
    while (size() > rows.size())
        removeAt(size() - 1);
    const qsizetype kept = size();
    for (qsizetype i = 0; i < kept; ++i) {
        const QaMessageRow& shown = at(i);
        // Most states change the last answer only; comparing the text's
        // storage first spares a compare of every long answer.
        const QaMessageRow& next = rows.at(i);
        // Equal lengths are checked first because that check is cheap. Shared storage, from
        // QString's implicit sharing of an unchanged copy, then answers without reading any
        // characters. Only after that does a full comparison run.
        const bool sameText = shown.message.content.size() == next.message.content.size()
                              && (shown.message.content.constData() == next.message.content.constData()
                                  || shown.message.content == next.message.content);
        // Every message field that rowData reads is compared. The index is not compared, because
        // both rows come from rowsOf at position i.
        if (sameText && shown.stage == next.stage && shown.message.streaming == next.message.streaming
            && shown.message.role == next.message.role && shown.message.error == next.message.error
            && shown.message.errorCode == next.message.errorCode && shown.message.citations == next.message.citations)
            continue;
        // Moving rows[i] is safe because only rows from position kept onward are read afterwards.
        replaceAt(i, std::move(rows[i]));
    }
    if (rows.size() > kept)
        appendMany(rows.mid(kept));
}

void QaMessageListModel::resetMessages(const QList<RagQaMessage>& messages, RagThinkingStage stage)
{
    resetRows(rowsOf(messages, stage));
}

QHash<int, QByteArray> QaMessageListModel::roleNames() const
{
    QHash<int, QByteArray> names = BatchedListModel::roleNames();
    names.insert(ModeRole, "mode");
    names.insert(IsQuestionRole, "isQuestion");
    names.insert(ContentRole, "content");
    names.insert(StreamingRole, "streaming");
    names.insert(ErrorTextRole, "errorText");
    names.insert(OffersProxyRole, "offersProxy");
    names.insert(ThinkingStageRole, "thinkingStage");
    names.insert(CitationsRole, "citations");
    names.insert(MessageIndexRole, "messageIndex");
    return names;
}

QString QaMessageListModel::keyOf(const QaMessageRow& row) const
{
    // The names the bubbles had: a message is known by its place.
    return QStringLiteral("rag-msg-%1").arg(row.index);
}

QVariant QaMessageListModel::rowData(const QaMessageRow& row, int role) const
{
    const RagQaMessage& message = row.message;
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case ModeRole:
        return static_cast<int>(messageModeOf(message, row.stage));
    case IsQuestionRole:
        return message.role == RagQaRole::user;
    case StreamingRole:
        return message.streaming;
    case ErrorTextRole:
        return message.error ? QVariant(*message.error) : QVariant();
    // Only an error carrying the network error code offers the proxy settings; any other error or
    // code gives false.
    case OffersProxyRole:
        return message.error.has_value() && message.errorCode == CfErrorCode::networkError;
    case ThinkingStageRole:
        return static_cast<int>(row.stage);
    case CitationsRole:
        // Missing citations become an empty list, so the view always receives a list.
        return QVariant::fromValue(message.citations.value_or(QList<RagCitation>()));
    case MessageIndexRole:
        return row.index;
    default:
        return {};
    }
}

} // namespace cf
