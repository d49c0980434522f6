// A slowed engine (a personality's speed limit, or a reduced Elo strength)
// still keeps its time: the pauses that hold its speed down end when the move
// time or the clock's share runs out, or when "stop" or "ponderhit" arrives,
// so a fast game is not lost on time, also when several threads search.
// Driven through the real program, with and without the input thread, each
// answer timed from the command that asked for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine_process.h"

using namespace enginetest;

namespace {

constexpr int answerMs = 10000;  // ample for any answer that comes at all

// A position out of the book's reach whose searches pause many times.
const char* const position = "position startpos moves e2e4 e7e5 g1f3 b8c6";

enum class Slowing { Personality, Elo };

// A program that has answered "uci", has taken the `options` lines and
// slows its search.
std::unique_ptr<EngineProcess> startSlowedEngine(const TempDir& dir, Slowing slowing,
                                                 bool inputThread,
                                                 const std::vector<std::string>& options = {}) {
    if (!inputThread) dir.write("vorlix.ini", "UseInputThread=0\n");
    std::unique_ptr<EngineProcess> engine(new EngineProcess(dir.path));
    engine->send("uci");
    if (!engine->waitFor("^uciok$", answerMs)) return nullptr;
    for (const std::string& option : options) engine->send(option);
    if (slowing == Slowing::Personality) {
        // 1000 nodes per second: the search pauses after almost every move.
        dir.write("slow.ini", "ReduceSpeed=1000\n");
        engine->send("setoption name PersonalityFile value " + dir.path + "/slow.ini");
        engine->send("setoption name UsePersonality value true");
    } else {
        engine->send("setoption name UCI_LimitStrength value true");
        engine->send("setoption name UCI_Elo value 1000");
    }
    engine->send("isready");
    if (!engine->waitFor("^readyok$", answerMs)) return nullptr;
    return engine;
}

std::string threadName(bool inputThread) {
    return inputThread ? "WithInputThread" : "WithoutInputThread";
}

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

long long median(std::vector<long long> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string listed(const std::vector<long long>& values) {
    std::string text;
    for (const long long v : values) text += " " + std::to_string(v);
    return text;
}

// Sends the command that ends the search and times its "bestmove" (-1 when
// none came).
long long timeAnswer(EngineProcess& engine, const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    engine.send(command);
    if (!engine.waitFor("^bestmove [a-h][1-8][a-h][1-8]", answerMs)) return -1;
    return millisecondsSince(start);
}

// Judges the answers by their median (the sanitizer builds only by their
// coming, see above) and ends the session.
void expectQuickAnswersAndQuit(EngineProcess& engine, const std::vector<long long>& tookMs,
                               long long withinMs) {
    if (!sanitizerBuild) {
        EXPECT_LT(median(tookMs), withinMs) << "answers took (ms):" << listed(tookMs);
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(answerMs), 0);
}

// Each case is timed several times and judged by its quickest answer. The
// pauses of the speed limit are a floor that no answer got under while they
// ran whole (20 ms each, with the limit looked at only every 1024 nodes,
// which at these speeds is many pauses later), so a single answer within the
// time shows they no longer outlast it; a busy machine can delay any one
// answer, but not every one.
struct LimitCase {
    const char* name;
    Slowing slowing;
    const char* go;
    int withinMs;  // the quickest answer comes sooner than this
};

const LimitCase limitCases[] = {
    // No sooner than after about 140 ms while the pauses ran whole.
    {"PersonalityMoveTime", Slowing::Personality, "go movetime 20", 70},
    // A clock of 15 ms, whose share is a fraction of one pause: no sooner
    // than after a whole pause, beyond the clock, while the pauses ran whole.
    {"PersonalityClock", Slowing::Personality, "go wtime 15 btime 15", 15},
    {"EloClock", Slowing::Elo, "go wtime 15 btime 15", 15},
};

constexpr int timings = 6;

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class SlowedSearchLimits : public testing::TestWithParam<std::tuple<LimitCase, bool>> {};

TEST_P(SlowedSearchLimits, AnswersWithinTheTime) {
    const LimitCase& c = std::get<0>(GetParam());
    TempDir dir;
    auto engine = startSlowedEngine(dir, c.slowing, std::get<1>(GetParam()));
    ASSERT_TRUE(engine);
    std::vector<long long> tookMs;
    for (int k = 0; k < timings; k++) {
        engine->send("ucinewgame");
        engine->send(position);
        engine->send("isready");
        ASSERT_TRUE(engine->waitFor("^readyok$", answerMs));
        const auto start = std::chrono::steady_clock::now();
        engine->send(c.go);
        ASSERT_TRUE(engine->waitFor("^bestmove [a-h][1-8][a-h][1-8]", answerMs))
            << joinLines(engine->transcript);
        tookMs.push_back(millisecondsSince(start));
    }
    // A sanitizer build's own slowness alone takes some answers past these
    // bounds on busy cores; there the answers are still asked for, so that
    // the pauses run under the sanitizer, but not timed.
    if (!sanitizerBuild) {
        EXPECT_LT(*std::min_element(tookMs.begin(), tookMs.end()), c.withinMs)
            << "answers took (ms):" << listed(tookMs);
    }
    engine->send("quit");
    EXPECT_EQ(engine->waitExit(answerMs), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Slowed, SlowedSearchLimits, testing::Combine(testing::ValuesIn(limitCases), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<LimitCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + threadName(std::get<1>(info.param));
    });

// "stop" ends a slowed analysis at once. A pause of the speed limit (20 ms)
// used to run whole, and without the input thread the search read the
// command only every 1024 nodes: at 1000 nodes per second, over 100 ms after
// "stop". Each analysis starts a new game, so that it searches from an empty
// table and pauses as the one before it did, and "stop" comes a few
// milliseconds into the search's first pause, which a pause run whole would
// keep for about 15 ms more. Judged by the median answer, which neither a
// pause run whole nor a busy machine delaying a few answers can move.
class SlowedSearchStop : public testing::TestWithParam<bool> {};

TEST_P(SlowedSearchStop, StopIsAnsweredAtOnce) {
    constexpr int stopTimings = 9;
    constexpr int withinMs = 8;
    TempDir dir;
    auto engine = startSlowedEngine(dir, Slowing::Personality, GetParam());
    ASSERT_TRUE(engine);
    std::vector<long long> tookMs;
    for (int k = 0; k < stopTimings; k++) {
        engine->send("ucinewgame");
        engine->send(position);
        engine->send("go infinite");
        // Searching, and slowed down, once the first iteration has reported.
        ASSERT_TRUE(engine->waitFor("^info depth 1 ", answerMs)) << joinLines(engine->transcript);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const long long took = timeAnswer(*engine, "stop");
        ASSERT_GE(took, 0) << joinLines(engine->transcript);
        tookMs.push_back(took);
    }
    expectQuickAnswersAndQuit(*engine, tookMs, withinMs);
}

INSTANTIATE_TEST_SUITE_P(Slowed, SlowedSearchStop, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return threadName(info.param);
                         });

// Several threads, no input thread: the main thread reads the commands
// itself, also while it waits at a split point for the threads that help
// it, which the speed limit keeps there for many pauses. It used to read
// nothing there, and a command that came meanwhile was answered only once
// they had finished, up to over half a second later. The test looks for such
// a moment: "isready" unanswered for a while shows one (the answer comes
// within a millisecond or two otherwise); the command goes out then, or
// after a while without one. The searches go deep enough to split within
// that while only on a table filled by an earlier search, hence one untimed
// analysis first. Judged by the median answer, as above.
struct WaitingCase {
    const char* name;
    const char* go;
    const char* command;  // ends the search
};

const WaitingCase waitingCases[] = {
    {"Stop", "go infinite", "stop"},
    // A ponder search on a clock whose share has run out when the hit comes.
    {"PonderHit", "go ponder wtime 20 btime 20", "ponderhit"},
};

void PrintTo(const WaitingCase& c, std::ostream* out) { *out << c.name; }

class SlowedSearchThreads : public testing::TestWithParam<WaitingCase> {};

TEST_P(SlowedSearchThreads, CommandIsAnsweredAtOnce) {
    const WaitingCase& c = GetParam();
    constexpr int commandTimings = 7;
    constexpr int withinMs = 8;
    constexpr int lookMs = 1000;      // longest look for a moment without answers
    constexpr int unansweredMs = 30;  // "isready" left this long unanswered
    TempDir dir;
    auto engine = startSlowedEngine(dir, Slowing::Personality, false,
                                    {"setoption name Threads value 6",
                                     "setoption name Ponder value true"});
    ASSERT_TRUE(engine);
    engine->send(position);
    engine->send("go infinite");
    ASSERT_TRUE(engine->waitFor("^info depth 5 ", answerMs)) << joinLines(engine->transcript);
    engine->send("stop");
    ASSERT_TRUE(engine->waitFor("^bestmove ", answerMs)) << joinLines(engine->transcript);
    std::vector<long long> tookMs;
    for (int k = 0; k < commandTimings; k++) {
        engine->send(position);
        engine->send(c.go);
        ASSERT_TRUE(engine->waitFor("^info depth 1 ", answerMs)) << joinLines(engine->transcript);
        const auto lookStart = std::chrono::steady_clock::now();
        while (millisecondsSince(lookStart) < lookMs) {
            engine->send("isready");
            if (!engine->waitFor("^readyok$", unansweredMs)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const long long took = timeAnswer(*engine, c.command);
        ASSERT_GE(took, 0) << joinLines(engine->transcript);
        tookMs.push_back(took);
    }
    expectQuickAnswersAndQuit(*engine, tookMs, withinMs);
}

INSTANTIATE_TEST_SUITE_P(Slowed, SlowedSearchThreads, testing::ValuesIn(waitingCases),
                         [](const testing::TestParamInfo<WaitingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
