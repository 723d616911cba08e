#pragma once

// What the start knows before the core is open: whether the data folder has
// ever been set up, and a wait for the start-up flags.

#include <qcoro/qcorotask.h>

#include "platform/state/providers.h"

namespace cf {

class ProviderContainer;

// True when the folder the core keeps its data in (the parent of the
// account folders) does not exist: no account was ever opened here, so
// there is no stored login and no stored preference, and the start can only
// lead to the first-run intro. Taken once, before the bootstrap creates the
// folder; the bootstrap reads it first for that reason.
extern const Provider<bool> freshDataFolderProvider;

// Resolves once the stored login has been read and the start-up flags are
// set (so the core is open); at once when they already are. Actions of a
// page shown while the core opens wait here first.
QCoro::Task<void> startupFlagsKnown(ProviderContainer& container);

} // namespace cf
