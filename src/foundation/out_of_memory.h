#pragma once
// Memory refused, as under a tight address-space limit (ulimit -v): one line,
// not an abort; and the end of a program that has too little to search at
// all.

// Logs and prints "<what> : out of memory" on standard error.
void reportOutOfMemory(const char* what);

// Reports as above, then exits with status 1.
[[noreturn]] void exitOutOfMemory(const char* what);
