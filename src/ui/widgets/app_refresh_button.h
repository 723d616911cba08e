#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace cf {

// The reload of a list page: a text button "刷新" with F5 (the platform's
// refresh key). A desktop has no pull gesture, so every list that reloads
// on request offers this one control.
QPushButton* makeAppRefreshButton(const QString& key, QWidget* parent);

} // namespace cf
