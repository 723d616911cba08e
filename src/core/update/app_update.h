#pragma once

#include <optional>

#include <QString>

#include "native/generated/core_types.h"

namespace cf {

enum class AppUpdateKind {
    none = 0,
    soft = 1,
    forced = 2,
};

// "AppUpdateKind.soft".
QString toString(AppUpdateKind kind);

// What the start-up update prompt does. The texts are empty for none.
struct AppUpdateDecision {
    AppUpdateKind kind = AppUpdateKind::none;
    QString version;
    QString notes;
    QString downloadUrl;

    // Whether the download address may be opened (isHttpsUrl).
    bool hasDownloadUrl() const;

    static const AppUpdateDecision& none();

    friend bool operator==(const AppUpdateDecision&, const AppUpdateDecision&) = default;
};

// Compares the application's version with `other` by their first three
// numbers: -1 when the application is older, 0 equal, 1 newer; none when
// either text does not begin with three dot-separated ASCII numbers or a
// number does not fit an integer. Whatever follows the third number counts
// for nothing.
std::optional<int> compareSemver(const QString& other);

// A URI with the scheme https (any letter case) and a host.
bool isHttpsUrl(const QString& text);

// Forced when the application is older than the oldest supported version,
// soft when a newer version exists and its download address is https,
// none otherwise (also for unreadable versions).
AppUpdateDecision decideAppUpdate(const AppVersionInfo& info);

} // namespace cf
