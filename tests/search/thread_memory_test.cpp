// Search threads under an address-space limit (ulimit -v, prlimit --as), in
// the real program: a thread whose record (megabytes, with its pawn table)
// cannot be had is left out, and the engine searches with the threads it
// has; thread 0, without which nothing searches, gets its record before the
// transposition table, which halves until it fits in what is left. Whatever
// the limit, every "go" is answered: the table may take all the room left,
// since thread 0's stack, like every other search thread's, is whole before
// any search and never has to grow in one. Where there is too little room to
// search at all, the program says so and exits 1.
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
#include <iterator>
#include <string>
#include <vector>

#include "app/tools_test_support.h"
#include "book/book_builder.h"
#include "book/opening_book.h"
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

// The malloc of the runs under a limit keeps nothing in hand: one arena, no space
// kept at the top of the heap or given back only past a threshold, and
// every extension of the heap mapped afresh. Whatever the program asks for
// that no block it has freed can serve needs new address space, so under a
// limit that the table has filled, memory taken in a search fails every
// time, not only when the heap happens to have run out.
const char* const strictMalloc[][2] = {{"MALLOC_ARENA_MAX", "1"},
                                       {"MALLOC_TOP_PAD_", "0"},
                                       {"MALLOC_TRIM_THRESHOLD_", "0"},
                                       {"MALLOC_MMAP_THRESHOLD_", "0"}};

// A run of the program with that malloc.
class StrictMallocRun : public testing::Test {
protected:
    void SetUp() override {
        if (enginetest::sanitizerBuild)
            GTEST_SKIP() << "the sanitizers reserve terabytes of address space of their own";
        for (const auto& setting : strictMalloc) setenv(setting[0], setting[1], 1);
    }
    void TearDown() override {
        for (const auto& setting : strictMalloc) unsetenv(setting[0]);
    }
};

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
    // No room at all once the engine is set up: the search, on a stack that
    // never has to grow, is still answered.
    {"NothingLeftAfterSetUp", "Hash=8\n", false, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ThreadMemory, testing::ValuesIn(threadMemoryCases),
                         [](const testing::TestParamInfo<ThreadMemoryCase>& info) {
                             return std::string(info.param.name);
                         });


// No room at all once the engine is set up, under the malloc that keeps
// nothing in hand: whatever a search, its report or a command asked for
// would be refused. Every search is answered, for the position the GUI
// sent; what cannot have its memory (eval's own pawn table, a game longer
// than the reserved history, a line longer than such a game's) says so in
// the log, and the session goes on.
struct NoRoomCase {
    const char* name;
    const char* setUp;    // the session up to the limit
    const char* ready;    // the answer that ends the set-up
    std::string session;  // sent under the limit
    std::vector<const char*> answers;  // lines that must come, in this order
    const char* logged;   // a line the log must hold, or nullptr
    const char* config = "";  // more of vorlix.ini
};

void PrintTo(const NoRoomCase& c, std::ostream* os) { *os << c.name; }

// A game of `plies` knight moves, back and forth from the start position.
std::string knightShuffle(int plies) {
    static const char* const moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string text;
    for (int i = 0; i < plies; i++) text += std::string(i ? " " : "") + moves[i % 4];
    return text;
}

// Lines of "name" with one to five blanks after it and 20 KB of moves: the
// first part of each line that a reading cut at a fixed length would leave
// starts on another character of a move.
std::string overlongNameLines() {
    std::string moves = "e7e5";
    for (int i = 1; i < 4000; i++) moves += " e7e5";
    std::string lines;
    for (int blanks = 1; blanks <= 5; blanks++) lines += "name" + std::string(size_t(blanks), ' ') + moves + "\n";
    return lines;
}

const char* const uciSetUp = "uci\nsetoption name Hash value 8\nisready\n";
// An answer for White, or for Black, told by the rank of the piece moved in
// these positions.
const char* const whiteMove = "^bestmove [a-h][12]";
const char* const blackMove = "^bestmove [a-h][78]";

class NoRoomLeft : public StrictMallocRun, public testing::WithParamInterface<NoRoomCase> {};

TEST_P(NoRoomLeft, EverySearchIsAnswered) {
    const NoRoomCase& c = GetParam();
    TempDir dir;
    dir.write("vorlix.ini", std::string("LogLevel=16\n") + c.config);  // errors only
    EngineProcess engine(dir.path);
    ASSERT_TRUE(engine.started());
    ASSERT_TRUE(engine.sendRaw(c.setUp));
    ASSERT_TRUE(engine.waitFor(c.ready, 10000));
    limitAddressSpace(engine.processId(), 0);

    ASSERT_TRUE(engine.sendRaw(c.session));
    for (const char* answer : c.answers)
        EXPECT_TRUE(engine.waitFor(answer, 20000)) << "no line matching " << answer;
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(10000), 0);
    std::ifstream log(dir.path + "/logfile.txt");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (c.logged != nullptr) {
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
    // The session's usual commands take no memory: only one that brings
    // text of its own to keep is refused.
    const std::string commandRefused = "Command : out of memory";
    if (c.logged == nullptr || commandRefused != c.logged) {
        EXPECT_EQ(logged.find(commandRefused), std::string::npos) << logged;
    }
}

const NoRoomCase noRoomCases[] = {
    // Info lines of three lines each, and after two seconds the helpers' own
    // "currmove" lines.
    {"UciFourThreadsThreeLines",
     "uci\nsetoption name Hash value 8\nsetoption name Threads value 4\n"
     "setoption name MultiPV value 3\nisready\n",
     "^readyok$", "position startpos moves e2e4\ngo movetime 2500\n", {"^bestmove "}, nullptr},
    {"XBoardThinkingLines", "xboard\nprotover 2\nnew\npost\ncores 4\nping 1\n", "^pong 1$",
     "st 1\ngo\n", {"^move "}, nullptr},
    // "eval" needs a pawn table of its own: refused, not answered. The
    // helpers asked for are refused too, and searched without.
    {"UciEvalCommand", uciSetUp, "^readyok$",
     "setoption name Threads value 4\neval\nposition startpos moves e2e4\ngo depth 6\n",
     {"^bestmove "}, "eval : out of memory"},
    // An option whose text must be kept: refused with a line in the log.
    {"UciOptionWithALongValue", uciSetUp, "^readyok$",
     "setoption name Book File value /a/long/path/to/the/book.bin\n"
     "position startpos moves e2e4\ngo depth 6\n",
     {"^bestmove "}, "Command : out of memory"},
    // A game longer than the history is reserved for: played as far as it
    // fits, and the GUI is told where it stopped.
    {"UciGameBeyondTheReservedHistory", uciSetUp, "^readyok$",
     "position startpos moves " + knightShuffle(2100) + "\ngo depth 6\n",
     {"^info string Error \\(out of memory\\): g1f3$", "^bestmove "},
     "Game history : out of memory"},
    // A game as long as the history is reserved for is played whole: the
    // answer is White's.
    {"UciGameOfTheReservedLength", uciSetUp, "^readyok$",
     "position startpos moves " + knightShuffle(2048) + "\ngo depth 3\n", {whiteMove}, nullptr},
    // Lines that wait for a search's end are kept in reserved room: an
    // option sent during a search (a number, which needs no memory of its
    // own) and, without the input thread, a position and a "go" read inside
    // the search. The later "go" answers for the position sent.
    {"UciOptionDuringASearch", uciSetUp, "^readyok$",
     "position startpos moves e2e4\ngo infinite\nsetoption name Hash value 8\nstop\n",
     {"^bestmove "}, nullptr},
    {"UciLinesDuringASearchWithoutInputThread", uciSetUp, "^readyok$",
     "go infinite\nposition startpos moves e2e4\ngo depth 5\n", {"^bestmove ", blackMove},
     nullptr, "UseInputThread=0\n"},
    // A FEN is joined in reserved room, and the answer is for it.
    {"UciFenPosition", uciSetUp, "^readyok$",
     "position fen 8/8/8/4k3/8/8/3PK3/8 w - - 0 1\ngo depth 6\n", {"^bestmove (e2|d2)"},
     nullptr},
    // A long line (longer than a page, which a growth might still find
    // room in) read inside a search, without the input thread, is kept for
    // the search's end and applied.
    {"UciLongLineDuringASearchWithoutInputThread", uciSetUp, "^readyok$",
     "go infinite\nposition startpos moves " + knightShuffle(1001) + "\nstop\ngo depth 3\n",
     {"^bestmove ", blackMove}, nullptr, "UseInputThread=0\n"},
    // Lines longer than the reserved room are dropped whole: however the
    // reading would have cut them, no part of them is taken for a move.
    {"XBoardLinesBeyondTheReservedRoom", "xboard\nprotover 2\nnew\nping 1\n", "^pong 1$",
     "force\nusermove e2e4\n" + overlongNameLines() + "printFEN\n",
     {"^rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b "}, "Input line : out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoRoomLeft, testing::ValuesIn(noRoomCases),
                         [](const testing::TestParamInfo<NoRoomCase>& info) {
                             return std::string(info.param.name);
                         });

// A session as a GUI starts it, with a large table and four threads.
const char* const sessionSetUp =
    "uci\nsetoption name Hash value 256\nsetoption name Threads value 4\nisready\n";

// The program's own sizes, read off one run without a limit: its address
// space and its data (ulimit -d counts the private writable memory) when it
// has started (the input thread up), and its address space when the session
// has made its table and threads. The sizes move with the system's
// libraries, so the limits are set from them.
struct ProgramSizes {
    long long atStart = -1;
    long long dataAtStart = -1;
    long long setUp = -1;
};

ProgramSizes measureProgramSizes() {
    ProgramSizes sizes;
    TempDir dir;
    EngineProcess engine(dir.path);
    if (!engine.started() || !engine.waitFor("^Vorlix ", 10000)) return sizes;
    const pid_t pid = engine.processId();
    for (int i = 0; i < 1000 && statusNumber(pid, "Threads") < 2; i++) usleep(1000);
    sizes.atStart = statusNumber(pid, "VmSize") * 1024;
    sizes.dataAtStart = statusNumber(pid, "VmData") * 1024;
    engine.sendRaw(sessionSetUp);
    if (engine.waitFor("^readyok$", 20000)) sizes.setUp = statusNumber(pid, "VmSize") * 1024;
    engine.send("quit");
    engine.waitExit(10000);
    return sizes;
}

// The limit, and the size it is set from.
enum SizeBase { AtStart, SetUp, DataAtStart };

// The opening the session searches, unless a case names its own position.
const char* const openingSearch = "position startpos moves d2d4\ngo movetime 500\n";
// King and pawn against king at the root, and a pawn ending that reaches it
// deep in the tree: the evaluation reads the king-and-pawn table.
const char* const pawnEndingSearch =
    "position fen 8/8/8/4k3/8/8/3PK3/8 w - - 0 1\ngo movetime 500\n";
const char* const deepPawnEndingSearch =
    "position fen 8/pp3k2/8/3P4/8/8/PP3K2/8 w - - 0 1\ngo movetime 1000\n";

struct AddressLimitCase {
    const char* name;
    SizeBase base;
    long long distance;  // the limit's distance from the size, in bytes
    bool searches;       // else too little room to search at all
    int bookEntries;     // an opening book of this many entries is in use
    const char* search = openingSearch;
};

// A book of `count` entries in key order, none of them met in a game.
bool writeBook(const std::string& path, int count) {
    std::vector<BookEntry> entries(size_t(count), BookEntry{0, 0, 1, 1});
    for (int i = 0; i < count; i++) entries[size_t(i)].key = uint64_t(i + 1) * 7919;
    return writeBookFile(path, entries.data(), count);
}

void PrintTo(const AddressLimitCase& c, std::ostream* os) { *os << c.name; }

// A run under a limit set from the program's sizes, with the malloc they
// were measured with.
class LimitedProgram : public StrictMallocRun {
protected:
    void SetUp() override {
        StrictMallocRun::SetUp();
        if (IsSkipped()) return;
        ASSERT_GT(sizes().atStart, 0);
        ASSERT_GT(sizes().dataAtStart, 0);
        ASSERT_GT(sizes().setUp, sizes().atStart);
    }
    // Measured once, by the first test that needs them.
    static const ProgramSizes& sizes() {
        static const ProgramSizes measured = measureProgramSizes();
        return measured;
    }
};

class AddressLimit : public LimitedProgram, public testing::WithParamInterface<AddressLimitCase> {};

// The limit is set in the child before the program starts, as a shell's
// ulimit -v (prlimit --as) or ulimit -d sets it.
TEST_P(AddressLimit, EveryGoIsAnsweredOrThereIsNoRoomToSearch) {
    const AddressLimitCase& c = GetParam();
    tools_test::TempDir dir;
    if (c.bookEntries > 0) {
        ASSERT_TRUE(writeBook(dir.file("book.bin"), c.bookEntries));
        dir.write("vorlix.ini", "Book=1\nBookFile=book.bin\n");
    }
    tools_test::RunSetup setup;
    setup.seconds = 30;
    // The end of input lets the bounded search finish, then ends the session.
    setup.input = std::string(sessionSetUp) + c.search;
    if (c.base == DataAtStart)
        setup.dataLimit = rlim_t(sizes().dataAtStart + c.distance);
    else
        setup.addressSpaceLimit =
            rlim_t((c.base == AtStart ? sizes().atStart : sizes().setUp) + c.distance);
    const tools_test::ProgramRun run =
        tools_test::runProgram(enginetest::programPath(), {}, dir.path(), setup);

    ASSERT_FALSE(run.timedOut) << "the program did not end";
    EXPECT_EQ(run.signal, 0) << "the program was killed";
    if (c.searches) {
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(tools_test::countOccurrences(run.output, "\nbestmove "), 1) << run.output;
    } else {
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "Search thread : out of memory\n");
        EXPECT_EQ(tools_test::countOccurrences(run.output, "bestmove"), 0);
    }
}

const AddressLimitCase addressLimitCases[] = {
    // No room for thread 0's record.
    {"ThreadZeroRefused", AtStart, MiB, false, 0},
    // Room to search, but not for a book of 16 MB: played without it.
    {"BookBeyondTheRoom", AtStart, 8 * MiB, true, 1 << 20},
    // Around the size at which the 256 MB table and three helpers just fit:
    // the table halves below it, and leaves little or nothing at and above.
    {"TableHalved", SetUp, -MiB, true, 0},
    {"TableJustFits", SetUp, 0, true, 0},
    {"QuarterMegabyteBeyond", SetUp, MiB / 4, true, 0},
    {"HalfMegabyteBeyond", SetUp, MiB / 2, true, 0},
    {"OneMegabyteBeyond", SetUp, MiB, true, 0},
    {"TwoMegabytesBeyond", SetUp, 2 * MiB, true, 0},
    {"FiveMegabytesBeyond", SetUp, 5 * MiB, true, 0},
    // The table just fits, with less left than a quarter megabyte, and a
    // pawn ending is searched: the evaluation's king-and-pawn table must
    // take no memory in the search.
    {"PawnEndingEighthOfAMegabyteBeyond", SetUp, MiB / 8, true, 0, pawnEndingSearch},
    {"DeepPawnEndingEighthOfAMegabyteBeyond", SetUp, MiB / 8, true, 0, deepPawnEndingSearch},
    // A data limit below what the input thread's stack takes: the main
    // thread reads the input and searches. Growing the main thread's stack
    // takes no data room.
    {"DataLimitBelowTheInputThread", DataAtStart, -MiB, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, AddressLimit, testing::ValuesIn(addressLimitCases),
                         [](const testing::TestParamInfo<AddressLimitCase>& info) {
                             return std::string(info.param.name);
                         });

// Perft never searches: it leaves the main thread's stack as it is, and
// counts under a limit that has no room for a search thread's stack.
TEST_F(LimitedProgram, PerftCountsWithoutRoomForTheSearchStack) {
    tools_test::TempDir dir;
    tools_test::RunSetup setup;
    setup.seconds = 30;
    setup.addressSpaceLimit = rlim_t(sizes().atStart - 3 * MiB - MiB / 2);
    const tools_test::ProgramRun run =
        tools_test::runProgram(enginetest::programPath(), {"-perft", "3"}, dir.path(), setup);

    ASSERT_FALSE(run.timedOut) << "the program did not end";
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("Nodes = 8902"), std::string::npos) << run.output;
}

}  // namespace
