#include "foundation/standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/log.h"

namespace {

// Written by whichever thread meets the failure: the lines to the GUI go out
// from the main thread and the input thread alike.
std::atomic<int> firstFailure{0};

}  // namespace

void noteStandardOutputFailure(int error) {
    if (error == 0) error = EIO;
    int none = 0;
    if (firstFailure.compare_exchange_strong(none, error))
        logger.log(LogError, "standard output cannot be written (%s)", std::strerror(error));
}

bool flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0)
        noteStandardOutputFailure(errno);
    // A failure met by a write that buffered, or by a flush elsewhere, is
    // only left in the stream's error flag.
    else if (std::ferror(stdout))
        noteStandardOutputFailure(EIO);
    return firstFailure.load() == 0;
}

void flushReport(FILE* out) {
    if (out == stdout)
        flushStandardOutput();
    else
        std::fflush(out);
}

bool writeStandardOutput(const char* data, size_t bytes) {
    errno = 0;
    if (std::fwrite(data, 1, bytes, stdout) != bytes) noteStandardOutputFailure(errno);
    return flushStandardOutput();
}

int standardOutputError() { return firstFailure.load(); }
