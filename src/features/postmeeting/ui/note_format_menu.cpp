#include "features/postmeeting/ui/note_format_menu.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/widgets/app_file_dialog.h"

namespace cf {

namespace {

// One answer handed to one awaiting coroutine, which resumes on a later
// turn of the event loop, never inside the widget's own signal.
template <typename T>
struct PendingAnswer {
    bool settled = false;
    T value{};
    std::coroutine_handle<> waiter;

    void settle(T answer, const std::shared_ptr<PendingAnswer>& self)
    {
        if (settled)
            return;
        settled = true;
        value = std::move(answer);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self->waiter)
                    std::exchange(self->waiter, {}).resume();
            },
            Qt::QueuedConnection);
    }
};

template <typename T>
struct PendingAwaiter {
    std::shared_ptr<PendingAnswer<T>> pending;
    bool await_ready() const noexcept { return pending->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { pending->waiter = waiter; }
    T await_resume() const { return pending->value; }
};

struct MenuEntry {
    const char* label;
    const char* key;
    NoteFormat format;
};

constexpr MenuEntry kEntries[] = {
    {"Markdown (.md)", "postmeeting-export-markdown", NoteFormat::markdown},
    {"PDF (.pdf)", "postmeeting-export-pdf", NoteFormat::pdf},
    {"Word (.docx)", "postmeeting-export-word", NoteFormat::word},
};

} // namespace

QCoro::Task<std::optional<NoteFormat>> showNoteFormatMenu(QWidget* anchor)
{
    if (!anchor)
        co_return std::nullopt;
    using Answer = PendingAnswer<std::optional<NoteFormat>>;
    auto pending = std::make_shared<Answer>();
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("postmeeting-export-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 12px; }"));
    const QIcon icon = appSvgIconSet(AppSvgIcon::description, 20, AppDesignTokens::of().textSecondary,
                                     anchor->devicePixelRatioF());
    // A click hides the menu before it triggers the action; the answer is
    // taken on the turn after the hide, so it sees the choice.
    auto chosen = std::make_shared<std::optional<NoteFormat>>();
    for (const MenuEntry& entry : kEntries) {
        QAction* action = menu->addAction(icon, QString::fromLatin1(entry.label));
        action->setObjectName(QString::fromLatin1(entry.key));
        const NoteFormat format = entry.format;
        QObject::connect(action, &QAction::triggered, menu, [chosen, format] { *chosen = format; });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [pending, chosen] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending, chosen] { pending->settle(*chosen, pending); },
            Qt::QueuedConnection);
    });
    // Gone without hiding first (its anchor was destroyed): what was chosen, if anything.
    QObject::connect(menu, &QObject::destroyed, [pending, chosen] { pending->settle(*chosen, pending); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    // Named before the co_await: see src/platform/async/README.md.
    PendingAwaiter<std::optional<NoteFormat>> answer{pending};
    const std::optional<NoteFormat> format = co_await answer;
    co_return format;
}

QCoro::Task<std::optional<QString>> chooseNoteSavePath(QWidget* context, QString title, QString suggestedName,
                                                       QString extension)
{
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, title);
    dialog->setObjectName(QStringLiteral("postmeeting-save-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // No suffix is added to a name typed without one: the path written is
    // the one the dialog answered, and the only one it asked about replacing.
    dialog->setNameFilter(QStringLiteral("*.") + extension);
    startSaveDialog(dialog, suggestedName);
    const QStringList paths = co_await runFileDialog(dialog);
    std::optional<QString> path;
    if (!paths.isEmpty())
        path = paths.first();
    co_return path;
}

} // namespace cf
