#pragma once

#include <exception>
#include <optional>

#include <QApplication>
#include <QString>

#include "app/crash_log.h"

namespace cf {

// The text form and the runtime type name (demangled) of an exception.
struct DescribedError {
    QString text;
    QString typeName;
};
DescribedError describeException(std::exception_ptr error);

// Writes an uncaught error to the crash and trace logs under its hook.
void logUncaught(CrashSource source, std::exception_ptr error, const std::optional<QString>& stack = std::nullopt);

// The toolkit's error hook: an exception escaping an event handler is
// logged as FRAMEWORK_ERROR and printed, and the event counts as not
// handled; the application keeps running.
class ConferaApplication final : public QApplication {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConferaApplication)

public:
    ConferaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The platform hook: errors escaping main or reaching std::terminate, and
// fatal signals (an abort, a crash), are logged as PLATFORM_ERROR; the
// process still ends.
void installPlatformErrorHook();

// The guarded zone: every other uncaught error of the running application
// (tasks nobody awaits, dropped call replies) is logged as ZONE_ERROR.
void installZoneErrorHook();

} // namespace cf
