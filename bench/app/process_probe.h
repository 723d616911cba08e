#pragma once

// What the application benches read about their own process: the time
// since it was started, its memory and its CPU time.

#include <cstdint>
#include <string>
#include <vector>

namespace cf::bench {

std::int64_t monotonicNs();
// The calling thread's CPU time.
std::int64_t threadCpuNs();

// Milliseconds since the process was started: from the stamp the exec
// launcher leaves in CF_BENCH_EXEC_NS (CLOCK_MONOTONIC just before execve),
// else from the start time the kernel keeps (10 ms steps).
double msSinceProcessStart();

struct MemoryFigures {
    double rssMb = 0;
    double peakRssMb = 0;
    double pssMb = -1;  // -1 where the kernel has no smaps_rollup
};
MemoryFigures readMemory();

struct CpuFigures {
    double userMs = 0;
    double systemMs = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
};
// The whole process, every thread.
CpuFigures processCpu();
// The calling thread only.
CpuFigures threadCpu();

struct ThreadFigures {
    int tid = 0;
    std::string name;
    double cpuMs = 0;
    long voluntarySwitches = 0;
};
// Every thread of the process, from /proc/self/task.
std::vector<ThreadFigures> threadFigures();

} // namespace cf::bench
