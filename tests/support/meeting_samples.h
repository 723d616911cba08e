#pragma once

#include <cstdint>

#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

#include "native/generated/core_types.h"

namespace cf::test {

// A meeting as the list shows it: titled after its id, started an hour ago.
inline Meeting meeting(const char* id, MeetingStatus status, std::int64_t resumeCount = 0)
{
    Meeting m{};
    m.id = QString::fromLatin1(id);
    m.title = QStringLiteral("会议 ") + m.id;
    m.status = status;
    m.startedAtMs = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    m.resumeCount = resumeCount;
    return m;
}

// Why an import failed, long enough to wrap over several lines on any page.
inline const QString kLongImportFailureReason = QStringLiteral(
    "音频解码失败：文件的容器头部已损坏，无法读取其中的任何音轨。请用其他软件重新导出该文件后再导入，"
    "或检查文件是否完整下载；若问题仍然存在，请联系技术支持并附上日志文件。");

// Why an import failed that names a refused subtitle file: the name has no
// place to break.
inline const QString kLongSidecarRefusal = QStringLiteral(
    "无法读取字幕文件「product_launch_review_2026_q3_all_hands_final_recording_for_clipping_and_subtitles.srt」："
    "文本编码无法识别（仅支持 UTF-8、UTF-16 和 GB18030）");

// The page sizes of a 1440x800 and a 1024x600 window, less the sidebar and
// the title bar, as data rows' names and sizes.
inline QList<std::pair<QByteArray, QSize>> smallAndDefaultPageSizes()
{
    return {{QByteArrayLiteral("1220x768"), QSize(1220, 768)}, {QByteArrayLiteral("804x568"), QSize(804, 568)}};
}

} // namespace cf::test
