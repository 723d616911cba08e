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

// Switches are off until they are turned on: statistics are opt-in.
inline constexpr char kStatsEnabledKey[] = "core.stats_enabled";
inline constexpr char kCloudFeaturesKey[] = "core.cloud_features_enabled";
bool readSwitch(const Database& db, const char* key);
void writeSwitch(const Database& db, const char* key, bool enabled);

// A list of texts as one value: each as "<byte length>:<bytes>,".
std::string encodeTextList(const std::vector<std::string>& items);
// Nothing when the value is not such a list.
std::optional<std::vector<std::string>> decodeTextList(const std::string& value);

} // namespace cfcore
