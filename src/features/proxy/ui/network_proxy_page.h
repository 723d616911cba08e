#pragma once

#include <QPointer>
#include <QWidget>

namespace cf {

class ProviderContainer;
class Router;

// The page of "/settings/network": the proxy panel under a title bar with
// a way back. Everything the user does there belongs to the panel, whose
// controller is the page's logic.
class NetworkProxyPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkProxyPage)

public:
    NetworkProxyPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~NetworkProxyPage() override;

private:
    QPointer<Router> m_router;
};

} // namespace cf
