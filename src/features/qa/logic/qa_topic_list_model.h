#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "features/qa/logic/qa_topics.h"
#include "native/generated/core_types.h"
#include "platform/list/list_model_base.h"

namespace cf {

// One row of the topics panel: a day group's label, or a topic.
struct QaTopicRow {
    bool isGroup = false;
    QString label;
    ChatTopic topic{};
    // The topic is the one on screen.
    bool selected = false;

    friend bool operator==(const QaTopicRow&, const QaTopicRow&) = default;
};

// The topics panel's rows: each day group's label followed by its topics.
// A new list is laid against the shown rows, so a reload or a new active
// topic changes only the rows that differ; the others keep their place.
// Topic rows are keyed "qa-topic-item-<id>".
class QaTopicListModel final : public ListModelBase<QaTopicRow> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaTopicListModel)

public:
    enum Role : int {
        IsGroupRole = FirstRowRole,
        TopicIdRole,
        // The group's label or the topic's title.
        TitleRole,
        PreviewRole,
        SelectedRole,
    };

    explicit QaTopicListModel(QObject* parent = nullptr);
    ~QaTopicListModel() override;

    void setGroups(const QList<QaTopicGroup>& groups, const std::optional<QString>& activeTopicId);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QString keyOf(const QaTopicRow& row) const override;
    QVariant rowData(const QaTopicRow& row, int role) const override;
};

} // namespace cf
