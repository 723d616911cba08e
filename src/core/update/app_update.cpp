/*
 * Decides the start-up update prompt from the versions the core reports: semverHead reads the
 * leading three numbers of a version text, compareSemver sets the application's own version
 * against another, and decideAppUpdate runs two such comparisons before picking a kind. isHttpsUrl
 * gates both the soft prompt and AppUpdateDecision::hasDownloadUrl.
 */
#include "core/update/app_update.h"

#include <array>

#include <QRegularExpression>
#include <QUrl>

#include "core/logging/cf_log.h"
#include "core/update/app_version.h"

namespace cf {

namespace {

// ASCII digits only: \d would also take the digits of other scripts.
std::optional<std::array<qlonglong, 3>> semverHead(const QString& text)
{
    // Anchored at the start only, so "1.2.3-beta+7" yields 1, 2 and 3 and the rest is ignored.
    static const QRegularExpression head(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch match = head.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::array<qlonglong, 3> numbers{};
    for (int group = 1; group <= 3; ++group) {
        bool ok = false;
        numbers[static_cast<std::size_t>(group - 1)] = match.captured(group).toLongLong(&ok);
        // Fails when the digits exceed the qlonglong range, which makes the whole version
        // unreadable.
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

QString toString(AppUpdateKind kind)
{
    switch (kind) {
    case AppUpdateKind::none:
        return QStringLiteral("AppUpdateKind.none");
    case AppUpdateKind::soft:
        return QStringLiteral("AppUpdateKind.soft");
    case AppUpdateKind::forced:
        return QStringLiteral("AppUpdateKind.forced");
    }
    // Reached only for a value outside the three enumerators.
    return QStringLiteral("AppUpdateKind.none");
}

bool AppUpdateDecision::hasDownloadUrl() const
{
    return isHttpsUrl(downloadUrl);
}

const AppUpdateDecision& AppUpdateDecision::none()
{
    static const AppUpdateDecision decision;
    return decision;
}

std::optional<int> compareSemver(const QString& other)
{
    const auto own = semverHead(QString::fromLatin1(appVersion()));
    const auto theirs = semverHead(other);
    if (!own || !theirs)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        // Numbers compare as integers, not text: 1.4.0 against "1.10.0" differs at the second
        // number, 4 < 10, giving -1.
        if ((*own)[i] != (*theirs)[i])
            return (*own)[i] < (*theirs)[i] ? -1 : 1;
    }
    return 0;
}

bool isHttpsUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

AppUpdateDecision decideAppUpdate(const AppVersionInfo& info)
{
    const std::optional<int> toMinimum = compareSemver(info.minSupportedVersion);
    const std::optional<int> toLatest = compareSemver(info.latestVersion);
    if (!toMinimum || !toLatest)
        return AppUpdateDecision::none();
    // Checked before the latest version, so a forced prompt wins even when the latest is not
    // newer, and its download address is passed on unchecked.
    if (*toMinimum < 0)
        return AppUpdateDecision{AppUpdateKind::forced, info.latestVersion, info.notes, info.downloadUrl};
    if (*toLatest >= 0)
        return AppUpdateDecision::none();
    if (isHttpsUrl(info.downloadUrl))
        return AppUpdateDecision{AppUpdateKind::soft, info.latestVersion, info.notes, info.downloadUrl};
    cfWarn(QStringLiteral("update"),
           QStringLiteral("有新版本(") + info.latestVersion + QStringLiteral(")但 downloadUrl 非法，软提示降级 none"));
    return AppUpdateDecision::none();
}

} // namespace cf
