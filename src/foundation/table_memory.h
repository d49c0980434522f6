#pragma once
// Memory for a table of up to gigabytes that every search thread reads at
// random: the transposition table.
//
// A page the process has never written costs a fault at its first write, and
// on a table of gigabytes those faults slowed the first search after sizing
// to a tenth of its speed. So the table is written whole when it is sized,
// before any search runs, and the work of writing (or clearing) a large block
// is shared among as many threads as the engine searches with: one thread
// alone takes seconds to fault in gigabytes. Large blocks are mapped on a
// huge-page boundary and offered to the system as transparent huge pages,
// whose first write maps 2 MB at once (and which spare the searches most
// address-translation misses).

#include <cstddef>

// Below this many bytes a worker thread costs more than it saves.
constexpr size_t MinShareBytes = size_t(8) << 20;

// A zero-filled block of `bytes`, aligned for any object; nullptr when the
// system refuses it. Blocks of at most KeptBlockBytes are kept blocks
// (foundation/kept_blocks.h); larger ones are mapped afresh on a 2 MB
// boundary, advised as huge pages, and none of their pages is resident until
// it is written.
void* takeTableBlock(size_t bytes);

// Gives back a block from takeTableBlock of the same `bytes`; nullptr is
// ignored.
void giveBackTableBlock(void* block, size_t bytes);

// Writes zero over `bytes` from `block`, in shares of at least `minShare`
// bytes taken by up to `workers` threads: the caller and short-lived helper
// threads. Shares meet at page boundaries (huge-page boundaries for shares
// of a huge page or more), so that no page is written by two threads. A
// helper that cannot be had leaves its share to the caller.
void zeroShared(void* block, size_t bytes, int workers, size_t minShare = MinShareBytes);

// The most shares a block is cut into, one for each search thread at most.
constexpr int MaxShares = 64;

// Where the shares of zeroShared meet: share i runs from at[i] to at[i + 1],
// the first from `begin`, the last (share count - 1) to `begin + bytes`; a
// share may be empty. Held in place: the work is done right after the table
// has taken the memory left under a limit.
struct ShareBounds {
    char* at[MaxShares + 1];
    size_t count;
};
ShareBounds shareBounds(char* begin, size_t bytes, int workers, size_t minShare);

// Writes one zero into every page of `bytes` from `block`, which must be
// zero-filled already, shared as zeroShared shares: afterwards the whole
// block is resident.
void touchShared(void* block, size_t bytes, int workers, size_t minShare = MinShareBytes);
