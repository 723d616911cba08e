#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "features/proxy/logic/proxy_config_host.h"
#include "features/proxy/logic/proxy_config_source.h"
#include "features/proxy/logic/proxy_panel_model.h"

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace cf {

class ProxyConfigController;

// The one form for the core's proxy setting: mode, host and port, a test
// through the proxy and saving. It renders its controller's ProxyPanelModel
// and keeps no decisions of its own; nothing can be changed before the
// stored setting has been read, and results that arrive after the panel is
// gone are dropped.
class ProxyConfigPanel final : public QWidget, private ProxyConfigHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyConfigPanel)

public:
    explicit ProxyConfigPanel(std::shared_ptr<const ProxyConfigSource> source, QWidget* parent = nullptr);
    ~ProxyConfigPanel() override;

    const ProxyPanelModel& model() const;

private:
    void showSuccess(const QString& message) override;
    void showError(const QString& message) override;
    void proxySaved() override;

    void buildForm();
    void render();

    std::shared_ptr<const ProxyConfigSource> m_source;
    std::unique_ptr<ProxyConfigController> m_controller;
    QRadioButton* m_modeOff = nullptr;
    QRadioButton* m_modeHttp = nullptr;
    QRadioButton* m_modeSocks5 = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_hostError = nullptr;
    QLabel* m_portError = nullptr;
    QPushButton* m_test = nullptr;
    QProgressBar* m_testBusy = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_save = nullptr;
    QProgressBar* m_saveBusy = nullptr;
};

// Shows the panel in a modal dialog; completes when the dialog is closed,
// after which every screen watching the proxy setting reads it again.
QCoro::Task<void> showProxyConfigDialog(QWidget* context, std::shared_ptr<const ProxyConfigSource> source);

// "代理设置" in the corner of the login pages: opens the dialog, and keeps
// the stored setting fetched while it is shown.
class ProxyCornerEntry final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyCornerEntry)

public:
    explicit ProxyCornerEntry(std::shared_ptr<const ProxyConfigSource> source, QWidget* parent = nullptr);

private:
    std::shared_ptr<const ProxyConfigSource> m_source;
};

} // namespace cf
