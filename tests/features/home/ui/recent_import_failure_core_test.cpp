// An untitled import the stand-in core refuses, as the lists show it: the
// text file beside the media file is named as a text file, and the title the
// core took from the file's name bears no "AI" badge.

#include <memory>
#include <optional>
#include <variant>

#include <gmock/gmock.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "core/meetings/meeting_card_rules.h"
#include "features/home/ui/home_widgets.h"
#include "native/bridge/confera_api.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "ui/widgets/meeting_status_widgets.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

const QString kUser = QStringLiteral("5d2e8f4a-6b1c-4d7e-9a3f-2c4b6d8e0f1a");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(RecentImportFailureCoreTest, ARefusedTextFileIsNamedAsOneAndTheFileNamedTitleHasNoAiBadge)
{
    const std::shared_ptr<ConferaApi> api = test::sharedStandInCore(kUser).api;
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    runTask(api->setCloudFeaturesEnabled(true));
    QTemporaryDir folder;
    const QString media = folder.filePath(QStringLiteral("周会.wav"));
    ASSERT_TRUE(writeFile(media, QByteArray(4096, '\0')));
    // "你好" in GBK: too few bytes to tell the encoding by.
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("周会.txt")), QByteArrayLiteral("\xC4\xE3\xBA\xC3")));

    const QString id = runTask(api->generateMeetingId());
    std::optional<QString> reason;
    bool streamFailed = false;
    const StreamSubscription upload =
        api->importAudioUpload(media, id, QString(), QString(), {}, {})
            .listen(
                [&reason](const ImportProgress& progress) {
                    if (const auto* failed = std::get_if<ImportProgress::Failed>(&progress.value))
                        reason = failed->error;
                },
                [&streamFailed](std::exception_ptr) { streamFailed = true; }, [] {});
    ASSERT_TRUE(waitUntil([&] { return reason.has_value() || streamFailed; }));
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason,
              QStringLiteral("无法读取文本文件「周会.txt」：无法确定文本编码，请将文件另存为 UTF-8 编码后重试"));

    std::optional<Meeting> stored;
    for (const Meeting& meeting : runTask(api->listMeetings())) {
        if (meeting.id == id)
            stored = meeting;
    }
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, MeetingStatus::aborted);
    EXPECT_EQ(stored->title, QStringLiteral("周会"));
    EXPECT_EQ(stored->titleGenerated, 0) << "the file's name is no title the AI generated";
    EXPECT_FALSE(showsAiBadge(*stored));
    QWidget window;
    const RecentMeetingItem card(
        *stored, false, reason, [] {}, &window);
    EXPECT_EQ(card.findChild<MeetingAiBadge*>(), nullptr);
}

} // namespace
} // namespace cf
