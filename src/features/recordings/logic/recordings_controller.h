#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

class ProviderContainer;
class RecordingsHost;
class RecordingsService;

// The recordings as last loaded, in the core's order. While loading, the
// old list stays here but is not shown; after a failed load loadError
// holds the text the page shows.
struct RecordingsViewState {
    QList<RecordingInfo> recordings;
    bool loading = true;
    std::optional<QString> loadError;
    // Meeting ids with an export or a delete waiting on the core.
    QSet<QString> busy;
    // A delete by age is waiting on the core.
    bool deletingByAge = false;

    bool operator==(const RecordingsViewState&) const = default;
};

struct RecordingSaveRequest {
    QString title;
    QString suggestedName;
    // Without the dot: "wav".
    QString extension;

    bool operator==(const RecordingSaveRequest&) const = default;
};

// A question put to the user before a delete, or the notice that there is
// nothing to delete.
struct RecordingsQuestion {
    QString title;
    QString message;
    QString cancelKey;
    QString confirmKey;

    bool operator==(const RecordingsQuestion&) const = default;
};

// What the page tells the user when an action ends.
struct RecordingsNotice {
    enum class Kind { none, success, error };

    Kind kind = Kind::none;
    QString text;

    bool operator==(const RecordingsNotice&) const = default;
};

// The recordings page's state and actions, one controller a visit. Each
// action asks the page's dialogs through its host, calls the core once,
// tells the user how it went and, after a delete, loads again. The page may
// go while the core works: the call's log lines are still written, but
// nothing is told, loaded or changed for a page that has gone.
class RecordingsController final : public StateController<RecordingsViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingsController)

public:
    // `host` is the page that owns the controller.
    RecordingsController(std::shared_ptr<const RecordingsService> service, RecordingsHost& host);
    ~RecordingsController() override;

    QCoro::Task<void> load();
    // The path chosen is made absolute: the core copies only to one.
    QCoro::Task<void> exportRecording(RecordingInfo info);
    QCoro::Task<void> deleteRecording(RecordingInfo info);
    // Counts the loaded recordings older than `days`: with none, only
    // informs; otherwise confirms with that count and asks the core.
    QCoro::Task<void> deleteRecordingsBefore(int days);
    // As above, with the given time as now.
    QCoro::Task<void> deleteRecordingsBefore(int days, std::int64_t nowMs);

private:
    void setBusy(const QString& meetingId, bool busy);
    void setDeletingByAge(bool deleting);
    // Whether the user agreed to `question`; false as well once this
    // controller is gone, and when the answer could not be had, which is
    // told as a failure of `operation`.
    QCoro::Task<bool> agrees(RecordingsQuestion question, QString operation, QString unexpectedMessage);
    // Tells `notice` and, when `reload`, loads again.
    QCoro::Task<void> tell(RecordingsNotice notice, bool reload);

    std::shared_ptr<const RecordingsService> m_service;
    RecordingsHost& m_host;
    // Actions per meeting id; two may wait on the same recording.
    QHash<QString, int> m_inFlight;
};

// The page's controller over the recordings service of `container`.
std::unique_ptr<RecordingsController> composeRecordingsController(ProviderContainer& container, RecordingsHost& host);

} // namespace cf
