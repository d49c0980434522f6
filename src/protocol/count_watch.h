#pragma once
// The counts of the protocols' "perft", "perftd" and "divide" run on the
// thread that reads the GUI's commands, and a deep count runs for longer
// than anyone waits. While a count runs, a watcher thread reads the commands
// instead and keeps them, logged and in order, for after the count: every
// line then runs as if it had been read after the count, "quit" and the end
// of input included, so a script that pipes a count and "quit" gets its
// count. The protocol's rule names the lines that cannot wait: an answer due
// at once ("isready") goes out from the watcher, and a line that ends the
// count (UCI "stop") ends it only when no line waits before it; behind
// others it waits its turn and acts on what they start.
//
// Counts chain: the lines still held from an earlier count (and a line it
// began) come first, as if the watcher had just read them, so each line runs
// once, whole and in order, and a "stop" acts on what the lines before it
// start, however many counts run in a row. When the output can no longer be
// delivered (its reader has gone), the count ends, the waiting lines are
// dropped and the program ends.

#include <memory>
#include <string>

#include "protocol/gui_io.h"

class Engine;
struct Tokenizer;

enum class LineDuringCount {
    Waits,     // runs after the count, in order
    Answered,  // dealt with at once on the watcher thread, which may only send lines
    Stops,     // ends the count when no line waits before it, and is used up by that
};

// The protocol's rule for a line read during a count; the tokenizer stands
// on the line's first word.
using CountLineRule = LineDuringCount (*)(Tokenizer& line);

enum class CountEnd {
    Finished,      // the count ran to its end
    Stopped,       // a command ended it: what it counted is not the tree's
    OutputClosed,  // nothing can be sent any more: the program ends
    NotRun,        // nothing was counted (too deep, or no engine to count with)
};

// Watches the input for the lifetime of one count, which runs on the thread
// that made the watch and counts with the engine's PerftRunner. A line that
// ends the count, or the output's end, sets the runner's stopRequested.
class CountWatch {
public:
    // Without a rule (the command-line counts read no commands), nothing is
    // watched. When no watcher can be started the count runs alone, and
    // only the lines already held can stop it.
    CountWatch(Engine& engine, CountLineRule rule);
    ~CountWatch();
    CountWatch(const CountWatch&) = delete;
    CountWatch& operator=(const CountWatch&) = delete;

    // Called once the count has returned: ends the watching, gives what is
    // held back to the reading thread and tells how the count ended (a count
    // that did not finish must not report its result).
    CountEnd finish();

private:
    class Reader;

    // The watcher's loop, on the Reader thread.
    void watch();
    // True when the line ends the count.
    bool take(const std::string& text);
    void closeOutput();

    Engine& engine;
    CountLineRule rule;
    // Lent by the reading thread for the count: the lines that wait, the
    // line begun, whether the input has ended. Only the Reader touches it
    // while it runs.
    HeldInput input;
    bool borrowed = false;
    CountEnd end = CountEnd::Finished;
    std::unique_ptr<Reader> reader;
    int wake[2] = {-1, -1};  // a byte on it tells the Reader the count has ended
};
