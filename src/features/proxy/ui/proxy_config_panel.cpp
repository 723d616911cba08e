/*
 * Widgets for editing the proxy setting: a panel that renders a ProxyConfigController's
 * ProxyPanelModel, a modal dialog that hosts the panel, and a corner button that opens the dialog.
 * Input flows from the form's signals into controller calls (chooseMode, editHost, editPort,
 * testConnection, save). Each stateChanged re-runs render, which writes the whole model back onto
 * the widgets. The panel is also the controller's ProxyConfigHost: it shows snack bars and reloads
 * the shared source after a save. Loading starts one event-loop turn after construction, and the
 * dialog reloads the source again when it closes.
 */
#include "features/proxy/ui/proxy_config_panel.h"

#include <coroutine>
#include <utility>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "features/proxy/logic/proxy_config_controller.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_busy_ring.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

constexpr int kDialogWidth = 440;

QLabel* smallText(const QString& text, QWidget* parent, const QColor& color)
{
    return makePlainLabel(text, parent, {.pixelSize = 12, .color = color, .wordWrap = true});
}

QLabel* heading(const QString& text, QWidget* parent)
{
    return makePlainLabel(text, parent, {.semiBold = true});
}

// An absent error hides the label, so an empty error line takes no space under its field.
void setError(QLabel* label, const std::optional<QString>& error)
{
    label->setText(error.value_or(QString()));
    label->setVisible(error.has_value());
}

} // namespace

// m_source must stay declared before m_controller, because the controller's initializer reads
// m_source. The controller gets this panel as its host and is destroyed together with it.
ProxyConfigPanel::ProxyConfigPanel(std::shared_ptr<const ProxyConfigSource> source, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_controller(std::make_unique<ProxyConfigController>(m_source->service(), static_cast<ProxyConfigHost&>(*this)))
{
    setObjectName(QStringLiteral("proxy-config-panel"));
    buildForm();
    // The first render uses the default model, where loaded is false, so every input and button
    // starts disabled until the load finishes.
    render();
    connect(m_controller.get(), &ControllerBase::stateChanged, this, &ProxyConfigPanel::render);
    // The zero-delay timer starts the load after construction has finished. Because the timer is
    // bound to this, it is dropped if the panel is deleted before it fires.
    QTimer::singleShot(0, this, [this] { spawn(m_controller->load()); });
}

ProxyConfigPanel::~ProxyConfigPanel() = default;

const ProxyPanelModel& ProxyConfigPanel::model() const
{
    return m_controller->state();
}

// Creates each control once; from then on only render sets their checked, enabled and text state.
// The shared QButtonGroup makes the three mode radios mutually exclusive.
void ProxyConfigPanel::buildForm()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(smallText(QStringLiteral("在受限网络（如企业内网）下，可将应用的网络连接通过代理服务器转发。"), this,
                                tokens.textSecondary));

    column->addWidget(heading(QStringLiteral("模式"), this));
    auto* modes = new QButtonGroup(this);
    const auto addMode = [&](QRadioButton*& button, const QString& label, const QString& key, ProxyMode mode) {
        button = new QRadioButton(label, this);
        setFormControlStyle(button);
        button->setObjectName(key);
        modes->addButton(button);
        connect(button, &QRadioButton::clicked, this, [this, mode] {
            m_controller->chooseMode(mode);
            // A click before the setting is read leaves the radio buttons as the state says.
            render();
        });
        column->addWidget(button);
    };
    addMode(m_modeOff, QStringLiteral("关闭（默认）"), QStringLiteral("proxy-panel-mode-off"), ProxyMode::off);
    addMode(m_modeHttp, QStringLiteral("HTTP 代理"), QStringLiteral("proxy-panel-mode-http"), ProxyMode::http);
    addMode(m_modeSocks5, QStringLiteral("SOCKS5"), QStringLiteral("proxy-panel-mode-socks5"), ProxyMode::socks5);

    column->addWidget(heading(QStringLiteral("代理服务器"), this));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Each field is a column holding the edit and its error label below it; stretch factors 2 and
    // 1 make the host field twice as wide as the port field.
    const auto field = [&](QLineEdit*& edit, QLabel*& error, const QString& key, const QString& hint, int stretch) {
        auto* box = new QVBoxLayout;
        edit = new QLineEdit(this);
        setFormControlStyle(edit);
        edit->setObjectName(key);
        edit->setPlaceholderText(hint);
        error = smallText(QString(), this, AppColorScheme::of().error);
        error->setObjectName(key + QStringLiteral("-error"));
        box->addWidget(edit);
        box->addWidget(error);
        // Fields stay in line when only one of them shows an error under it.
        box->addStretch(1);
        row->addLayout(box, stretch);
    };
    field(m_host, m_hostError, QStringLiteral("proxy-panel-host"), QStringLiteral("127.0.0.1"), 2);
    field(m_port, m_portError, QStringLiteral("proxy-panel-port"), QStringLiteral("8888"), 1);
    // This is only a hint to input methods; digits are still checked by parseProxyPort through the
    // model's portError.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addLayout(row);
    // textEdited fires only on user edits, not on setText, so render writing the fields does not
    // loop back into the controller.
    connect(m_host, &QLineEdit::textEdited, m_controller.get(), &ProxyConfigController::editHost);
    connect(m_port, &QLineEdit::textEdited, m_controller.get(), &ProxyConfigController::editPort);

    m_test = new QPushButton(QStringLiteral("测试连接"), this);
    m_test->setObjectName(QStringLiteral("proxy-panel-test"));
    setButtonVariant(m_test, AppButtonVariant::outlined);
    m_testBusy = addButtonBusyRing(m_test);
    // Whether testing or saving may start is decided by render enabling the buttons through
    // canTest and canSave, not by these handlers.
    connect(m_test, &QPushButton::clicked, this, [this] { spawn(m_controller->testConnection()); });
    column->addWidget(m_test, 0, Qt::AlignLeft);

    m_result = smallText(QString(), this, tokens.successText);
    m_result->setObjectName(QStringLiteral("proxy-panel-result"));
    column->addWidget(m_result);

    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("proxy-panel-save"));
    setButtonVariant(m_save, AppButtonVariant::filled);
    m_saveBusy = addButtonBusyRing(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { spawn(m_controller->save()); });
    column->addWidget(m_save);

    auto* hint = smallText(QStringLiteral("修改代理后需重启应用生效"), this, tokens.textSecondary);
    hint->setObjectName(QStringLiteral("proxy-panel-restart-hint"));
    column->addWidget(hint);
}

// Writes the whole current model onto the widgets. It runs after construction, after each
// controller stateChanged, and after each mode click.
void ProxyConfigPanel::render()
{
    const ProxyPanelModel& model = m_controller->state();
    const AppDesignTokens& tokens = AppDesignTokens::of();
    m_modeOff->setChecked(model.mode == ProxyMode::off);
    m_modeHttp->setChecked(model.mode == ProxyMode::http);
    m_modeSocks5->setChecked(model.mode == ProxyMode::socks5);
    for (QRadioButton* mode : {m_modeOff, m_modeHttp, m_modeSocks5})
        mode->setEnabled(model.loaded);
    // setText moves the cursor to the end, so setting text equal to what is already there while
    // the user types would make the cursor jump.
    if (m_host->text() != model.host)
        m_host->setText(model.host);
    if (m_port->text() != model.port)
        m_port->setText(model.port);
    m_host->setEnabled(model.loaded);
    m_port->setEnabled(model.loaded);
    setError(m_hostError, model.hostError());
    setError(m_portError, model.portError());
    m_test->setEnabled(model.canTest());
    m_save->setEnabled(model.canSave());
    setButtonBusy(m_test, m_testBusy, model.testing, QStringLiteral("测试连接"));
    setButtonBusy(m_save, m_saveBusy, model.saving, QStringLiteral("保存"));
    // Without a probe result the line keeps its last text but is hidden. With one, its colour
    // switches between the success and danger tokens according to line.ok.
    if (model.probeResult) {
        const ProxyResultLine line = proxyResultLine(*model.probeResult);
        m_result->setText(line.text);
        QPalette palette = m_result->palette();
        palette.setColor(QPalette::WindowText, line.ok ? tokens.successText : tokens.dangerText);
        m_result->setPalette(palette);
    }
    m_result->setVisible(model.probeResult.has_value());
}

void ProxyConfigPanel::showSuccess(const QString& message)
{
    AppSnackBar::success(this, message);
}

void ProxyConfigPanel::showError(const QString& message)
{
    AppSnackBar::error(this, message);
}

// Called by the controller after a save succeeds; reloading the shared source makes every watcher
// of the setting read it again.
void ProxyConfigPanel::proxySaved()
{
    m_source->reload();
}

QCoro::Task<void> showProxyConfigDialog(QWidget* context, std::shared_ptr<const ProxyConfigSource> source)
{
    // caller records whether the opening widget still exists when the coroutine resumes after the
    // dialog closes.
    QPointer<QWidget> caller = context;
    // The dialog is parented to the context's window, or has no parent when context is null.
    // WA_DeleteOnClose below makes Qt delete it once it closes.
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("proxy-config-dialog"));
    auto* column = new QVBoxLayout(installAppDialogFrame(dialog, {.closesOnOutsideClick = true}));
    column->setContentsMargins(24, 24, 24, 16);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("网络代理"));
    auto* title = heading(QStringLiteral("网络代理"), dialog);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kDialogWidth);
    setScrollBarStyle(scroll);
    scroll->setWidget(new ProxyConfigPanel(source, scroll));
    auto* close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("proxy-dialog-close"));
    setButtonVariant(close, AppButtonVariant::text);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(title);
    column->addWidget(scroll, 1);
    column->addWidget(close, 0, Qt::AlignRight);
    // Resumed on a later turn of the event loop, never inside the dialog's
    // own closing.
    auto closed = std::make_shared<ConfirmOutcomeState>();
    // The connection's context is the application object, not the dialog, so the handler does not
    // depend on the dialog's lifetime. settled records the close even when no coroutine is waiting
    // yet. A waiter, if present, is taken exactly once by the exchange.
    QObject::connect(dialog, &QDialog::finished, QCoreApplication::instance(), [closed] {
        closed->settled = true;
        if (std::coroutine_handle<> waiter = std::exchange(closed->waiter, nullptr))
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
    });
    dialog->open();
    co_await ConfirmOutcomeAwaiter(closed);
    // The source is reloaded only if the widget that opened the dialog still exists after the
    // dialog has closed.
    if (caller)
        source->reload();
}

ProxyCornerEntry::ProxyCornerEntry(std::shared_ptr<const ProxyConfigSource> source, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* button = new QPushButton(QStringLiteral("代理设置"), this);
    button->setObjectName(QStringLiteral("page-proxy-entry"));
    setButtonVariant(button, AppButtonVariant::text);
    button->setMinimumHeight(40);
    setButtonTextColor(button, AppDesignTokens::of().textSecondary);
    layout->addWidget(button);
    // Watched so that the stored setting is fetched while the entry shows.
    m_source->follow(this, [](const AsyncValue<ProxyConfig>&) {});
    // Each click starts its own dialog task with this entry as the context. If the entry is
    // destroyed while the dialog is open, no reload happens when the dialog closes.
    connect(button, &QPushButton::clicked, this, [this] { spawn(showProxyConfigDialog(this, m_source)); });
}

} // namespace cf
