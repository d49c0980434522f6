/*
 * Reports refused memory to the log and standard error; the exiting variant then ends with status
 * 1.
 */
#include "foundation/out_of_memory.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"

void reportOutOfMemory(const char* what) {
    logger.log(LogError, "%s : out of memory", what);
    std::fprintf(stderr, "%s : out of memory\n", what);
}

void exitOutOfMemory(const char* what) {
    reportOutOfMemory(what);
    std::exit(1);
}
