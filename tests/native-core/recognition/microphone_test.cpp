// The microphone opens only inside a Qt application, and the tests' switch
// keeps the default source from ever reaching for a device.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gmock/gmock.h>

#include "recognition/microphone_source.h"
#include "recognition/recogniser.h"

namespace cfcore {
namespace {

using recognition::MicrophoneSource;
using recognition::openDefaultAudioSource;

// Restores an environment variable when the test is done.
class ScopedEnv {
public:
    // Remembers the variable's earlier value, if any, before setting it, or unsetting it when
    // value is null.
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    }
    // Puts back the earlier value, or unsets the variable when it had none, so one test's settings
    // never reach the next.
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// A silent source reports no sound and still returns 800 zero samples for 50 ms.
void expectSilence(recognition::AudioSource& source)
{
    EXPECT_FALSE(source.hasSound());
    std::vector<std::int16_t> out;
    source.read(0, 50, out);
    EXPECT_EQ(out.size(), 800u);
    EXPECT_THAT(out, testing::Each(0));
}

// With no QCoreApplication, MicrophoneSource::open returns nullptr even with the switch unset. The
// default source then falls back to silence instead of failing.
TEST(MicrophoneTest, WithoutAQtApplicationNothingOpensAndTheDefaultIsSilence)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const ScopedEnv noFile("CF_CORE_AUDIO_FILE", nullptr);
    const ScopedEnv microphoneAllowed("CF_CORE_NO_MICROPHONE", nullptr);
    EXPECT_EQ(MicrophoneSource::open(), nullptr);
    auto source = openDefaultAudioSource();
    ASSERT_NE(source, nullptr);
    expectSilence(*source);
}

TEST(MicrophoneTest, TheSwitchKeepsTheDefaultSilentInsideAQtApplication)
{
    int argc = 1;
    char name[] = "microphone_test";
    char* argv[] = {name, nullptr};
    // The application lives on the stack and is destroyed when the test ends, so later tests again
    // run without one.
    const QCoreApplication app(argc, argv);
    const ScopedEnv noFile("CF_CORE_AUDIO_FILE", nullptr);
    // Setting the switch to "1" is what keeps the default silent here, even though a Qt
    // application now exists.
    const ScopedEnv noMicrophone("CF_CORE_NO_MICROPHONE", "1");
    auto source = openDefaultAudioSource();
    ASSERT_NE(source, nullptr);
    expectSilence(*source);
}

} // namespace
} // namespace cfcore
