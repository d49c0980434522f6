#include "protocol/count_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/thread.h"
#include "foundation/tokenizer.h"
#include "protocol/gui_io.h"
#include "search/engine.h"

namespace {

// The watcher only reads and sends short lines.
constexpr size_t watcherStackBytes = 1024 * 1024;

}  // namespace

class CountWatch::Watcher : public Thread {
public:
    Watcher(Engine& owner, CountLineRule lineRule, int wakeDescriptor)
        : engine(owner), rule(lineRule), wake(wakeDescriptor) {}
    ~Watcher() override { join(); }

    // Read by the counting thread once the watcher has been joined.
    std::vector<std::string> waiting;  // lines for after the count
    std::string lineStart;             // a line begun but not ended
    bool inputEnded = false;
    CountEnd end = CountEnd::Finished;

    void run() override {
        // Standard input is read a byte at a time, as the protocol loop reads
        // it (without a buffer), so that nothing beyond the last line taken
        // leaves the pipe: the lines after a stop are the next reader's.
        // Standard output is watched for its reader going away (an error or
        // a hang-up, which poll reports whatever events are asked for).
        std::string text;
        for (;;) {
            pollfd sources[3] = {{inputEnded ? -1 : STDIN_FILENO, POLLIN, 0},
                                 {wake, POLLIN, 0},
                                 {STDOUT_FILENO, 0, 0}};
            if (::poll(sources, 3, -1) < 0) {
                if (errno == EINTR) continue;
                logger.log(LogError, "standard input cannot be watched during the count");
                break;
            }
            if (sources[1].revents != 0) break;  // the count has ended
            if (sources[2].revents != 0) {
                closeOutput(text);
                break;
            }
            if (sources[0].revents == 0) continue;
            char c;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                inputEnded = true;  // acts after the count, as the lines before it do
                continue;
            }
            if (c != '\n') {
                text += c;
                continue;
            }
            cleanInputLine(text);
            logger.log(LogGui, "<< %s", text.c_str());
            if (take(text)) {
                text.clear();
                break;
            }
            text.clear();
        }
        lineStart = text;
    }

private:
    Engine& engine;
    CountLineRule rule;
    int wake;

    // True when the line ends the watching.
    bool take(const std::string& text) {
        Tokenizer line(text.c_str(), ' ');
        if (!line.next()) return false;  // a blank line does nothing anyway
        switch (rule(line)) {
            case LineDuringCount::Waits:
                waiting.push_back(text);
                return false;
            case LineDuringCount::Answered:
                return false;
            case LineDuringCount::Stops:
                if (!waiting.empty()) {
                    // Its turn comes after the lines before it: it stops
                    // what they start.
                    waiting.push_back(text);
                    return false;
                }
                engine.perftRunner.stopRequested = true;
                end = CountEnd::Stopped;
                return true;
        }
        return false;
    }

    // No answer can reach the GUI any more: the count ends, nothing that
    // waited runs, and the input counts as ended, which ends the program.
    void closeOutput(std::string& text) {
        engine.perftRunner.stopRequested = true;
        end = CountEnd::OutputClosed;
        logger.log(LogWarning, "standard output is closed: the count ends, and the program with it");
        for (const std::string& dropped : waiting)
            logger.log(LogInfo, "not run, the program ends: %s", dropped.c_str());
        waiting.clear();
        text.clear();
        inputEnded = true;
    }
};

CountWatch::CountWatch(Engine& engine, CountLineRule rule) {
    engine.perftRunner.stopRequested = false;
    if (rule == nullptr) return;
    if (pipe2(wake, O_CLOEXEC) != 0) {
        logger.log(LogError, "the count runs without reading commands: no pipe (%d)", errno);
        wake[0] = wake[1] = -1;
        return;
    }
    watcher.reset(new Watcher(engine, rule, wake[0]));
    if (!watcher->start(watcherStackBytes)) {
        logger.log(LogError, "the count runs without reading commands: no thread");
        watcher.reset();
    }
}

CountWatch::~CountWatch() {
    finish();
    if (wake[0] >= 0) close(wake[0]);
    if (wake[1] >= 0) close(wake[1]);
}

CountEnd CountWatch::finish() {
    if (watcher == nullptr) return end;
    const char done = 1;
    while (::write(wake[1], &done, 1) < 0 && errno == EINTR) {
    }
    watcher->join();
    end = watcher->end;
    holdInput(watcher->waiting, watcher->lineStart, watcher->inputEnded);
    watcher.reset();
    return end;
}
