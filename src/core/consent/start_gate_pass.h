#pragma once

namespace cf {

// How a start came through its gate. Apart from the gate, so that a route
// value carries it to the page that runs the start.
enum class StartGatePass {
    // Go on with the cloud features.
    cloud,
    // Go on without them: the user chose to start anyway.
    localOnly,
    // The user kept the switch off and did not start.
    cancelled,
    // The user went to the switch; the settings are open.
    toSettings,
    // A consent was not given, or the screen went away.
    stopped,
};

} // namespace cf
