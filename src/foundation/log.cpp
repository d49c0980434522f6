#include "foundation/log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "foundation/output_file.h"

Logger logger;

namespace {

constexpr size_t messageBufferSize = 4096;
constexpr size_t timestampBufferSize = 32;

struct StandardLevel {
    const char* name;
    const char* cssClass;
};

constexpr StandardLevel standardLevels[LogLevelCount] = {
    {"INFO", "info"},       {"DEBUG", "debug"}, {"TRACE", "trace"}, {"WARNING", "warning"},
    {"ERROR", "error"},     {"CRITICAL", "critical"}, {"GUI", "gui"},
};

void formatTimestamp(char* buffer) {
    timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    tm local;
    // The reentrant form: lines may be logged from several threads.
    localtime_r(&seconds, &local);
    // The remainders only tell the compiler the fields' ranges, so that it can
    // see the text always fits the buffer.
    snprintf(buffer, timestampBufferSize, "%04u/%02u/%02u %02u:%02u:%02u.%03ld",
             unsigned(local.tm_year + 1900) % 10000u, unsigned(local.tm_mon + 1) % 100u,
             unsigned(local.tm_mday) % 100u, unsigned(local.tm_hour) % 100u,
             unsigned(local.tm_min) % 100u, unsigned(local.tm_sec) % 100u,
             long(now.tv_usec / 1000) % 1000);
}

// Messages carry whatever the GUI, a PGN file or a FEN held; in the HTML
// layout they must stay text, never become markup the browser runs. Runs of
// plain characters go out in one write, each special character as its entity.
void writeHtmlText(FILE* file, const char* text) {
    const char* run = text;
    for (const char* c = text; *c != '\0'; c++) {
        const char* entity = nullptr;
        switch (*c) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: continue;
        }
        fwrite(run, 1, size_t(c - run), file);
        fputs(entity, file);
        run = c + 1;
    }
    fputs(run, file);
}

}  // namespace

LogLevelEntry::LogLevelEntry(const char* levelName, const char* levelCssClass)
    : enabled(true), count(0), name(levelName), cssClass(levelCssClass) {}

Logger::~Logger() {
    close();
}

void Logger::log(int level, const char* format, ...) {
    std::lock_guard<std::mutex> guard(lock);
    if (!enabled || file == nullptr || level < 0 || size_t(level) >= levels.size())
        return;
    LogLevelEntry& entry = levels[level];
    if (!entry.enabled)
        return;
    // The caller's errno is kept: it may still be about to report it.
    const int callerError = errno;

    char message[messageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);

    entry.count++;
    char timestamp[timestampBufferSize];
    formatTimestamp(timestamp);

    if (textFormat) {
        fprintf(file, "%s %-10s %s\n", timestamp, entry.name.c_str(), message);
    } else {
        // The lock keeps the row whole although it is written in pieces.
        fprintf(file, "<tr class=\"%s\"><th>%s</th><td>%s</td><td>", entry.cssClass.c_str(),
                timestamp, entry.name.c_str());
        writeHtmlText(file, message);
        fputs("</td></tr>\n", file);
    }
    // Flushed at once, so the file is complete even if the program dies.
    errno = 0;
    if (fflush(file) != 0 || ferror(file)) stopAfterWriteFailure();
    errno = callerError;
}

// A log that cannot be written (a full disk, a file-size limit) must not
// trouble the game: logging stops, and one line on standard error says so.
void Logger::stopAfterWriteFailure() {
    const int error = errno;
    fclose(file);
    file = nullptr;
    fprintf(stderr, "log file %s cannot be written (%s): logging stopped\n", fileName.c_str(),
            error != 0 ? strerror(error) : "write error");
}

void Logger::close() {
    std::lock_guard<std::mutex> guard(lock);
    if (file == nullptr)
        return;
    if (enabled) {
        if (textFormat) {
            fputs("\n", file);
            for (const LogLevelEntry& entry : levels)
                fprintf(file, "%s = %" PRIu64 "\n", entry.name.c_str(), entry.count);
        } else {
            fputs("</table>\n", file);
            fputs("<table id=\"logcount\">\n", file);
            for (const LogLevelEntry& entry : levels)
                fprintf(file,
                        "<tr><th><a href=\"#\" onclick=\"return showLevel('tablelog', '%s')\">%s</a>"
                        "</th><td>%" PRIu64 "</td></tr>\n",
                        entry.cssClass.c_str(), entry.name.c_str(), entry.count);
            fputs("</table>\n", file);
            fputs("</body>\n", file);
            fputs("</html>\n", file);
        }
    }
    errno = 0;
    if (fflush(file) != 0 || ferror(file)) {
        stopAfterWriteFailure();
        return;
    }
    fclose(file);
    file = nullptr;
}

void Logger::appendStandardLevels(unsigned levelMask) {
    for (int level = 0; level < LogLevelCount; level++) {
        levels.emplace_back(standardLevels[level].name, standardLevels[level].cssClass);
        levels.back().enabled = (levelMask >> level) & 1u;
    }
}

bool Logger::openFile(const std::string& name) {
    fileName = name;
    // A FIFO or a device under the log's name would hold the program in its
    // open or take its lines: the log is written only to a regular file.
    OutputFile target;
    std::string refusal;
    if (!findOutputFile(name, target, refusal))
        return false;
    file = fopen(name.c_str(), "w");
    if (file == nullptr)
        return false;
    if (!textFormat)
        writeHtmlHeader();
    return true;
}

void Logger::writeHtmlHeader() {
    if (file == nullptr)
        return;
    fputs("<!DOCTYPE HTML>\n", file);
    fputs("<html>\n", file);
    fputs("<head>\n", file);
    fputs("<title>", file);
    writeHtmlText(file, fileName.c_str());
    fputs("</title>\n", file);
    fprintf(file, "<link href=\"%s\" media=\"screen\" rel=\"stylesheet\" type=\"text/css\" />\n",
            cssPath.c_str());
    fprintf(file, "<script type=\"text/javascript\" src=\"%s\"></script>\n", jsPath.c_str());
    fputs("</head>\n", file);
    fputs("<body>\n", file);
    fputs("<table id=\"tablelog\">\n", file);
    fflush(file);
}
