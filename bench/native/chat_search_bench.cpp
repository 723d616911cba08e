// Questions against a large account: 500 ended meetings of 500 segments
// each, searched across the recent meetings and within one meeting; beside
// them, in the same run, the same MATCH expressions over the same index
// tokens in plain (unencrypted) SQLite, FTS4 and FTS5, through Python's
// sqlite3 (plain_sqlite_peer.py).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chat/meeting_search.h"
#include "common/search_text.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "store/meeting_store.h"
#include "store/transcript_store.h"

namespace {

using namespace cfcore;

// 500 meetings of 500 segments each make 250,000 stored segments, all written in one transaction
// when the fixture is built.
constexpr int kMeetings = 500;
constexpr int kSegmentsPerMeeting = 500;
// The fixed "now" is set as the scheduler's manual clock and passed to every search, so the
// meetings' ages and the recent scope's window are the same on every run.
constexpr std::int64_t kNowMs = 1'765'000'000'000;

// Runs `job` on the core's worker and blocks until it returns; `done` lives on this stack, which
// is sound only because `finished.get()` waits for the job to finish.
template <typename Job>
void onWorker(Job job)
{
    std::promise<void> done;
    auto finished = done.get_future();
    runOnWorker([&] {
        job(Core::instance());
        done.set_value();
    });
    finished.get();
}

// Always writes three bytes, which is the UTF-8 form only for code points U+0800 to U+FFFF; the
// ideographs drawn here (U+4E00 to U+59C4) fall in that range. For example, U+4E00 gives E4 B8 80.
std::string utf8(char32_t cp)
{
    std::string out;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

// Words of two to four common ideographs, used with a skewed frequency as
// speech is.
struct Vocabulary {
    std::vector<std::string> words;
    explicit Vocabulary(std::mt19937& random)
    {
        // The bounds are inclusive, so there are 2,501 possible ideographs.
        std::uniform_int_distribution<int> ideograph(0x4E00, 0x4E00 + 2500);
        std::uniform_int_distribution<int> length(2, 4);
        // The 3,000 words are drawn independently, so the same word can appear more than once.
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            for (int n = length(random); n > 0; --n)
                word += utf8(static_cast<char32_t>(ideograph(random)));
            words.push_back(word);
        }
    }
    const std::string& pick(std::mt19937& random) const
    {
        std::uniform_real_distribution<double> u(0, 1);
        // Squaring a uniform draw skews picks toward the front of the list: x < 0.5 maps to an
        // index below 750 of 3,000, so the first quarter of the words takes about half the picks.
        const double x = u(random);
        return words[static_cast<std::size_t>(x * x * static_cast<double>(words.size() - 1))];
    }
};

struct Fixture {
    std::string folder;
    // Kept in insertion order, so index m is the meeting that ended m hours before now.
    std::vector<std::string> meetingIds;
    std::vector<std::string> questions;
    // The meetings the recent scope takes, newest first.
    std::vector<std::string> recentIds;
};

// Made on first use; `make` false only asks for one made already.
const Fixture* fixture(bool make = true)
{
    // Records whether a fixture was ever asked for, so that `main` can ask with `make` false to
    // clean up without building a large account just to remove it.
    static bool wanted = false;
    if (!make && !wanted)
        return nullptr;
    wanted = true;
    // The static initializer runs once; a null result is cached as well, so every benchmark after
    // a failed build skips instead of retrying.
    static const Fixture* made = []() -> const Fixture* {
        std::string folder = "/tmp/cf-chat-search-bench-XXXXXX";
        // `mkdtemp` replaces the XXXXXX in `folder` in place, which is why `folder` must be a
        // writable string.
        if (!::mkdtemp(folder.data()))
            return nullptr;
        // The manual clock is set before the core is initialized, so the core sees `kNowMs` from
        // the start.
        Scheduler::instance().useManualClock(kNowMs);
        auto* f = new Fixture;
        f->folder = folder;
        // A fixed seed gives the same vocabulary, transcripts and questions on every run, so
        // results can be compared between runs.
        std::mt19937 random(20261215);
        const Vocabulary vocabulary(random);
        bool ok = false;
        onWorker([&](Core& core) {
            core.lifecycle.init(Call<HandleReply>(0), InitArgs{"https://g.invalid/api/v1",
                                                               folder + "/Confera/data/_unauth/confera.db"});
            ok = core.context.isOpen();
            if (!ok)
                return;
            Database& db = core.context.database();
            inTransaction(db, [&] {
                for (int m = 0; m < kMeetings; ++m) {
                    Meeting meeting{};
                    meeting.id = newUuidV4();
                    meeting.title = "会议 " + std::to_string(m);
                    // Meeting m ends m hours before now and starts 3,000,000 ms (50 minutes)
                    // earlier. The oldest, meeting 499, ended about 20.8 days ago.
                    meeting.endedAtMs = kNowMs - static_cast<std::int64_t>(m) * 3'600'000;
                    meeting.startedAtMs = *meeting.endedAtMs - 3'000'000;
                    meeting.status = MeetingStatus::ended;
                    meeting.source = "live";
                    writeMeeting(db, meeting);
                    f->meetingIds.push_back(meeting.id);
                    for (int s = 0; s < kSegmentsPerMeeting; ++s) {
                        std::string text;
                        // Each segment has 8 to 19 words, with a full-width comma after each word
                        // whose countdown `w` is a multiple of 4.
                        for (int w = 8 + static_cast<int>(random() % 12); w > 0; --w)
                            text += vocabulary.pick(random) + (w % 4 == 0 ? "，" : "");
                        // Segment ids such as "s0" repeat in every meeting. Speakers cycle through
                        // s % 4, and segment s spans s*6000 to s*6000+5000 ms.
                        insertFinalSegment(db, {"s" + std::to_string(s), meeting.id, s % 4, text, s * 6000LL,
                                                s * 6000LL + 5000, SegmentSource::final_, 0});
                    }
                }
            });
        });
        if (!ok)
            return nullptr;
        onWorker([&](Core& core) {
            // The index of the recent meetings is kept up to date as meetings
            // end; an account opened with them all stored brings it up to
            // date at its first question, not measured here.
            searchMeetings(core.context.database(), SearchScope::recent, "", "预算", kNowMs);
            // All 500 meetings ended within the 90-day window, so the LIMIT decides: `recentIds`
            // becomes meetings 0 to 49, newest first.
            Statement st(core.context.database(),
                         "SELECT id FROM meetings WHERE status IN ('ended', 'archived') AND ended_at_ms >= ?1"
                         " ORDER BY ended_at_ms DESC LIMIT 50;");
            st.bind(1, kNowMs - 90LL * 24 * 60 * 60 * 1000);
            while (st.step())
                f->recentIds.push_back(st.text(0));
        });
        // Each of the 50 questions joins two vocabulary picks with 和 and ends with a question
        // phrase. Together with the meetings, they form the query set that both benchmarks cycle
        // through.
        for (int q = 0; q < 50; ++q)
            f->questions.push_back(vocabulary.pick(random) + "和" + vocabulary.pick(random) + "的结论是什么？");
        return f;
    }();
    return made;
}

void BM_Search(benchmark::State& state, SearchScope scope)
{
    // The first call builds the fixture before the timed loop starts, so its cost is not measured.
    const Fixture* f = fixture();
    if (!f) {
        state.SkipWithError("the core did not open");
        return;
    }
    std::size_t q = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        // `q` walks the 50 questions and the 500 meetings together; only the current scope uses
        // `session`.
        const std::string& question = f->questions[q % f->questions.size()];
        const std::string& session = f->meetingIds[q % f->meetingIds.size()];
        ++q;
        onWorker([&](Core& core) {
            hits += searchMeetings(core.context.database(), scope, session, question, kNowMs).size();
        });
    }
    // The `max` keeps the division defined when the loop ran no iterations.
    state.counters["hits/question"] = static_cast<double>(hits) / static_cast<double>(std::max<std::size_t>(q, 1));
}

std::vector<std::string> meetingsOf(const Fixture& f, SearchScope scope, const std::string& session)
{
    // These are the meetings whose scope tokens limit the peer's expression: one meeting for the
    // current scope, the same 50 for every recent question.
    return scope == SearchScope::current ? std::vector<std::string>{session} : f.recentIds;
}

// For {"a", "b"} this gives "a" OR "b", each word in double quotes; an empty list gives an empty
// string.
std::string quotedOr(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "\"" : " OR \"") + word + "\"";
    return out;
}

// FTS5 (and FTS4's enhanced syntax) bind AND tighter than OR: the same
// meaning needs parentheses.
std::string parenthesizedExpression(const std::vector<std::string>& meetingIds, const std::vector<std::string>& terms)
{
    // The result has the form ("tok1" OR "tok2") AND ("term1" OR "term2").
    std::vector<std::string> scope;
    for (const std::string& id : meetingIds)
        scope.push_back(meetingScopeToken(id));
    return "(" + quotedOr(scope) + ") AND (" + quotedOr(terms) + ")";
}

// The plain SQLite peer: a Python process over the same index tokens,
// asked one query a line.
class PlainPeer final {
public:
    // Uses the same ask-once rule as `fixture`, so `main` can stop a peer only if one was started.
    static PlainPeer* instance(bool make = true)
    {
        static bool wanted = false;
        if (!make && !wanted)
            return nullptr;
        wanted = true;
        static PlainPeer* peer = [] {
            auto* p = new PlainPeer;
            return p->start() ? p : nullptr;
        }();
        return peer;
    }

    // The query's own time in the peer and its row count; none on failure.
    bool run(const char* kind, const std::string& standard, const std::string& parenthesized, double& seconds,
             long& rows)
    {
        // One request is one tab-separated line: kind, standard expression and parenthesized
        // expression. The expressions must therefore hold no tab or newline.
        std::fprintf(m_to, "%s\t%s\t%s\n", kind, standard.c_str(), parenthesized.c_str());
        std::fflush(m_to);
        char line[64] = {};
        long long ns = 0;
        // A closed pipe (the peer exited) or a reply that is not two numbers both count as
        // failure.
        if (!std::fgets(line, sizeof line, m_from) || std::sscanf(line, "%lld\t%ld", &ns, &rows) != 2)
            return false;
        seconds = static_cast<double>(ns) / 1e9;
        return true;
    }

private:
    bool start()
    {
        // The peer's corpus is read from the fixture's database, so the fixture must exist first.
        const Fixture* f = fixture();
        if (!f)
            return false;
        const std::string corpus = f->folder + "/corpus.tsv";
        bool written = false;
        onWorker([&](Core& core) {
            std::ofstream out(corpus);
            // Dumps each docid with its stored index tokens, so the peer indexes exactly the
            // tokens the core searches.
            Statement st(core.context.database(), "SELECT docid, tokens FROM segment_search;");
            while (st.step())
                out << st.integer(0) << '\t' << st.text(1) << '\n';
            // The stream's state after the last write shows whether every row reached the file.
            written = static_cast<bool>(out);
        });
        if (!written)
            return false;
        int toChild[2];
        int fromChild[2];
        // `toChild` carries requests to the child's standard input, and `fromChild` carries its
        // replies from its standard output.
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return false;
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execlp("python3", "python3", CF_PLAIN_SQLITE_PEER, corpus.c_str(), f->folder.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_pid = pid;
        m_to = ::fdopen(toChild[1], "w");
        m_from = ::fdopen(fromChild[0], "r");
        char ready[16] = {};
        // Waits for the peer's "ready" line, so its indexing is finished before the first timed
        // query. End of file or any other line fails the start.
        const bool started = m_to && m_from && std::fgets(ready, sizeof ready, m_from) && std::string(ready) == "ready\n";
        // The corpus file is removed whether or not the peer started, once it has answered or
        // closed its output.
        std::remove(corpus.c_str());
        return started;
    }

public:
    // Ends the peer: it stops when its input closes.
    void stop()
    {
        // Closing the request pipe gives the peer end of file on its input, and `waitpid` then
        // reaps it.
        if (m_to)
            std::fclose(m_to);
        m_to = nullptr;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    // -1 means no child is running, so `stop` does not wait twice.
    pid_t m_pid = -1;

    std::FILE* m_to = nullptr;
    std::FILE* m_from = nullptr;
};

void BM_PlainSqlite(benchmark::State& state, const char* kind, SearchScope scope)
{
    const Fixture* f = fixture();
    // Starting the peer builds the fixture first if no benchmark has done so yet.
    PlainPeer* peer = PlainPeer::instance();
    if (!f || !peer) {
        state.SkipWithError("the plain SQLite peer did not start");
        return;
    }
    std::size_t q = 0;
    long rows = 0;
    for (auto _ : state) {
        const std::string& question = f->questions[q % f->questions.size()];
        const std::string& session = f->meetingIds[q % f->meetingIds.size()];
        ++q;
        // The same terms go into both expressions, so FTS4 and FTS5 answer the same question.
        const std::vector<std::string> terms = QuestionTerms(question).terms();
        const std::vector<std::string> meetings = meetingsOf(*f, scope, session);
        double seconds = 0;
        long got = 0;
        if (!peer->run(kind, searchExpression(meetings, terms), parenthesizedExpression(meetings, terms), seconds, got)) {
            state.SkipWithError("the plain SQLite peer failed");
            return;
        }
        rows += got;
        // With `UseManualTime`, this peer-measured time replaces the wall time of the iteration.
        state.SetIterationTime(seconds);
    }
    // `rows` is summed over all iterations and averaged per question, like `hits/question` in
    // `BM_Search`.
    state.counters["rows/question"] = static_cast<double>(rows) / static_cast<double>(std::max<std::size_t>(q, 1));
}

} // namespace

// The search runs on the core's worker, so the time is wall-clock time.
BENCHMARK_CAPTURE(BM_Search, recent, SearchScope::recent)->UseRealTime()->Unit(benchmark::kMillisecond);
// Each question searches a single meeting, cycling through all 500 in turn.
BENCHMARK_CAPTURE(BM_Search, current, SearchScope::current)->UseRealTime()->Unit(benchmark::kMillisecond);
// The peer's time is the query's own, measured inside the peer, so the
// pipe to it costs the peer nothing.
BENCHMARK_CAPTURE(BM_PlainSqlite, fts4_recent, "fts4", SearchScope::recent)->UseManualTime()->Unit(benchmark::kMillisecond);
// `kind` is sent as the first field of each request and selects the peer's FTS4 or FTS5 table.
BENCHMARK_CAPTURE(BM_PlainSqlite, fts5_recent, "fts5", SearchScope::recent)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainSqlite, fts4_current, "fts4", SearchScope::current)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainSqlite, fts5_current, "fts5", SearchScope::current)->UseManualTime()->Unit(benchmark::kMillisecond);
// The fixture's folder holds a large account and the peer's databases:
// removed after the run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Asking with `make` false means a run filtered down to `BM_Search` starts no peer just to
    // stop it.
    if (PlainPeer* peer = PlainPeer::instance(false))
        peer->stop();
    // Runs after the peer has stopped, so its databases in the folder are no longer open when the
    // folder is removed.
    if (const Fixture* f = fixture(false))
        std::filesystem::remove_all(f->folder);
    return 0;
}
