/*
 * Keeps the core's reason for each failed import, taken from aborted meeting states, and gives a
 * fixed fallback text when none is known. Also tells a failed import apart from other meetings.
 */
#include "core/session/import_failures.h"

namespace cf {

void ImportFailureReasons::note(const MeetingState& event)
{
    // Only an aborted state with a non-empty meeting id can carry an import reason.
    if (event.status != MeetingStateStatus::aborted || !event.meetingId || event.meetingId->isEmpty())
        return;
    const QString message = event.message.value_or(QString()).trimmed();
    // A blank message leaves any stored reason as it is. A later non-blank one for the same id
    // replaces it.
    if (!message.isEmpty())
        m_reasons.insert(*event.meetingId, message);
}

std::optional<QString> ImportFailureReasons::reasonOf(const QString& meetingId) const
{
    const auto found = m_reasons.constFind(meetingId);
    if (found == m_reasons.constEnd())
        return std::nullopt;
    return *found;
}

const Provider<std::shared_ptr<ImportFailureReasons>> importFailureReasonsProvider(
    "importFailureReasonsProvider", [](Ref) { return std::make_shared<ImportFailureReasons>(); });

bool isFailedImport(const Meeting& meeting)
{
    return meeting.status == MeetingStatus::aborted && meeting.source == QStringLiteral("imported");
}

QString importFailureText(const std::optional<QString>& reason)
{
    return reason.value_or(QStringLiteral("导入未能完成，请重新导入该文件"));
}

} // namespace cf
