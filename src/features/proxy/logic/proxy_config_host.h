#pragma once

#include <QString>

namespace cf {

// What the proxy form's logic tells the screen showing it. Every call runs
// on the UI thread.
class ProxyConfigHost {
public:
    virtual ~ProxyConfigHost() = default;

    virtual void showSuccess(const QString& message) = 0;
    virtual void showError(const QString& message) = 0;
    // The stored setting changed: whatever shows it reads it again.
    virtual void proxySaved() = 0;

protected:
    ProxyConfigHost() = default;
    ProxyConfigHost(const ProxyConfigHost&) = default;
    ProxyConfigHost& operator=(const ProxyConfigHost&) = default;
};

} // namespace cf
