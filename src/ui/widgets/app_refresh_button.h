#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace cf {

// The reload of a list page: a text button "刷新" with F5 (the platform's
// refresh key), the control every list that reloads on request offers,
// also beside a pull to refresh.
QPushButton* makeAppRefreshButton(const QString& key, QWidget* parent);

} // namespace cf
