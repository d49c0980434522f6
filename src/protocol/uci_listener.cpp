/*
 * Turns the search's reports into UCI lines sent through sendToGui. Score, time and speed fields
 * are derived by the free functions below. Each info line is built in fixed-size text on the
 * stack, so reporting during a search needs no memory. The end of a search goes to the bound
 * UciProtocol, which decides whether a "bestmove" is sent and with what.
 */
#include "protocol/uci_listener.h"

#include <cinttypes>

#include "board/notation.h"
#include "protocol/gui_io.h"
#include "protocol/uci_protocol.h"
#include "search/engine.h"

namespace {

// NaN and negative values give 0, and values past the int range give INT_MAX, so the int
// conversion below is always defined.
int clampToInt(double value) {
    if (!(value >= 0.0)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    return int(value);
}

}  // namespace

// Scores above 31743 count as mates, given in moves: 31999 gives (32000 - 31999) / 2 + 1 = 1, so
// "mate 1", and -31998 gives -(2 / 2), so "mate -1".
UciScoreText uciScoreText(int score, Bound bound) {
    UciScoreText text;
    if (score > 31743)
        text.append("mate %d", (32000 - score) / 2 + 1);
    else if (score < -31743)
        text.append("mate %d", -((score + 32000) / 2));
    else
        text.append("cp %d", score);
    if (bound == Upper) text.append(" upperbound");
    else if (bound == Lower) text.append(" lowerbound");
    return text;
}

// For example, 2500000 microseconds reports as "time 2500"; zero elapsed time reports as 16 rather
// than 0.
int uciTimeMillis(double micros) { return micros == 0.0 ? 16 : clampToInt(micros * 0.001); }

int uciNodesPerSecond(uint64_t nodes, double micros) {
    // For example, 500000 nodes in 250000 microseconds gives 500000000000 / 250000, which is
    // 2000000 nodes per second.
    return clampToInt(double(nodes * 1000000ULL) / (micros == 0.0 ? 16000.0 : micros));
}

// "info " and the longest text: sent from the stack, whatever memory is left.
static_assert(5 + UciInfoText::capacity <= GuiLineSize, "an info line fits the output line");

UciInfoText uciPvInfo(int line, int depth, int selDepth, int score, Bound bound, double micros,
                      uint64_t nodes, const char* moves) {
    UciInfoText text;
    if (line > 0) text.append("multipv %d ", line);
    text.append("depth %d seldepth %d score %s time %d nodes %" PRIu64 " nps %d pv %s", depth,
                selDepth, uciScoreText(score, bound).c_str(), uciTimeMillis(micros), nodes,
                uciNodesPerSecond(nodes, micros), moves);
    return text;
}

UciProtocol& UciListener::uci() const { return *static_cast<UciProtocol*>(protocol); }

void UciListener::onSearchDone(StopState state, Move best, Move ponder, int depth, int selDepth,
                               uint64_t nodes, double elapsedMicros) {
    (void)depth, (void)selDepth, (void)nodes, (void)elapsedMicros;
    // Only the stop state and the two moves matter here; searchEnded in UciProtocol settles
    // whether the answer is sent now or withheld.
    uci().searchEnded(state, best, ponder);
}

void UciListener::onPv(int depth, int score, const Move* pv, int pvLength, uint64_t nodes,
                       double elapsedMicros, int selDepth, Bound bound) {
    sendPvInfo(0, depth, score, pv, pvLength, elapsedMicros, nodes, selDepth, bound);
}

void UciListener::onMultiPv(int line, int depth, int score, const Move* pv, int pvLength,
                            double elapsedMicros, uint64_t nodes, int selDepth, Bound bound) {
    sendPvInfo(line, depth, score, pv, pvLength, elapsedMicros, nodes, selDepth, bound);
}

void UciListener::sendPvInfo(int line, int depth, int score, const Move* pv, int pvLength,
                             double elapsedMicros, uint64_t nodes, int selDepth, Bound bound) {
    // The moves are written against the engine's current position into stack room of PvTextSize.
    char moves[PvTextSize];
    formatPvText(engine->position, pv, pvLength, moves);
    const UciInfoText info =
        uciPvInfo(line, depth, selDepth, score, bound, elapsedMicros, nodes, moves);
    sendToGui(*engine, "info %s", info.c_str());
}

void UciListener::onHashFull(int permill) { sendToGui(*engine, "info hashfull %d", permill); }

void UciListener::onDepth(int depth) { sendToGui(*engine, "info depth %d", depth); }

void UciListener::pollInput(InputWait wait) { readInputDuringSearch(*engine, wait); }

void UciListener::onCurrentMove(Move move, int number) {
    char text[8];
    formatMove(engine->position, move, text);
    sendToGui(*engine, "info currmove %s currmovenumber %d", text, number);
}

void UciListener::onDepthZeroScore(int score) {
    sendToGui(*engine, "info depth 0 score %d", score);
}

void UciListener::onMessage(const char* text) { sendToGui(*engine, "info string %s", text); }
