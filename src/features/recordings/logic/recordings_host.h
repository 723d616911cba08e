#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

struct RecordingSaveRequest;
struct RecordingsNotice;
struct RecordingsQuestion;

// What the recordings actions ask of the screen showing them: where to
// save, whether to go on, and what to tell. The screen owns the controller,
// which calls the host only while it lives.
class RecordingsHost {
public:
    virtual ~RecordingsHost() = default;

    // Where to save the file; no value when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickSavePath(RecordingSaveRequest request) = 0;
    // Whether the user confirms; false when the screen has gone.
    virtual QCoro::Task<bool> confirm(RecordingsQuestion question) = 0;
    // A notice with only a close button.
    virtual void inform(RecordingsQuestion notice) = 0;
    // How an action ended.
    virtual void notify(const RecordingsNotice& notice) = 0;
};

} // namespace cf
