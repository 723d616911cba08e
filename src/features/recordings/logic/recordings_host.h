#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

struct RecordingSaveRequest;
struct RecordingsQuestion;

// What the recordings actions ask of the screen showing them: where to
// save, whether to go on, and a notice. The controller calls the host only
// before its first wait on the core, so a host may go while the core works.
class RecordingsHost {
public:
    virtual ~RecordingsHost() = default;

    // Where to save the file; no value when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickSavePath(RecordingSaveRequest request) = 0;
    // Whether the user confirms; false when the screen has gone.
    virtual QCoro::Task<bool> confirm(RecordingsQuestion question) = 0;
    // A notice with only a close button.
    virtual void inform(RecordingsQuestion notice) = 0;
};

} // namespace cf
