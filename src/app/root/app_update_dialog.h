#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace cf {

struct AppUpdateDecision;

// The forced kind shows a dialog that stays until the process ends, the
// soft kind the shared confirmation; anything else shows nothing. Counts
// "update_prompted" (and "update_dismissed" for a dismissed soft prompt).
void showAppUpdateDialog(QWidget* context, const AppUpdateDecision& decision, std::function<void()> onForcedExit);

// "当前版本过旧，请更新到 <version> 后使用。" and the trimmed notes after a
// blank line when there are any.
QString forcedUpdateBody(const AppUpdateDecision& decision);
// The trimmed notes, or the default sentence when they are blank.
QString softUpdateMessage(const AppUpdateDecision& decision);

} // namespace cf
