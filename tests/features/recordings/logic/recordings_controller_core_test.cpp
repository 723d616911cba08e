// The recordings controller on the stand-in core: the recordings the core
// wrote are listed, one is copied out as WAV bytes, one is deleted, and a
// delete by age of fresh recordings deletes none; a damaged one is copied
// out up to the damage and the user is told so.

#include "features/recordings/logic/recordings_controller.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include <QFile>

#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/recordings/logic/recordings_host.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"

namespace cf {
namespace {

using test::contentOf;
using test::ready;
using test::runTask;

const QString kUser = QStringLiteral("7d3e9b10-2c4a-4f8e-b6d1-0a9c8e7f6b5d");

QList<QString> ids(const QList<RecordingInfo>& recordings)
{
    QList<QString> out;
    for (const RecordingInfo& info : recordings)
        out.push_back(info.meetingId);
    return out;
}

// Saves where it was told, confirms everything, counts the notices and
// keeps what it is told.
class AgreeingHost final : public RecordingsHost {
public:
    QCoro::Task<std::optional<QString>> pickSavePath(RecordingSaveRequest) override { return ready(savePath); }
    QCoro::Task<bool> confirm(RecordingsQuestion) override { return ready(true); }
    void inform(RecordingsQuestion) override { ++informed; }
    void notify(const RecordingsNotice& notice) override { told.push_back(notice); }

    std::optional<QString> savePath;
    int informed = 0;
    std::vector<RecordingsNotice> told;
};

TEST(RecordingsControllerCoreTest, ListsExportsAndDeletesTheCoresRecordings)
{
    const test::SharedStandInCore& core = test::sharedStandInCore(kUser);
    ProviderContainer container;
    container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(core.api));
    AgreeingHost host;
    const std::unique_ptr<RecordingsController> controller = composeRecordingsController(container, host);
    ASSERT_TRUE(test::createTestRecording("meeting-one", 400));
    ASSERT_TRUE(test::createTestRecording("meeting-two", 200));

    runTask(controller->load());
    ASSERT_FALSE(controller->state().loadError.has_value());
    EXPECT_THAT(ids(controller->state().recordings),
                testing::UnorderedElementsAre(QStringLiteral("meeting-one"), QStringLiteral("meeting-two")));
    const RecordingInfo one = controller->state().recordings[ids(controller->state().recordings).indexOf(QStringLiteral("meeting-one"))];

    const QString exported = core.filePath(QStringLiteral("one.wav"));
    host.savePath = exported;
    runTask(controller->exportRecording(one));
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told.back().kind, RecordingsNotice::Kind::success);
    EXPECT_TRUE(contentOf(exported).startsWith("RIFF"));

    // A delete loads the list again.
    runTask(controller->deleteRecording(RecordingInfo{QStringLiteral("meeting-two"), 0, 0}));
    ASSERT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.told.back(), (RecordingsNotice{RecordingsNotice::Kind::success, QStringLiteral("录音已删除")}));
    EXPECT_FALSE(QFile::exists(core.accountFolder + QStringLiteral("/recordings/meeting-two.wav")));
    EXPECT_EQ(ids(controller->state().recordings), QList<QString>{QStringLiteral("meeting-one")});

    // Made just now, the remaining recording is not older than a week; the
    // local count says so too, so only the notice is shown.
    runTask(controller->deleteRecordingsBefore(7));
    EXPECT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.informed, 1);
    EXPECT_EQ(ids(controller->state().recordings), QList<QString>{QStringLiteral("meeting-one")});

    runTask(controller->deleteRecording(RecordingInfo{QStringLiteral("meeting-two"), 0, 0}));
    ASSERT_EQ(host.told.size(), 3u);
    EXPECT_EQ(host.told.back().kind, RecordingsNotice::Kind::error);
    EXPECT_EQ(host.told.back().text, QStringLiteral("录音文件不存在"));
}

TEST(RecordingsControllerCoreTest, ADamagedRecordingIsExportedUpToTheDamageAndSaidToBe)
{
    const test::SharedStandInCore& core = test::sharedStandInCore(kUser);
    ProviderContainer container;
    container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(core.api));
    AgreeingHost host;
    const std::unique_ptr<RecordingsController> controller = composeRecordingsController(container, host);
    // 5 s: three chunks of 64 KiB sealed one after the other.
    ASSERT_TRUE(test::createTestRecording("damaged", 5'000));
    ASSERT_TRUE(test::createTestRecording("cut", 5'000));
    const QString folder = core.accountFolder + QStringLiteral("/recordings/");
    constexpr qint64 kChunk = 64 * 1024 + 17;
    const auto flipByteAt = [&folder](qint64 at) {
        QFile file(folder + QStringLiteral("damaged.wav"));
        char byte = 0;
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(at) && file.getChar(&byte) && file.seek(at)
                    && file.putChar(static_cast<char>(byte ^ 0x10)));
    };
    flipByteAt(40 + 2 * kChunk + 100);
    ASSERT_TRUE(QFile(folder + QStringLiteral("cut.wav")).resize(40 + kChunk + 1'017));

    runTask(controller->load());
    const QList<RecordingInfo> listed = controller->state().recordings;
    const qsizetype cutAt = ids(listed).indexOf(QStringLiteral("cut"));
    ASSERT_GE(cutAt, 0);
    EXPECT_EQ(listed[cutAt].sizeBytes, 64u * 1024 + 1'000) << "listed as what is on disk";

    const QString exported = core.filePath(QStringLiteral("damaged.wav"));
    host.savePath = exported;
    runTask(controller->exportRecording(listed[ids(listed).indexOf(QStringLiteral("damaged"))]));
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told.back(), (RecordingsNotice{RecordingsNotice::Kind::error,
                                                  QStringLiteral("录音文件已损坏，已导出损坏处之前的 4 秒，其后的部分无法读取")}));
    const QByteArray wav = contentOf(exported);
    EXPECT_EQ(wav.size(), 2 * 64 * 1024);
    EXPECT_TRUE(wav.startsWith("RIFF"));

    // Damaged in its first chunk, nothing of it can be read.
    flipByteAt(60);
    host.savePath = core.filePath(QStringLiteral("nothing.wav"));
    runTask(controller->exportRecording(listed[ids(listed).indexOf(QStringLiteral("damaged"))]));
    ASSERT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.told.back(), (RecordingsNotice{RecordingsNotice::Kind::error, QStringLiteral("录音文件已损坏，无法解密")}));
    EXPECT_FALSE(QFile::exists(*host.savePath));
}

} // namespace
} // namespace cf
