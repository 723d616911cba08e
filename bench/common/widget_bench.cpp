/*
 * Builds the one QApplication every widget benchmark in the process shares, before Google
 * Benchmark reads its own arguments.
 */
#include "common/widget_bench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace cf::bench {

int runWidgetBenchmarks(int argc, char** argv, const std::function<void(QApplication&)>& setUp)
{
    // Only an unset or empty platform becomes offscreen; any other value is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setUp)
        setUp(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace cf::bench
