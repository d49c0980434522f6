/*
 * Mirrors a king-and-pawn-against-king position into the table's orientation, then reads its win
 * bit.
 */
#include "eval/kpk.h"

#include "board/types.h"

bool kpkProbe(int strongSide, int pawnSquare, int strongKing, int weakKing, int sideToMove) {
    // Flipping ranks makes a black pawn move up the board.
    if (strongSide == Black) {
        pawnSquare ^= 56;
        strongKing ^= 56;
        weakKing ^= 56;
    }
    // Mirroring files maps e-h onto d-a; file 4 becomes 3.
    if (fileOf(pawnSquare) >= 4) {
        pawnSquare ^= 7;
        strongKing ^= 7;
        weakKing ^= 7;
    }
    return kpkProbeOriented(pawnSquare, strongKing, weakKing, sideToMove == strongSide);
}
