/*
 * Tests the accounts registry: phone masking and version-4 UUID checks on AccountsRegistry, the
 * compact JSON encoding and shape-checking decoding of AccountsRegistryData, and
 * FileAccountsStore, which keeps that data in a file under a root folder. Store tests drive load,
 * setCurrent, clearCurrent and dbPathForCurrent against a temporary root, running each coroutine
 * write to completion with runTask. They then inspect the file bytes, leftover temporary and
 * corrupt-copy files, and captured log records. Damaged files, links, folders, unreadable files
 * and a file-size limit check that a registry that cannot be read is copied aside whole before
 * anything replaces it, and that writes never follow a link.
 */
#include "core/accounts/file_accounts_store.h"

#include <ostream>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/accounts/accounts_registry.h"
#include "core/log_capture.h"
#include "core/logging/cf_logger.h"
#include "support/file_size_limit.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;

const QString kUuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
const QString kOtherUuid = QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8");

// One row for maskPhone: the input and the exact expected output, both as UTF-8 literals.
struct MaskCase {
    const char* phone;
    const char* masked;
};

// Names each case after its input phone in test output.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.phone;
}

class MaskPhone : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskPhone, KeepsTheFirstThreeAndTheLastFour)
{
    // Both sides go through fromUtf8, so the emoji rows compare whole characters rather than raw
    // bytes.
    EXPECT_EQ(AccountsRegistry::maskPhone(QString::fromUtf8(GetParam().phone)), QString::fromUtf8(GetParam().masked));
}

// Up to seven characters the input comes back unchanged. From eight on, the first three and last
// four are kept and exactly four stars go between, whatever the hidden length: "12345678" hides
// one digit and still becomes "123****5678", while "13812345678" hides four. The emoji rows have
// seven and eight characters, which would be fourteen and sixteen UTF-16 units.
INSTANTIATE_TEST_SUITE_P(Cases, MaskPhone,
                         testing::Values(MaskCase{"", ""}, MaskCase{"1234567", "1234567"},
                                         MaskCase{"12345678", "123****5678"},
                                         MaskCase{"13812345678", "138****5678"},
                                         // Counted in code points, not UTF-16 units.
                                         MaskCase{"😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀"},
                                         MaskCase{"😀😁😂🤣😃😄😅😆", "😀😁😂****😃😄😅😆"}));

// One row for isValidUuidV4: the text and whether it must be accepted.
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

// Accepted: the hyphenated form in either case, with version digit 4 and variant digit 9 or B.
// Rejected: another version or variant, a trailing newline, a leading space, the form without
// hyphens, a relative path and the empty string. A valid id later names a database folder, so the
// path row must fail.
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
    // An absent current is written as null and an empty list as [], with no spaces and current
    // before accounts.
    EXPECT_EQ(encodeAccountsRegistry({}), QByteArray(R"({"current":null,"accounts":[]})"));
    // The second entry's id holds a quote and a backslash, and its phone holds non-ASCII text and
    // a newline, so the expected bytes show which characters are escaped.
    const AccountsRegistryData data{kUuid, {{kUuid, QStringLiteral("138****5678")}, {QStringLiteral("a\"b\\c"),
                                                                                      QStringLiteral("手机\n")}}};
    const QByteArray json = encodeAccountsRegistry(data);
    // Quote, backslash and newline are escaped while the non-ASCII characters stay raw UTF-8; each
    // entry lists userId before phoneMasked.
    EXPECT_EQ(json, QByteArray(R"({"current":")") + kUuid.toUtf8()
                        + R"(","accounts":[{"userId":")" + kUuid.toUtf8()
                        + R"(","phoneMasked":"138****5678"},{"userId":"a\"b\\c","phoneMasked":")"
                        + QStringLiteral("手机").toUtf8() + R"(\n"}]})");
    QString failure;
    // Decoding the encoded bytes gives back equal data, so the format round-trips.
    EXPECT_EQ(decodeAccountsRegistry(json, failure), data);
}

// One decoder input: a name used as the test suffix, the raw bytes and whether decoding must
// succeed.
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
    // The failure text is streamed only to explain a mismatch.
    EXPECT_EQ(data.has_value(), GetParam().valid) << failure.toStdString();
    if (!GetParam().valid) {
        // A rejected input must always come with a reason in failure.
        EXPECT_FALSE(failure.isEmpty());
    }
}

// Rejected: a top-level array, truncated JSON, invalid UTF-8 inside a string, a non-string
// current, accounts given as an object, an entry without phoneMasked and an entry that is not an
// object. Accepted: null or missing accounts, missing current, and unknown keys at either level,
// which are ignored.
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

// Store fixture over a fresh temporary root; its helpers reach the registry file directly rather
// than through the store.
class FileAccountsStoreTest : public testing::Test {
protected:
    // The registry path is built here independently of the store, so the tests check where the
    // store writes instead of trusting it.
    QString registryPath() const { return m_dir.filePath(QStringLiteral("Confera/accounts.json")); }

    void writeRegistry(const QByteArray& bytes) const
    {
        // Creates the parent folder first, since a store that has never written may not have made
        // it.
        QDir().mkpath(m_dir.filePath(QStringLiteral("Confera")));
        QFile file(registryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRegistry() const
    {
        QFile file(registryPath());
        // A missing or unreadable file reads as empty bytes, so callers compare contents without
        // checking existence.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList corruptCopies() const
    {
        // Lists the names, not paths, of the copies that damaged registries are saved under beside
        // the registry.
        return QDir(m_dir.filePath(QStringLiteral("Confera"))).entryList({QStringLiteral("accounts.json.corrupt.*")});
    }

    // Declared before the store so logging is captured from the store's construction on; m_console
    // refers into this capture's record list for the fixture's lifetime.
    test::LogCapture m_log{test::LogCaptureLevel::standard};
    const std::vector<CfConsoleRecord>& m_console = m_log.records();
    // Must precede m_store: members are built in declaration order, and the store is constructed
    // from this folder's path.
    QTemporaryDir m_dir;
    FileAccountsStore m_store{m_dir.path()};
};

TEST_F(FileAccountsStoreTest, WithoutARegistryEverythingIsEmptyAndNothingIsWritten)
{
    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    // With no current account, the database lives in the _unauth folder under the root's data
    // folder.
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/_unauth/confera.db"));

    // Clearing when nothing is stored must create no registry file and log nothing.
    runTask(m_store.clearCurrent());
    EXPECT_FALSE(QFile::exists(registryPath()));
    EXPECT_TRUE(m_console.empty());
}

TEST_F(FileAccountsStoreTest, CurrentAccountSelectsItsFolderOnlyWhenItIsAVersionFourUuid)
{
    // An upper-case id is valid and is used as given for the folder name, with no lowering.
    const QString upper = kUuid.toUpper();
    runTask(m_store.setCurrent(upper, QStringLiteral("138****5678")));
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/") + upper
                                              + QStringLiteral("/confera.db"));

    // setCurrent still completes for a version-1 id, but dbPathForCurrent falls back to _unauth
    // rather than use that id as a folder name.
    runTask(m_store.setCurrent(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), QStringLiteral("x")));
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/_unauth/confera.db"));
}

TEST_F(FileAccountsStoreTest, SetCurrentMovesAKnownAccountToTheEnd)
{
    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    runTask(m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002")));
    runTask(m_store.setCurrent(kUuid, QStringLiteral("137****0003")));

    // The repeated id loses its first place, moves after the other account and carries the latest
    // phone; current is the last id set.
    const AccountsRegistryData expected{kUuid,
                                        {{kOtherUuid, QStringLiteral("139****0002")},
                                         {kUuid, QStringLiteral("137****0003")}}};
    EXPECT_EQ(m_store.load(), expected);
    // The file holds exactly the encoded form, and no .tmp file is left beside it after the write.
    EXPECT_EQ(readRegistry(), encodeAccountsRegistry(expected));
    EXPECT_FALSE(QFile::exists(registryPath() + QStringLiteral(".tmp")));
}

TEST_F(FileAccountsStoreTest, ClearCurrentKeepsTheAccounts)
{
    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    runTask(m_store.clearCurrent());

    // clearCurrent writes current as null but keeps the account list.
    EXPECT_EQ(readRegistry(), encodeAccountsRegistry({std::nullopt, {{kUuid, QStringLiteral("138****0001")}}}));
}

TEST_F(FileAccountsStoreTest, WritesStartedTogetherRunOneAfterTheOther)
{
    // All three tasks exist before any is run; the final state shows they were applied in the
    // order they were created, with clearCurrent last.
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
    // This is valid JSON whose entry lacks phoneMasked, so the damage is in the shape rather than
    // the syntax.
    writeRegistry(R"({"current":")" + kUuid.toUtf8() + R"(","accounts":[{"userId":"u"}]})");

    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    // dbPathForCurrent reads the registry again, which is why two error records are expected
    // below.
    EXPECT_EQ(m_store.dbPathForCurrent(), m_dir.path() + QStringLiteral("/Confera/data/_unauth/confera.db"));
    ASSERT_EQ(m_console.size(), 2u) << "one error per load";
    EXPECT_EQ(m_console[0].tag, QStringLiteral("accounts"));
    EXPECT_EQ(m_console[0].level, CfLogLevel::error);
    // The error message text must match exactly.
    EXPECT_EQ(m_console[0].message, QStringLiteral("accounts.json 损坏，回退为空（current=null）"));
    EXPECT_TRUE(m_console[0].error.has_value());
    // Two reads of the same bytes left a single copy, so copying aside depends on the content and
    // is not repeated on every load.
    EXPECT_EQ(corruptCopies().size(), 1);
    EXPECT_TRUE(QFile::exists(registryPath())) << "the damaged file stays in place";

    // New damaged content gets a copy of its own, making two.
    writeRegistry("[]");
    m_store.load();
    EXPECT_EQ(corruptCopies().size(), 2);

    // A later login still replaces the damaged registry.
    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    EXPECT_EQ(m_store.load().current, kUuid);
}

TEST_F(FileAccountsStoreTest, AFailedWriteReachesTheCaller)
{
    // A plain file where the registry's folder should be makes that folder impossible to create.
    QFile blocker(m_dir.filePath(QStringLiteral("Confera")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The store's error type reaches whoever awaits the task.
    EXPECT_THROW(runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001"))), AccountsWriteError);
    // The queue moves on after a failure.
    EXPECT_THROW(runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001"))), AccountsWriteError);
}

struct DamageCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds depth opening brackets followed by as many closing ones; nested(3) is "[[[]]]".
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A separate fixture with no log-capture member; the test body installs its own capture.
class DamagedRegistry : public testing::TestWithParam<DamageCase> {
protected:
    QTemporaryDir m_dir;
    FileAccountsStore m_store{m_dir.path()};
};

// What a cut-off write or a bad disk leaves reads as no account and is
// kept aside whole before a login replaces it.
TEST_P(DamagedRegistry, ReadsAsEmptyAndIsKeptAsideBeforeALoginReplacesIt)
{
    // Captures log output for the duration of this test.
    const test::LogCapture log{test::LogCaptureLevel::standard};
    const QString folder = m_dir.filePath(QStringLiteral("Confera"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // Writes through the store's own registryPath, so the damaged bytes sit exactly where the
        // store reads.
        QFile file(m_store.registryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Checks that every byte was written, so the comparison with the copy below is against the
        // full input.
        ASSERT_EQ(file.write(GetParam().bytes), GetParam().bytes.size());
    }

    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    EXPECT_TRUE(m_store.dbPathForCurrent().endsWith(QStringLiteral("/Confera/data/_unauth/confera.db")));
    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));
    EXPECT_EQ(m_store.load().current, kUuid);

    const QStringList copies = QDir(folder).entryList({QStringLiteral("accounts.json.corrupt.*")});
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(folder).filePath(copies.constFirst()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy must be byte-for-byte the damaged file, not a re-encoding or a truncated part.
    EXPECT_TRUE(copy.readAll() == GetParam().bytes);
}

// The cases cover an empty file, a cut-off write, the wrong top-level type, wrong member types, a
// number outside double range, ten thousand levels of nesting, invalid UTF-8, an embedded NUL and
// a file over twelve megabytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRegistry,
    testing::Values(
        DamageCase{"Empty", QByteArray()},
        DamageCase{"CutInTheMiddle", QByteArray(R"({"current":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","accou)")},
        DamageCase{"ArrayForObject", QByteArray(R"([{"current":null}])")},
        DamageCase{"NumbersForStrings", QByteArray(R"({"current":7,"accounts":[{"userId":1,"phoneMasked":2}]})")},
        DamageCase{"HugeNumber", QByteArray(R"({"current":1e999999,"accounts":[]})")},
        DamageCase{"NestedTenThousandDeep", nested(10000)},
        DamageCase{"InvalidUtf8", QByteArray("{\"current\":\"\xc3\x28\",\"accounts\":[]}")},
        DamageCase{"NulByte", QByteArray("{\"current\":null,\0\"accounts\":[]}", 31)},
        DamageCase{"TwelveMegabytes", QByteArray("{\"current\":\"") + QByteArray(12 << 20, 'x')}),
    [](const testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

// A folder in the registry's place is left as it is; a link is read
// through and replaced by a file of its own, never written through.
TEST_F(FileAccountsStoreTest, AFolderOrALinkInTheRegistrysPlaceIsNotWrittenThrough)
{
    // Places a folder with content at the registry's path.
    ASSERT_TRUE(QDir().mkpath(registryPath() + QStringLiteral("/inside")));
    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    // Writing cannot replace a folder, so the login fails and the folder and its content survive.
    EXPECT_THROW(runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001"))), AccountsWriteError);
    EXPECT_TRUE(QFileInfo(registryPath() + QStringLiteral("/inside")).isDir());
    ASSERT_TRUE(QDir(registryPath()).removeRecursively());

    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.json"));
    const QByteArray listed = encodeAccountsRegistry({kUuid, {{kUuid, QStringLiteral("138****0001")}}});
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(listed);
    }
    // The registry path becomes a symbolic link to a valid registry elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere, registryPath()));
    // Loading follows the link.
    EXPECT_EQ(m_store.load().current, kUuid);
    runTask(m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002")));
    // The write replaced the link with a regular file holding both accounts, while the linked file
    // keeps its original bytes.
    EXPECT_FALSE(QFileInfo(registryPath()).isSymLink());
    EXPECT_EQ(m_store.load().accounts.size(), 2);
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), listed);
}

// A registry that can not be read can not be copied aside either; it may
// still hold the account list, so a login leaves it in place. The owner's
// rights do not bind root, so this runs for other users only.
TEST_F(FileAccountsStoreTest, AnUnreadableRegistryIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads the file whatever its rights";
    const QByteArray listed = encodeAccountsRegistry({kUuid, {{kUuid, QStringLiteral("138****0001")}}});
    writeRegistry(listed);
    // Leaves the owner with write permission only, so opening the registry for reading fails.
    ASSERT_TRUE(QFile::setPermissions(registryPath(), QFileDevice::WriteOwner));

    // An unreadable registry loads as empty, and because it cannot be copied aside, the login
    // refuses to replace it.
    EXPECT_EQ(m_store.load(), AccountsRegistryData{});
    EXPECT_THROW(runTask(m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002"))), AccountsWriteError);

    // Read permission is given back so the file's bytes can be checked as unchanged.
    ASSERT_TRUE(QFile::setPermissions(registryPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readRegistry(), listed);
}

// What a cut-off earlier write or anything else left under the temporary
// name is replaced, never written through.
TEST_F(FileAccountsStoreTest, ALinkLeftUnderTheTemporaryNameIsNotWrittenThrough)
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Confera"))));
    // Puts a link to a user file under the name the store uses for its temporary file.
    ASSERT_TRUE(QFile::link(elsewhere, registryPath() + QStringLiteral(".tmp")));

    runTask(m_store.setCurrent(kUuid, QStringLiteral("138****0001")));

    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // The user's file is unchanged, so the store replaced the link instead of writing through it.
    EXPECT_EQ(target.readAll(), QByteArray("the user's own file"));
    EXPECT_FALSE(QFileInfo(registryPath()).isSymLink());
    EXPECT_EQ(m_store.load().current, kUuid);
    EXPECT_FALSE(QFileInfo(registryPath() + QStringLiteral(".tmp")).isSymLink());
}

// A damaged registry may still hold the account list: a login must not
// replace it while no whole copy of it has been kept, and no cut-off copy
// is left behind that looks like one.
TEST_F(FileAccountsStoreTest, ADamagedRegistryThatCannotBeCopiedAsideIsNotReplaced)
{
    // Five accounts under one current, so the damaged file is clearly larger than the one-account
    // replacement.
    AccountsRegistryData many{kUuid, {}};
    for (int i = 0; i < 4; ++i)
        many.accounts.push_back({kUuid, QStringLiteral("138****000") + QString::number(i)});
    many.accounts.push_back({kOtherUuid, QStringLiteral("139****0002")});
    const QByteArray whole = encodeAccountsRegistry(many);
    // Dropping the last three bytes leaves JSON that cannot be parsed.
    const QByteArray damaged = whole.first(whole.size() - 3);
    const QByteArray replacement = encodeAccountsRegistry({kOtherUuid, {{kOtherUuid, QStringLiteral("139****0002")}}});
    // The limit below is replacement.size() + 16 bytes, room for the new registry but not for a
    // whole copy of the damaged one; this assert guarantees that gap.
    ASSERT_LT(replacement.size() + 16, damaged.size());
    writeRegistry(damaged);

    {
        // While this guard lives, the copy aside cannot be completed, so the login must fail.
        const test::FileSizeLimit limit(static_cast<rlim_t>(replacement.size() + 16));
        EXPECT_THROW(runTask(m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002"))), AccountsWriteError);
    }
    // The damaged file is untouched, no partial copy remains under a corrupt name and no temporary
    // file is left.
    EXPECT_EQ(readRegistry(), damaged);
    EXPECT_TRUE(corruptCopies().isEmpty()) << corruptCopies().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFile::exists(registryPath() + QStringLiteral(".tmp")));

    // With room again the damaged registry is kept aside whole, then replaced.
    runTask(m_store.setCurrent(kOtherUuid, QStringLiteral("139****0002")));
    EXPECT_EQ(readRegistry(), replacement);
    ASSERT_EQ(corruptCopies().size(), 1);
    // Copies sit in the registry's own folder.
    QFile copy(QFileInfo(registryPath()).dir().filePath(corruptCopies().constFirst()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
}

// Saves one environment variable when built and, when destroyed, restores it or unsets it if it
// was unset.
class EnvironmentGuard final {
public:
    // qgetenv gives empty bytes for an unset variable, so m_was is kept apart to tell unset from
    // set-but-empty.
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
    // The guards are declared before any change, so all three variables are restored when the test
    // ends.
    const EnvironmentGuard appData("APPDATA");
    const EnvironmentGuard xdg("XDG_DATA_HOME");
    const EnvironmentGuard home("HOME");
    qputenv("HOME", "/h");
    qputenv("XDG_DATA_HOME", "/x");
    qputenv("APPDATA", "/a");
    // APPDATA is preferred when it is set and non-empty.
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/a"));
    // An empty APPDATA counts as absent, and XDG_DATA_HOME is used.
    qputenv("APPDATA", "");
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/x"));
    qunsetenv("APPDATA");
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/x"));
    qunsetenv("XDG_DATA_HOME");
    // Without either, the root falls back to .local/share under HOME.
    EXPECT_EQ(accountsRegistryRoot(), QStringLiteral("/h/.local/share"));
}

} // namespace
} // namespace cf
