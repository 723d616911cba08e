#pragma once

#include <memory>
#include <optional>

#include <QDialog>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <coroutine>

#include <qcoro/qcorotask.h>
#endif

class QPushButton;

namespace cf {

class ElevatedSurface;

struct AppConfirmDialogOptions {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("取消");
    // Object names of the buttons (their keys); empty: none.
    QString cancelKey;
    QString confirmKey;
    // When given, a third button between cancel and confirm.
    std::optional<QString> secondaryLabel;
    QString secondaryKey;
    // Shown under the message; the dialog takes it over.
    QWidget* extra = nullptr;
    // Confirm button in the error colours.
    bool isDestructive = false;
};

// What a closed confirmation dialog yields: true for confirm; false for
// the secondary button; for cancel false without a secondary button and no
// value with one; no value when dismissed otherwise (Escape, closing, the
// window going away).
using ConfirmOutcome = std::optional<bool>;

// The shared state between a dialog and the coroutine awaiting it. The
// awaiting code is resumed on a later turn of the event loop, never inside
// the dialog's own close or destruction.
struct ConfirmOutcomeState {
    bool settled = false;
    ConfirmOutcome outcome;
    std::coroutine_handle<> waiter;
};

// Settles the state with `outcome` unless it has been settled already, and
// resumes its awaiting code on a later turn.
void settleConfirmOutcome(const std::shared_ptr<ConfirmOutcomeState>& state, ConfirmOutcome outcome);

class ConfirmOutcomeAwaiter final {
public:
    explicit ConfirmOutcomeAwaiter(std::shared_ptr<ConfirmOutcomeState> state)
        : m_state(std::move(state))
    {
    }
    bool await_ready() const noexcept { return m_state->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    ConfirmOutcome await_resume() const noexcept { return m_state->outcome; }

private:
    std::shared_ptr<ConfirmOutcomeState> m_state;
};

// The standard confirmation: title, message (plain text), optional extra
// element, and the buttons cancel, [secondary,] confirm from left to right.
// Window-modal over the window it belongs to; it never runs an event loop
// of its own.
class AppConfirmDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppConfirmDialog)

public:
    // Opens the dialog over the window of `context` and returns at once;
    // the dialog deletes itself after closing.
    static AppConfirmDialog* open(QWidget* context, AppConfirmDialogOptions options);

    // Opens the dialog and completes with its outcome once it has closed.
    static QCoro::Task<ConfirmOutcome> show(QWidget* context, AppConfirmDialogOptions options);

    ~AppConfirmDialog() override;

    // Completes once the dialog has closed or been destroyed.
    ConfirmOutcomeAwaiter closed() const { return ConfirmOutcomeAwaiter(m_state); }

    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* secondaryButton() const { return m_secondaryButton; }
    QPushButton* confirmButton() const { return m_confirmButton; }

    void done(int result) override;

signals:
    void outcomeReady(cf::ConfirmOutcome outcome);

private:
    AppConfirmDialog(QWidget* parent, AppConfirmDialogOptions options);

    void choose(ConfirmOutcome outcome);
    void settle();
    void fitSize();

    std::shared_ptr<ConfirmOutcomeState> m_state = std::make_shared<ConfirmOutcomeState>();
    ConfirmOutcome m_choice;
    ElevatedSurface* m_card = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_scroll = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_secondaryButton = nullptr;
    QPushButton* m_confirmButton = nullptr;
};

} // namespace cf
