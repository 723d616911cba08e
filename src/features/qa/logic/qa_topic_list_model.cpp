/*
 * Flattens the grouped topics into panel rows and exposes them to views through named roles.
 * setGroups builds the full row list and hands it to replaceRows, which matches rows by keyOf.
 */
#include "features/qa/logic/qa_topic_list_model.h"

#include <utility>

namespace cf {

QaTopicListModel::QaTopicListModel(QObject* parent)
    : ListModelBase(parent)
{
}

QaTopicListModel::~QaTopicListModel() = default;

void QaTopicListModel::setGroups(const QList<QaTopicGroup>& groups, const std::optional<QString>& activeTopicId)
{
    QList<QaTopicRow> rows;
    for (const QaTopicGroup& group : groups) {
        // Each group adds a label row and then its topics. With groups 今天{a, b} and active b, the
        // rows are the label, a and b (selected). A nullopt active id selects no row.
        rows.append(QaTopicRow{true, group.label, {}, false});
        for (const ChatTopic& topic : group.topics)
            rows.append(QaTopicRow{false, {}, topic, activeTopicId == topic.id});
    }
    replaceRows(std::move(rows));
}

QString QaTopicListModel::keyOf(const QaTopicRow& row) const
{
    // A label is no topic id: the two kinds of key cannot meet.
    return row.isGroup ? QStringLiteral("qa-topic-group\n") + row.label : QStringLiteral("qa-topic-item-") + row.topic.id;
}

QVariant QaTopicListModel::rowData(const QaTopicRow& row, int role) const
{
    // Topic-only roles give an invalid QVariant on label rows, while DisplayRole and TitleRole
    // both yield the label or the title.
    switch (role) {
    case IsGroupRole:
        return row.isGroup;
    case TopicIdRole:
        return row.isGroup ? QVariant() : QVariant(row.topic.id);
    case Qt::DisplayRole:
    case TitleRole:
        return row.isGroup ? row.label : row.topic.title;
    case PreviewRole:
        return row.isGroup ? QVariant() : QVariant(row.topic.preview);
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> QaTopicListModel::roleNames() const
{
    QHash<int, QByteArray> names = ListModelBase::roleNames();
    names.insert(IsGroupRole, QByteArrayLiteral("isGroup"));
    names.insert(TopicIdRole, QByteArrayLiteral("topicId"));
    names.insert(TitleRole, QByteArrayLiteral("title"));
    names.insert(PreviewRole, QByteArrayLiteral("preview"));
    names.insert(SelectedRole, QByteArrayLiteral("selected"));
    return names;
}

} // namespace cf
