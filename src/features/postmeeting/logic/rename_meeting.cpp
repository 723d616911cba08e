#include "features/postmeeting/logic/rename_meeting.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/format/rune_text.h"
#include "core/logging/cf_log.h"
#include "core/meetings/meetings_list_controller.h"
#include "core/providers/core_providers.h"
#include "core/stats/stats.h"
#include "native/api_error.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("postmeeting");

} // namespace

QString renameInitialTitle(const QString& currentTitle)
{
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

QCoro::Task<RenameMeetingResult> renameMeeting(QString meetingId, QString title, RenameMeetingCalls calls)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) {
        cfWarn(kTag, QStringLiteral("meeting rename aborted: empty title (save button gate bypassed?)"));
        co_return RenameMeetingResult{};
    }
    try {
        co_await calls.rename(meetingId, trimmed);
    } catch (const ApiError& error) {
        cfError(kTag, QStringLiteral("meeting rename failed: ") + meetingId + QStringLiteral(": ") + error.code() +
                          QLatin1Char(' ') + error.message());
        co_return RenameMeetingResult{false, RenameNotice::error, CfException::fromApiError(error).userMessage()};
    } catch (const std::exception&) {
        cfError(kTag, QStringLiteral("meeting rename failed: ") + meetingId + QStringLiteral(": ") +
                          thrownText(std::current_exception()));
        co_return RenameMeetingResult{false, RenameNotice::error, QStringLiteral("重命名失败，请重试")};
    }

    bool refreshed = false;
    try {
        refreshed = co_await calls.refreshList();
    } catch (const std::exception&) {
        // The title is stored; a list that could not follow is no failure of the rename.
        cfWarn(kTag, QStringLiteral("meetings list refresh after rename failed"), thrownText(std::current_exception()));
    }
    Stats::log(QStringLiteral("meeting_renamed"));
    if (refreshed)
        co_return RenameMeetingResult{true, RenameNotice::success, QStringLiteral("已重命名")};
    co_return RenameMeetingResult{true, RenameNotice::info,
                                  QStringLiteral("标题已保存，但会议列表刷新失败；重新进入列表会自动加载")};
}

RenameMeetingCalls renameMeetingCalls(ProviderContainer& container)
{
    RenameMeetingCalls calls;
    // Read when called: the port follows the current core handle.
    calls.rename = [&container](QString meetingId, QString title) -> QCoro::Task<void> {
        const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
        co_await port->meetingRename(meetingId, title);
    };
    calls.refreshList = [&container]() -> QCoro::Task<bool> {
        // Kept alive until the refresh answers, also across a logout.
        const std::shared_ptr<MeetingsListController> list = container.controller(meetingsListProvider);
        co_return co_await list->loadSilent();
    };
    return calls;
}

} // namespace cf
