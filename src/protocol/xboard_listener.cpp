/*
 * Turns the search's reports into XBoard output. Single and multi-PV reports both become thinking
 * lines, sent only while the protocol's posting flag is set. The search's end is passed to the
 * protocol's searchEnded with its elapsed time, and input polling and messages go through the
 * engine's shared GUI helpers.
 */
#include "protocol/xboard_listener.h"

#include <cinttypes>
#include <climits>

#include "protocol/gui_io.h"
#include "protocol/xboard_protocol.h"
#include "search/engine.h"

// Sent from the stack, whatever memory is left.
static_assert(XBoardThinkingText::capacity <= GuiLineSize, "a thinking line fits the output line");

XBoardThinkingText xboardThinkingLine(int depth, int score, double elapsedMicros, uint64_t nodes,
                                      const char* moves) {
    // Centiseconds, truncated; a time that does not fit an int (or is not a
    // number at all) is kept in range rather than wrapped.
    const double centis = elapsedMicros * 0.0001;
    int time = 0;
    // Multiplying by 0.0001 turns microseconds into centiseconds, so 2,345,678 µs gives 234.5678,
    // truncated to 234. A NaN fails both comparisons and stays 0.
    if (centis >= double(INT_MAX)) time = INT_MAX;
    else if (centis > 0) time = int(centis);
    XBoardThinkingText line;
    line.append("%d %d %d %" PRIu64 " %s", depth, score, time, nodes, moves);
    return line;
}

// The cast holds only when the bound protocol is an XBoardProtocol.
XBoardProtocol& XBoardListener::xboard() const { return *static_cast<XBoardProtocol*>(protocol); }

void XBoardListener::sendThinking(int depth, int score, const Move* pv, int pvLength,
                                  uint64_t nodes, double elapsedMicros) {
    if (!xboard().postThinking.load()) return;
    char moves[PvTextSize];
    formatPvText(engine->position, pv, pvLength, moves);
    sendLine(xboardThinkingLine(depth, score, elapsedMicros, nodes, moves).c_str());
}

void XBoardListener::onSearchDone(StopState state, Move best, Move ponder, int depth,
                                  int selDepth, uint64_t nodes, double elapsedMicros) {
    (void)depth, (void)selDepth, (void)nodes;
    // XBoard's end of search uses only the result and the time, so depth and node counts are
    // dropped.
    xboard().searchEnded(state, best, ponder, elapsedMicros);
}

void XBoardListener::onPv(int depth, int score, const Move* pv, int pvLength, uint64_t nodes,
                          double elapsedMicros, int selDepth, Bound bound) {
    (void)selDepth, (void)bound;
    sendThinking(depth, score, pv, pvLength, nodes, elapsedMicros);
}

void XBoardListener::onMultiPv(int line, int depth, int score, const Move* pv, int pvLength,
                               double elapsedMicros, uint64_t nodes, int selDepth, Bound bound) {
    (void)line, (void)selDepth, (void)bound;
    // The line index is ignored, so each multi-PV line goes out as an ordinary thinking line.
    sendThinking(depth, score, pv, pvLength, nodes, elapsedMicros);
}

void XBoardListener::pollInput(InputWait wait) { readInputDuringSearch(*engine, wait); }

void XBoardListener::onMessage(const char* text) { sendToGui(*engine, "%s", text); }
