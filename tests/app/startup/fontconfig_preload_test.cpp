// The wait for the fontconfig preload returns, with and without one, and
// as often as it is asked.

#include <gtest/gtest.h>

#include "app/startup/fontconfig_preload.h"

namespace cf {
namespace {

TEST(FontconfigPreloadTest, TheWaitReturnsWithoutAPreloadAndOnceOneHasFinished)
{
    awaitFontconfigPreload();
    {
        const FontconfigPreload preload;
        awaitFontconfigPreload();
        awaitFontconfigPreload();
    }
    const FontconfigPreload second;
    awaitFontconfigPreload();
}

} // namespace
} // namespace cf
