// The recordings page on the stand-in core: recordings the core wrote are
// listed, one is copied out as the same WAV bytes, one is deleted.

#include "features/recordings/ui/recording_management_page.h"

#include <memory>

#include <gmock/gmock.h>

#include <QFile>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/recordings/logic/recording_list_model.h"
#include "features/recordings/ui/recording_list_view.h"
#include "features/recordings/ui/recording_save_picker.h"
#include "native/bridge/confera_api.h"
#include "platform/state/provider_container.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/widget_lookup.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::contentOf;
using test::waitUntil;

const QString kUser = QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69");

class RecordingManagementPageCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test gets the same core for this user, so recordings made by earlier tests in the
        // process are still listed.
        s_core = &test::sharedStandInCore(kUser);
        // The api comes from the shared core, so the page talks to real storage under its account
        // folder.
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(s_core->api));
        // The lambdas capture this, so the picker reads m_folder when the export asks, after a
        // test body has set it.
        m_container.overrideWith(recordingSavePickerProvider, [this](Ref) -> RecordingSavePicker {
            return [this](QWidget*, RecordingSaveRequest request) {
                // With m_folder empty the chosen file sits directly in the core's folder; with a
                // prefix such as no-such-folder/ it points into a folder that does not exist.
                return test::ready(std::optional<QString>(s_core->filePath(m_folder + request.suggestedName)));
            };
        });
        m_window.resize(720, 640);
    }

    template <typename W>
    W* waitForKey(const QString& name)
    {
        return test::waitForChild<W>(m_window, name);
    }

    // The list is looked up afresh each time, so a page built later in a test is still found.
    RecordingListView* list() const { return m_window.findChild<RecordingListView*>(QStringLiteral("recording-list")); }

    // The meeting ids of the rows the list shows, in their order.
    QStringList rows() const
    {
        // The model is flushed before its rows are counted, so what is read matches the latest
        // load.
        auto* model = static_cast<RecordingListModel*>(list()->model());
        model->flush();
        QStringList keys;
        for (int row = 0; row < model->rowCount(); ++row)
            keys.append(model->index(row).data(RowKeyRole).toString());
        return keys;
    }

    void tapButton(const QString& meetingId, RecordingRowPart part)
    {
        // Called for its flush alone, so the row rectangle asked for below belongs to the current
        // rows.
        rows();
        QRect row;
        // An empty rectangle means the view has not laid the row out yet, so the test waits until
        // it has one.
        ASSERT_TRUE(waitUntil([&] { return !(row = list()->rowRect(meetingId)).isEmpty(); }));
        // The buttons are drawn by the row delegate rather than being child widgets, so their
        // places are worked out from the row rectangle and clicked on the viewport.
        const QRect button = part == RecordingRowPart::exportButton ? RecordingRowDelegate::exportButtonRect(row)
                                                                    : RecordingRowDelegate::deleteButtonRect(row);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button.center());
    }

    static inline const test::SharedStandInCore* s_core = nullptr;

    // Where the save dialog puts the file, below the core's folder.
    QString m_folder;
    ProviderContainer m_container;
    QWidget m_window;
    AppSnackBarHost m_host{&m_window};
};

TEST_F(RecordingManagementPageCoreTest, ListsExportsAndDeletesTheCoresRecordings)
{
    ASSERT_TRUE(test::createTestRecording("meeting-one", 400));
    ASSERT_TRUE(test::createTestRecording("meeting-two", 200));

    auto* page = new RecordingManagementPage(m_container, nullptr, &m_window);
    page->resize(m_window.size());
    m_window.show();
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));
    ASSERT_FALSE(page->state().loadError.has_value());
    ASSERT_EQ(rows().size(), 2);

    tapButton(QStringLiteral("meeting-one"), RecordingRowPart::exportButton);
    // The picker joins the page's suggested name to the core's folder, which gives this path.
    const QString exported = s_core->filePath(QStringLiteral("confera_recording_meeting-one.wav"));
    ASSERT_TRUE(waitUntil([&] { return m_host.currentSnackBar() != nullptr; }));
    EXPECT_TRUE(m_host.currentSnackBar()->message().startsWith(QStringLiteral("已导出到 ")));
    EXPECT_TRUE(contentOf(exported).startsWith("RIFF"));
    // The stored copy holds no WAV header anywhere, while the export does, so the export decrypts
    // and the store does not.
    EXPECT_FALSE(contentOf(s_core->accountFolder + QStringLiteral("/recordings/meeting-one.wav")).contains("RIFF"))
        << "kept encrypted";

    tapButton(QStringLiteral("meeting-two"), RecordingRowPart::deleteButton);
    waitForKey<QPushButton>(QStringLiteral("recording-delete-confirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1 && !page->state().loading; }));
    EXPECT_EQ(rows().front(), QStringLiteral("meeting-one"));
    EXPECT_FALSE(QFile::exists(s_core->accountFolder + QStringLiteral("/recordings/meeting-two.wav")));
}

TEST_F(RecordingManagementPageCoreTest, AFolderThatCannotBeWrittenIsSaidToBeSo)
{
    ASSERT_TRUE(test::createTestRecording("meeting-three", 100));
    // A folder that does not exist makes the core's write fail, which the page must report with
    // its own message.
    m_folder = QStringLiteral("no-such-folder/");
    auto* page = new RecordingManagementPage(m_container, nullptr, &m_window);
    page->resize(m_window.size());
    m_window.show();
    // Errors are only checked at export time here, so this test waits only for the load to finish.
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));

    tapButton(QStringLiteral("meeting-three"), RecordingRowPart::exportButton);
    ASSERT_TRUE(waitUntil([&] { return m_host.currentSnackBar() != nullptr; }));
    EXPECT_EQ(m_host.currentSnackBar()->message(), QStringLiteral("无法写入所选文件夹，请选择其他位置"));
}

// One flipped byte in the header of an encrypted recording leaves a file
// that is neither a recording nor a WAV: its row says it is damaged, and
// its export says so and writes nothing.
TEST_F(RecordingManagementPageCoreTest, ARecordingWithADamagedHeaderIsListedAsDamagedAndNotExported)
{
    ASSERT_TRUE(test::createTestRecording("meeting-four", 300));
    {
        // The block closes the file before the page is built, so the flipped byte is on disk when
        // the core reads it.
        QFile file(s_core->accountFolder + QStringLiteral("/recordings/meeting-four.wav"));
        char byte = 0;
        // getChar moves the position past byte 5, so the test seeks back before writing; the XOR
        // with 0x01 flips only the lowest bit.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(5) && file.getChar(&byte) && file.seek(5)
                    && file.putChar(static_cast<char>(byte ^ 0x01)));
    }
    auto* page = new RecordingManagementPage(m_container, nullptr, &m_window);
    page->resize(m_window.size());
    m_window.show();
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));
    // indexOf gives -1 when the meeting is missing, which the next assertion reports as an
    // unlisted recording.
    const qsizetype row = rows().indexOf(QStringLiteral("meeting-four"));
    ASSERT_GE(row, 0) << "still listed";
    // The damaged state is read from the model's details text rather than from a widget, since
    // rows are drawn by a delegate.
    EXPECT_TRUE(list()->model()->index(static_cast<int>(row), 0).data(RecordingListModel::DetailsRole).toString().startsWith(
        QStringLiteral("录音文件已损坏 · ")));

    tapButton(QStringLiteral("meeting-four"), RecordingRowPart::exportButton);
    ASSERT_TRUE(waitUntil([&] { return m_host.currentSnackBar() != nullptr; }));
    EXPECT_EQ(m_host.currentSnackBar()->message(), QStringLiteral("录音文件已损坏，无法解密"));
    // A failed decryption must leave no file at the picked path, not even an empty one.
    EXPECT_FALSE(QFile::exists(s_core->filePath(QStringLiteral("confera_recording_meeting-four.wav"))));
}

} // namespace
} // namespace cf
