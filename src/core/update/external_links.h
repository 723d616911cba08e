#pragma once

#include <functional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace cf {

// Starts the user's browser on an address without a shell; false with the
// reason in `failure` when the program could not be started.
using ExternalUrlLauncher = std::function<bool(const QString& url, QString& failure)>;

// The one way the application opens outside links: only https addresses
// (isHttpsUrl), handed to the desktop's opener as one argument. True once
// the browser was started; never throws.
QCoro::Task<bool> openExternalHttpsUrl(QString url);

// Replaces the launcher (tests); an empty function restores the real one.
void setExternalUrlLauncher(ExternalUrlLauncher launcher);

} // namespace cf
