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
#include "foundation/standard_output.h"
#include "foundation/text_buffer.h"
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
// A line of the usual length is put together on the stack: a search's lines
// must take no memory, which a memory limit may have left none of.
void writeLine(const char* text, size_t length) {
    if (length < GuiLineSize) {
        char line[GuiLineSize + 1];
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

namespace {

// The length of the line read into `text` once it is cut at its newline and
// the carriage returns before that are dropped: lines from a GUI that writes
// CR LF carry a carriage return that would otherwise stick to the last word.
size_t cleanLength(const char* text) {
    size_t length = std::strcspn(text, "\n");
    while (length > 0 && text[length - 1] == '\r') length--;
    return length;
}

}  // namespace

void cleanInputLine(std::string& text) { text.resize(cleanLength(text.c_str())); }

namespace {

// The same for a line kept in reserved room.
void cleanInputLine(TextBuffer& text) { text.cut(cleanLength(text.c_str())); }

enum class LineRead { Line, Refused, End };

// Appends one line of `stream` to `text`, up to its newline, which is read
// but not kept. A line that outgrows the room `text` can be given is read to
// its end all the same and dropped whole (Refused): what follows its newline
// is the next line, and no part of it is ever taken for a command. End at
// the end of input or on a read error, with nothing read.
LineRead appendInputLine(FILE* stream, TextBuffer& text) {
    bool any = false;
    bool refused = false;
    int c;
    // One reader at a time; the stream has no buffer of its own, so nothing
    // past the newline leaves standard input.
    flockfile(stream);
    while ((c = getc_unlocked(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (!refused && !text.push(char(c))) refused = true;
    }
    funlockfile(stream);
    if (refused) return LineRead::Refused;
    return any ? LineRead::Line : LineRead::End;
}

// The texts of the lines being dispatched, one for each read that runs
// inside the dispatch of another (a search started by a command reads the
// next ones), kept with their room from line to line. Each is given room at
// the first read, before any table takes the memory left under a limit, for
// the longest line a session sends: so a session's lines take no memory,
// whether they come between searches or during one.
constexpr int KeptLineDepth = 4;
TextBuffer keptLines[KeptLineDepth];
int dispatchDepth = 0;

void reserveKeptLines() {
    for (TextBuffer& text : keptLines) text.reserve(ReservedLineLength);
}

// The next line into `text`: a held one first (logged when it was read),
// then one of standard input. A line that cannot be given the room is
// dropped whole (Refused; `text` then holds what fitted of it). End at the
// end of input.
LineRead nextInputLine(TextBuffer& text) {
    text.clear();
    if (!held.lines.empty()) {
        const std::string& line = held.lines.front();
        const bool kept = text.assign(line.data(), line.size());
        held.lines.pop_front();
        return kept ? LineRead::Line : LineRead::Refused;
    }
    // A line begun during a count comes first: the read completes it.
    const bool begun = !held.lineStart.empty();
    if (begun && !text.assign(held.lineStart.data(), held.lineStart.size())) {
        // Dropped whole: the rest of it goes too.
        held.lineStart.clear();
        if (!held.ended) appendInputLine(stdin, text);
        return LineRead::Refused;
    }
    held.lineStart.clear();
    LineRead read = held.ended ? LineRead::End : appendInputLine(stdin, text);
    if (read == LineRead::End) {
        held.ended = true;
        // A last line without its newline, cut off by the end of input.
        if (!begun) return LineRead::End;
        read = LineRead::Line;
    }
    if (read == LineRead::Refused) {
        // A text that never had any room has nothing a line could be read
        // into, now or later: that reads as the end of input.
        if (text.capacity() == 0) {
            held.ended = true;
            return LineRead::End;
        }
        return LineRead::Refused;
    }
    cleanInputLine(text);
    logger.log(LogGui, "<< %s", text.c_str());
    return LineRead::Line;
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
    // Reads nested deeper than the kept texts (not met in a session) have
    // room of their own, refused like any other under a limit.
    TextBuffer deeper;
    TextBuffer& text = dispatchDepth < KeptLineDepth ? keptLines[dispatchDepth] : deeper;
    struct Nested {
        Nested() { dispatchDepth++; }
        ~Nested() { dispatchDepth--; }
    } nested;
    if (outputLost()) return 0;
    const LineRead read = nextInputLine(text);
    if (read == LineRead::End) return 0;
    // A line that came while the output failed would never be answered.
    if (outputLost()) return 0;
    if (read == LineRead::Refused) {
        // Too long for the memory a limit has left: nothing of it runs, the
        // session goes on.
        engine.reportRefusal("Input line", text.c_str());
        return 1;
    }
    if (!text.empty() && engine.protocol != nullptr) {
        Tokenizer line(text.data(), ' ');
        try {
            if (engine.protocol->handleLine(line) == 0) engine.requestQuit();
        } catch (const std::bad_alloc&) {
            // A command that needed more memory than a limit has left: it
            // is not carried out, and the session goes on.
            engine.reportRefusal("Command", text.c_str());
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
    char buffer[GuiLineSize];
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
