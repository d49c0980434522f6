// What sizing a large transposition table costs, measured on the real
// program over its UCI pipes, so that any two builds compare alike:
//
//   hash_sizing_bench --program PATH [--hash MB] [--threads N] [--seconds S]
//                     [--startup-hash MB] [--runs R] [--only first|ready|startup]
//
// --program PATH    the engine to run (required)
// --hash MB         table size of the first two measurements (default 4096)
// --threads N       search threads, set before the table is sized, and the
//                   MaxThreads of the start-up measurement (default 4)
// --seconds S       move time of each search of the first measurement
//                   (default 4)
// --startup-hash MB Hash in the vorlix.ini of the start-up measurement
//                   (default 2048)
// --runs R          repetitions of each measurement, each in a fresh process
//                   (default 1)
// --only WHAT       run one measurement only
//
// Measurements, each in a process of its own started in an empty directory
// (so with the built-in settings, Hash 32 among them):
//   first    after "uci", Threads N and "isready": "setoption name Hash value
//            MB" and "isready" (the time to readyok is printed as sized_ms),
//            then "go movetime" from a middlegame; then "ucinewgame",
//            "isready" (cleared_ms) and the same search again. The speed of
//            each search is nodes / time of its last "info ... pv" line;
//            first_vs_resident is the first search's speed over the second's.
//   ready    after "uci", Threads N and "isready": "setoption name Hash value
//            MB", "ucinewgame" and "isready" sent at once; ready_ms is the
//            time from the first of them to "readyok".
//   startup  a vorlix.ini with Hash=MB and MaxThreads=N in the directory;
//            uciok_ms is the time from starting the process (and sending
//            "uci" at once) to "uciok".
// The machine's core count and load averages are printed with the figures;
// a busy machine makes them mean little. At most one table of the sizes
// measured is alive at a time.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "launch/temp_dir.h"
#include "soak/child_program.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
    std::string program;
    int hashMb = 4096;
    int threads = 4;
    int seconds = 4;
    int startupHashMb = 2048;
    int runs = 1;
    std::string only;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "hash_sizing_bench: %s\n", what);
    std::exit(1);
}

// The engine in an empty directory of its own (with the vorlix.ini given),
// spoken to line by line; the bench ends when it stops answering.
class BenchedEngine {
public:
    BenchedEngine(const std::string& program, const std::string& ini = "") {
        if (directory.path.empty()) fail("no temporary directory");
        if (!ini.empty()) directory.write("vorlix.ini", ini);
        started = Clock::now();
        if (!child.start(program, directory.path)) fail("the engine cannot be started");
    }

    ~BenchedEngine() {
        child.send("quit");
        child.waitExit(60000);
    }

    void send(const std::string& line) {
        if (!child.send(line)) fail("write");
    }

    // Reads up to the line that begins with `word`; returns the last
    // "info ... pv" line met on the way in `lastPv` when given.
    void waitFor(const char* word, std::string* lastPv = nullptr) {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
        std::string line;
        for (;;) {
            if (child.readLine(line, deadline) != soak::ChildProgram::Read::Line)
                fail("no answer from the engine");
            if (lastPv != nullptr && line.compare(0, 5, "info ") == 0 &&
                line.find(" pv ") != std::string::npos)
                *lastPv = line;
            if (line.compare(0, std::strlen(word), word) == 0) return;
        }
    }

    Clock::time_point started;

private:
    TempDir directory{"hash_sizing_bench"};
    soak::ChildProgram child;
};

// Nodes per second of an "info ... time T nodes N ..." line.
double speedOf(const std::string& line, int& depth) {
    const char* text = line.c_str();
    const char* d = std::strstr(text, " depth ");
    const char* t = std::strstr(text, " time ");
    const char* n = std::strstr(text, " nodes ");
    if (d == nullptr || t == nullptr || n == nullptr) return 0;
    depth = std::atoi(d + 7);
    const double millis = std::atof(t + 6);
    const double nodes = std::atof(n + 7);
    return millis > 0 ? nodes * 1000.0 / millis : 0;
}

const char* const middlegame =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

void startUci(BenchedEngine& engine, const Options& o) {
    engine.send("uci");
    engine.waitFor("uciok");
    engine.send("setoption name Threads value " + std::to_string(o.threads));
    engine.send("isready");
    engine.waitFor("readyok");
}

void measureFirstSearch(const Options& o) {
    BenchedEngine engine(o.program);
    startUci(engine, o);
    Clock::time_point start = Clock::now();
    engine.send("setoption name Hash value " + std::to_string(o.hashMb));
    engine.send("isready");
    engine.waitFor("readyok");
    const double sized = millisSince(start);

    const std::string go = "go movetime " + std::to_string(o.seconds * 1000);
    std::string firstLine, residentLine;
    engine.send(std::string("position fen ") + middlegame);
    engine.send(go);
    engine.waitFor("bestmove", &firstLine);

    start = Clock::now();
    engine.send("ucinewgame");
    engine.send("isready");
    engine.waitFor("readyok");
    const double cleared = millisSince(start);
    engine.send(std::string("position fen ") + middlegame);
    engine.send(go);
    engine.waitFor("bestmove", &residentLine);

    int firstDepth = 0, residentDepth = 0;
    const double first = speedOf(firstLine, firstDepth);
    const double resident = speedOf(residentLine, residentDepth);
    std::printf("first  hash %d threads %d: sized_ms %.0f first_nps %.0f (depth %d) "
                "cleared_ms %.0f resident_nps %.0f (depth %d) first_vs_resident %.3f\n",
                o.hashMb, o.threads, sized, first, firstDepth, cleared, resident, residentDepth,
                resident > 0 ? first / resident : 0.0);
    std::fflush(stdout);
}

void measureReady(const Options& o) {
    BenchedEngine engine(o.program);
    startUci(engine, o);
    const Clock::time_point start = Clock::now();
    engine.send("setoption name Hash value " + std::to_string(o.hashMb));
    engine.send("ucinewgame");
    engine.send("isready");
    engine.waitFor("readyok");
    std::printf("ready  hash %d threads %d: ready_ms %.0f\n", o.hashMb, o.threads,
                millisSince(start));
    std::fflush(stdout);
}

void measureStartup(const Options& o) {
    BenchedEngine engine(o.program, "Hash=" + std::to_string(o.startupHashMb) +
                                        "\nMaxThreads=" + std::to_string(o.threads) + "\n");
    engine.send("uci");
    engine.waitFor("uciok");
    std::printf("startup hash %d threads %d: uciok_ms %.0f\n", o.startupHashMb, o.threads,
                millisSince(engine.started));
    std::fflush(stdout);
}

void printMachine(const char* when) {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = load[1] = load[2] = -1;
    std::printf("%s: cores %u, load %.2f %.2f %.2f\n", when, std::thread::hardware_concurrency(),
                load[0], load[1], load[2]);
}

bool readOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        const std::string name = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--program") o.program = value;
        else if (name == "--hash") o.hashMb = std::atoi(value.c_str());
        else if (name == "--threads") o.threads = std::atoi(value.c_str());
        else if (name == "--seconds") o.seconds = std::atoi(value.c_str());
        else if (name == "--startup-hash") o.startupHashMb = std::atoi(value.c_str());
        else if (name == "--runs") o.runs = std::atoi(value.c_str());
        else if (name == "--only") o.only = value;
        else return false;
    }
    // The engine starts in a directory of its own.
    char* absolute = o.program.empty() ? nullptr : realpath(o.program.c_str(), nullptr);
    if (absolute == nullptr) return false;
    o.program = absolute;
    std::free(absolute);
    return o.hashMb > 0 && o.threads > 0 && o.seconds > 0 && o.runs > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!readOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s --program PATH [--hash MB] [--threads N] [--seconds S] "
                     "[--startup-hash MB] [--runs R] [--only first|ready|startup]\n",
                     argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::printf("program %s\n", o.program.c_str());
    printMachine("start");
    for (int run = 0; run < o.runs; run++) {
        if (o.only.empty() || o.only == "first") measureFirstSearch(o);
        if (o.only.empty() || o.only == "ready") measureReady(o);
        if (o.only.empty() || o.only == "startup") measureStartup(o);
    }
    printMachine("end");
    return 0;
}
