/*
 * Supplies the rename dialog's helpers and the rename itself. The helpers count the title in runes
 * against the limit and gate saving on a non-blank title. The rename stores the trimmed title
 * through the meeting service, then refreshes the meetings list. A failed store stops before the
 * refresh, while a failed or throwing refresh still reports the title as stored. A
 * container-backed source hands out the services at call time, and the second renameMeeting
 * overload adapts them to the first.
 */
#include "features/postmeeting/logic/rename_meeting.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/format/rune_text.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/services/meeting_service.h"
#include "core/stats/stats.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("postmeeting");

} // namespace

QString renameInitialTitle(const QString& currentTitle)
{
    // Cut in runes, the same unit renameCounterText counts, so the starting text never shows more
    // than the limit.
    return leftRunes(currentTitle, kMeetingTitleMaxRunes);
}

QString renameCounterText(const QString& text)
{
    return QString::number(runeCount(text)) + QLatin1Char('/') + QString::number(kMeetingTitleMaxRunes);
}

bool renameCanSave(const QString& text)
{
    return !text.trimmed().isEmpty();
}

QCoro::Task<RenameMeetingResult> renameMeeting(QString meetingId, QString title,
                                               std::shared_ptr<const MeetingService> meetings,
                                               RefreshMeetingsList refreshList)
{
    const QString trimmed = title.trimmed();
    // Guards callers that skip renameCanSave; nothing is sent to the core.
    if (trimmed.isEmpty()) {
        cfWarn(kTag, QStringLiteral("meeting rename aborted: empty title (save button gate bypassed?)"));
        co_return RenameMeetingResult{};
    }
    const Result<void> stored = co_await meetings->rename(meetingId, trimmed);
    if (const Fail* failure = stored.failure()) {
        const QString prefix = QStringLiteral("meeting rename failed: ") + meetingId + QStringLiteral(": ");
        // Unexpected failures log only the message and show a generic text. Refusals from the core
        // log the wire code as well and show the core's own user message.
        if (failure->isUnexpected()) {
            cfError(kTag, prefix + failure->error().message());
            co_return RenameMeetingResult{false, RenameNotice::error, QStringLiteral("重命名失败，请重试")};
        }
        cfError(kTag, prefix + sentWireCode(*failure) + QLatin1Char(' ') + failure->error().message());
        co_return RenameMeetingResult{false, RenameNotice::error, failure->error().userMessage()};
    }

    bool refreshed = false;
    try {
        // Any std::exception from the refresh is caught, so the result still reports the stored
        // title.
        refreshed = co_await refreshList();
    } catch (const std::exception&) {
        // The title is stored; a list that could not follow is no failure of the rename.
        cfWarn(kTag, QStringLiteral("meetings list refresh after rename failed"), thrownText(std::current_exception()));
    }
    // Logged once the title is stored, whether or not the refresh succeeded.
    Stats::log(QStringLiteral("meeting_renamed"));
    if (refreshed)
        co_return RenameMeetingResult{true, RenameNotice::success, QStringLiteral("已重命名")};
    // Stored but not refreshed gives an info notice rather than an error, since the title itself
    // was kept.
    co_return RenameMeetingResult{true, RenameNotice::info,
                                  QStringLiteral("标题已保存，但会议列表刷新失败；重新进入列表会自动加载")};
}

namespace {

class ContainerRenameSource final : public RenameMeetingSource {
public:
    explicit ContainerRenameSource(ProviderContainer& container)
        : m_container(container)
    {
    }

    RenameMeetingServices services() const override
    {
        RenameMeetingServices services;
        // Read at each call rather than at construction, so a rename uses the core that is open
        // when the title is saved.
        services.meetings = m_container.read(meetingServiceProvider);
        services.list = m_container.controller(meetingsListProvider);
        return services;
    }

private:
    // Held by reference, so the container must outlive this source.
    ProviderContainer& m_container;
};

} // namespace

std::shared_ptr<const RenameMeetingSource> composeRenameMeetingSource(ProviderContainer& container)
{
    return std::make_shared<ContainerRenameSource>(container);
}

QCoro::Task<RenameMeetingResult> renameMeeting(RenameMeetingServices services, QString meetingId, QString title)
{
    // The list is kept alive until the refresh answers, also across a logout.
    RefreshMeetingsList refreshList = [list = services.list]() -> QCoro::Task<bool> {
        co_return co_await list->loadSilent();
    };
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<RenameMeetingResult> renaming =
        renameMeeting(std::move(meetingId), std::move(title), services.meetings, std::move(refreshList));
    co_return co_await renaming;
}

} // namespace cf
