#pragma once

#include <optional>

#include <QString>
#include <QtGlobal>

namespace cf {

inline constexpr char kTrayIconPath[] = ":/assets/tray/app_icon.ico";
inline constexpr char kTrayRecordingIconPath[] = ":/assets/tray/app_icon_recording.ico";

// "Confera - 会议进行中", followed by the elapsed time when the start is known
// and not in the future.
QString recordingTooltip(std::optional<qint64> startedAtMs, qint64 nowMs);

} // namespace cf
