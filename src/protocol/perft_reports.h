#pragma once
// The perft reports of the engine's game position, each line through
// sendToGui: the leaf count, the count split by the kind of the last move,
// and the count below each root move.

#include <cstdint>

#include "board/perft.h"
#include "protocol/count_watch.h"

class Engine;

// The protocols read their commands during the count by `watch`, their rule
// for the lines read then (protocol/count_watch.h); the command line reads
// none. The report is sent once the count has returned, only when it
// Finished; NotRun for a depth above MaxPerftDepth (board/perft.h), which
// the caller reports in its own words, or an engine not initialised.
// A depth below 1 counts one ply.
CountEnd runPerft(Engine& engine, int depth, CountLineRule watch = nullptr);
CountEnd runPerftDetailed(Engine& engine, int depth, CountLineRule watch = nullptr);
CountEnd runDivide(Engine& engine, int depth, CountLineRule watch = nullptr);

// Leaves per second as the reports print it (16 ms when no time passed).
int perftSpeed(uint64_t leaves, double micros);
