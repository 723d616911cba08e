#pragma once

#include <memory>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "native/generated/core_types.h"
#include "native/generated/hotwords_port.h"
#include "platform/state/providers.h"

namespace cf {

// A word the user corrected in a transcript, kept by the core for the
// hotwords of later meetings and imports.
class HotwordService final {
public:
    explicit HotwordService(std::shared_ptr<const HotwordsPort> hotwords) : m_hotwords(std::move(hotwords)) {}

    QCoro::Task<void> addUserCorrection(QString meetingId, QString word) const;

private:
    std::shared_ptr<const HotwordsPort> m_hotwords;
};

extern const Provider<std::shared_ptr<const HotwordService>> hotwordServiceProvider;

} // namespace cf
