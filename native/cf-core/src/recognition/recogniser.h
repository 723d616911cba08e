#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The stand-in core's speech recognition. There is no recogniser on these
// machines, so the words come from a bundled meeting dialogue; what is real
// is the timing: with sound, segments follow its voiced stretches, without
// it the dialogue's own pauses. Everything here runs on the meeting clock,
// which leaves paused time out, and is deterministic for one input.
namespace cfcore::recognition {

// The rate of the audio handed in, and of the recordings: 16 kHz mono,
// signed 16-bit samples.
inline constexpr int kSampleRate = 16000;

// Where a meeting's sound comes from.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Appends the samples of [fromMs, toMs) to `out`, silence past the end
    // of a finite source. Called with consecutive intervals.
    virtual void read(std::int64_t fromMs, std::int64_t toMs, std::vector<std::int16_t>& out) = 0;
    // False for the silent source: segments then follow the dialogue's pauses.
    virtual bool hasSound() const = 0;
    // Forgets what a live source heard while nobody read (a paused meeting),
    // so that the next read starts with what comes after this call.
    virtual void discardPending() {}
};

// The WAV file named by the environment variable CF_CORE_AUDIO_FILE
// (any rate and channel count PCM, converted), else the default microphone
// (unless CF_CORE_NO_MICROPHONE is set), else silence.
std::unique_ptr<AudioSource> openDefaultAudioSource();
std::unique_ptr<AudioSource> openSilence();
// nullptr when the file cannot be read as PCM WAV.
std::unique_ptr<AudioSource> openWavFile(const std::string& path);

struct HotwordHint {
    std::string word;
    std::int32_t weight = 0;
};

struct RecognitionEvent {
    bool isFinal = false;
    // Shared by a segment's drafts and its one final; unique in a meeting.
    std::string segmentId;
    // 0, 1, 2… in order of first appearance; -1 while a new voice is not
    // told apart yet.
    std::int32_t speakerId = -1;
    // UTF-8. A draft holds what is recognised so far and grows.
    std::string text;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

// A voice told apart: its earlier segments, given out with speaker -1,
// are now the speaker's, as a diarising recogniser revises them.
struct SpeakerRevision {
    std::int32_t speakerId = -1;
    std::vector<std::string> segmentIds;
};

struct RecogniserStart {
    std::vector<HotwordHint> hotwords;
    // Where the meeting clock stands: a meeting resumed after a crash goes
    // on from its last stored position.
    std::int64_t positionMs = 0;
    // How many finals the meeting already has: the dialogue and the segment
    // ids continue after them, and speaker ids stay as they were.
    std::int32_t finalsSoFar = 0;
    // Drive segments by the audio's voiced stretches (true when the source
    // has sound) or by the dialogue's pauses.
    bool soundDriven = false;
};

class Recogniser {
public:
    explicit Recogniser(RecogniserStart start);
    ~Recogniser();
    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;

    // Runs recognition from the previous position up to `nowMs`; `audio`
    // holds that interval's samples (empty when not sound driven). Answers
    // the drafts and finals that became due, in order: drafts of a segment
    // grow every 150–300 ms of meeting time, then exactly one final. An
    // earlier or equal `nowMs` answers nothing.
    std::vector<RecognitionEvent> advanceTo(std::int64_t nowMs, std::span<const std::int16_t> audio);

    // The voices told apart since the last call, in order.
    std::vector<SpeakerRevision> takeRevisions();

    // Ends the segment in progress at once (pause, mute, end): its final,
    // or nothing when no segment is open. No draft of it follows.
    std::vector<RecognitionEvent> flush();
    // What flush() would answer now, leaving everything as it is: an end
    // that may yet be refused stores the sentence being spoken first.
    std::vector<RecognitionEvent> flushPreview() const;

    // While muted, time passes without any segment; the dialogue's lines of
    // that time are lost as a real microphone's would be. A segment still
    // open when the mute begins gets its final, at the mute's time, from the
    // next advanceTo (unless flush() gave it already).
    void setMuted(bool muted);

    std::int64_t positionMs() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cfcore::recognition
