#pragma once

#include <functional>

class QApplication;

namespace cf::bench {

// The main() of a benchmark of widgets: offscreen unless QT_QPA_PLATFORM
// says otherwise, one QApplication (handed to setUp first, for a theme
// say), then Google Benchmark's own arguments and runs.
int runWidgetBenchmarks(int argc, char** argv, const std::function<void(QApplication&)>& setUp = {});

} // namespace cf::bench
