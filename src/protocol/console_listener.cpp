/*
 * Turns a search's reports into the console's thinking lines and keeps the last search's result.
 * The listener's callbacks store onSearchDone's figures in its fields and, unless muted, pass each
 * principal variation to the print functions, which assemble a line from score, speed, time and
 * move pieces.
 */
#include "protocol/console_listener.h"

#include <cinttypes>
#include <cstdio>

#include "board/notation.h"
#include "foundation/log.h"
#include "foundation/timer.h"

// Only stores the result for the command line tools to read back; how the search stopped is not
// kept.
void ConsoleListener::onSearchDone(StopState state, Move best, Move ponder, int searchDepth,
                                   int searchSelDepth, uint64_t searchNodes, double micros) {
    (void)state;
    bestMove = best;
    ponderMove = ponder;
    depth = searchDepth;
    selDepth = searchSelDepth;
    nodes = searchNodes;
    elapsedMicros = micros;
}

void ConsoleListener::onPv(int searchDepth, int score, const Move* pv, int pvLength,
                           uint64_t searchNodes, double micros, int searchSelDepth, Bound bound) {
    if (!muted)
        printConsolePv(*this, searchDepth, score, pv, pvLength, searchNodes, micros,
                       searchSelDepth, bound);
}

void ConsoleListener::onMultiPv(int line, int searchDepth, int score, const Move* pv,
                                int pvLength, double micros, uint64_t searchNodes,
                                int searchSelDepth, Bound bound) {
    if (!muted)
        printConsoleMultiPv(*this, line, searchDepth, score, pv, pvLength, micros, searchNodes,
                            searchSelDepth, bound);
}

ConsoleScoreText consoleScoreText(int score) {
    ConsoleScoreText text;
    // Scores above 31743 or below -31743 print as mates: 31997 gives (32000 - 31997) / 2 + 1 = 2,
    // so +M2, and -31998 gives (-31998 + 32000) / 2 = 1, so -M1; other scores print in hundredths,
    // 35 as +0.35.
    if (score > 31743)
        text.append("+M%d", (32000 - score) / 2 + 1);
    else if (score < -31743)
        text.append("-M%d", (score + 32000) / 2);
    else if (score >= 0)
        text.append("+%.2f", double(float(score) * 0.01f));
    else
        text.append("%.2f", double(float(score) * 0.01f));
    return text;
}

ConsoleMovesText consoleMoveText(const Move* pv, int pvLength) {
    ConsoleMovesText text;
    char move[16];
    // Each move is written in long form followed by a blank, so a line with moves ends in a blank.
    for (int i = 0; i < pvLength; i++) {
        formatMoveLong(pv[i], move);
        text.append("%s ", move);
    }
    return text;
}

int consoleSpeed(uint64_t nodes, double micros) {
    // Nodes per millisecond, which is thousands per second: 5,000,000 nodes in 2,000,000
    // microseconds give 2500; a zero time is counted as 16000 microseconds.
    const double speed = double(nodes) * 1000.0 / (micros == 0.0 ? 16000.0 : micros);
    // The conversion of an out-of-range value would be undefined.
    if (!(speed >= 0.0)) return 0;
    // Speeds of 2147483647 or more are clamped to the int maximum.
    if (speed >= 2147483647.0) return 2147483647;
    return int(float(speed));
}

ConsoleLineText consolePvLine(int depth, int score, const Move* pv, int pvLength, uint64_t nodes,
                              double micros, int selDepth, Bound bound) {
    static const char boundCharacters[] = " -+";
    char time[durationTextSize];
    formatDuration(time, micros);
    // A bound outside Exact to Lower prints a blank rather than indexing past the three marks.
    const char boundCharacter = bound >= Exact && bound <= Lower ? boundCharacters[bound] : ' ';
    ConsoleLineText line;
    line.append("%2d/%-2u%c %s %" PRIu64 " %6d %7s %s", depth, unsigned(selDepth), boundCharacter,
                time, nodes, consoleSpeed(nodes, micros), consoleScoreText(score).c_str(),
                consoleMoveText(pv, pvLength).c_str());
    return line;
}

ConsoleLineText consoleFollowingLine(int score, const Move* pv, int pvLength, uint64_t nodes,
                                     double micros) {
    char time[durationTextSize];
    formatDuration(time, micros);
    ConsoleLineText line;
    // The seven leading blanks stand where a first line has its depth, selective depth and bound.
    line.append("       %s %" PRIu64 " %6d %7s %s", time, nodes, consoleSpeed(nodes, micros),
                consoleScoreText(score).c_str(), consoleMoveText(pv, pvLength).c_str());
    return line;
}

namespace {

void printThinkingLine(const ConsoleLineText& line) {
    std::printf("%s\n", line.c_str());
    logger.log(LogInfo, "%s", line.c_str());
}

}  // namespace

void printConsolePv(ConsoleListener& listener, int depth, int score, const Move* pv, int pvLength,
                    uint64_t nodes, double micros, int selDepth, Bound bound) {
    (void)listener;
    printThinkingLine(consolePvLine(depth, score, pv, pvLength, nodes, micros, selDepth, bound));
}

void printConsoleMultiPv(ConsoleListener& listener, int line, int depth, int score, const Move* pv,
                         int pvLength, double micros, uint64_t nodes, int selDepth, Bound bound) {
    (void)listener;
    // Only the first line of a multi-PV report carries depth, selective depth and bound; the
    // others are indented continuation lines.
    if (line == 1)
        printThinkingLine(consolePvLine(depth, score, pv, pvLength, nodes, micros, selDepth, bound));
    else
        printThinkingLine(consoleFollowingLine(score, pv, pvLength, nodes, micros));
}
