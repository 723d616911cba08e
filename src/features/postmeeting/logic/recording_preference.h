#pragma once

#include <functional>
#include <memory>

class QObject;

namespace cf {

class PreferencesService;

// Tells `apply` whether recordings are kept, for as long as `context`
// lives: the stored value once it is read (the default while it is not, or
// when it can not be read), then every value written. A value written while
// the first read is on its way wins over what that read answers.
void followRecordingEnabled(std::shared_ptr<PreferencesService> preferences, QObject* context,
                            std::function<void(bool)> apply);

} // namespace cf
