// The recordings page on the stand-in core: recordings the core wrote are
// listed, one is copied out as the same WAV bytes, one is deleted.

#include "features/recordings/recording_management_page.h"

#include <memory>

#include <gmock/gmock.h>

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/widgets/app_confirm_dialog.h"
#include "app/widgets/app_snack_bar.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/recordings/recording_row.h"
#include "features/recordings/recording_save_picker.h"
#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using test::waitUntil;

const QString kUser = QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69");

// The core's own hook: writes a short WAV as a meeting's recording.
bool createRecording(const QByteArray& meetingId, std::int64_t durationMs)
{
    using CreateFn = bool (*)(const char*, std::int64_t);
    // The library is found in the folder named by CORE_NATIVE_LIB_DIR, the one the core was loaded
    // from for this process.
    const QString path = QDir(qEnvironmentVariable("CORE_NATIVE_LIB_DIR")).filePath(QStringLiteral("libcf_core.so"));
    // RTLD_NOLOAD makes dlopen return a handle only when the library is already loaded, so the
    // hook writes through the same core instance the page reads, and a core not yet loaded makes
    // this return false instead of loading a second copy.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    auto create = reinterpret_cast<CreateFn>(dlsym(library, "cfcore_test_create_recording"));
    // A library without the hook symbol yields false rather than a call through a null pointer.
    return create && create(meetingId.constData(), durationMs);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so a failed export shows up as a
    // mismatch against the stored bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecordingManagementPageCoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the first test of the process creates the temporary folder and the api; later tests
        // reuse both, so recordings an earlier test wrote are still there.
        if (!s_api) {
            s_dir = new QTemporaryDir;
            // The account folder is named after kUser, and the test later reads the core's stored
            // recordings from its recordings subfolder.
            s_account = s_dir->filePath(QStringLiteral("Confera/data/") + kUser);
            CoreEntrypoint::instance().init();
            s_api = runTask(ConferaApi::init(s_account + QStringLiteral("/confera.db"),
                                             QStringLiteral("https://gateway.invalid/api/v1")));
        }
        // Each test's own container is handed the one shared api.
        m_container.set(apiHolderProvider, std::shared_ptr<const ConferaApi>(s_api));
        // The save dialog is replaced by one that answers at once with the suggested file name
        // inside the temporary folder, so an export needs no user input.
        m_container.overrideWith(recordingSavePickerProvider, [](Ref) -> RecordingSavePicker {
            return [](QWidget*, RecordingSaveRequest request) {
                return test::ready(std::optional<QString>(s_dir->filePath(request.suggestedName)));
            };
        });
        m_window.resize(720, 640);
    }

    template <typename W>
    W* waitForKey(const QString& name)
    {
        W* widget = nullptr;
        // The assignment inside the predicate keeps the last lookup, so the widget found when
        // waiting ends is the one returned.
        waitUntil([&] { return (widget = m_window.findChild<W*>(name)) != nullptr; });
        // A widget that never appears is recorded as a failure, and null is still returned to the
        // caller.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    QList<RecordingRow*> rows() const { return m_window.findChildren<RecordingRow*>(); }

    // The folder is never deleted, so files written here stay for the rest of the process.
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_account;
    static inline std::shared_ptr<ConferaApi> s_api;

    ProviderContainer m_container;
    QWidget m_window;
    // The host sits on the window, which lets the test read the page's snack bars through
    // currentSnackBar.
    AppSnackBarHost m_host{&m_window};
};

TEST_F(RecordingManagementPageCoreTest, ListsExportsAndDeletesTheCoresRecordings)
{
    ASSERT_TRUE(createRecording("meeting-one", 400));
    ASSERT_TRUE(createRecording("meeting-two", 200));

    // The page is a child of the window and is deleted with it when the fixture ends.
    auto* page = new RecordingManagementPage(m_container, nullptr, &m_window);
    page->resize(m_window.size());
    m_window.show();
    // Loading runs asynchronously, so the test waits for the flag to drop before it looks at any
    // rows.
    ASSERT_TRUE(waitUntil([&] { return !page->state().loading; }));
    ASSERT_FALSE(page->state().loadError.has_value());
    ASSERT_EQ(rows().size(), 2);

    waitForKey<QToolButton>(QStringLiteral("recording-export-meeting-one"))->click();
    // This name is the one the page suggests for meeting-one, joined by the picker above to the
    // temporary folder.
    const QString exported = s_dir->filePath(QStringLiteral("confera_recording_meeting-one.wav"));
    ASSERT_TRUE(waitUntil([&] { return m_host.currentSnackBar() != nullptr; }));
    EXPECT_TRUE(m_host.currentSnackBar()->message().startsWith(QStringLiteral("已导出到 ")));
    // The exported file must equal the core's stored file byte for byte.
    EXPECT_EQ(contentOf(exported), contentOf(s_account + QStringLiteral("/recordings/meeting-one.wav")));
    EXPECT_TRUE(contentOf(exported).startsWith("RIFF"));

    waitForKey<QToolButton>(QStringLiteral("recording-delete-meeting-two"))->click();
    // Deleting goes through a confirmation dialog, whose confirm button has its own object name.
    waitForKey<QPushButton>(QStringLiteral("recording-delete-confirm"))->click();
    // Both conditions are checked because the delete starts a new load, and the row count alone
    // could match before that load has finished.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1 && !page->state().loading; }));
    EXPECT_EQ(rows().front()->objectName(), QStringLiteral("recording-meeting-one"));
    EXPECT_FALSE(QFile::exists(s_account + QStringLiteral("/recordings/meeting-two.wav")));
}

} // namespace
} // namespace cf
