#pragma once

class QWidget;

namespace cf {

// The slim window title bar that pages outside the sidebar shell put on
// top (the shell's own bar without mark and name).
QWidget* makeSlimTitleBar(QWidget* parent);

} // namespace cf
