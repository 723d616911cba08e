// The post-meeting page on the stand-in core, as a user takes it when a
// note cannot be made: a meeting held with the cloud features off, and a
// disk that is full while the note is generated, with the page open then
// or opened after.

#include "features/postmeeting/ui/postmeeting_page.h"

#include <chrono>
#include <memory>

#include <gmock/gmock.h>

#include <QLabel>
#include <QPushButton>

#include "app/router/app_routes.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "core/routing/settings_landing.h"
#include "core/services/meeting_service.h"
#include "core/session/meeting_controller.h"
#include "features/postmeeting/logic/postmeeting_page_controller.h"
#include "native/bridge/confera_api.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

const QString kUser = QStringLiteral("5d2c7e90-8a1b-4f3c-b6d4-e2f1a0c9b8d7");
const QString kDiskFull = QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试");
const QString kCloudOff = QStringLiteral("云端功能已停用，可在「设置 → 云端功能」开启后使用");

class PostMeetingPageCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::useSharedStandInCore(m_container, kUser));
        m_port = m_container.read(apiPortProvider);
        m_meetings = m_container.read(meetingServiceProvider);
        // As in the shell, which holds it from the start: its listener hears
        // the meeting states before any page.
        m_meetingController = m_container.controller(meetingControllerProvider);
        m_clock.setNow(QDateTime::currentDateTime());
    }

    void TearDown() override
    {
        (void)test::fillCoreDisk(false);
        runTask(m_port->setCloudFeaturesEnabled(true));
    }

    // A meeting of ten minutes on the core's clock, ended; empty when a step
    // failed.
    QString recordMeeting(const QString& title)
    {
        const QString id = runTask(m_port->generateMeetingId());
        if (!runTask(m_meetings->start(id, title)).isSuccess())
            return {};
        for (int step = 0; step < 60; ++step) {
            if (!test::advanceCoreClock(10'000))
                return {};
        }
        return id;
    }

    // The page of `meetingId` on its route, once loaded.
    PostMeetingPage* open(const QString& meetingId)
    {
        m_router = std::make_unique<Router>(appRoutes(), postMeetingRoute(meetingId),
                                            [](const RouteState&) { return std::optional<QString>(); });
        m_router->start();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 760);
        auto* page = new PostMeetingPage(m_container, m_router.get(), meetingId, m_clock.clock(), m_window.get());
        page->resize(m_window->size());
        m_window->show();
        const bool loaded = waitUntil(
            [page] {
                return page->controller() && page->controller()->note().loaded && !page->controller()->state().busy;
            },
            std::chrono::seconds(30));
        return loaded ? page : nullptr;
    }

    template <typename W = QWidget>
    static W* child(const PostMeetingPage& page, const char* key)
    {
        return page.findChild<W*>(QString::fromLatin1(key));
    }

    bool visible(const PostMeetingPage& page, const char* key) const
    {
        const QWidget* widget = child(page, key);
        return widget && widget->isVisibleTo(m_window.get());
    }

    // How many of the page's shown labels say `text`.
    int shownTimes(const PostMeetingPage& page, const QString& text) const
    {
        int shown = 0;
        for (const QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisibleTo(m_window.get()) && label->text() == text)
                ++shown;
        }
        return shown;
    }

    ProviderContainer m_container;
    std::shared_ptr<const ConferaApiPort> m_port;
    std::shared_ptr<const MeetingService> m_meetings;
    std::shared_ptr<MeetingController> m_meetingController;
    // The page's: the generation's cooldown passes when the test says so.
    test::FakeClock m_clock;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<QWidget> m_window;
};

// Held with the cloud features off, the meeting has no note: asked for one,
// the page says once why not, with the way to the switch.
TEST_F(PostMeetingPageCoreTest, AMeetingHeldWithoutTheCloudSaysOnceWhyItHasNoNote)
{
    runTask(m_port->setCloudFeaturesEnabled(false));
    const QString id = recordMeeting(QStringLiteral("本地会议"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(runTask(m_meetings->endFast(id)).isSuccess());
    PostMeetingPage* page = open(id);
    ASSERT_NE(page, nullptr);
    auto* generate = child<QPushButton>(*page, "postmeeting-generate-empty");
    ASSERT_TRUE(visible(*page, "postmeeting-generate-empty"));

    generate->click();
    ASSERT_TRUE(waitUntil([&] { return visible(*page, "postmeeting-generate-error"); }, std::chrono::seconds(30)));
    EXPECT_EQ(child<QLabel>(*page, "postmeeting-generate-error")->text(), kCloudOff);
    EXPECT_EQ(shownTimes(*page, kCloudOff), 1);
    EXPECT_FALSE(generate->isEnabled()) << "a refused attempt cools down too";
    m_clock.advance(30s);
    EXPECT_TRUE(generate->isEnabled());
    EXPECT_EQ(child<QLabel>(*page, "postmeeting-generate-error")->text(), kCloudOff);
    ASSERT_TRUE(visible(*page, "postmeeting-generate-settings"));
    child<QPushButton>(*page, "postmeeting-generate-settings")->click();
    ASSERT_TRUE(waitUntil([&] { return m_router->current().location == QString::fromLatin1(kSettingsRoute); }));
    EXPECT_EQ(m_router->current().argument.as<SettingsLanding>(), std::optional(SettingsLanding::cloudFeatures));
}

// The disk fills while the note of the meeting just ended is made, with the
// page open: when the generation fails the page says why there is no note.
TEST_F(PostMeetingPageCoreTest, TheGenerationAfterTheEndSaysWhyItMadeNoNoteOnTheOpenPage)
{
    runTask(m_port->setCloudFeaturesEnabled(true));
    const QString id = recordMeeting(QStringLiteral("磁盘满时结束的会议"));
    ASSERT_FALSE(id.isEmpty());
    // A note service of a few seconds, taken at the speed the generation
    // starts with: the page opens while it works.
    ASSERT_TRUE(test::setCoreSpeedFactor(2));
    ASSERT_TRUE(runTask(m_meetings->endFast(id)).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return runTask(m_port->isNoteGenerating(id)); }, std::chrono::seconds(10)));
    ASSERT_TRUE(test::fillCoreDisk(true));
    ASSERT_TRUE(test::setCoreSpeedFactor(50));

    PostMeetingPage* page = open(id);
    ASSERT_NE(page, nullptr);
    PostMeetingPageController* controller = page->controller();
    ASSERT_TRUE(controller->state().generating) << "the generation was over before the page opened";
    auto* generate = child<QPushButton>(*page, "postmeeting-generate");
    ASSERT_TRUE(visible(*page, "postmeeting-generate"));
    EXPECT_EQ(generate->text(), QStringLiteral("生成中..."));

    ASSERT_TRUE(waitUntil([&] { return !controller->state().generating && !controller->state().busy; },
                          std::chrono::seconds(30)));
    EXPECT_FALSE(runTask(m_port->hasNote(id)));
    ASSERT_TRUE(visible(*page, "postmeeting-generate-error"));
    EXPECT_EQ(child<QLabel>(*page, "postmeeting-generate-error")->text(), kDiskFull);
    EXPECT_EQ(shownTimes(*page, kDiskFull), 1);
    EXPECT_EQ(generate->text(), QStringLiteral("生成智能纪要"));
    EXPECT_TRUE(generate->isEnabled()) << "the page asked for nothing, so nothing cools down";
}

// The disk fills while the ended meeting's note is made, and is still full
// when the user asks again. The page opened after that generation says why
// there is no note; the attempt on the full disk says so through the reload
// its end brings, the button is held back for the cooldown, and once there
// is space the note comes.
TEST_F(PostMeetingPageCoreTest, AGenerationOnAFullDiskSaysSoAndTheButtonWorksAgain)
{
    runTask(m_port->setCloudFeaturesEnabled(true));
    const QString id = recordMeeting(QStringLiteral("磁盘满时的会议"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(test::setCoreSpeedFactor(2));
    ASSERT_TRUE(runTask(m_meetings->endFast(id)).isSuccess());
    ASSERT_TRUE(test::fillCoreDisk(true));
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    ASSERT_TRUE(waitUntil([&] { return !runTask(m_port->isNoteGenerating(id)); }, std::chrono::seconds(30)));
    ASSERT_FALSE(runTask(m_port->hasNote(id)));

    PostMeetingPage* page = open(id);
    ASSERT_NE(page, nullptr);
    PostMeetingPageController* controller = page->controller();
    auto* generate = child<QPushButton>(*page, "postmeeting-generate");
    ASSERT_TRUE(visible(*page, "postmeeting-generate"));
    ASSERT_TRUE(visible(*page, "postmeeting-generate-error")) << "opened after the generation failed";
    EXPECT_EQ(child<QLabel>(*page, "postmeeting-generate-error")->text(), kDiskFull);
    EXPECT_EQ(shownTimes(*page, kDiskFull), 1);
    EXPECT_TRUE(generate->isEnabled());
    int reloads = 0;
    QObject::connect(controller, &PostMeetingPageController::stateChanged, [&, busy = false]() mutable {
        if (controller->state().busy && !busy)
            ++reloads;
        busy = controller->state().busy;
    });

    generate->click();
    // The core ends the failed generation with an ended event, which reloads the page.
    ASSERT_TRUE(waitUntil([&] { return reloads >= 1 && !controller->state().busy && !controller->state().generating; },
                          std::chrono::seconds(30)));
    ASSERT_TRUE(visible(*page, "postmeeting-generate-error"));
    EXPECT_EQ(child<QLabel>(*page, "postmeeting-generate-error")->text(), kDiskFull);
    EXPECT_EQ(shownTimes(*page, kDiskFull), 1);
    EXPECT_FALSE(visible(*page, "postmeeting-generate-settings"));
    EXPECT_FALSE(generate->isEnabled()) << "every attempt cools down";
    m_clock.advance(30s);
    EXPECT_TRUE(generate->isEnabled());
    EXPECT_EQ(child<QLabel>(*page, "postmeeting-generate-error")->text(), kDiskFull);

    ASSERT_TRUE(test::fillCoreDisk(false));
    generate->click();
    ASSERT_TRUE(waitUntil([&] { return visible(*page, "postmeeting-note-markdown") && controller->state().hasNote; },
                          std::chrono::seconds(30)));
    EXPECT_FALSE(visible(*page, "postmeeting-generate-error"));
    EXPECT_FALSE(visible(*page, "postmeeting-error"));
    EXPECT_TRUE(runTask(m_port->hasNote(id)));
}

} // namespace
} // namespace cf
