#include "foundation/out_of_memory.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"

void exitOutOfMemory(const char* what) {
    logger.log(LogError, "%s : out of memory", what);
    std::fprintf(stderr, "%s : out of memory\n", what);
    std::exit(1);
}
