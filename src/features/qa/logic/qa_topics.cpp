/*
 * Holds the account's topic list as a provider, plus the panel logic around it. qaTopicsProvider
 * loads the list through QaService and rethrows a failure, so the provider carries the error. The
 * free helpers filter topics by query and sort them into day groups. QaTopicsController keeps the
 * host's list and rebuilds its panel state whenever the list or the query changes. After a
 * successful rename or delete, it invalidates the provider through QaTopicsReload so the list
 * loads again.
 */
#include "features/qa/logic/qa_topics.h"

#include <array>
#include <utility>

#include <QPointer>
#include <QTimeZone>

#include "core/format/rune_text.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/per_account_providers.h"
#include "features/qa/logic/qa_service.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("qa");
const QString kToday = QStringLiteral("今天");
const QString kYesterday = QStringLiteral("昨天");
const QString kLastWeek = QStringLiteral("最近 7 天");
const QString kEarlier = QStringLiteral("更早");

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kWeekMs = 7 * kDayMs;

StatDimensions actionDimension(const char* action)
{
    return {{QStringLiteral("action"), QString::fromLatin1(action)}};
}

} // namespace

// The failure is logged before its error is thrown, so a failed load shows as the provider's error
// rather than as an empty list.
const FutureProvider<QList<ChatTopic>> qaTopicsProvider(
    "qaTopicsProvider", [](Ref ref) -> QCoro::Task<QList<ChatTopic>> {
        const std::shared_ptr<const QaService> service = ref.watch(qaServiceProvider);
        Result<QList<ChatTopic>> topics = co_await service->topics();
        if (const Fail* failure = topics.failure()) {
            cfError(kTag, QStringLiteral("chat topics list failed: ") + describeFailure(*failure));
            throw failure->error();
        }
        co_return topics.success()->value();
    });

const PerAccountRegistration qaTopicsReset(PerAccountRank::qaTopics, qaTopicsProvider);

QString topicGroupOf(qint64 ms, const QDateTime& now)
{
    // today0 is the local midnight of now's date. With now on day D, a message at today0 - 1 ms is
    // 昨天, one exactly at today0 - 7 × 24 h is still 最近 7 天, and one a millisecond earlier is 更早.
    const qint64 today0 = now.date().startOfDay(now.timeZone()).toMSecsSinceEpoch();
    if (ms >= today0)
        return kToday;
    if (ms >= today0 - kDayMs)
        return kYesterday;
    if (ms < today0 - kWeekMs)
        return kEarlier;
    return kLastWeek;
}

QList<ChatTopic> filterTopics(const QList<ChatTopic>& topics, const QString& query)
{
    if (query.isEmpty())
        return topics;
    QList<ChatTopic> shown;
    for (const ChatTopic& topic : topics) {
        if (topic.title.contains(query, Qt::CaseSensitive) || topic.preview.contains(query, Qt::CaseSensitive))
            shown.push_back(topic);
    }
    return shown;
}

QList<QaTopicGroup> groupTopicsByDay(const QList<ChatTopic>& topics, const QDateTime& now)
{
    // The fixed array sets the label order whatever the input order is. topicGroupOf returns only
    // these four labels, so the inner loop always finds a group.
    std::array<QaTopicGroup, 4> groups{{{kToday, {}}, {kYesterday, {}}, {kLastWeek, {}}, {kEarlier, {}}}};
    for (const ChatTopic& topic : topics) {
        const QString label = topicGroupOf(topic.lastMessageAtMs, now);
        for (QaTopicGroup& group : groups) {
            if (group.label == label) {
                group.topics.push_back(topic);
                break;
            }
        }
    }
    QList<QaTopicGroup> shown;
    // Empty groups are dropped; the rest are moved out, since the array is not used again.
    for (QaTopicGroup& group : groups) {
        if (!group.topics.isEmpty())
            shown.push_back(std::move(group));
    }
    return shown;
}

QString topicRenameCounter(const QString& text)
{
    // Counts the text as given, spaces included: "ab " gives "3/50".
    return QStringLiteral("%1/%2").arg(runeCount(text)).arg(kQaTopicTitleMaxRunes);
}

bool canSaveTopicTitle(const QString& text)
{
    return !text.trimmed().isEmpty();
}

bool canDeleteTopic(const QString& topicId, const std::optional<QString>& activeTopicId, bool sending)
{
    // False only when an answer is sending and the topic is the active one; with no active topic,
    // every topic can be deleted.
    return !(sending && activeTopicId && *activeTopicId == topicId);
}

// Starts with an empty query, an empty list and the 暂无对话 text, the same state rebuild gives for
// them.
QaTopicsController::QaTopicsController(std::shared_ptr<const QaService> service,
                                       std::shared_ptr<const QaTopicsReload> topicsReload,
                                       std::unique_ptr<Clock> clock, CountEvent count)
    : StateController<QaTopicsPanelState>(QaTopicsPanelState{QString(), {}, QStringLiteral("暂无对话")})
    , m_service(std::move(service))
    , m_topicsReload(std::move(topicsReload))
    , m_clock(clock ? std::move(clock) : makeEventLoopClock())
    , m_count(count ? std::move(count) : CountEvent([](const QString& event, const StatDimensions& dimensions) {
                  Stats::logCount(event, dimensions);
              }))
{
}

QaTopicsController::~QaTopicsController() = default;

void QaTopicsController::setTopics(QList<ChatTopic> topics)
{
    m_topics = std::move(topics);
    // Reuses the stored query, which is already trimmed, so a new list keeps the current search.
    rebuild(state().query);
}

void QaTopicsController::setQuery(const QString& text)
{
    rebuild(text.trimmed());
}

void QaTopicsController::rebuild(QString query)
{
    QaTopicsPanelState next;
    next.groups = groupTopicsByDay(filterTopics(m_topics, query), m_clock->now());
    // emptyText stays empty whenever a group is shown; when none is, the text depends on whether a
    // search is active.
    if (next.groups.isEmpty())
        next.emptyText = query.isEmpty() ? QStringLiteral("暂无对话") : QStringLiteral("无匹配对话");
    next.query = std::move(query);
    setState(std::move(next));
}

QCoro::Task<QaTopicActionOutcome> QaTopicsController::renameTopic(QString topicId, QString title)
{
    // The title is trimmed and then cut to 50 runes; a blank result returns not-ok with no message
    // and makes no call.
    const QString trimmed = leftRunes(title.trimmed(), kQaTopicTitleMaxRunes);
    if (trimmed.isEmpty())
        co_return QaTopicActionOutcome{false, QString()};
    // The QPointer reports whether the controller was destroyed during the await, and the service
    // copy keeps the call's target alive either way.
    const QPointer<QaTopicsController> self(this);
    const std::shared_ptr<const QaService> service = m_service;
    const Result<void> renamed = co_await service->renameTopic(topicId, trimmed);
    if (const Fail* failure = renamed.failure()) {
        const CfException& error = failure->error();
        // Unexpected failures get a generic text; the others show the error's own user message and
        // log its wire code.
        if (failure->isUnexpected()) {
            cfError(kTag, QStringLiteral("topic rename failed: %1: %2").arg(topicId, error.message()));
            co_return QaTopicActionOutcome{false, QStringLiteral("重命名失败，请重试")};
        }
        cfError(kTag, QStringLiteral("topic rename failed: %1: %2 %3")
                          .arg(topicId, error.sentWireCode(), error.message()));
        co_return QaTopicActionOutcome{false, QStringLiteral("重命名失败：") + error.userMessage()};
    }
    // If the controller was destroyed, the reload and the count are skipped, yet the rename still
    // reports success.
    if (self) {
        m_topicsReload->reload();
        m_count(QStringLiteral("qa_session_managed"), actionDimension("rename"));
    }
    co_return QaTopicActionOutcome{true, QString()};
}

QCoro::Task<QaTopicActionOutcome> QaTopicsController::deleteTopic(QString topicId)
{
    const QPointer<QaTopicsController> self(this);
    const std::shared_ptr<const QaService> service = m_service;
    const Result<void> deleted = co_await service->deleteTopic(topicId);
    if (const Fail* failure = deleted.failure()) {
        // Every delete failure gets the same retry text, whatever the error.
        cfError(kTag, QStringLiteral("topic delete failed: %1: %2").arg(topicId, thrownTextOf(*failure)));
        co_return QaTopicActionOutcome{false, QStringLiteral("删除失败，请重试")};
    }
    if (self) {
        m_topicsReload->reload();
        m_count(QStringLiteral("qa_session_managed"), actionDimension("delete"));
    }
    co_return QaTopicActionOutcome{true, QString()};
}

namespace {

class ContainerTopicsReload final : public QaTopicsReload {
public:
    explicit ContainerTopicsReload(ProviderContainer& container)
        : m_container(container)
    {
    }

    // Invalidating the provider makes it load again. The container is held by reference, so it
    // must outlive this object.
    void reload() const override { m_container.invalidate(qaTopicsProvider); }

private:
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<const QaTopicsReload> qaTopicsReloadOf(ProviderContainer& container)
{
    return std::make_shared<ContainerTopicsReload>(container);
}

std::shared_ptr<QaTopicsController> composeQaTopicsController(ProviderContainer& container,
                                                           std::unique_ptr<Clock> clock)
{
    return std::make_shared<QaTopicsController>(container.read(qaServiceProvider), qaTopicsReloadOf(container),
                                                std::move(clock));
}

} // namespace cf
