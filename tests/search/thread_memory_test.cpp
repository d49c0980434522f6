// Search threads under an address-space limit (ulimit -v, prlimit --as), in
// the real program: a thread whose record (megabytes, with its pawn table)
// cannot be had is left out, and the engine searches with the threads it
// has; thread 0, without which nothing searches, gets its record before the
// transposition table, which halves until it fits in what is left.
//
// The limit is set on the running child at a fixed distance above the
// address space it holds at that moment, so that it bites at the same
// allocation whatever the machine's libraries take. One malloc arena keeps
// that space what the program asks for (a second thread's arena would
// reserve 64 MB of it at a time of its own).

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "protocol/engine_process.h"

namespace {

using enginetest::EngineProcess;
using enginetest::TempDir;

constexpr long long MiB = 1 << 20;

// A number of the process's status file (/proc/<pid>/status); -1 when
// there is none.
long long statusNumber(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string name;
    while (status >> name) {
        if (name == key + ":") {
            long long value = -1;
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Lets the program map `room` bytes beyond what it holds now.
void limitAddressSpace(pid_t pid, long long room) {
    const long long held = statusNumber(pid, "VmSize") * 1024;
    ASSERT_GT(held, 0);
    const rlimit limit{rlim_t(held + room), rlim_t(held + room)};
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
}

struct ThreadMemoryCase {
    const char* name;
    const char* config;       // vorlix.ini
    bool limitBeforeUci;      // else once the engine is set up, before "Threads"
    long long room;           // bytes the program may still map
};

void PrintTo(const ThreadMemoryCase& c, std::ostream* os) { *os << c.name; }

class ThreadMemory : public testing::TestWithParam<ThreadMemoryCase> {
protected:
    void SetUp() override {
        if (enginetest::sanitizerBuild)
            GTEST_SKIP() << "the sanitizers reserve terabytes of address space of their own";
        setenv("MALLOC_ARENA_MAX", "1", 1);
    }
    void TearDown() override { unsetenv("MALLOC_ARENA_MAX"); }
};

TEST_P(ThreadMemory, TheEngineSearchesWithTheThreadsItCanHave) {
    const ThreadMemoryCase& c = GetParam();
    TempDir dir;
    dir.write("vorlix.ini", c.config);
    EngineProcess engine(dir.path);
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(engine.waitFor("^Vorlix ", 10000));
    const pid_t pid = engine.processId();
    if (c.limitBeforeUci) {
        // The input thread is up: what follows is the engine's set-up.
        for (int i = 0; i < 1000 && statusNumber(pid, "Threads") < 2; i++) usleep(1000);
        limitAddressSpace(pid, c.room);
    }
    engine.send("uci");
    ASSERT_TRUE(engine.waitFor("^uciok$", 10000));
    engine.send("isready");
    ASSERT_TRUE(engine.waitFor("^readyok$", 10000));
    if (!c.limitBeforeUci) limitAddressSpace(pid, c.room);

    engine.send("setoption name Threads value 4");
    engine.send("isready");
    EXPECT_TRUE(engine.waitFor("^readyok$", 10000)) << "no answer after the threads were made";
    engine.send("position startpos moves e2e4 e7e5");
    engine.send("go depth 8");
    EXPECT_TRUE(engine.waitFor("^bestmove ", 30000)) << "no answer from the search";
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(10000), 0);
}

const ThreadMemoryCase threadMemoryCases[] = {
    // Room for the 8 MB table and one thread record, but not for both when
    // the table comes first.
    {"ThreadZeroBeforeTheTable", "Hash=8\n", true, 9 * MiB + MiB / 4},
    // No room for a further thread record: three helpers are refused.
    {"HelpersBeyondTheLimit", "Hash=8\n", false, MiB},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThreadMemory, testing::ValuesIn(threadMemoryCases),
                         [](const testing::TestParamInfo<ThreadMemoryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
