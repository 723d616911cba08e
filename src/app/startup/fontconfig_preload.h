#pragma once

#include <thread>

namespace cf {

// Loads fontconfig's configuration and font caches on a worker thread while
// the QApplication is being built, which does not need them; the first text
// then finds fontconfig ready. Construct it before the QApplication; the
// destructor waits for the worker.
class FontconfigPreload final {
public:
    FontconfigPreload();
    ~FontconfigPreload();

    FontconfigPreload(const FontconfigPreload&) = delete;
    FontconfigPreload& operator=(const FontconfigPreload&) = delete;

private:
    std::thread m_worker;
};

// Returns once a preload under way has finished; at once when none is.
// Called before the first text is measured: fontconfig does not wait for a
// load in progress on another thread, it starts a second one of its own.
void awaitFontconfigPreload();

} // namespace cf
