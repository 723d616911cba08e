#pragma once

#include <functional>
#include <future>

namespace paperloom::pdf {

// Runs work on a thread of the PDF writer's own pool and tells through the
// future when it is done (rethrowing what it threw). The threads wait a
// while for more work before they end: starting a thread took milliseconds
// here, as long as subsetting a run of glyphs. Work must not wait for other
// work of the pool.
std::future<void> startInBackground(std::function<void()> work);

} // namespace paperloom::pdf
