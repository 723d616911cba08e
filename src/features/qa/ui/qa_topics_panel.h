#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/qa/logic/qa_topics.h"
#include "native/generated/core_types.h"

class QLabel;
class QLineEdit;
class QSpacerItem;
class QVBoxLayout;

namespace cf {

class QaTopicListModel;
struct QaTopicRow;

// The topics of the Q&A page: "新建对话", a search over titles and
// previews, and the topics grouped by the day of their last message, each
// row with a menu to rename or delete it. Everything it shows is given by
// the host; it keeps only the search text. Its rows follow a list model.
// Renames and deletions go through `controller`, which also holds the
// clock of the day groups.
class QaTopicsPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaTopicsPanel)

public:
    explicit QaTopicsPanel(std::shared_ptr<QaTopicsController> controller, QWidget* parent = nullptr);
    ~QaTopicsPanel() override;

    void setTopics(const QList<ChatTopic>& topics);
    void setActiveTopicId(const std::optional<QString>& id);
    // While the host's answer arrives, its topic cannot be deleted.
    void setSending(bool sending);

    QString query() const;

    QCoro::Task<void> renameTopic(ChatTopic topic);
    QCoro::Task<void> deleteTopic(ChatTopic topic);

    static constexpr int kWidth = 264;

signals:
    void selectRequested(const QString& topicId);
    void createRequested();
    void deleted(const QString& topicId);

private:
    void sync();
    QWidget* buildRowWidget(const QaTopicRow& row);
    void insertRowWidgets(int first, int last);
    void removeRowWidgets(int first, int last);
    void updateRowWidgets(int first, int last);
    void openMenu(const ChatTopic& topic, QWidget* anchor);

    std::shared_ptr<QaTopicsController> m_controller;
    std::optional<QString> m_activeTopicId;
    bool m_sending = false;
    QLineEdit* m_search;
    QaTopicListModel* m_model = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QSpacerItem* m_topSpacer = nullptr;
    QLabel* m_empty = nullptr;
    // One widget per row of the model, in its order.
    QList<QWidget*> m_rowWidgets;
};

} // namespace cf
