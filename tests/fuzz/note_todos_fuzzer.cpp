// Feeds arbitrary bytes as a saved note to the reading of its to-dos: any
// text a user saves must be read without a crash or an out-of-bounds read,
// and every item it gives has a text and its details filled.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "notes/note_todos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view note(reinterpret_cast<const char*>(data), size);
    // Relative days ("下周三前") are dated from a fixed meeting day.
    if (const auto items = cfcore::parseNoteTodos(note, 1'765'850'400'000)) {
        for (const cfcore::NoteActionItem& item : *items) {
            if (item.text.empty() || item.owner.empty() || item.deadline.empty())
                std::abort();
        }
    }
    return 0;
}
