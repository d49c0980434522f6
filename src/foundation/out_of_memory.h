#pragma once
// The end of a program that has too little memory to search at all, as under
// a tight address-space limit (ulimit -v): one line, not an abort.

// Logs and prints "<what> : out of memory" on standard error, then exits
// with status 1.
[[noreturn]] void exitOutOfMemory(const char* what);
