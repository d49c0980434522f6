#include "protocol/gui_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/log.h"
#include "foundation/out_of_memory.h"
#include "foundation/standard_output.h"
#include "foundation/tokenizer.h"
#include "protocol/protocol.h"
#include "search/engine.h"

namespace {

// What the reading thread has read ahead, and whether standard input has
// ended. Only the reading thread touches it; a count lends it to its watcher
// (protocol/count_watch.h) and gets it back before the reading goes on.
HeldInput held;

// The longest line sendToGui formats in place; every line a search reports
// is far shorter.
constexpr size_t formattedLineSize = 4096;

// Writes the line and its newline with one call, so that a line sent by the
// main thread and one sent by the input thread at the same moment never mix.
// A line of the usual length is put together on the stack: a search's lines
// must take no memory, which a memory limit may have left none of.
void writeLine(const char* text, size_t length) {
    if (length < formattedLineSize) {
        char line[formattedLineSize + 1];
        std::memcpy(line, text, length);
        line[length] = '\n';
        writeStandardOutput(line, length + 1);
    } else {
        std::string line(text, length);
        line.push_back('\n');
        writeStandardOutput(line.data(), line.size());
    }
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

// The buffer standard input is read into, kept from line to line: a line of
// the usual length then takes no memory, which under a memory limit the
// transposition table may have left none of.
class ReadBuffer {
public:
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() { std::free(data_); }

    // Gives the buffer room for lines of `bytes` now; false when refused.
    bool reserve(size_t bytes) {
        if (capacity_ >= bytes) return true;
        char* larger = static_cast<char*>(std::realloc(data_, bytes));
        if (larger == nullptr) return false;
        data_ = larger;
        capacity_ = bytes;
        return true;
    }

    // One line of `stream` with its newline, as getline reads it; -1 at the
    // end of input or on a read error. -1 also when a line longer than the
    // buffer cannot be given the memory: `lostToMemory` is then set, and
    // what was read of the line is lost. A buffer that could not be made at
    // all has read nothing: that reads as the end of input, as nothing
    // could be read again.
    long readLine(FILE* stream, bool& lostToMemory) {
        const bool hadBuffer = data_ != nullptr;
        errno = 0;
        const ssize_t length = getline(&data_, &capacity_, stream);
        lostToMemory = length < 0 && errno == ENOMEM && hadBuffer;
        return long(length);
    }

    const char* text() const { return data_; }

private:
    char* data_ = nullptr;
    size_t capacity_ = 0;
};

// What standard input is read into; only the reading thread uses it.
ReadBuffer inputBuffer;

// The texts of the lines being dispatched, one for each read that runs
// inside the dispatch of another (a search started by a command reads the
// next ones), kept with their capacity from line to line. They are given it
// at the first read, before any table takes the memory left under a limit,
// so that the lines of a session take no memory: at the top, a "position"
// line of a game as long as the game history is reserved for (a move takes
// at most 6 characters); inside, the short lines that come during a search
// ("stop", "isready", "ponderhit").
constexpr size_t TopLineBytes = 6 * Engine::ReservedGamePlies + 256;
constexpr size_t InnerLineBytes = 512;
constexpr int KeptLineDepth = 4;
std::string keptLines[KeptLineDepth];
int dispatchDepth = 0;

void reserveKeptLines() {
    for (int depth = 0; depth < KeptLineDepth; depth++) {
        const size_t bytes = depth == 0 ? TopLineBytes : InnerLineBytes;
        if (keptLines[depth].capacity() < bytes) keptLines[depth].reserve(bytes);
    }
    inputBuffer.reserve(TopLineBytes);
}

// The next line into `text`, whose capacity is kept: a held one first
// (logged when it was read), then one of standard input. False at the end
// of input.
bool nextInputLine(std::string& text) {
    if (!held.lines.empty()) {
        text.assign(held.lines.front());
        held.lines.pop_front();
        return true;
    }
    if (held.ended) {
        // A last line without its newline, cut off by the end of input.
        if (held.lineStart.empty()) return false;
        text.assign(held.lineStart);
        held.lineStart.clear();
    } else {
        // The buffer grows to the whole line: a long "position ... moves"
        // line must reach the interpreter in one piece.
        bool lostToMemory = false;
        const long length = inputBuffer.readLine(stdin, lostToMemory);
        if (lostToMemory) {
            // Too long for the memory a limit has left: the line is lost,
            // the session goes on.
            reportOutOfMemory("Input line");
            text.clear();
            return true;
        }
        if (length < 0) held.ended = true;
        if (length < 0 && held.lineStart.empty()) return false;
        text.assign(held.lineStart);
        held.lineStart.clear();
        if (length > 0) text.append(inputBuffer.text(), size_t(length));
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
    if (dispatchDepth == 0) reserveKeptLines();
    std::string deeper;
    std::string& text = dispatchDepth < KeptLineDepth ? keptLines[dispatchDepth] : deeper;
    struct Nested {
        Nested() { dispatchDepth++; }
        ~Nested() { dispatchDepth--; }
    } nested;
    if (outputLost() || !nextInputLine(text)) return 0;
    // A line that came while the output failed would never be answered.
    if (outputLost()) return 0;
    if (!text.empty() && engine.protocol != nullptr) {
        Tokenizer line(&text[0], ' ');
        try {
            if (engine.protocol->handleLine(line) == 0) engine.requestQuit();
        } catch (const std::bad_alloc&) {
            // A command that needed more memory than a limit has left: it
            // is not carried out, and the session goes on.
            reportOutOfMemory("Command");
        }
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
    char buffer[formattedLineSize];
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
