// Reading the to-dos back from a saved note, which every save of a note
// does on the core's one worker: a long note whose to-do section holds
// thousands of items with details, and one whose every line sits in the
// section without being an item.

#include <string>

#include <benchmark/benchmark.h>

#include "notes/note_todos.h"

namespace {

std::string longNote(bool items, std::size_t lines)
{
    std::string note = "# 会议纪要：周会\n\n## 要点\n\n- **张伟**：冷启动两秒以内是这个季度的目标\n\n## 待办\n\n";
    for (std::size_t i = 0; i < lines; ++i) {
        if (items)
            note += std::to_string(i + 1) + ". 第" + std::to_string(i) + "项：整理 \\*接口\\* 的文档（负责人：王强；截止：2026-12-"
                  + std::to_string(10 + i % 20) + "；优先级：高）\n";
        else
            note += "这一行只是说明，写着（括号里的话）与\\[转义\\]，不算待办事项，但要逐字读过。\n";
    }
    return note;
}

void noteTodos(benchmark::State& state)
{
    const std::string note = longNote(state.range(0) != 0, static_cast<std::size_t>(state.range(1)));
    std::size_t read = 0;
    for (auto _ : state) {
        const auto items = cfcore::parseNoteTodos(note, 1'765'850'400'000);
        read = items ? items->size() : 0;
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = static_cast<double>(note.size());
    state.counters["items"] = static_cast<double>(read);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}

BENCHMARK(noteTodos)->ArgNames({"items", "lines"})->Args({1, 1000})->Args({1, 10000})->Args({0, 10000})
    ->Unit(benchmark::kMillisecond);

} // namespace
