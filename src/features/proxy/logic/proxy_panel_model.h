#pragma once

#include <optional>

#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// The proxy form's state as a value, and everything decided from it:
// validation, what may be pressed, the configuration to save, the result
// line. The panel widget renders it and never decides on its own.
struct ProxyPanelModel {
    ProxyMode mode = ProxyMode::off;
    QString host;
    QString port;
    bool loaded = false;
    bool testing = false;
    bool saving = false;
    std::optional<ProxyProbeResult> probeResult;
    ProxyConfig loadedConfig{ProxyMode::off, QString(), 0};
    std::optional<QString> serverHostError;

    bool idle() const { return loaded && !testing && !saving; }
    std::optional<QString> hostError() const;
    std::optional<QString> portError() const;
    bool valid() const { return !hostError() && !portError(); }
    bool canTest() const { return idle() && mode != ProxyMode::off && valid(); }
    bool canSave() const { return idle() && valid(); }
    // The mode, the trimmed host and the port (0 when it does not parse).
    ProxyConfig draft() const;

    // A freshly read configuration: the fields show it, port 0 as empty.
    static ProxyPanelModel fromLoaded(const ProxyConfig& config);
};

// The port as typed, trimmed: ASCII digits only, 1 to 65535.
std::optional<quint16> parseProxyPort(const QString& text);

// The result line's text and whether it reads as success.
struct ProxyResultLine {
    QString text;
    bool ok;
};
ProxyResultLine proxyResultLine(const ProxyProbeResult& result);

// The snack bar after a successful save.
QString proxySavedMessage(const ProxyConfig& saved, const ProxyConfig& loaded);

} // namespace cf
