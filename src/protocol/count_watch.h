#pragma once
// The counts of the protocols' "perft", "perftd" and "divide" run on the
// thread that reads the GUI's commands, and a deep count runs for longer
// than anyone waits. While a count runs, a watcher thread reads the commands
// instead and keeps them, logged and in order, for after the count
// (holdInput, protocol/gui_io.h): every line then runs as if it had been
// read after the count, "quit" and the end of input included, so a script
// that pipes a count and "quit" gets its count. The protocol's rule names
// the lines that cannot wait: an answer due at once ("isready") goes out
// from the watcher, and a line that ends the count (UCI "stop") ends it only
// when no line waits before it; behind others it waits its turn and acts on
// what they start. When the output can no longer be delivered (its reader
// has gone), the count ends, the waiting lines are dropped and the input
// counts as ended, so the program ends too.

#include <memory>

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

enum class CountEnd { Finished, Stopped, OutputClosed };

// Watches the input for the lifetime of one count, which runs on the thread
// that made the watch and counts with the engine's PerftRunner. A line that
// ends the count, or the output's end, sets the runner's stopRequested.
class CountWatch {
public:
    // Without a rule (the command-line counts read no commands), or when no
    // watcher can be started, nothing is watched and the count runs alone.
    CountWatch(Engine& engine, CountLineRule rule);
    ~CountWatch();
    CountWatch(const CountWatch&) = delete;
    CountWatch& operator=(const CountWatch&) = delete;

    // Called once the count has returned: ends the watching, hands what was
    // read over to the reading thread and tells how the count ended (a count
    // that did not finish must not report its result).
    CountEnd finish();

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher;
    int wake[2] = {-1, -1};  // a byte on it tells the watcher the count has ended
    CountEnd end = CountEnd::Finished;
};
