// An account whose WAL a killed process left and a failing disk then
// damaged in a middle frame, opened on the stand-in core: the core keeps a
// copy of the database and its WAL beside them, and its word that the
// latest changes could not be read reaches the root's notice through the
// meeting controller, naming the copy.

#include <memory>

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/config/config_service.h"
#include "core/providers/core_providers.h"
#include "core/session/meeting_controller.h"
#include "core/session/root_notice.h"
#include "native/bridge/confera_api.h"
#include "native/generated/user_texts.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::runTask;
using testing::HasSubstr;
using testing::StartsWith;

bool copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

TEST(UnreadChangesCoreTest, ADamagedWalIsToldWithTheCopysPathOnTheRootNotice)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString account = root.filePath(QStringLiteral("Confera/data/user-a/confera.db"));
    const QString aside = root.filePath(QStringLiteral("aside"));
    ASSERT_TRUE(QDir().mkpath(aside));
    {
        ProviderContainer writing;
        writing.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::openStandInCore(account)));
        const std::shared_ptr<const ConfigService> config = writing.read(configServiceProvider);
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(runTask(config->set(QStringLiteral("row.%1").arg(i), QString(300, u'w'))).isSuccess());
        // The files as a kill would leave them: the settings in the WAL.
        ASSERT_TRUE(QFile::copy(account, aside + QStringLiteral("/confera.db")));
        ASSERT_TRUE(QFile::copy(account + QStringLiteral("-wal"), aside + QStringLiteral("/confera.db-wal")));
    }
    // Another account's open closes this one; its files are then put back
    // as they were left, with 4 KiB of garbage 8 KiB into the WAL.
    test::openStandInCore(root.filePath(QStringLiteral("Confera/data/user-b/confera.db")));
    ASSERT_TRUE(copyOver(aside + QStringLiteral("/confera.db"), account));
    ASSERT_TRUE(copyOver(aside + QStringLiteral("/confera.db-wal"), account + QStringLiteral("-wal")));
    QFile::remove(account + QStringLiteral("-shm"));
    QFile wal(account + QStringLiteral("-wal"));
    ASSERT_TRUE(wal.open(QIODevice::ReadWrite));
    ASSERT_GT(wal.size(), 8192 + 4096 + 8192);
    ASSERT_TRUE(wal.seek(8192));
    ASSERT_EQ(wal.write(QByteArray(4096, '\x5A')), 4096);
    wal.close();

    ProviderContainer container;
    container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(test::openStandInCore(account)));
    QStringList notices;
    container.overrideWith(rootInfoNoticeProvider, [&notices](Ref) -> RootInfoNotice {
        return [&notices](const QString& message) {
            notices.push_back(message);
            return true;
        };
    });
    (void)container.controller(meetingControllerProvider);
    ASSERT_TRUE(test::waitUntil([&notices] { return !notices.isEmpty(); })) << "the user is told nothing";

    const QStringList copies = QFileInfo(account).dir().entryList({QStringLiteral("confera.db.damaged-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
    const QString copy = QFileInfo(account).dir().filePath(copies.first());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_THAT(notices.first().toStdString(), StartsWith(user_texts::databaseChangesUnread));
    EXPECT_THAT(notices.first().toStdString(), HasSubstr(copy.toStdString()));
    EXPECT_TRUE(isUnreadChangesNotice(notices.first()));
    EXPECT_EQ(test::contentOf(copy), test::contentOf(aside + QStringLiteral("/confera.db")));
    EXPECT_EQ(container.read(meetingControllerProvider).currentRecordingId, std::nullopt);
}

} // namespace
} // namespace cf
