#pragma once

#include <functional>

#include <QString>

#include "core/stats/stats.h"

namespace cf {

// Where the post-meeting logic's usage events go; Stats unless a test says
// otherwise.
struct PostMeetingStatsSink {
    std::function<void(const QString& event, const StatDimensions& dimensions)> log = &Stats::log;
    std::function<void(const QString& event, const StatDimensions& dimensions)> logCount = &Stats::logCount;
};

} // namespace cf
