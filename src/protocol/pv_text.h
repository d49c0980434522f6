#pragma once
// The moves of a reported line in coordinate form, as the UCI "pv" field and
// the XBoard thinking line give them: at most MaxPly moves of up to 6
// characters each with its blank, in an array of the caller's.

#include "board/notation.h"
#include "search/pv_line.h"

constexpr int PvTextSize = 6 * MaxPly + 1;

// Writes the moves of `pv` into `text` of PvTextSize; a count outside 0 to
// MaxPly is held within it.
inline void formatPvText(const Position& position, const Move* pv, int pvLength, char* text) {
    if (pvLength < 0) pvLength = 0;
    if (pvLength > MaxPly) pvLength = MaxPly;
    formatMoveList(position, pv, pvLength, text);
}
