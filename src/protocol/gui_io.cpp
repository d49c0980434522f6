#include "protocol/gui_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/log.h"
#include "foundation/standard_output.h"
#include "foundation/tokenizer.h"
#include "protocol/protocol.h"
#include "search/engine.h"

namespace {

// What the reading thread has read ahead, and whether standard input has
// ended. Only the reading thread touches it; a count lends it to its watcher
// (protocol/count_watch.h) and gets it back before the reading goes on.
HeldInput held;

// Writes the line and its newline with one call, so that a line sent by the
// main thread and one sent by the input thread at the same moment never mix.
void writeLine(const char* text, size_t length) {
    std::string line;
    line.reserve(length + 1);
    line.append(text, length);
    line.push_back('\n');
    writeStandardOutput(line.data(), line.size());
    logger.log(LogGui, ">> %s", text);
}

// A search that only a command could end (an infinite or ponder search)
// would run for ever once no command can come: stop it so that it answers.
void stopEndlessSearch(Engine& engine) {
    if ((engine.limitedBy(Infinite) || engine.ponderSearch.load()) &&
        engine.stopState.load() == Running) {
        engine.stopState = Stopped;
        engine.wakeSearch();
    }
}

}  // namespace

void cleanInputLine(std::string& text) {
    text.resize(std::strcspn(text.c_str(), "\n"));
    // Lines from a GUI that writes CR LF carry a carriage return that would
    // otherwise stick to the last word.
    while (!text.empty() && text.back() == '\r') text.pop_back();
}

namespace {

// The next line: a held one first (logged when it was read), then one of
// standard input. False at the end of input.
bool nextInputLine(std::string& text) {
    if (!held.lines.empty()) {
        text = std::move(held.lines.front());
        held.lines.pop_front();
        return true;
    }
    if (held.ended) {
        // A last line without its newline, cut off by the end of input.
        if (held.lineStart.empty()) return false;
        text.swap(held.lineStart);
        held.lineStart.clear();
    } else {
        // getline grows the buffer to the whole line: a long "position ...
        // moves" line must reach the interpreter in one piece.
        char* buffer = nullptr;
        size_t capacity = 0;
        const ssize_t length = getline(&buffer, &capacity, stdin);
        if (length < 0) held.ended = true;
        if (length < 0 && held.lineStart.empty()) {
            std::free(buffer);
            return false;
        }
        text.swap(held.lineStart);
        held.lineStart.clear();
        if (length > 0) text.append(buffer, size_t(length));
        std::free(buffer);
    }
    cleanInputLine(text);
    logger.log(LogGui, "<< %s", text.c_str());
    return true;
}

}  // namespace

namespace {

// Once standard output has failed no answer reaches the GUI any more: the
// input counts as ended, so the session ends as it does when the GUI has
// gone. A reader already waiting for a line sees it when that line comes.
bool outputLost() { return standardOutputError() != 0; }

}  // namespace

bool inputHasEnded() {
    return outputLost() || (held.ended && held.lines.empty() && held.lineStart.empty());
}

HeldInput takeHeldInput() {
    HeldInput lent;
    std::swap(lent, held);
    return lent;
}

void returnHeldInput(HeldInput returned) { held = std::move(returned); }

int readAndDispatchInput(Engine& engine) {
    std::string text;
    if (outputLost() || !nextInputLine(text)) return 0;
    // A line that came while the output failed would never be answered.
    if (outputLost()) return 0;
    if (!text.empty() && engine.protocol != nullptr) {
        Tokenizer line(&text[0], ' ');
        if (engine.protocol->handleLine(line) == 0) engine.requestQuit();
        // Whatever the command changed, a search waiting for one looks again.
        engine.wakeSearch();
    }
    return 1;
}

namespace {

// Whether the next read finds something at once: a held line, the end of
// input, or a line (or its start) on standard input.
bool inputWaiting(InputWait wait) {
    if (!held.lines.empty() || held.ended || outputLost()) return true;
    pollfd request{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&request, 1, wait == InputWait::UntilInput ? -1 : 0);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) {
            // The read that follows meets the fault and ends the input.
            logger.log(LogError, "standard input cannot be watched (%d)", errno);
            return true;
        }
    }
}

}  // namespace

void readInputDuringSearch(Engine& engine, InputWait wait) {
    if (!inputWaiting(wait)) return;
    if (inputHasEnded() || readAndDispatchInput(engine) == 0) stopEndlessSearch(engine);
}

void handleEndOfInput(Engine& engine) {
    while (engine.searchActive()) {
        stopEndlessSearch(engine);
        usleep(1000);
    }
    char quit[] = "quit";
    Tokenizer line(quit, ' ');
    if (engine.protocol == nullptr || engine.protocol->handleLine(line) == 0) engine.requestQuit();
    // Whatever the protocol makes of it, there is nothing more to read.
    engine.requestQuit();
}

void sendToGui(Engine& engine, const char* format, ...) {
    (void)engine;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return;
    if (size_t(length) < sizeof buffer) {
        writeLine(buffer, size_t(length));
        return;
    }
    std::string longLine(size_t(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(&longLine[0], longLine.size(), format, args);
    va_end(args);
    writeLine(longLine.c_str(), size_t(length));
}

void sendLine(const char* text) { writeLine(text, std::strlen(text)); }

std::string illegalMoveText(const char* text) {
    size_t length = strnlen(text, 5);
    if (length == 5 && text[4] == ' ') length = 4;
    return "Illegal move: " + std::string(text, length);
}

int reportIllegalMove(Engine& engine, const char* text) {
    const std::string message = illegalMoveText(text);
    engine.listener->onMessage(message.c_str());
    logger.log(LogError, "%s", message.c_str());
    return 0;
}
