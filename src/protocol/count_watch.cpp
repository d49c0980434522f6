#include "protocol/count_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "foundation/log.h"
#include "foundation/thread.h"
#include "foundation/tokenizer.h"
#include "search/engine.h"

namespace {

// The watcher only reads and sends short lines.
constexpr size_t watcherStackBytes = 1024 * 1024;

}  // namespace

class CountWatch::Reader : public Thread {
public:
    explicit Reader(CountWatch& owner) : watch(owner) {}
    ~Reader() override { join(); }
    void run() override { watch.watch(); }

private:
    CountWatch& watch;
};

CountWatch::CountWatch(Engine& owner, CountLineRule lineRule) : engine(owner), rule(lineRule) {
    engine.perftRunner.stopRequested = false;
    if (rule == nullptr) return;
    input = takeHeldInput();
    borrowed = true;
    // What an earlier count held is read again first: a "stop" at its front
    // ends this count before it starts, and what follows that stop waits.
    std::deque<std::string> held;
    held.swap(input.lines);
    for (std::string& line : held) {
        if (end == CountEnd::Finished) take(line);
        else input.lines.push_back(std::move(line));
    }
    if (end != CountEnd::Finished) return;

    if (pipe2(wake, O_CLOEXEC) != 0) {
        logger.log(LogError, "the count runs without reading commands: no pipe (%d)", errno);
        wake[0] = wake[1] = -1;
        return;
    }
    reader.reset(new Reader(*this));
    if (!reader->start(watcherStackBytes)) {
        logger.log(LogError, "the count runs without reading commands: no thread");
        reader.reset();
    }
}

CountWatch::~CountWatch() {
    finish();
    if (wake[0] >= 0) close(wake[0]);
    if (wake[1] >= 0) close(wake[1]);
}

CountEnd CountWatch::finish() {
    if (reader != nullptr) {
        const char done = 1;
        while (::write(wake[1], &done, 1) < 0 && errno == EINTR) {
        }
        reader->join();
        reader.reset();
    }
    if (borrowed) {
        borrowed = false;
        if (end == CountEnd::OutputClosed) engine.requestQuit();
        else returnHeldInput(std::move(input));
    }
    return end;
}

void CountWatch::watch() {
    // Standard input is read a byte at a time, as the protocol loop reads it
    // (without a buffer), so that nothing beyond the last line taken leaves
    // the pipe: the lines after a stop are the next reader's. Standard
    // output is watched for its reader going away (an error or a hang-up,
    // which poll reports whatever events are asked for).
    std::string& text = input.lineStart;
    for (;;) {
        pollfd sources[3] = {{input.ended ? -1 : STDIN_FILENO, POLLIN, 0},
                             {wake[0], POLLIN, 0},
                             {STDOUT_FILENO, 0, 0}};
        if (::poll(sources, 3, -1) < 0) {
            if (errno == EINTR) continue;
            logger.log(LogError, "standard input cannot be watched during the count");
            return;
        }
        if (sources[1].revents != 0) return;  // the count has ended
        if (sources[2].revents != 0) {
            closeOutput();
            return;
        }
        if (sources[0].revents == 0) continue;
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            input.ended = true;  // acts after the count, as the lines before it do
            continue;
        }
        if (c != '\n') {
            text += c;
            continue;
        }
        std::string line;
        line.swap(text);
        cleanInputLine(line);
        logger.log(LogGui, "<< %s", line.c_str());
        if (take(line)) return;
    }
}

bool CountWatch::take(const std::string& text) {
    Tokenizer line(text.c_str(), ' ');
    if (!line.next()) return false;  // a blank line does nothing anyway
    switch (rule(line)) {
        case LineDuringCount::Waits:
            input.lines.push_back(text);
            return false;
        case LineDuringCount::Answered:
            return false;
        case LineDuringCount::Stops:
            if (!input.lines.empty()) {
                // Its turn comes after the lines before it: it stops what
                // they start.
                input.lines.push_back(text);
                return false;
            }
            engine.perftRunner.stopRequested = true;
            end = CountEnd::Stopped;
            return true;
    }
    return false;
}

// No answer can reach the GUI any more: the count ends, and nothing that
// waited runs.
void CountWatch::closeOutput() {
    engine.perftRunner.stopRequested = true;
    end = CountEnd::OutputClosed;
    logger.log(LogWarning, "standard output is closed: the count ends, and the program with it");
    for (const std::string& dropped : input.lines)
        logger.log(LogInfo, "not run, the program ends: %s", dropped.c_str());
    input = HeldInput();
}
