// The version check. Without a network the core knows only the running
// version, so no update is offered; a local manifest named by
// CF_CORE_VERSION_MANIFEST stands in for the cloud's answer (tests of the
// update prompts).

#include "account/account_area.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "account/version_manifest.h"
#include "cfcore/generated/core_types_wire.h"
#include "common/core_error.h"

namespace cfcore {

namespace {

// The version this build of the application carries.
constexpr char kRunningVersion[] = CF_APP_VERSION;
constexpr char kManifestVariable[] = "CF_CORE_VERSION_MANIFEST";

// Nothing with the reason in `why` when the file can not be read or lacks
// one of the four texts.
std::optional<AppVersionInfo> readManifest(const std::string& path, std::string& why)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "cannot read the version manifest " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const auto object = parseTextObject(text.str());
    if (!object) {
        why = "the version manifest is not a JSON object of texts";
        return std::nullopt;
    }
    AppVersionInfo info;
    const std::pair<const char*, std::string*> fields[] = {{"latestVersion", &info.latestVersion},
                                                           {"minSupportedVersion", &info.minSupportedVersion},
                                                           {"notes", &info.notes},
                                                           {"downloadUrl", &info.downloadUrl}};
    for (const auto& [name, target] : fields) {
        const auto it = object->find(name);
        if (it == object->end()) {
            why = std::string("the version manifest has no ") + name;
            return std::nullopt;
        }
        *target = it->second;
    }
    return info;
}

} // namespace

void AccountArea::checkAppVersion(Call<AppVersionInfo> call, CheckAppVersionArgs)
{
    const char* manifest = std::getenv(kManifestVariable);
    if (!manifest || !*manifest) {
        call.ok(AppVersionInfo{kRunningVersion, kRunningVersion, "", ""});
        return;
    }
    std::string why;
    if (std::optional<AppVersionInfo> info = readManifest(manifest, why)) {
        call.ok(*info);
        return;
    }
    call.error(CoreErrorCode::networkError, why);
}

} // namespace cfcore
