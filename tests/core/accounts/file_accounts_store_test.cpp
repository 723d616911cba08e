#include "core/accounts/file_accounts_store.h"

#include <ostream>
#include <vector>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/accounts/accounts_registry.h"
#include "core/log_capture.h"
#include "core/logging/cf_logger.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

const QString kUuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
const QString kOtherUuid = QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8");

struct MaskCase {
    const char* phone;
    const char* masked;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.phone;
}

class MaskPhone : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskPhone, KeepsTheFirstThreeAndTheLastFour)
{
    EXPECT_EQ(AccountsRegistry::maskPhone(QString::fromUtf8(GetParam().phone)), QString::fromUtf8(GetParam().masked));
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskPhone,
                         testing::Values(MaskCase{"", ""}, MaskCase{"1234567", "1234567"},
                                         MaskCase{"12345678", "123****5678"},
                                         MaskCase{"13812345678", "138****5678"},
                                         // Counted in code points, not UTF-16 units.
                                         MaskCase{"😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀"},
                                         MaskCase{"😀😁😂🤣😃😄😅😆", "😀😁😂****😃😄😅😆"}));

struct UuidCase {
    const char* text;
    bool valid;
};

void PrintTo(const UuidCase& c, std::ostream* os)
{
    *os << c.text;
}

class IsValidUuidV4 : public testing::TestWithParam<UuidCase> {};

TEST_P(IsValidUuidV4, AcceptsOnlyWholeVersionFourUuids)
{
    EXPECT_EQ(AccountsRegistry::isValidUuidV4(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsValidUuidV4,
                         testing::Values(UuidCase{"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
                                         UuidCase{"3F2504E0-4F89-41D3-BA0C-0305E82C3301", true},
                                         UuidCase{"3f2504e0-4f89-11d3-9a0c-0305e82c3301", false},  // version 1
                                         UuidCase{"3f2504e0-4f89-41d3-ca0c-0305e82c3301", false},  // variant
                                         UuidCase{"3f2504e0-4f89-41d3-9a0c-0305e82c3301\n", false},
                                         UuidCase{" 3f2504e0-4f89-41d3-9a0c-0305e82c3301", false},
                                         UuidCase{"3f2504e04f8941d39a0c0305e82c3301", false},
                                         UuidCase{"../../etc", false}, UuidCase{"", false}));

TEST(AccountsRegistryJson, IsCompactWithTheKeysInOrder)
{
    EXPECT_EQ(encodeAccountsRegistry({}), QByteArray(R"({"current":null,"accounts":[]})"));
    const AccountsRegistryData data{kUuid, {{kUuid, QStringLiteral("138****5678")}, {QStringLiteral("a\"b\\c"),
                                                                                      QStringLiteral("手机\n")}}};
    const QByteArray json = encodeAccountsRegistry(data);
    EXPECT_EQ(json, QByteArray(R"({"current":")") + kUuid.toUtf8()
                        + R"(","accounts":[{"userId":")" + kUuid.toUtf8()
                        + R"(","phoneMasked":"138****5678"},{"userId":"a\"b\\c","phoneMasked":")"
                        + QStringLiteral("手机").toUtf8() + R"(\n"}]})");
    QString failure;
    EXPECT_EQ(decodeAccountsRegistry(json, failure), data);
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    bool valid;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeAccountsRegistry : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAccountsRegistry, ChecksTheShape)
{
    QString failure;
    const auto data = decodeAccountsRegistry(GetParam().bytes, failure);
    EXPECT_EQ(data.has_value(), GetParam().valid) << failure.toStdString();
    if (!GetParam().valid) {
        EXPECT_FALSE(failure.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAccountsRegistry,
    testing::Values(DecodeCase{"Array", "[]", false}, DecodeCase{"InvalidJson", "{\"current\":", false},
                    DecodeCase{"NotUtf8", "{\"current\":\"\xff\"}", false},
                    DecodeCase{"CurrentNumber", R"({"current":1})", false},
                    DecodeCase{"AccountsObject", R"({"current":null,"accounts":{}})", false},
                    DecodeCase{"EntryWithoutPhone", R"({"current":null,"accounts":[{"userId":"u"}]})", false},
                    DecodeCase{"EntryNotObject", R"({"accounts":["u"]})", false},
                    DecodeCase{"AccountsNull", R"({"current":null,"accounts":null})", true},
                    DecodeCase{"OnlyCurrent", R"({"current":"u"})", true},
                    DecodeCase{"ExtraKeys", R"({"x":1,"accounts":[{"userId":"u","phoneMasked":"p","y":2}]})", true}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

class FileAccountsStoreTest : public testing::Test {
protected:
    QString registryPath() const { return m_dir.filePath(QStringLiteral("Confera/accounts.json")); }

    void writeRegistry(const QByteArray& bytes) const
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Confera")));
        QFile file(registryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRegistry() const
    {
        QFile file(registryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList corruptCopies() const
    {
        return QDir(m_dir.filePath(QStringLiteral("Confera"))).entryList({QStringLiteral("accounts.json.corrupt.*")});
    }

    test::LogCapture m_log{test::LogCaptureLevel::standard};
    const std::vector<CfConsoleRecord>& m_console = m_log.records();
    QTemporaryDir m_dir;
    FileAccountsStore m_store{m_dir.path()};
};

TEST_F(FileAccountsStoreTest, WithoutARegistryEverythingIsEmptyAndNothingIsWritten)
{
    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/_unauth/confera.db"));

    runTask(m_store.clearCurrent());
    EXPECT_FALSE(QFile::exists(registryPath()));
    EXPECT_TRUE(m_console.empty());
}

TEST_F(FileAccountsStoreTest, CurrentAccountSelectsItsFolderOnlyWhenItIsAVersionFourUuid)
{
    const QString upper = kUuid.toUpper();
    runTask(m_store.setCurrent(upper, QStringLiteral("138****5678")));
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/") + upper
                                              + QStringLiteral("/confera.db"));

    runTask(m_store.setCurrent(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), QStringLiteral("x")));
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/_unauth/confera.db"));
}

TEST_F(FileAccountsStoreTest, SetCurrentMovesAKnownAccountToTheEnd)
{
    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    runTask(m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002")));
    runTask(m_store.setCurrent(kUuid, QStringLiteral("137****0003")));

    const AccountsRegistryData expected{kUuid,
                                        {{kOtherUuid, QStringLiteral("139****0002")},
                                         {kUuid, QStringLiteral("137****0003")}}};
    EXPECT_EQ(m_store.load(), expected);
    EXPECT_EQ(readRegistry(), encodeAccountsRegistry(expected));
    EXPECT_FALSE(QFile::exists(registryPath() + QStringLiteral(".tmp")));
}

TEST_F(FileAccountsStoreTest, ClearCurrentKeepsTheAccounts)
{
    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    runTask(m_store.clearCurrent());

    EXPECT_EQ(readRegistry(), encodeAccountsRegistry({std::nullopt, {{kUuid, QStringLiteral("138****0001")}}}));
}

TEST_F(FileAccountsStoreTest, WritesStartedTogetherRunOneAfterTheOther)
{
    QCoro::Task<void> first = m_store.setCurrent(kUuid, QStringLiteral("138****0001"));
    QCoro::Task<void> second = m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002"));
    QCoro::Task<void> third = m_store.clearCurrent();
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));

    EXPECT_EQ(m_store.load(), (AccountsRegistryData{std::nullopt,
                                                    {{kUuid, QStringLiteral("138****0001")},
                                                     {kOtherUuid, QStringLiteral("139****0002")}}}));
}

TEST_F(FileAccountsStoreTest, DamagedRegistryReadsAsEmptyAndIsCopiedAsideOncePerContent)
{
    writeRegistry(R"({"current":")" + kUuid.toUtf8() + R"(","accounts":[{"userId":"u"}]})");

    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/_unauth/confera.db"));
    ASSERT_EQ(m_console.size(), 2u) << "one error per load";
    EXPECT_EQ(m_console[0].tag, QStringLiteral("accounts"));
    EXPECT_EQ(m_console[0].level, CfLogLevel::error);
    EXPECT_EQ(m_console[0].message, QStringLiteral("accounts.json 损坏，回退为空（current=null）"));
    EXPECT_TRUE(m_console[0].error.has_value());
    EXPECT_EQ(corruptCopies().size(), 1);
    EXPECT_TRUE(QFile::exists(registryPath())) << "the damaged file stays in place";

    writeRegistry("[]");
    m_store.load();
    EXPECT_EQ(corruptCopies().size(), 2);

    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    EXPECT_EQ(m_store.load().current, kUuid);
}

TEST_F(FileAccountsStoreTest, AFailedWriteReachesTheCaller)
{
    QFile blocker(m_dir.filePath(QStringLiteral("Confera")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001"))), AccountsWriteError);
    // The queue moves on after a failure.
    EXPECT_THROW(runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001"))), AccountsWriteError);
}

class EnvironmentGuard final {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvironmentGuard()
    {
        if (m_was)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_was;
    QByteArray m_value;
};

// The registry and the databases lie under the root of the logs, whatever
// the environment says.
TEST(AccountsRegistryRoot, IsTheApplicationDataRoot)
{
    const EnvironmentGuard appData("APPDATA");
    const EnvironmentGuard xdg("XDG_DATA_HOME");
    const EnvironmentGuard home("HOME");
    qputenv("HOME", "/h");
    qputenv("XDG_DATA_HOME", "/x");
    qputenv("APPDATA", "/a");
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/a"));
    qputenv("APPDATA", "");
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/x"));
    qunsetenv("APPDATA");
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/x"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/h/.local/share"));
}

} // namespace
} // namespace cf
