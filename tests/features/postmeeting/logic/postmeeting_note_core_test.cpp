// The road a user takes on the stand-in core: a recorded meeting ends, its
// note is generated while the page follows the core's events, then edited,
// saved, shared and exported as Markdown, PDF and Word to chosen paths.

#include <chrono>
#include <memory>

#include <gmock/gmock.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "core/errors/cf_exception.h"
#include "core/log_capture.h"
#include "core/providers/core_providers.h"
#include "core/services/meeting_service.h"
#include "features/postmeeting/logic/fake_postmeeting_page_host.h"
#include "features/postmeeting/logic/postmeeting_controller.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

const QString kUser = QStringLiteral("7c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f");
const QString kTitle = QStringLiteral("产品评审会");

// The page's controller over the real core, with a host that keeps what
// the page tells it.
struct CorePage {
    CorePage(ProviderContainer& container, const QString& meetingId)
    {
        clock.setNow(QDateTime::currentDateTime());
        controller = composePostMeetingPageController(container, meetingId, host, clock.clock());
    }

    test::FakePostMeetingPageHost host;
    test::FakeClock clock;
    std::unique_ptr<PostMeetingPageController> controller;
};

// A meeting of `kTitle` with the cloud features on, recorded for ten
// minutes on the shared stand-in core and still live.
void recordTenMinutes(ProviderContainer& container, QString& id)
{
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(true));
    id = runTask(port->generateMeetingId());
    ASSERT_TRUE(runTask(container.read(meetingServiceProvider)->start(id, kTitle)).isSuccess());
    for (int step = 0; step < 60; ++step)
        ASSERT_TRUE(test::advanceCoreClock(10'000));
}

QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                                QStringLiteral("-")});
    if (!process.waitForFinished(30'000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(PostMeetingNoteCoreTest, AnEndedMeetingsNoteIsGeneratedEditedSavedSharedAndExported)
{
    test::LogCapture log;
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(true));

    const std::optional<QString> recorded = test::recordEndedMeeting(container, kTitle);
    ASSERT_TRUE(recorded);
    const QString id = *recorded;

    CorePage composed(container, id);
    PostMeetingPageController& page = *composed.controller;
    test::FakePostMeetingPageHost& host = composed.host;
    page.enter();
    const auto noteReady = [&] {
        (void)test::advanceCoreClock(1'000);
        return !page.state().busy && !page.state().generating && page.note().loaded && page.state().hasNote
            && page.note().content.contains(QStringLiteral("## 要点"));
    };
    ASSERT_TRUE(waitUntil(noteReady, std::chrono::seconds(60))) << page.note().content.toStdString();
    const QString generated = page.note().content;
    EXPECT_TRUE(generated.startsWith(QStringLiteral("# 会议纪要"))) << generated.toStdString();
    EXPECT_TRUE(generated.contains(QStringLiteral("## 待办\n\n1. "))) << generated.toStdString();

    page.enterEdit();
    const QString edited = generated + QStringLiteral("\n\n## 补充\n- 下周三前由李四负责回归测试\n");
    page.editText(edited);
    EXPECT_TRUE(runTask(page.doneEditing()));
    EXPECT_THAT(host.successes, testing::ElementsAre(QStringLiteral("已保存")));
    EXPECT_EQ(runTask(port->noteExport(id, QStringLiteral("markdown"))), edited);

    runTask(page.shareNoteLink());
    ASSERT_EQ(host.shares.size(), 1U);
    const auto& shared = host.shares.front();
    EXPECT_FALSE(shared.password.isEmpty());
    const QUrl link(shared.url);
    EXPECT_TRUE(link.host().endsWith(QStringLiteral(".invalid"))) << shared.url.toStdString();
    const QString token = link.path().section(u'/', -1);
    ASSERT_FALSE(token.isEmpty());
    for (const auto& record : log.records()) {
        EXPECT_FALSE(record.message.contains(token)) << record.message.toStdString();
        EXPECT_FALSE(record.message.contains(shared.password)) << record.message.toStdString();
    }
    EXPECT_THAT(log.lines(QStringLiteral("note")),
                testing::Contains(QStringLiteral("INFO shared %1 -> %2").arg(id, link.host())));

    QTemporaryDir dir;
    const struct {
        NoteFormat format;
        const char* file;
    } exports[] = {{NoteFormat::markdown, "纪要.md"}, {NoteFormat::pdf, "纪要.pdf"}, {NoteFormat::word, "纪要.docx"}};
    for (const auto& target : exports) {
        host.format = target.format;
        host.savePath = dir.filePath(QString::fromUtf8(target.file));
        runTask(page.exportNote());
        EXPECT_EQ(host.successes.back(), QStringLiteral("已导出到 ") + *host.savePath);
        ASSERT_TRUE(QFile::exists(*host.savePath)) << target.file;
    }
    EXPECT_EQ(test::contentOf(dir.filePath(QStringLiteral("纪要.md"))), edited.toUtf8());
    const QString pdf = pdfText(dir.filePath(QStringLiteral("纪要.pdf")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("会议纪要"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("李四负责回归测试"))) << pdf.toStdString();
    EXPECT_TRUE(test::contentOf(dir.filePath(QStringLiteral("纪要.docx"))).startsWith("PK"));
    EXPECT_FALSE(page.state().errorMessage.has_value());

    // A note beyond its limit is not saved: the page says why, the edits
    // stay in the editor, and the core, asked directly, says the same.
    const QString tooLong = edited + QString(200'000, QChar(0x7EAA));
    page.enterEdit();
    page.editText(tooLong);
    EXPECT_FALSE(runTask(page.doneEditing()));
    EXPECT_EQ(page.state().errorMessage, std::optional<QString>(QStringLiteral("纪要不能超过 20 万字，请精简后再保存")));
    EXPECT_EQ(page.note().content, tooLong);
    EXPECT_EQ(runTask(port->noteExport(id, QStringLiteral("markdown"))), edited);
    try {
        runTask(port->noteSave(id, tooLong));
        ADD_FAILURE() << "the core stored the note";
    } catch (const ApiError& error) {
        EXPECT_EQ(CfException::fromApiError(error).userMessage(), *page.state().errorMessage);
    }

    // On a full disk the page says so, the edits stay in the editor, and
    // the same save goes through once there is space again.
    const QString onFullDisk = edited + QStringLiteral("\n- 磁盘满时写下的一行\n");
    page.editText(onFullDisk);
    ASSERT_TRUE(test::fillCoreDisk(true));
    const bool savedOnFullDisk = runTask(page.doneEditing());
    ASSERT_TRUE(test::fillCoreDisk(false));
    EXPECT_FALSE(savedOnFullDisk);
    EXPECT_EQ(page.state().errorMessage, std::optional<QString>(QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试")));
    EXPECT_EQ(page.note().content, onFullDisk);
    EXPECT_EQ(runTask(port->noteExport(id, QStringLiteral("markdown"))), edited);
    page.enterEdit();
    EXPECT_TRUE(runTask(page.doneEditing()));
    EXPECT_EQ(runTask(port->noteExport(id, QStringLiteral("markdown"))), onFullDisk);
}

// Without a note the core exports the transcript; while the note of an
// ended meeting is still being generated the page loads that text and must
// never draw it as the note.
TEST(PostMeetingNoteCoreTest, WhileTheNoteIsGeneratedTheTranscriptIsNeverShownAsTheNote)
{
    ProviderContainer container;
    QString id;
    ASSERT_NO_FATAL_FAILURE(recordTenMinutes(container, id));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::shared_ptr<const MeetingService> meetings = container.read(meetingServiceProvider);
    // A note service of a few seconds, as on a loaded machine: the page
    // loads while it works.
    ASSERT_TRUE(test::setCoreSpeedFactor(2));
    ASSERT_TRUE(runTask(meetings->endFast(id)).isSuccess());
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    const QString transcript = runTask(port->noteExport(id, QStringLiteral("markdown")));
    ASSERT_FALSE(runTask(port->hasNote(id))) << "the note came before the page";
    ASSERT_FALSE(transcript.trimmed().isEmpty());

    CorePage composed(container, id);
    PostMeetingPageController& page = *composed.controller;
    QStringList shownAsNote;
    QObject::connect(&page, &PostMeetingPageController::stateChanged, [&] {
        if (page.note().loaded && page.state().hasNote)
            shownAsNote.append(page.note().content);
    });
    page.enter();
    ASSERT_TRUE(waitUntil(
        [&] {
            (void)test::advanceCoreClock(100);
            return !page.state().busy && !page.state().generating && page.state().hasNote
                && page.note().content.contains(QStringLiteral("## 要点"));
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(shownAsNote.contains(transcript)) << "the transcript was drawn as the note";
    EXPECT_TRUE(runTask(port->hasNote(id)));
    EXPECT_EQ(page.note().content, runTask(port->noteExport(id, QStringLiteral("markdown"))));
}

// A generation on a full disk makes no note: the page says why, even after
// the reload that the generation's end brings and after the cooldown that
// follows the attempt; pressed again, the button makes the note once there
// is space.
TEST(PostMeetingNoteCoreTest, AGenerationOnAFullDiskSaysSoAndMayBeStartedAgain)
{
    ProviderContainer container;
    QString id;
    ASSERT_NO_FATAL_FAILURE(recordTenMinutes(container, id));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    const std::shared_ptr<const MeetingService> meetings = container.read(meetingServiceProvider);
    // The disk fills while the note of the ended meeting is made: the
    // meeting keeps its transcript and has no note.
    ASSERT_TRUE(test::setCoreSpeedFactor(2));
    ASSERT_TRUE(runTask(meetings->endFast(id)).isSuccess());
    ASSERT_TRUE(test::fillCoreDisk(true));
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    ASSERT_TRUE(waitUntil([&] { return !runTask(port->isNoteGenerating(id)); }, std::chrono::seconds(30)));
    ASSERT_FALSE(runTask(port->hasNote(id)));

    CorePage composed(container, id);
    PostMeetingPageController& page = *composed.controller;
    page.enter();
    ASSERT_TRUE(waitUntil([&] { return !page.state().busy && page.note().loaded; }, std::chrono::seconds(30)));
    ASSERT_FALSE(page.state().hasNote);

    const std::optional<QString> diskFull(QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试"));
    int reloads = 0;
    QObject::connect(&page, &PostMeetingPageController::stateChanged, [&, busy = false]() mutable {
        if (page.state().busy && !busy)
            ++reloads;
        busy = page.state().busy;
    });
    runTask(page.generateNote());
    // The core ends every generation with an ended event, which reloads the page.
    ASSERT_TRUE(waitUntil([&] { return reloads >= 1 && !page.state().busy; }, std::chrono::seconds(30)));
    runTask(page.loadPage());
    EXPECT_EQ(page.state().errorMessage, diskFull);
    EXPECT_FALSE(page.state().generating);
    EXPECT_TRUE(page.inRegenCooldown()) << "every attempt cools down";
    EXPECT_FALSE(runTask(port->hasNote(id)));
    composed.clock.advance(PostMeetingPageController::kRegenCooldown);
    EXPECT_FALSE(page.inRegenCooldown());
    EXPECT_EQ(page.state().errorMessage, diskFull) << "the reason outlasts the cooldown";

    ASSERT_TRUE(test::fillCoreDisk(false));
    runTask(page.generateNote());
    ASSERT_TRUE(waitUntil(
        [&] {
            return !page.state().busy && !page.state().generating && page.state().hasNote
                && page.note().content.contains(QStringLiteral("## 要点"));
        },
        std::chrono::seconds(30)))
        << page.note().content.toStdString();
    EXPECT_FALSE(page.state().errorMessage.has_value());
}

// "生成智能纪要" pressed just after the end, before the page has heard of
// the generation the end started, is refused; the note that generation
// makes takes the refusal off the page.
TEST(PostMeetingNoteCoreTest, ARefusalWhileTheNoteIsGeneratedGoesWhenThatNoteComes)
{
    ProviderContainer container;
    QString id;
    ASSERT_NO_FATAL_FAILURE(recordTenMinutes(container, id));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    CorePage composed(container, id);
    PostMeetingPageController& page = *composed.controller;
    page.enter();
    ASSERT_TRUE(waitUntil([&] { return !page.state().busy && page.note().loaded; }, std::chrono::seconds(30)));
    ASSERT_FALSE(page.state().hasNote);
    ASSERT_FALSE(page.state().generating);

    // A note service of a few seconds; the end is sent, not awaited.
    ASSERT_TRUE(test::setCoreSpeedFactor(2));
    QCoro::Task<Result<void>> ending = container.read(meetingServiceProvider)->endFast(id);
    runTask(page.generateNote());
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    ASSERT_TRUE(runTask(std::move(ending)).isSuccess());
    EXPECT_EQ(page.state().errorMessage, std::optional<QString>(QStringLiteral("纪要正在生成中，请稍候")));

    ASSERT_TRUE(waitUntil(
        [&] {
            return !page.state().busy && !page.state().generating && page.state().hasNote
                && page.note().content.contains(QStringLiteral("## 要点"));
        },
        std::chrono::seconds(30)))
        << page.note().content.toStdString();
    EXPECT_FALSE(page.state().errorMessage.has_value()) << page.state().errorMessage->toStdString();
}

// A rename and a speaker's name reach the note the page shows; the text
// being edited stays the user's.
TEST(PostMeetingNoteCoreTest, TheNoteOnThePageFollowsARenameAndASpeakersName)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    runTask(port->setCloudFeaturesEnabled(true));
    const std::optional<QString> recorded = test::recordEndedMeeting(container, kTitle);
    ASSERT_TRUE(recorded);
    const QString id = *recorded;

    CorePage composed(container, id);
    PostMeetingPageController& page = *composed.controller;
    page.enter();
    ASSERT_TRUE(waitUntil(
        [&] {
            (void)test::advanceCoreClock(1'000);
            return !page.state().busy && !page.state().generating && page.note().content.contains(QStringLiteral("## 要点"));
        },
        std::chrono::seconds(60)));
    const QString generated = page.note().content;
    ASSERT_TRUE(generated.startsWith(QStringLiteral("# 会议纪要：") + kTitle + u'\n')) << generated.toStdString();
    const qsizetype at = generated.indexOf(QStringLiteral("- **发言人 "));
    ASSERT_GE(at, 0) << generated.toStdString();
    const QString number = generated.mid(at + 8, generated.indexOf(QStringLiteral("**"), at + 8) - at - 8);
    const auto speakerId = static_cast<std::uint32_t>(number.toInt() - 1);

    runTask(port->meetingRename(id, QStringLiteral("3.2 版本评审")));
    runTask(port->speakerLabel(id, speakerId, QStringLiteral("王磊")));
    runTask(page.reloadNote());
    EXPECT_TRUE(page.note().content.startsWith(QStringLiteral("# 会议纪要：3.2 版本评审\n"))) << page.note().content.toStdString();
    EXPECT_TRUE(page.note().content.contains(QStringLiteral("- **王磊**："))) << page.note().content.toStdString();
    EXPECT_FALSE(page.note().content.contains(QStringLiteral("**发言人 ") + number + QStringLiteral("**")));
    EXPECT_FALSE(page.note().dirty);

    page.enterEdit();
    page.editText(QStringLiteral("# 我正在改\n"));
    runTask(port->meetingRename(id, QStringLiteral("复盘会")));
    runTask(page.reloadNote());
    EXPECT_EQ(page.note().content, QStringLiteral("# 我正在改\n"));
    EXPECT_TRUE(page.note().dirty);
    EXPECT_TRUE(page.discard().startsWith(QStringLiteral("# 会议纪要：复盘会\n")));
}

} // namespace
} // namespace cf
