#pragma once

#include <cstdint>

#include <QDateTime>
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

} // namespace cf::test
