// The core's open of a data folder never set up, as the first start of the
// application does it on the core's thread: the master key, the private
// folders, the account database and its schema.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/database.h"
#include "common/storage_keys.h"

namespace {

void BM_FreshAccountDatabase(benchmark::State& state)
{
    std::string base = "/tmp/cf-fresh-open-bench-XXXXXX";
    if (!::mkdtemp(base.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        const std::string root = base + "/" + std::to_string(index++);
        auto db = std::make_unique<cfcore::Database>(root + "/Confera/data/_unauth/confera.db");
        benchmark::DoNotOptimize(db->schemaVersion());
        // The application keeps it open; its closing checkpoint comes later.
        state.PauseTiming();
        db.reset();
        cfcore::forgetLoadedMasterKeys();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(base);
}
BENCHMARK(BM_FreshAccountDatabase)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
