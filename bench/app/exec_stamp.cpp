// Starts a bench program with the moment of its start in its environment:
//   cf_bench_exec_stamp <program> [arguments...]
// The stamp (CLOCK_MONOTONIC, ns) is taken just before execve, so what the
// program measures from it includes loading its libraries and its static
// initialisation, as a user's start of it does.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "process_probe.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const std::string stamp = std::to_string(cf::bench::monotonicNs());
    setenv("CF_BENCH_EXEC_NS", stamp.c_str(), 1);
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "cannot start %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
