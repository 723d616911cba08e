/*
 * Checks that the legal texts are built in as resources, are not blank, carry the contact
 * placeholder, and contain nothing that looks like a literal mail address.
 */
#include <gmock/gmock.h>

#include <QFile>
#include <QRegularExpression>

namespace {

QString readAsset(const char* path)
{
    QFile file(QString::fromUtf8(path));
    // A resource that cannot be opened reads as an empty string, so the ASSERT in the test fails
    // and names the path.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(Assets, LegalTextsShipWithTheApplicationAndNameNoAddressLiterally)
{
    for (const char* path : {":/assets/legal/terms_of_service_v1.md", ":/assets/privacy/privacy_policy_v1.md"}) {
        const QString text = readAsset(path);
        ASSERT_FALSE(text.trimmed().isEmpty()) << path;
        // Contact addresses come from settings.
        EXPECT_TRUE(text.contains(QStringLiteral("{{support_email}}"))) << path;
        // Matches any run of word characters or dots on both sides of an @, such as a@b.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[\\w.]+@[\\w.]+")))) << path;
    }
}

} // namespace
