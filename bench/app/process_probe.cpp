/*
 * Reads the current process's figures on Linux: nanosecond clocks through clock_gettime, CPU time
 * and context switches through getrusage, and memory and per-thread times from /proc/self text
 * files. msSinceProcessStart measures from the exec stamp that cf_bench_exec_stamp puts in
 * CF_BENCH_EXEC_NS, and falls back to the kernel's start time of the process when that variable is
 * absent. Nothing is cached, so each call opens and parses its files again; a missing key comes
 * back as -1.
 */
#include "process_probe.h"

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace cf::bench {

namespace {

std::int64_t clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    // Seconds and nanoseconds combined into one 64-bit count.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Field 22 of /proc/self/stat: clock ticks from boot to the process start.
// The command name (field 2) may hold spaces, so count from its ')'.
double kernelStartMs()
{
    std::ifstream stat("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return -1;
    // Clock ticks are turned into ms with the system tick rate.
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double kbLine(const std::string& path, const std::string& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // Takes the number after the first line that begins with key; -1 when no line matches.
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + key.size(), nullptr);
    }
    return -1;
}

CpuFigures cpuOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    // User and system time in ms, then the voluntary and the involuntary context switches.
    return {ms(usage.ru_utime), ms(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

} // namespace

std::int64_t monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

std::int64_t threadCpuNs()
{
    return clockNs(CLOCK_THREAD_CPUTIME_ID);
}

double msSinceProcessStart()
{
    if (const char* stamp = std::getenv("CF_BENCH_EXEC_NS"))
        return static_cast<double>(monotonicNs() - std::strtoll(stamp, nullptr, 10)) / 1e6;
    // Fallback without the stamp: time since boot minus the process start in ms since boot.
    return static_cast<double>(clockNs(CLOCK_BOOTTIME)) / 1e6 - kernelStartMs();
}

MemoryFigures readMemory()
{
    MemoryFigures figures;
    figures.rssMb = kbLine("/proc/self/status", "VmRSS:") / 1024.0;
    figures.peakRssMb = kbLine("/proc/self/status", "VmHWM:") / 1024.0;
    const double pssKb = kbLine("/proc/self/smaps_rollup", "Pss:");
    // Proportional memory is -1 when smaps_rollup is missing or has no Pss line.
    figures.pssMb = pssKb < 0 ? -1 : pssKb / 1024.0;
    return figures;
}

CpuFigures processCpu()
{
    return cpuOf(RUSAGE_SELF);
}

CpuFigures threadCpu()
{
    return cpuOf(RUSAGE_THREAD);
}

std::vector<ThreadFigures> threadFigures()
{
    std::vector<ThreadFigures> threads;
    std::error_code error;
    // An unreadable task folder sets error and yields no threads, instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        ThreadFigures figures;
        // Each entry's folder name is the thread id.
        figures.tid = std::atoi(entry.path().filename().c_str());
        std::ifstream stat(entry.path() / "stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        figures.name = line.substr(open + 1, close - open - 1);
        // utime and stime are fields 14 and 15; field 3 follows the ')'.
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        // Skips fields 3 to 13, leaving utime and stime as the next two numbers.
        for (int index = 3; index < 14 && fields >> field; ++index) {
        }
        unsigned long long user = 0;
        unsigned long long system = 0;
        fields >> user >> system;
        figures.cpuMs = static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        figures.voluntarySwitches =
            static_cast<long>(kbLine((entry.path() / "status").string(), "voluntary_ctxt_switches:"));
        threads.push_back(std::move(figures));
    }
    return threads;
}

} // namespace cf::bench
