#pragma once
// Whether what the program wrote to standard output arrived. A write there
// can fail (a full disk, a file-size limit, a device that takes nothing):
// the first failure is remembered, so that a tool can say at its end that
// its report is incomplete, and a protocol session, whose answers can no
// longer reach the GUI, can end as it does when the GUI has gone.

#include <cstddef>
#include <cstdio>

// Writes `bytes` from `data` to standard output with one call and flushes
// it: false when this or an earlier write failed.
bool writeStandardOutput(const char* data, size_t bytes);

// Flushes standard output: false when this or an earlier write failed.
bool flushStandardOutput();

// Flushes a report's stream: standard output as flushStandardOutput does, so
// that a failure is kept with its cause (a flush that fails empties the
// buffer, and with it the only sign of why); any other stream as it is.
void flushReport(FILE* out);

// Records that a write to standard output failed with `error` (an errno
// value); the first failure is the one kept, and it is logged.
void noteStandardOutputFailure(int error);

// 0 while everything written has arrived, else the errno value of the first
// failure.
int standardOutputError();
