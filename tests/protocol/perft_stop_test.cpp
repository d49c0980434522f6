// Counts under the real program, as GUIs and scripts run them. The lines
// read during a count run after it, in order, "quit" and the end of input
// included; "isready" is answered at once, and a UCI "stop" with no line
// waiting before it ends the count. A count of 128 plies from the start
// position never ends in a test's lifetime, so whatever ends one here is a
// "stop", the output's end or a signal. The sessions run with and without
// the input thread.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine_process.h"

using namespace enginetest;

namespace {

constexpr int answerMs = 10000;  // ample for any answer, loaded machine and sanitizers included

const std::vector<std::string> inputThreadSettings = {"UseInputThread=1\n", "UseInputThread=0\n"};
const std::vector<std::string> countWords = {"perft", "perftd", "divide"};

// Lines that only a finished count sends.
const char* const countLines = "^(Depth |Nodes |Time =|Speed =| *total :|.* : [0-9]+$)";

enum class Dialogue { Uci, XBoard };

// Which thread reads the commands under these settings, for case names.
std::string readerName(const std::string& settings) {
    return settings == inputThreadSettings[0] ? "InputThread" : "MainThreadReads";
}

std::unique_ptr<EngineProcess> startDialogue(const TempDir& dir, const std::string& settings, Dialogue dialogue) {
    dir.write("vorlix.ini", settings);
    std::unique_ptr<EngineProcess> engine(new EngineProcess(dir.path));
    EXPECT_TRUE(engine->started());
    if (dialogue == Dialogue::Uci) {
        engine->send("uci");
        EXPECT_TRUE(engine->waitFor("^uciok$", answerMs));
    } else {
        engine->send("xboard");
        engine->send("protover 2");
        EXPECT_TRUE(engine->waitFor("^feature done=1$", answerMs));
    }
    return engine;
}

struct DeepCount {
    Dialogue dialogue;
    std::string settings;
    std::string word;
};

std::string caseName(const testing::TestParamInfo<DeepCount>& info) {
    const DeepCount& c = info.param;
    return std::string(c.dialogue == Dialogue::Uci ? "Uci" : "XBoard") + "_" + c.word + "_" +
           readerName(c.settings);
}

void PrintTo(const DeepCount& c, std::ostream* out) { *out << c.word << " 128"; }

std::vector<DeepCount> deepCounts(const std::vector<Dialogue>& dialogues) {
    std::vector<DeepCount> cases;
    for (Dialogue dialogue : dialogues)
        for (const std::string& settings : inputThreadSettings)
            for (const std::string& word : countWords) cases.push_back({dialogue, settings, word});
    return cases;
}

// A GUI that has gone (its end of the output closed, and of the input with
// it or not) will never read a count: the count and the program end.
class DeepCountOutputClosed : public testing::TestWithParam<std::tuple<DeepCount, bool>> {};

TEST_P(DeepCountOutputClosed, EndsTheProgramAtOnce) {
    const DeepCount& c = std::get<0>(GetParam());
    const bool inputClosedToo = std::get<1>(GetParam());
    TempDir dir;
    auto engine = startDialogue(dir, c.settings, c.dialogue);
    engine->send(c.word + " 128");
    // Waits for the count, and is answered after it in either dialogue.
    engine->send(c.dialogue == Dialogue::Uci ? "go infinite" : "analyze");
    if (c.dialogue == Dialogue::Uci) {
        // Answered while the count runs: the output closes on it.
        engine->send("isready");
        ASSERT_TRUE(engine->waitFor("^readyok$", answerMs)) << joinLines(engine->transcript);
    } else {
        // Nothing answers during an XBoard count; the count never ends, so
        // the output may close at any time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    engine->closeOutput();
    if (inputClosedToo) engine->closeInput();
    EXPECT_EQ(engine->waitExit(answerMs), 0) << "still counting " << answerMs << " ms after the output closed";
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DeepCountOutputClosed,
    testing::Combine(testing::ValuesIn(deepCounts({Dialogue::Uci, Dialogue::XBoard})), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<DeepCount, bool>>& info) {
        return caseName(testing::TestParamInfo<DeepCount>(std::get<0>(info.param), info.index)) +
               (std::get<1>(info.param) ? "_InputClosedToo" : "_InputOpen");
    });

class DeepCountStop : public testing::TestWithParam<DeepCount> {};

TEST_P(DeepCountStop, UciStopWithNothingWaitingEndsTheCountWithoutACountAndTheNextCommandsRun) {
    const DeepCount& c = GetParam();
    TempDir dir;
    auto engine = startDialogue(dir, c.settings, c.dialogue);
    engine->send(c.word + " 128");
    engine->send("isready");
    ASSERT_TRUE(engine->waitFor("^readyok$", answerMs)) << joinLines(engine->transcript);
    engine->send("stop");
    engine->send("position startpos moves e2e4");
    engine->send("printFEN");
    std::vector<std::string> before;
    ASSERT_TRUE(engine->waitFor("^info string stopped, no count: " + c.word + " 128$", answerMs, &before))
        << joinLines(engine->transcript);
    EXPECT_EQ(countMatching(before, countLines), 0) << joinLines(before);
    ASSERT_TRUE(engine->waitFor("^rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1$",
                                answerMs, &before))
        << joinLines(engine->transcript);
    EXPECT_EQ(countMatching(before, countLines), 0) << joinLines(before);
    // The next count is whole again.
    engine->send("position startpos");
    engine->send("perft 3");
    EXPECT_TRUE(engine->waitFor("^Nodes = 8902$", answerMs)) << joinLines(engine->transcript);
    engine->send("quit");
    EXPECT_EQ(engine->waitExit(answerMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, DeepCountStop, testing::ValuesIn(deepCounts({Dialogue::Uci})), caseName);

// Commands that arrive during a count that ends on its own change nothing of
// it: the counts are the published ones.
struct WholeCount {
    const char* name;
    Dialogue dialogue;
    std::vector<std::string> lines;     // the count, then commands sent at once behind it
    std::vector<std::string> expected;  // in this order
};

const std::vector<WholeCount> wholeCounts = {
    {"UciPerft", Dialogue::Uci, {"perft 5", "isready"}, {"^Depth 5$", "^Nodes = 4865609$"}},
    {"UciPerftd", Dialogue::Uci, {"perftd 4", "isready"},
     {"^Nodes = 197281$", "^Nodes captures = 1576$", "^Nodes e.p = 0$", "^Nodes check = 469$",
      "^Nodes mate = 8$"}},
    {"UciDivide", Dialogue::Uci, {"divide 3", "isready"}, {"^    Ng1-f3 : 440$", "^     total : 8902$"}},
    {"XBoardPerftThenPing", Dialogue::XBoard, {"perft 4", "ping 7"}, {"^Nodes = 197281$", "^pong 7$"}},
};

void PrintTo(const WholeCount& c, std::ostream* out) { *out << c.name; }

class CountWithCommandsBehind : public testing::TestWithParam<std::tuple<WholeCount, std::string>> {};

TEST_P(CountWithCommandsBehind, CountsTheWholeTree) {
    const WholeCount& c = std::get<0>(GetParam());
    TempDir dir;
    auto engine = startDialogue(dir, std::get<1>(GetParam()), c.dialogue);
    for (const std::string& line : c.lines) engine->send(line);
    engine->closeInput();  // the end of input lets the count finish
    const std::vector<std::string> output = engine->readAll(60000);
    EXPECT_EQ(engine->waitExit(answerMs), 0);
    std::string missing;
    EXPECT_TRUE(containsInOrder(output, c.expected, &missing)) << missing << " in\n" << joinLines(output);
    if (c.dialogue == Dialogue::Uci) {
        EXPECT_EQ(countMatching(output, "^readyok$"), 1) << joinLines(output);
        // An answer given during the count comes before the report, never
        // inside it.
        const std::regex first(c.expected.front()), last(c.expected.back());
        size_t from = 0, to = 0;
        while (from < output.size() && !std::regex_search(output[from], first)) from++;
        for (size_t k = from; k < output.size(); k++)
            if (std::regex_search(output[k], last)) to = k;
        for (size_t k = from; k < to; k++) EXPECT_NE(output[k], "readyok") << joinLines(output);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, CountWithCommandsBehind,
                         testing::Combine(testing::ValuesIn(wholeCounts), testing::ValuesIn(inputThreadSettings)),
                         [](const testing::TestParamInfo<std::tuple<WholeCount, std::string>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    "_" + readerName(std::get<1>(info.param));
                         });

// A script pipes its commands, a count among them, and reads the answers:
// every command after the count runs after it, in order. A "stop" behind
// another line stops what that line started, not the count; "quit" comes
// after the count's report. The count is deep enough to be running when the
// lines behind it are read.
struct CommandsBehind {
    const char* name;
    Dialogue dialogue;
    std::vector<std::string> lines;     // sent at once behind the count
    std::vector<std::string> expected;  // after the count's report, in this order
    bool ends;                          // the lines end the program
};

const std::vector<CommandsBehind> commandsBehind = {
    {"UciGoInfiniteThenStop", Dialogue::Uci, {"go infinite", "stop"}, {"^bestmove [a-h][1-8][a-h][1-8]"}, false},
    {"UciQuit", Dialogue::Uci, {"isready", "quit"}, {}, true},
    {"UciPositionThenQuit", Dialogue::Uci, {"position startpos moves e2e4", "printFEN", "quit"},
     {"^rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1$"}, true},
    {"XBoardPingThenQuit", Dialogue::XBoard, {"ping 7", "quit"}, {"^pong 7$"}, true},
};

void PrintTo(const CommandsBehind& c, std::ostream* out) { *out << c.name; }

class CountFollowedByCommands : public testing::TestWithParam<std::tuple<CommandsBehind, std::string>> {};

TEST_P(CountFollowedByCommands, TheyRunAfterTheCountInOrder) {
    const CommandsBehind& c = std::get<0>(GetParam());
    TempDir dir;
    auto engine = startDialogue(dir, std::get<1>(GetParam()), c.dialogue);
    // About a second in the release build; the sanitizer builds count the
    // smaller tree in about as long.
    const bool small = sanitizerBuild;
    engine->send(small ? "perft 5" : "perft 6");
    for (const std::string& line : c.lines) engine->send(line);
    const int countMs = 120000;  // a loaded machine, sanitizers included
    std::vector<std::string> expected = {small ? "^Nodes = 4865609$" : "^Nodes = 119060324$", "^Speed = "};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    for (const std::string& pattern : expected)
        ASSERT_TRUE(engine->waitFor(pattern, countMs)) << "no " << pattern << " in\n" << joinLines(engine->transcript);
    if (!c.ends) engine->send("quit");
    EXPECT_EQ(engine->waitExit(answerMs), 0) << joinLines(engine->transcript);
    EXPECT_EQ(countMatching(engine->transcript, "stopped, no count"), 0) << joinLines(engine->transcript);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountFollowedByCommands,
                         testing::Combine(testing::ValuesIn(commandsBehind), testing::ValuesIn(inputThreadSettings)),
                         [](const testing::TestParamInfo<std::tuple<CommandsBehind, std::string>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    "_" + readerName(std::get<1>(info.param));
                         });

// Counts in a row: what one count held (whole lines, and a line begun) stays
// ahead of what the next count reads, so every line runs once, whole and in
// order, and a "stop" acts on what the lines before it start. Each count
// takes about a second, so a line sent once the first count has reported
// is read while the second one runs.
struct ChainStep {
    enum Kind { Send, Await } kind;
    std::string text;  // Send: raw input, "{n}" the count's depth; Await: a pattern
};

struct ChainedCase {
    const char* name;
    std::vector<ChainStep> steps;
    std::vector<std::string> absent;  // patterns no line may match
};

// The last line of a count's report.
const char* const countReported = "^Speed = ";

const std::vector<ChainedCase> chainedCases = {
    // The "stop" stands behind "go infinite": it ends the search, not the
    // second count.
    {"StopDuringTheSecondCountEndsTheSearchQueuedBeforeIt",
     {{ChainStep::Send, "position startpos\nperft {n}\nperft {n}\ngo infinite\n"},
      {ChainStep::Await, countReported},
      {ChainStep::Send, "stop\n"},
      {ChainStep::Await, countReported},
      {ChainStep::Await, "^bestmove [a-h][1-8][a-h][1-8]"}},
     {"stopped, no count"}},
    // The "stop" stands behind "perft 8": it ends that count.
    {"StopBehindTheNextCountEndsIt",
     {{ChainStep::Send, "position startpos\nperft {n}\nperft 8\nstop\n"},
      {ChainStep::Await, countReported},
      {ChainStep::Await, "^info string stopped, no count: perft 8$"},
      {ChainStep::Send, "isready\n"},
      {ChainStep::Await, "^readyok$"}},
     {"^Depth 8$"}},
    // "go dep" is begun during the first count and ended during the second:
    // one line, "go depth 3".
    {"LineBegunDuringOneCountIsEndedDuringTheNext",
     {{ChainStep::Send, "position startpos\nperft {n}\nperft {n}\ngo dep"},
      {ChainStep::Await, countReported},
      {ChainStep::Send, "th 3\n"},
      {ChainStep::Await, countReported},
      {ChainStep::Await, "^bestmove [a-h][1-8][a-h][1-8]"},
      {ChainStep::Send, "isready\n"},
      {ChainStep::Await, "^readyok$"}},
     {"^info depth 4 "}},
};

void PrintTo(const ChainedCase& c, std::ostream* out) { *out << c.name; }

class ChainedCounts : public testing::TestWithParam<std::tuple<ChainedCase, std::string>> {};

TEST_P(ChainedCounts, HeldLinesKeepTheirPlace) {
    const ChainedCase& c = std::get<0>(GetParam());
    TempDir dir;
    auto engine = startDialogue(dir, std::get<1>(GetParam()), Dialogue::Uci);
    // About a second each in the release build; the sanitizer builds count
    // the smaller tree in about as long.
    const std::string depth = sanitizerBuild ? "5" : "6";
    const int countMs = 120000;  // a loaded machine, sanitizers included
    for (const ChainStep& step : c.steps) {
        if (step.kind == ChainStep::Await) {
            ASSERT_TRUE(engine->waitFor(step.text, countMs))
                << "no " << step.text << " in\n" << joinLines(engine->transcript);
            continue;
        }
        std::string text = step.text;
        for (size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, depth);
        ASSERT_TRUE(engine->sendRaw(text));
    }
    engine->send("quit");
    EXPECT_EQ(engine->waitExit(answerMs), 0) << joinLines(engine->transcript);
    for (const std::string& pattern : c.absent)
        EXPECT_EQ(countMatching(engine->transcript, pattern), 0) << pattern << " in\n" << joinLines(engine->transcript);
}

INSTANTIATE_TEST_SUITE_P(Counts, ChainedCounts,
                         testing::Combine(testing::ValuesIn(chainedCases), testing::ValuesIn(inputThreadSettings)),
                         [](const testing::TestParamInfo<std::tuple<ChainedCase, std::string>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    readerName(std::get<1>(info.param));
                         });

// The command-line counts read no commands: a signal ends them. The child
// starts with the default action for both signals, whatever the test runner
// inherited (a shell ignores SIGINT in the jobs it starts in the background).
struct SignalledCount {
    const char* name;
    std::vector<std::string> args;  // "{suite}" stands for a suite file
    int signal;
};

const std::vector<SignalledCount> signalledCounts = {
    {"PerftInterrupt", {"-perft", "128"}, SIGINT},
    {"PerftTerminate", {"-perft", "128"}, SIGTERM},
    {"PerftdInterrupt", {"-perftd", "128"}, SIGINT},
    {"DivideTerminate", {"-divide", "128"}, SIGTERM},
    {"SuiteInterrupt", {"-perftsuite", "{suite}", "128"}, SIGINT},
    {"SuiteTerminate", {"-perftsuite", "{suite}", "128"}, SIGTERM},
};

void PrintTo(const SignalledCount& c, std::ostream* out) { *out << c.name; }

class SignalledCommandLineCount : public testing::TestWithParam<SignalledCount> {};

TEST_P(SignalledCommandLineCount, EndsAtOnce) {
    // The default action of a signal is the kernel's, not the engine's code,
    // so a sanitizer adds nothing here; its runtime can hold a signal back
    // for seconds on a busy machine.
    if (sanitizerBuild) GTEST_SKIP() << "the release build checks the signals";
    const SignalledCount& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
        if (arg == "{suite}") {
            dir.write("suite.epd", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20\n");
            arg = dir.path + "/suite.epd";
        }
    const launch::ProgramLaunch launcher(programPath(), args);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigaction(SIGINT, &defaults, nullptr);
        sigaction(SIGTERM, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        launcher.execInChild();
    }
    // Meant to land during the count; a signal that comes sooner ends the
    // program all the same, so this wait decides nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "ended before the signal";
    kill(child, c.signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done != child) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "still counting " << answerMs << " ms after the signal";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(Switches, SignalledCommandLineCount, testing::ValuesIn(signalledCounts),
                         [](const testing::TestParamInfo<SignalledCount>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
