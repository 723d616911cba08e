#pragma once

namespace cf {

class Router;

// "去设置" of a notice that the cloud features are off: the settings open
// over the calling page at the cloud-features switch, and their way back
// returns to that page as the user left it.
void openCloudFeaturesSettings(Router* router);

} // namespace cf
