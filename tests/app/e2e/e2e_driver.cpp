/*
 * Provides the helpers that end-to-end drivers use to act on the running application: finding
 * shown widgets by object name, polling under a deadline while events run, clicking, typing,
 * reading the router, and ending the process. Most helpers rest on waitFor and findShown: a lookup
 * polls until the widget is shown and ready, and calls fail when the time runs out. step, snapshot
 * and finish share one pending picture name, so a step's picture is taken only when the next step
 * starts or the run ends. The flows for login, onboarding, meeting consents, answers and file
 * dialogs combine these helpers in the order the screens appear.
 */
#include "e2e_driver.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QtTest/QTest>

#include "app/router/app_router.h"
#include "core/app_paths.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "core/routing/route_paths.h"
#include "features/qa/logic/rag_qa_controller.h"
#include "features/qa/ui/qa_message_delegate.h"
#include "features/qa/ui/qa_message_list_view.h"
#include "features/qa/ui/rag_qa_view.h"
#include "native/generated/confera_api_port.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/window_clicks.h"

namespace cf::e2e {

namespace {

// With CF_E2E_SHOTS set, every step leaves a numbered picture of the screen
// as the step left it (taken when the next step begins, or when the run
// ends or fails), so a failed run shows where it stood. Dialogs and other
// windows are painted over the main window where they stand.
QString& pendingShot()
{
    // Name of the step whose picture is still owed; an empty name means nothing is pending.
    static QString name;
    return name;
}

void saveShot(const QString& what)
{
    // Counts only pictures actually saved, because the early returns below come before the
    // increment. File numbers therefore run 01, 02, … with no gaps.
    static int number = 0;
    const QString folder = qEnvironmentVariable("CF_E2E_SHOTS");
    if (folder.isEmpty() || what.isEmpty())
        return;
    // Let queued layout work (heights fitted to text, list geometry) land,
    // so the picture shows the screen as a user would see it.
    cf::test::drainEvents();
    // Tooltips and hidden windows are left out. The visible window with the largest area becomes
    // the base picture: with a 1280x800 window and a 400x300 dialog, the 1280x800 window is the
    // base.
    QList<QWidget*> windows;
    QWidget* main = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->isWindow() || top->windowType() == Qt::ToolTip)
            continue;
        windows.append(top);
        if (!main || top->width() * top->height() > main->width() * main->height())
            main = top;
    }
    if (!main)
        return;
    // The other windows are painted at their frame offset from the base frame, in topLevelWidgets
    // order, so a window later in that list covers an earlier one.
    QPixmap shot = main->grab();
    {
        QPainter painter(&shot);
        for (QWidget* window : std::as_const(windows)) {
            if (window != main)
                painter.drawPixmap(window->frameGeometry().topLeft() - main->frameGeometry().topLeft(),
                                   window->grab());
        }
    }
    ++number;
    QDir().mkpath(folder);
    // The name is cut to 48 characters, and each run of characters other than word characters and
    // hyphens becomes one underscore. The number is padded to two digits, so the third picture of
    // "a refused switch rolls back" is saved as 03-a_refused_switch_rolls_back.png.
    QString name = what.left(48);
    name.replace(QRegularExpression(QStringLiteral("[^\\w-]+")), QStringLiteral("_"));
    shot.save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(number, 2, 10, QLatin1Char('0')).arg(name)));
}

void flushShot(const QString& suffix = {})
{
    // The pending name is cleared before saving, so a second flush, such as the one finish makes,
    // cannot save the same picture again.
    const QString name = std::exchange(pendingShot(), QString());
    if (!name.isEmpty())
        saveShot(name + suffix);
}

} // namespace

void finish(int code, const QString& why)
{
    // The suffix passes through the same cleanup as the name, so a failed step's picture ends in
    // "_FAILED".
    flushShot(code == 0 ? QString() : QStringLiteral(" FAILED"));
    if (!why.isEmpty())
        std::fprintf(stderr, "FAIL: %s\n", why.toLocal8Bit().constData());
    std::fflush(stderr);
    cfLogFlush();
    // std::_Exit runs no atexit handlers or static destructors. stderr and the log are therefore
    // flushed by hand before it.
    std::_Exit(code);
}

void step(const char* what)
{
    // The previous step's picture is taken here, showing the screen as that step left it.
    flushShot();
    std::fprintf(stderr, "step: %s\n", what);
    pendingShot() = QString::fromUtf8(what);
}

void snapshot(const QString& what)
{
    // The step's own picture would show a later state under its name.
    pendingShot().clear();
    saveShot(what);
}

// A matching top-level window is returned itself. Otherwise the first visible descendant with that
// name is returned. A hidden top-level window is skipped with all its children.
QWidget* findShown(const QString& key)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == key)
            return top;
        for (QWidget* widget : top->findChildren<QWidget*>(key)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

// The condition is checked before the deadline, so a condition that already holds returns true
// even with a zero timeout. Between checks, events are handled for up to 20 ms, followed by a 10
// ms wait.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// An empty ready function accepts any shown widget. When ready is given, a widget that is found
// but not ready keeps the wait going.
QWidget* needWidget(const QString& key, const std::function<bool(QWidget*)>& ready, int timeoutMs)
{
    QWidget* found = nullptr;
    const bool ok = waitFor(
        [&] {
            found = findShown(key);
            return found && (!ready || ready(found));
        },
        timeoutMs);
    if (!ok)
        fail(QStringLiteral("no usable \"%1\" on screen").arg(key));
    return found;
}

void click(const QString& key)
{
    // Because the lookup requires the button to be enabled, clicking a disabled button waits until
    // it becomes enabled or the time runs out.
    auto* button = need<QAbstractButton>(key, [](QAbstractButton* b) { return b->isEnabled(); });
    button->click();
}

void type(const QString& key, const QString& text)
{
    // The ready check lets through only a QLineEdit or a QPlainTextEdit. The static_cast in the
    // else branch below depends on that.
    QWidget* field = needWidget(key, [](QWidget* w) {
        return w->isEnabled() && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w));
    });
    field->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    else
        static_cast<QPlainTextEdit*>(field)->selectAll();
    // The text arrives as one input-method commit instead of key presses, so any characters,
    // Chinese included, go in as a whole. Because everything was selected first, the commit
    // replaces what the field held.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

bool isChecked(const QString& key)
{
    return need<QAbstractButton>(key)->isChecked();
}

Router& router()
{
    // The router is read afresh from the process-wide provider container on every call.
    return *ProviderContainer::process().read(appRouterProvider);
}

void awaitLocation(const QString& location)
{
    // The failure message names both the expected location and the one the router holds, for
    // example "expected /home, the router is at /auth".
    if (!waitFor([&] { return router().current().location == location; }))
        fail(QStringLiteral("expected %1, the router is at %2").arg(location, router().current().location));
}

// The stand-in core writes each code it "sends" to its development outbox.
QString codeFromOutbox()
{
    const QString path = QDir(appDataRoot()).filePath(QStringLiteral("Confera/data/dev_sms_outbox.txt"));
    QString code;
    waitFor([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The file is read again on every poll, and only its last non-empty line counts. In a line
        // ending "13800138000: 482913", the word boundaries skip the digits inside the
        // eleven-digit number, so the capture is 482913.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return false;
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(lines.last());
        code = match.captured(1);
        return !code.isEmpty();
    });
    if (code.isEmpty())
        fail(QStringLiteral("no code in the outbox ") + path);
    return code;
}

void logIn(const QString& phone)
{
    // The expiry hint shows that sending has run. Only then is the outbox read, so the code found
    // there belongs to this request.
    type(QStringLiteral("login-phone"), phone);
    click(QStringLiteral("login-send-sms"));
    need(QStringLiteral("login-expire-hint"));
    type(QStringLiteral("login-code"), codeFromOutbox());
    click(QStringLiteral("login-submit"));
}

void finishWorkTerms(const QString& terms)
{
    need(QStringLiteral("onboarding-background"));
    type(QStringLiteral("bg-terms"), terms);
    click(QStringLiteral("terms-add"));
    click(QStringLiteral("bg-submit"));
    awaitLocation(QStringLiteral("/home"));
}

void onboardNewUser(const QString& phone, const QString& terms)
{
    // The checkbox is clicked before Next, because the click helper waits for Next to become
    // enabled.
    need(QStringLiteral("onboarding-intro"));
    click(QStringLiteral("onboarding-consent-checkbox"));
    click(QStringLiteral("onboarding-intro-next"));
    need(QStringLiteral("onboarding-auth"));
    logIn(phone);
    finishWorkTerms(terms);
}

ProviderContainer& container()
{
    return ProviderContainer::process();
}

std::shared_ptr<const ConferaApiPort> port()
{
    // The port is looked up in the container on every call; it is not kept between calls.
    return container().read(apiPortProvider);
}

void enableCloudFeatures()
{
    // Settings opened over another page stay over it.
    if (router().current().location != QString::fromLatin1(kSettingsRoute))
        router().go(QString::fromLatin1(kSettingsRoute));
    auto* cloud = need<QAbstractButton>(QStringLiteral("settings-cloud-features-enabled"),
                                        [](QAbstractButton* b) { return b->isEnabled(); });
    // The switch is clicked only when it is off, so calling this twice does not turn the features
    // back off. The poll then reads the core until the stored value is on.
    if (!cloud->isChecked())
        cloud->click();
    if (!waitFor([&] { return awaitTask(port()->cloudFeaturesEnabled(), "reading the cloud switch"); }))
        fail(QStringLiteral("the cloud features were not stored as on"));
}

namespace {

// Wraps the setter in a coroutine so that awaitTask gets a Task<bool> to wait on.
QCoro::Task<bool> storeCloudFeaturesOff()
{
    co_await port()->setCloudFeaturesEnabled(false);
    co_return true;
}

} // namespace

void switchCloudFeaturesOff()
{
    awaitTask(storeCloudFeaturesOff(), "switching the cloud features off");
}

void expectCloudSwitchLanding()
{
    awaitLocation(QString::fromLatin1(kSettingsRoute));
    auto* cloud = need<QAbstractButton>(QStringLiteral("settings-cloud-features-enabled"), [](QAbstractButton* b) {
        // The landing counts only once the switch is enabled and also holds the keyboard focus in
        // its window.
        return b->isEnabled() && b->window()->focusWidget() == b;
    });
    QScrollArea* area = nullptr;
    for (QWidget* up = cloud->parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    if (!area)
        fail(QStringLiteral("the cloud switch is not in the settings' list"));
    // The switch's rectangle is mapped into viewport coordinates. For example, a switch at y 900
    // in content scrolled down by 600 lands at y 300, and it must fit wholly inside the viewport.
    const QRect shown(cloud->mapTo(area->viewport(), QPoint(0, 0)), cloud->size());
    if (!area->viewport()->rect().contains(shown))
        fail(QStringLiteral("the settings opened with the cloud switch out of view"));
    if (!findShown(QStringLiteral("settings-back")))
        fail(QStringLiteral("the settings opened at the switch offer no way back"));
}

void startFromPreMeeting(int timeoutMs, Consent consent)
{
    click(QStringLiteral("pre-meeting-start-btn"));
    // With the cloud features off the pre-meeting page says so first ("仍然
    // 开始" goes on), before the recording consent a new user is asked; the
    // sensitive consent follows on the meeting page, and only for a meeting
    // with the cloud features on. A user who answered before is asked none.
    const QString cloudOff = QStringLiteral("meeting-cloud-settings-continue");
    const QString recording = QStringLiteral("recording-consent-agree");
    const QString sensitive = QStringLiteral("sensitive-consent-confirm");
    // Each pass waits for whichever comes first: one of the three dialogs or the meeting's action
    // row.
    const auto consentOrMeeting = [&] {
        return findShown(cloudOff) || findShown(recording) || findShown(sensitive)
               || findShown(QStringLiteral("meeting-action-row"));
    };
    bool saidCloudOff = false;
    bool askedRecording = false;
    // At most four answers are given. The loop ends early once only the meeting row is shown, and
    // the need() after the loop still waits for that row if all four passes were used.
    for (int dialogs = 0; dialogs < 4; ++dialogs) {
        if (!waitFor(consentOrMeeting, timeoutMs))
            fail(QStringLiteral("neither a consent nor the meeting came"));
        QString answer;
        if (findShown(cloudOff)) {
            if (askedRecording)
                fail(QStringLiteral("the cloud features were said to be off after the recording consent"));
            saidCloudOff = true;
            answer = cloudOff;
        } else if (findShown(recording)) {
            askedRecording = true;
            answer = recording;
        } else if (findShown(sensitive)) {
            if (saidCloudOff)
                fail(QStringLiteral("the consent to cloud processing was asked for a meeting without the cloud"));
            answer = sensitive;
        } else {
            break;
        }
        click(answer);
        // Waiting for the dialog to close keeps the next pass from seeing the same dialog again
        // and answering it twice.
        if (!waitFor([&] { return !findShown(answer); }))
            fail(QStringLiteral("the dialog of \"%1\" stays open").arg(answer));
    }
    if (consent == Consent::mustBeAsked && !askedRecording)
        fail(QStringLiteral("the recording consent was not asked"));
    need(QStringLiteral("meeting-action-row"), {}, timeoutMs);
}

void expectShown(const QStringList& keys, const char* view)
{
    for (const QString& key : keys) {
        if (!findShown(key))
            fail(QStringLiteral("the %1 view does not show \"%2\"").arg(QString::fromLatin1(view), key));
    }
}

bool awaitStreamedAnswer(const RagQaView& view, int timeoutMs)
{
    const auto qa = [&view] { return view.controller(); };
    // Set only when the last message is an assistant message still streaming with content, and the
    // view already shows non-blank text. This shows whether part of the answer appeared before it
    // was complete.
    bool sawPart = false;
    const bool done = waitFor(
        [&] {
            const RagQaState state = qa()->state();
            if (state.messages.isEmpty())
                return false;
            const RagQaMessage& last = state.messages.last();
            if (last.role == RagQaRole::assistant && last.streaming && !last.content.isEmpty()) {
                if (!view.renderedAnswer().trimmed().isEmpty())
                    sawPart = true;
            }
            // Finished means no request is being sent and the last message is an assistant message
            // that is no longer streaming.
            return !state.sending && last.role == RagQaRole::assistant && !last.streaming;
        },
        timeoutMs);
    if (!done)
        fail(QStringLiteral("the answer did not finish: ") + qa()->state().toString());
    const RagQaMessage last = qa()->state().messages.last();
    if (last.error)
        fail(QStringLiteral("the answer failed: ") + *last.error);
    return sawPart;
}

QaChipBox awaitShownChip(RagQaView& view, int number)
{
    QaMessageListView* list = view.messageList();
    std::optional<QaChipBox> shown;
    if (!waitFor([&] {
            const int last = view.shownMessageCount() - 1;
            const RagQaState& state = view.controller()->state();
            // The chip is searched for only once the view renders exactly the last message's
            // content. A chip taken from an earlier partial render could be in the wrong place.
            if (last < 0 || state.messages.isEmpty() || view.renderedAnswer() != state.messages.last().content)
                return false;
            list->revealAction(last, {QaRowAction::Kind::citation, number});
            // A chip counts only if its number matches and its whole rectangle lies inside the
            // list's viewport.
            for (const QaChipBox& chip : list->messageGeometry(last).chips) {
                if (chip.number == number && list->viewport()->rect().contains(chip.rect))
                    shown = chip;
            }
            return shown.has_value() && list->isVisible();
        }))
        fail(QStringLiteral("the answer shows no citation chip %1").arg(number));
    return *shown;
}

void clickShownChip(RagQaView& view, int number)
{
    const QaChipBox chip = awaitShownChip(view, number);
    // The chip rectangle is in viewport coordinates, so its centre is clicked in the viewport's
    // own window coordinates.
    cf::test::clickWindowAt(view.messageList()->viewport(), chip.rect.center());
}

void chooseInFileDialog(const QString& path, int timeoutMs)
{
    QFileDialog* dialog = nullptr;
    const bool shown = waitFor(
        [&] {
            // The first visible QFileDialog among the top-level windows is used.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* candidate = qobject_cast<QFileDialog*>(top);
                if (candidate && candidate->isVisible()) {
                    dialog = candidate;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!shown)
        fail(QStringLiteral("no file dialog was opened for ") + path);
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The dialog lists the folder on later turns and may put its suggested
    // name back meanwhile: the name is typed once the folder is listed.
    auto* model = dialog->findChild<QFileSystemModel*>();
    bool listed = false;
    QMetaObject::Connection watch;
    if (model) {
        // The handler captures local variables by reference. That is why the connection is cut
        // below, before this function returns.
        watch = QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [&](const QString& loaded) {
            if (QFileInfo(loaded) == folder)
                listed = true;
        });
    }
    // A folder the dialog shows already is not listed again: nothing to
    // wait for then.
    const bool alreadyShown = QFileInfo(dialog->directory().absolutePath()) == folder;
    dialog->setDirectory(folder.absoluteFilePath());
    // Without a file system model there is no listing signal to wait for, so the wait ends at
    // once.
    const auto isListed = [&] { return !model || alreadyShown || listed; };
    const bool settled = waitFor(isListed, timeoutMs);
    QObject::disconnect(watch);
    if (!settled)
        fail(QStringLiteral("the file dialog did not list ") + folder.absoluteFilePath());
    // What the listing set off runs before the name is typed.
    QCoreApplication::processEvents();
    dialog->selectFile(file.absoluteFilePath());
    // The name field is set after selectFile, so the name that is accepted is exactly the file's
    // name.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(file.fileName());
    // Through the base: the file dialog keeps its own accept protected.
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace cf::e2e
