#pragma once
// The perft reports of the engine's game position, each line through
// sendToGui: the leaf count, the count split by the kind of the last move,
// and the count below each root move.

#include <cstdint>

#include "board/perft.h"
#include "protocol/count_watch.h"

class Engine;

enum class PerftReport {
    Sent,
    // A depth above MaxPerftDepth (board/perft.h): nothing was counted or
    // sent, and the caller says so in its own words.
    TooDeep,
    // A command ended the count early: what it had counted is not the
    // tree's, so nothing was sent.
    Stopped,
    // The output closed during the count, which ended there: nothing can
    // be sent any more.
    OutputClosed,
};

// The protocols read their commands during the count by `watch`, their rule
// for the lines read then (protocol/count_watch.h); the command line reads
// none. The report is sent once the count has returned.
// A depth below 1 counts one ply.
PerftReport runPerft(Engine& engine, int depth, CountLineRule watch = nullptr);
PerftReport runPerftDetailed(Engine& engine, int depth, CountLineRule watch = nullptr);
PerftReport runDivide(Engine& engine, int depth, CountLineRule watch = nullptr);

// Leaves per second as the reports print it (16 ms when no time passed).
int perftSpeed(uint64_t leaves, double micros);
