#pragma once

// What the drivers of the real application share: step lines, finding a
// shown widget by its key, waiting on conditions, typing and clicking as a
// user does, the router, and the login of a new user through the stand-in
// core's development outbox.

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace cf {
class ConferaApiPort;
class ProviderContainer;
class RagQaView;
class Router;
struct QaChipBox;
}

namespace cf::e2e {

inline constexpr int kStepTimeoutMs = 20000;

// Ends the process at once: 0 when every step held, else the failure.
[[noreturn]] void finish(int code, const QString& why = {});
[[noreturn]] inline void fail(const QString& why)
{
    finish(1, why);
}
void step(const char* what);
// Takes a picture of the screen as it stands now (with CF_E2E_SHOTS set),
// for flows that look at many states within one step; it stands for the
// step's own picture.
void snapshot(const QString& what);

// The visible widget with this key in a visible window, or null.
QWidget* findShown(const QString& key);
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kStepTimeoutMs);
// Waits for a usable widget with this key and fails the run without one.
QWidget* needWidget(const QString& key, const std::function<bool(QWidget*)>& ready = {},
                    int timeoutMs = kStepTimeoutMs);

template <typename W = QWidget>
W* need(const QString& key, const std::function<bool(W*)>& ready = {}, int timeoutMs = kStepTimeoutMs)
{
    return static_cast<W*>(needWidget(
        key,
        [&](QWidget* widget) {
            auto* typed = qobject_cast<W*>(widget);
            return typed && (!ready || ready(typed));
        },
        timeoutMs));
}

// Clicks an enabled button with this key.
void click(const QString& key);
// Replaces the text of an enabled line or plain-text field with `text`,
// committed the way an input method commits Chinese.
void type(const QString& key, const QString& text);
bool isChecked(const QString& key);

Router& router();
void awaitLocation(const QString& location);

// The six-digit code the stand-in core last "sent".
QString codeFromOutbox();
void logIn(const QString& phone);
void finishWorkTerms(const QString& terms);
// A first start: consent, login with the outbox code, work terms, home.
void onboardNewUser(const QString& phone, const QString& terms);

// Runs a task of the application on the running event loop and answers its
// result; fails the run when it throws or does not finish in time.
template <typename T>
QCoro::Task<void> keepTaskResult(QCoro::Task<T> task, std::optional<T>& into, std::exception_ptr& error)
{
    try {
        into.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

template <typename T>
T awaitTask(QCoro::Task<T> task, const char* what)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::Task<void> driver = keepTaskResult(std::move(task), result, error);
    if (!waitFor([&] { return result.has_value() || error; }))
        fail(QStringLiteral("%1 did not finish").arg(QString::fromLatin1(what)));
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            fail(QStringLiteral("%1 failed: %2").arg(QString::fromLatin1(what), QString::fromUtf8(e.what())));
        } catch (...) {
            fail(QStringLiteral("%1 failed").arg(QString::fromLatin1(what)));
        }
    }
    return std::move(*result);
}

ProviderContainer& container();
std::shared_ptr<const ConferaApiPort> port();

// Turns the cloud features on in the settings (a user may have switched
// them off), on the settings page shown or else on a new one, and waits
// until the core stores them on.
void enableCloudFeatures();
// Switches the cloud features off in the core, as a user who turned them
// off in the settings has them; a new account starts with them on.
void switchCloudFeaturesOff();
// "去设置" of a notice that the cloud features are off has opened the
// settings: at the switch, focused and in view, with the way back.
void expectCloudSwitchLanding();
// Starts the meeting the pre-meeting page holds: answers the consents it
// asks for and waits until the meeting page records. A new user must be
// asked the recording consent; the run fails when it does not come.
enum class Consent { mayBeAnswered, mustBeAsked };
void startFromPreMeeting(int timeoutMs = kStepTimeoutMs, Consent consent = Consent::mayBeAnswered);

// Fails the run unless every widget with these keys is shown.
void expectShown(const QStringList& keys, const char* view);

// Waits until the question-answering view's answer has finished and fails
// the run when it does not or failed; whether a part of it was on screen
// while it streamed.
bool awaitStreamedAnswer(const RagQaView& view, int timeoutMs);
// Waits until the view's last answer is rendered as it stands and shows
// citation chip `number` in the list's viewport, and answers the chip.
QaChipBox awaitShownChip(RagQaView& view, int number);
// Clicks the last answer's chip `number` where the window shows it.
void clickShownChip(RagQaView& view, int number);

// Answers the file dialog the application has open (Qt's own dialog on a
// desktop without a platform theme) with `path`, as a user picks or names a
// file in it.
void chooseInFileDialog(const QString& path, int timeoutMs = kStepTimeoutMs);

} // namespace cf::e2e
