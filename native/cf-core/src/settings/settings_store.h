#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/database.h"

namespace cfcore {

// The account database's settings table. Keys beginning with "core." are
// the core's own (switches, work terms, stored login, telemetry id) and are
// not reachable through configGet and configSet.
inline constexpr char kCoreKeyPrefix[] = "core.";
bool isCoreKey(const std::string& key);

std::optional<std::string> readSetting(const Database& db, const std::string& key);
void writeSetting(const Database& db, const std::string& key, const std::string& value);
void deleteSetting(const Database& db, const std::string& key);

// A switch of the core's, stored as "1" or "0", and what it reads as
// before anything was stored.
struct CoreSwitch {
    const char* key;
    bool onWhenUnset;
};

// Statistics are opt-in. The cloud features are what the first-start pages
// promise and the consent asked before their first use covers, so a new
// account starts with them; an account that switched them off keeps that.
inline constexpr CoreSwitch kStatsEnabledKey{"core.stats_enabled", false};
inline constexpr CoreSwitch kCloudFeaturesKey{"core.cloud_features_enabled", true};
bool readSwitch(const Database& db, CoreSwitch which);
void writeSwitch(const Database& db, CoreSwitch which, bool enabled);

// A list of texts as one value: each as "<byte length>:<bytes>,".
std::string encodeTextList(const std::vector<std::string>& items);
// Nothing when the value is not such a list.
std::optional<std::vector<std::string>> decodeTextList(const std::string& value);

} // namespace cfcore
