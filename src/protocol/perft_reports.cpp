// The perft reports, each line through sendToGui: what the "perft",
// "perftd" and "divide" commands of both protocols and the perft tools print.

#include "protocol/perft_reports.h"

#include <cinttypes>

#include "board/perft.h"
#include "foundation/timer.h"
#include "protocol/gui_io.h"
#include "search/engine.h"

int perftSpeed(uint64_t leafCount, double micros) {
    const double speed = double(leafCount * 1000000ULL) / (micros == 0.0 ? 16000.0 : micros);
    // Narrowed as a float and then to an int; out-of-range values would be
    // undefined, so they are held at the ends.
    if (!(speed >= 0.0)) return 0;
    if (speed >= 2147483647.0) return 2147483647;
    return int(float(speed));
}

namespace {

// Runs `count` with the input watched by `watch`, and times the count
// alone.
template <typename Count>
CountEnd runWatched(Engine& engine, CountLineRule watch, double& micros, Count count) {
    CountWatch watching(engine, watch);
    Timer timer;
    timer.start();
    count();
    micros = timer.elapsed();
    return watching.finish();
}

void sendTime(Engine& engine, const char* format, double micros) {
    char text[durationTextSize];
    formatDuration(text, micros);
    sendToGui(engine, format, text);
}

// Counts the game position's tree with `count` (a depth below 1 is counted
// as 1, and reported as what was counted) and sends the depth, the leaves,
// the lines `details` sends, the time and the speed.
template <typename Count, typename Details>
CountEnd sendTimedCount(Engine& engine, int depth, CountLineRule watch, Count count,
                        Details details) {
    PerftRunner& runner = engine.perftRunner;
    if (depth > MaxPerftDepth) return CountEnd::NotRun;
    if (runner.position == nullptr) return CountEnd::NotRun;  // the engine is not initialised
    depth = depth < 1 ? 1 : depth;
    double micros = 0;
    const CountEnd counted = runWatched(engine, watch, micros, [&] { count(runner, depth); });
    if (counted != CountEnd::Finished) return counted;
    sendToGui(engine, "Depth %d", depth);
    sendToGui(engine, "Nodes = %" PRIu64, runner.nodes);
    details(runner);
    sendTime(engine, "Time = %s", micros);
    sendToGui(engine, "Speed = %d", perftSpeed(runner.nodes, micros));
    return CountEnd::Finished;
}

}  // namespace

CountEnd runPerft(Engine& engine, int depth, CountLineRule watch) {
    return sendTimedCount(
        engine, depth, watch,
        [](PerftRunner& runner, int plies) {
            runner.nodes = 0;
            runner.perft(plies);
        },
        [](PerftRunner&) {});
}

CountEnd runPerftDetailed(Engine& engine, int depth, CountLineRule watch) {
    return sendTimedCount(
        engine, depth, watch,
        [](PerftRunner& runner, int plies) {
            runner.nodes = runner.captures = runner.enPassant = runner.promotions = 0;
            runner.castles = runner.checks = runner.mates = 0;
            runner.perftDetailed(plies);
        },
        [&engine](PerftRunner& runner) {
            sendToGui(engine, "Nodes captures = %" PRIu64, runner.captures);
            sendToGui(engine, "Nodes e.p = %" PRIu64, runner.enPassant);
            sendToGui(engine, "Nodes check = %" PRIu64, runner.checks);
            sendToGui(engine, "Nodes mate = %" PRIu64, runner.mates);
            sendToGui(engine, "Nodes promotion = %" PRIu64, runner.promotions);
            sendToGui(engine, "Nodes castle = %" PRIu64, runner.castles);
        });
}

CountEnd runDivide(Engine& engine, int depth, CountLineRule watch) {
    PerftRunner& runner = engine.perftRunner;
    if (depth > MaxPerftDepth) return CountEnd::NotRun;
    if (runner.position == nullptr) return CountEnd::NotRun;
    double micros = 0;
    const CountEnd counted = runWatched(engine, watch, micros, [&] {
        runner.allocateDivideEntries();
        runner.divideRootMoves(depth);
    });
    if (counted != CountEnd::Finished) {
        runner.freeDivideEntries();
        return counted;
    }
    uint64_t total = 0;
    for (int k = 0; k < runner.divideCount; k++) {
        sendToGui(engine, "%10s : %" PRIu64, runner.divideEntries[k].text,
                  runner.divideEntries[k].count);
        total += runner.divideEntries[k].count;
    }
    sendToGui(engine, "\n     total : %" PRIu64, total);
    sendTime(engine, "\nTime = %s", micros);
    sendToGui(engine, "Speed = %d", perftSpeed(total, micros));
    runner.freeDivideEntries();
    return CountEnd::Finished;
}
