#pragma once
// Line traffic with the GUI: every line read is logged as "<< line" and every
// line sent as ">> line" at level GUI, so the log shows the whole dialogue.

#include <cstddef>
#include <deque>
#include <string>

#include "search/engine.h"
#include "search/listener.h"

// The room a session reserves, before any table takes the memory left under
// a limit, for the text of one command line and for each text it keeps from
// one: the "position" line of a game as long as the game history is reserved
// for (a move takes at most 6 characters with its blank) and the words
// before its moves. Lines up to this length take no memory of their own.
constexpr size_t ReservedLineLength = 6 * Engine::ReservedGamePlies + 256;

// The longest line sendToGui formats in place: every line a search reports
// must fit, since a longer one would need memory of its own.
constexpr size_t GuiLineSize = 4096;

// Reads one whole line of standard input (any length; the newline and a
// trailing carriage return removed), logs it and hands it to the engine's
// current protocol. Sets the engine's quit flag when the command ends the
// program. Returns 0 at the end of input (nothing dispatched), else 1.
int readAndDispatchInput(Engine& engine);

// True once readAndDispatchInput has met the end of standard input and has
// nothing held left; later calls return 0 at once without reading again.
bool inputHasEnded();

// Input read ahead of the thread that dispatches it: while that thread is
// busy with a count, another reader takes the commands (protocol/
// count_watch.h). Whole lines come first, logged and cut at their newline;
// then the start of a line whose end was not read yet, which the next line
// read completes.
struct HeldInput {
    std::deque<std::string> lines;
    std::string lineStart;
    bool ended = false;  // standard input has ended
};

// Lends what the reading thread holds to another reader, which goes on from
// there and gives back what it holds then, in the same order: the held
// lines run first, then the line begun is completed. Only the reading
// thread calls them, the one before the other.
HeldInput takeHeldInput();
void returnHeldInput(HeldInput held);

// Cuts a line read from standard input at its newline and drops the carriage
// returns before it, as readAndDispatchInput does.
void cleanInputLine(std::string& text);

// A search's own poll for input (no input thread): dispatches one line when
// one is waiting, held lines first (InputWait::UntilInput: sleeps until one
// is); at the end of input it stops a search that only a command could end
// (an infinite or ponder search) so that it answers.
void readInputDuringSearch(Engine& engine, InputWait wait);

// The end of input acts as "quit", but only once a running search has sent
// its answer: a search bounded by depth, nodes or time is left to finish, an
// infinite or ponder search is stopped. Must not be called from inside a
// search (the search would never end).
void handleEndOfInput(Engine& engine);

// Formats one line, writes it to standard output with its newline in a single
// write and logs it. The engine argument is not used.
void sendToGui(Engine& engine, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes one complete line and logs it.
void sendLine(const char* text);

// Reports a move of a move list that could not be played: "Illegal move: "
// with the move's first five characters, or four when the fifth is missing or
// a blank. Goes to the current listener's onMessage and to the log. Always 0.
int reportIllegalMove(Engine& engine, const char* text);

// The report text alone (for callers that format it themselves).
std::string illegalMoveText(const char* text);
