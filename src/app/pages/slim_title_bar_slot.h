#pragma once

class QWidget;

namespace cf {

// The slim window title bar that pages outside the sidebar shell put on
// top. The shell's own title bar widget takes this function's place once it
// exists; until then an empty strip of the bar's height stands in, so the
// pages keep their final layout.
QWidget* makeSlimTitleBar(QWidget* parent);

} // namespace cf
