#pragma once

#include <functional>

#include <QString>

#include "platform/state/providers.h"

namespace cf {

// Shows an information snack bar on the root host, for code without a
// widget of its own; false when no root host is mounted.
using RootInfoNotice = std::function<bool(const QString& message)>;

// The shell installs the presenter once its root host exists; before that
// (and in logic tests) every notice answers false.
void installRootInfoNotice(RootInfoNotice presenter);

// Calls the installed presenter.
extern const Provider<RootInfoNotice> rootInfoNoticeProvider;

// Whether `message` is the core's word that, as the account opened, the
// latest changes could not be read and where the copy of the database was
// kept: a notice that names a file the user has to find again, so it stays
// until the user closes it.
bool isUnreadChangesNotice(const QString& message);

} // namespace cf
