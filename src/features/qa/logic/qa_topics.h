#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "platform/state/providers.h"
#endif
#include "core/errors/result.h"
#include "core/stats/stats.h"
#include "native/generated/core_types.h"
#include "platform/async/clock.h"
#include "platform/state/state_controller.h"

namespace cf {

class ProviderContainer;
class QaService;

// Every Q&A topic of the account in the core's order. Per account;
// invalidated after each create, rename and delete so it loads again.
extern const FutureProvider<QList<ChatTopic>> qaTopicsProvider;

// "今天", "昨天", "最近 7 天" or "更早" for a last message at `ms` (epoch
// ms), counted in fixed spans of 24 h and 7 × 24 h before the local midnight
// that starts `now`'s day; a time in the future is "今天".
QString topicGroupOf(qint64 ms, const QDateTime& now);

// The topics whose title or preview contains `query` (case-sensitive), in
// their order; all of them for an empty query.
QList<ChatTopic> filterTopics(const QList<ChatTopic>& topics, const QString& query);

struct QaTopicGroup {
    QString label;
    QList<ChatTopic> topics;

    bool operator==(const QaTopicGroup&) const = default;
};

// The shown topics under their day labels, in the fixed label order; a label
// without topics is left out, the order inside a group is the list's.
QList<QaTopicGroup> groupTopicsByDay(const QList<ChatTopic>& topics, const QDateTime& now);

// The longest topic title, in code points.
inline constexpr int kQaTopicTitleMaxRunes = 50;

// What the panel shows: the search text and the grouped topics, or the text
// of an empty list.
struct QaTopicsPanelState {
    // The search text trimmed of surrounding white space.
    QString query;
    QList<QaTopicGroup> groups;
    // "无匹配对话" or "暂无对话" when no topic is shown, else empty.
    QString emptyText;

    bool operator==(const QaTopicsPanelState&) const = default;
};

// Loads the account's topics again: their titles, previews and order follow
// a finished answer, and a new topic is in the list. Outlives the page, so a
// topic created while the page goes is still listed at the next visit.
class QaTopicsReload {
public:
    virtual ~QaTopicsReload() = default;
    virtual void reload() const = 0;

protected:
    QaTopicsReload() = default;
    QaTopicsReload(const QaTopicsReload&) = default;
    QaTopicsReload& operator=(const QaTopicsReload&) = default;
};

// The reload of the container's topics provider.
std::shared_ptr<const QaTopicsReload> qaTopicsReloadOf(ProviderContainer& container);

// What a rename or delete tells the user; ok without a text on success.
struct QaTopicActionOutcome {
    bool ok = false;
    // The snack-bar text of a failure (plain, 4 s).
    QString message;

    bool operator==(const QaTopicActionOutcome&) const = default;
};

// The rename dialog's rules: "<code points>/50" of the untrimmed text, and
// saving only with a non-blank text.
QString topicRenameCounter(const QString& text);
bool canSaveTopicTitle(const QString& text);
// The delete entry of a row: not for the selected topic while its answer
// is still arriving.
bool canDeleteTopic(const QString& topicId, const std::optional<QString>& activeTopicId, bool sending);

// The topics panel without its widgets: the search over the host's list, the
// grouping by day, and renaming and deleting a topic in the core.
class QaTopicsController final : public StateController<QaTopicsPanelState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaTopicsController)

public:
    using CountEvent = std::function<void(const QString& event, const StatDimensions& dimensions)>;

    // `topicsReload` loads the list again after a change; `clock` gives the
    // local time (the event loop's by default); `count` records usage events
    // (Stats by default).
    QaTopicsController(std::shared_ptr<const QaService> service, std::shared_ptr<const QaTopicsReload> topicsReload,
                       std::unique_ptr<Clock> clock = nullptr, CountEvent count = nullptr);
    ~QaTopicsController() override;

    // The host's list, as it got it.
    void setTopics(QList<ChatTopic> topics);
    // The search field's text, untrimmed.
    void setQuery(const QString& text);
    const QList<ChatTopic>& topics() const { return m_topics; }

    // After the dialog closed with save: renames to the trimmed title (an
    // unchanged title too); a blank title does nothing.
    QCoro::Task<QaTopicActionOutcome> renameTopic(QString topicId, QString title);
    // After the confirmation: deletes the topic with its messages.
    QCoro::Task<QaTopicActionOutcome> deleteTopic(QString topicId);

private:
    void rebuild(QString query);

    std::shared_ptr<const QaService> m_service;
    std::shared_ptr<const QaTopicsReload> m_topicsReload;
    std::unique_ptr<Clock> m_clock;
    CountEvent m_count;
    QList<ChatTopic> m_topics;
};

// A panel's controller on the container's core; it reloads qaTopicsProvider.
std::shared_ptr<QaTopicsController> composeQaTopicsController(ProviderContainer& container,
                                                           std::unique_ptr<Clock> clock = nullptr);

} // namespace cf
