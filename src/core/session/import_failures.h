#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QString>

#include "native/generated/core_types.h"
#include "platform/state/providers.h"

namespace cf {

// Why imports failed, as the core tells it in the aborted state of the
// import's meeting: when the import fails, and again for every failed
// import each time it opens the account (it keeps the reason with the
// meeting, so a restart or a restore loses none). The screens that show a
// failed import later ask here. Meeting ids are unique across accounts:
// one holder serves them all.
class ImportFailureReasons final {
public:
    void note(const MeetingState& event);
    std::optional<QString> reasonOf(const QString& meetingId) const;

private:
    QHash<QString, QString> m_reasons;
};

// Fed by the meeting controller's listener, which subscribes first.
extern const Provider<std::shared_ptr<ImportFailureReasons>> importFailureReasonsProvider;

inline const QString kImportFailedLabel = QStringLiteral("导入失败");

// An import that ended without a transcript.
bool isFailedImport(const Meeting& meeting);
// The reason, or a fallback when none was told (an import that an earlier
// version failed kept none).
QString importFailureText(const std::optional<QString>& reason);

} // namespace cf
