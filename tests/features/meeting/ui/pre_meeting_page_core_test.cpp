// The pre-meeting page on the stand-in core: a draft saved with its
// materials is what the page shows when the draft is opened again, a draft
// saved on a full disk says so and keeps the form, and a material the core
// cannot read says why.

#include "features/meeting/ui/pre_meeting_page.h"

#include <memory>

#include <gmock/gmock.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "core/meetings/meeting_entry.h"
#include "core/providers/core_providers.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "features/preparation/ui/pre_meeting_material_card.h"
#include "native/bridge/confera_api.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::waitUntil;

// Every test here asks test::sharedStandInCore for this user, and the first test's two visits
// share the one api it returns, which is how the second visit can read what the first one saved.
const QString kUser = QStringLiteral("3b7c9d1e-2f4a-4b6c-8d0e-1f2a3b4c5d6e");

// One visit of the page in a container of its own, as after a new start.
class Visit final {
public:
    // The api goes into the container before the page is built, so anything the page reads through
    // apiHolderProvider is already there. The router is started first as well, at the
    // "/pre-meeting" route its initializer names. A draftId of std::nullopt opens an empty form,
    // while a value opens that saved draft.
    Visit(const std::shared_ptr<ConferaApi>& api, std::optional<QString> draftId)
    {
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(api));
        m_router.start();
        m_window.resize(1000, 800);
        // The page is a child of m_window, so m_page owns nothing: the window deletes the page
        // when the Visit ends.
        m_page = new PreMeetingPage(m_container, &m_router, std::move(draftId), &m_window);
        m_page->resize(m_window.size());
        m_window.show();
    }

    // Pending events are processed first so widgets added since the last turn are laid out and
    // shown. Hidden leftovers of rebuilt rows are skipped, and nullptr comes back when no shown
    // widget has that name.
    template <typename W>
    W* key(const QString& name) const
    {
        QApplication::processEvents();
        for (W* candidate : m_window.findChildren<W*>(name)) {
            if (candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }

    // Text arrives as one committed input-method string, the way Chinese input reaches a field.
    // The ASSERT_NE inside this helper ends only the helper, not the test that called it.
    void type(const QString& name, const QString& text) const
    {
        QWidget* field = key<QWidget>(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        field->setFocus();
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }

    // Members are destroyed in reverse order, so the host and then the window, with the page in
    // it, go before the router and container the page was given.
    ProviderContainer m_container;
    Router m_router{appRoutes(), QStringLiteral("/pre-meeting"), nullptr};
    QWidget m_window;
    // Messages posted through rootMessengerKey() show in this host, which is where the tests read
    // currentSnackBar().
    AppSnackBarHost m_host{&m_window, &rootMessengerKey()};
    PreMeetingPage* m_page = nullptr;
};

TEST(PreMeetingPageCoreTest, ASavedDraftOpensAgainWithItsFieldsAndMaterials)
{
    const std::shared_ptr<ConferaApi> api = test::sharedStandInCore(kUser).api;
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    QString draftId;
    {
        Visit first(api, std::nullopt);
        first.type(QStringLiteral("pre-meeting-title"), QStringLiteral("季度规划会"));
        first.type(QStringLiteral("pre-meeting-agenda"), QStringLiteral("一、回顾\n二、规划"));
        first.key<QToolButton>(QStringLiteral("pre-meeting-participant-add"))->click();
        // One field holding two names separated by "、" is checked below as two rows, 王芳 and 李雷,
        // with the role also on the second row.
        first.type(QStringLiteral("pre-meeting-participant-0-name"), QStringLiteral("王芳、李雷"));
        first.type(QStringLiteral("pre-meeting-participant-0-role"), QStringLiteral("产品"));
        // As the material card hands on a converted file.
        first.m_container.controller(preMeetingFormProvider)
            ->addMaterial(PreMeetingMaterialInput{QStringLiteral("mat-plan"), QStringLiteral("规划.docx"),
                                                  FileType::docx, QStringLiteral("# 规划\n\n明年的目标")});
        first.key<QPushButton>(QStringLiteral("pre-meeting-save-draft"))->click();
        // Reaching "/meetings" marks the save as done; only then is the draft id read from the
        // first page's controller.
        ASSERT_TRUE(waitUntil([&] { return first.m_router.current().pattern == QStringLiteral("/meetings"); }));
        ASSERT_TRUE(first.m_page->controller().draftMeetingId());
        draftId = *first.m_page->controller().draftMeetingId();
    }

    Visit second(api, draftId);
    // The wait needs both the title and loadingDraft() false, so the checks below do not read a
    // page whose draft load is still running.
    ASSERT_TRUE(waitUntil([&] {
        const QLineEdit* title = second.key<QLineEdit>(QStringLiteral("pre-meeting-title"));
        return title && title->text() == QStringLiteral("季度规划会") && !second.m_page->controller().loadingDraft();
    }));
    EXPECT_FALSE(second.m_page->controller().materialsLoadFailed());
    EXPECT_EQ(second.key<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"))->toPlainText(),
              QStringLiteral("一、回顾\n二、规划"));
    EXPECT_EQ(second.key<QLineEdit>(QStringLiteral("pre-meeting-participant-0-name"))->text(), QStringLiteral("王芳"));
    EXPECT_EQ(second.key<QLineEdit>(QStringLiteral("pre-meeting-participant-1-name"))->text(), QStringLiteral("李雷"));
    EXPECT_EQ(second.key<QLineEdit>(QStringLiteral("pre-meeting-participant-1-role"))->text(), QStringLiteral("产品"));
    const QLabel* material = second.key<QLabel>(QStringLiteral("pre-meeting-material-0-name"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->toolTip(), QStringLiteral("规划.docx"));
    const QList<PreMeetingMaterialInput> materials =
        second.m_container.controller(preMeetingFormProvider)->state().materials;
    ASSERT_EQ(materials.size(), 1);
    EXPECT_EQ(materials.first().markdownText, QStringLiteral("# 规划\n\n明年的目标"));
    EXPECT_EQ(materials.first().fileType, FileType::docx);
    // A missing snack bar compares as an empty QString, so the check fails with a message instead
    // of dereferencing null.
    EXPECT_EQ(second.m_host.currentSnackBar() ? second.m_host.currentSnackBar()->message() : QString(),
              QStringLiteral("已加载暂存的会前信息"));
}

TEST(PreMeetingPageCoreTest, ADraftSavedOnAFullDiskSaysSoKeepsTheFormAndSavesOnceThereIsSpace)
{
    const std::shared_ptr<ConferaApi> api = test::sharedStandInCore(kUser).api;
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    Visit visit(api, std::nullopt);
    visit.type(QStringLiteral("pre-meeting-title"), QStringLiteral("磁盘满时的会"));
    visit.type(QStringLiteral("pre-meeting-agenda"), QStringLiteral("议程不能丢"));
    ASSERT_TRUE(test::fillCoreDisk(true));
    visit.key<QPushButton>(QStringLiteral("pre-meeting-save-draft"))->click();
    // The wait's result is kept instead of asserted, so the disk is emptied again before any check
    // can end the test; a failing ASSERT here would leave the core's disk full.
    const bool told = waitUntil([&] {
        return visit.m_host.currentSnackBar()
            && visit.m_host.currentSnackBar()->message() == QStringLiteral("磁盘空间不足，无法保存。请释放磁盘空间后重试");
    });
    ASSERT_TRUE(test::fillCoreDisk(false));
    // On failure the message actually shown is printed next to the expectation.
    EXPECT_TRUE(told) << (visit.m_host.currentSnackBar() ? visit.m_host.currentSnackBar()->message().toStdString() : "");
    EXPECT_EQ(visit.m_router.current().pattern, QStringLiteral("/pre-meeting"));
    EXPECT_EQ(visit.key<QLineEdit>(QStringLiteral("pre-meeting-title"))->text(), QStringLiteral("磁盘满时的会"));
    EXPECT_EQ(visit.key<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"))->toPlainText(), QStringLiteral("议程不能丢"));
    // The failed save records no draft id.
    EXPECT_FALSE(visit.m_page->controller().draftMeetingId());

    // The second click waits until the first save has finished, so that it starts a save of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return !visit.m_page->controller().savingDraft(); }));
    visit.key<QPushButton>(QStringLiteral("pre-meeting-save-draft"))->click();
    ASSERT_TRUE(waitUntil([&] { return visit.m_router.current().pattern == QStringLiteral("/meetings"); }));
    EXPECT_TRUE(visit.m_page->controller().draftMeetingId());
}

// Saving the file as UTF-8 is what helps, not adding it again: the card says
// so behind the file's name.
TEST(PreMeetingPageCoreTest, AMaterialWhoseEncodingCannotBeToldSaysWhyOnTheCard)
{
    const std::shared_ptr<ConferaApi> api = test::sharedStandInCore(kUser).api;
    ASSERT_TRUE(test::setCoreSpeedFactor(50));
    // The folder and the file in it are removed when folder goes out of scope at the end of the
    // test.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "你好" in GBK.
    file.write("\xC4\xE3\xBA\xC3");
    file.close();
    Visit visit(api, std::nullopt);
    // The page builds the card itself; findChild takes the first PreMeetingMaterialCard under the
    // window.
    auto* card = visit.m_window.findChild<PreMeetingMaterialCard*>();
    ASSERT_NE(card, nullptr);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drag-enter goes before the drop, as in a real drag, and both carry the same mime data
    // holding the file's local URL.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &dropped);
    // The message names the file, followed by "：" and then the advice.
    const QString expected = QStringLiteral("x.txt：无法确定文本编码，请将文件另存为 UTF-8 编码后重试");
    const bool told = waitUntil(
        [&] { return visit.m_host.currentSnackBar() && visit.m_host.currentSnackBar()->message() == expected; });
    EXPECT_TRUE(told) << (visit.m_host.currentSnackBar() ? visit.m_host.currentSnackBar()->message().toStdString()
                                                         : "");
    // The unreadable file adds no material to the form.
    EXPECT_TRUE(visit.m_container.controller(preMeetingFormProvider)->state().materials.isEmpty());
}

} // namespace
} // namespace cf
