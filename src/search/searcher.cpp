/*
 * Runs one thread's alpha-beta search over its own copy of the position. The constructor copies
 * the position and the newest ancestor keys into fixed arrays. search descends through the table
 * probe, node pruning, null-move search and a move loop with late-move reductions, and it may hand
 * the remaining moves to helper threads through split. The keys array is a stack shared by the
 * draw tests: pushKey and makeLegalMove add a key, and takeBack or keyCount-- must remove it again
 * in the same order. throttle shares a call counter with the other threads through the engine.
 */
#include "search/searcher.h"

#include <climits>
#include <cstring>

#include "eval/weights.h"
#include "search/eval_hook.h"
#include "search/pruning.h"

namespace {

// Marks a static evaluation not computed yet; outside every score.
constexpr int NoEval = INT_MIN;

}  // namespace

Searcher::Searcher(Engine& owningEngine, SearchThread& searchThread, const Position& source,
                   const Key* sourceKeys, int sourceKeyCount, int ply)
    : engine(&owningEngine),
      thread(&searchThread),
      pool(&owningEngine.threadPool),
      evalParams(&owningEngine.evalParams),
      table(&owningEngine.transpositionTable),
      killers(searchThread.killers),
      history(searchThread.history),
      nodes(0),
      selDepth(0),
      position(source),
      keyCount(0),
      rootMoves(nullptr),
      drawScore(owningEngine.settings.drawScore),
      rootSide(owningEngine.rootSide),
      mainThread(searchThread.index == 0),
      multiThreaded(owningEngine.threadPool.threads.size() > 1) {
    position.owner = &searchThread;
    // The context probes and stores without marking the table at every node.
    table->markWritten();

    // Every ply below `ply` appends one key. The draw test never looks back
    // further than the halfmove clock, and a node whose clock passed 99 is a
    // draw (or mated) before it gets there, so older keys cannot decide any
    // result: keep only the newest that fit.
    if (ply < 0) ply = 0;
    if (ply > MaxPly) ply = MaxPly;
    // The copy leaves room for the MaxPly - ply keys that deeper plies may still push. For
    // example, if keep works out to 200 and there are 300 source keys, keys 100 to 299 are copied.
    int keep = MaxSearchKeys - MaxPly + ply;
    if (sourceKeyCount < keep) keep = sourceKeyCount;
    if (keep > 0) std::memcpy(keys, sourceKeys + (sourceKeyCount - keep), sizeof(Key) * size_t(keep));
    // A keep of zero or less copies nothing and leaves the history empty.
    keyCount = keep > 0 ? keep : 0;

    std::memset(curMove, 0, sizeof(curMove));
    std::memset(pvLength, 0, sizeof(pvLength));
}

// Tries each generated evasion and tests whether the mover's king is still attacked afterwards.
// isDraw calls it only when the fifty-move clock has run out while in check, to tell a draw from a
// mate.
bool Searcher::hasLegalEvasion() {
    ScoredMove list[MaxMoves];
    const int count = position.generateEvasions(list);
    const int mover = position.sideToMove;
    for (int i = 0; i < count; i++) {
        UndoRecord undo;
        position.makeMove(list[i].move, undo);
        const bool legal = !position.isAttacked(position.kingSquare[mover], mover ^ 1);
        position.unmakeMove(list[i].move, undo);
        if (legal) return true;
    }
    return false;
}

// keys[n-1] is the parent position, so matching side-to-move positions sit at even distances. A
// repeat needs at least four plies, so the scan starts at n-4 and goes back no further than the
// halfmove clock allows. For example, with n 10 and a clock of 6, lowest is 3 and indices 6 and 4
// are checked.
bool Searcher::isRepetition() const {
    const int n = keyCount;
    int lowest = n - 1 - int(position.halfmoveClock);
    if (lowest < 0) lowest = 0;
    for (int i = n - 4; i >= lowest; i -= 2)
        if (keys[i] == position.key) return true;
    return false;
}

bool Searcher::isDraw(int ply, bool knownNotInCheck) {
    // Stops the descent before the per-ply arrays run out.
    if (ply >= MaxPly - 1) return true;
    // A lone minor piece or bare kings cannot mate.
    if ((position.pieces[Black][Pawn] | position.pieces[White][Pawn]) == 0 &&
        position.material[Black] + position.material[White] <= pieceValue[Bishop])
        return true;
    // Fifty moves without a capture or pawn move, unless this move is mate.
    if (position.halfmoveClock > 99 &&
        (knownNotInCheck || !position.inCheck() || hasLegalEvasion()))
        return true;
    // Fewer than four reversible plies cannot bring a position back.
    return position.halfmoveClock >= 4 && isRepetition();
}

void Searcher::throttle() {
    // This load followed by a store counts calls. Only every 64th call does the costly sum over
    // all threads' node counts.
    const uint64_t count = engine->throttleCounter.load(std::memory_order_relaxed) + 1;
    if (count <= 63) {
        engine->throttleCounter.store(count, std::memory_order_relaxed);
        return;
    }
    engine->throttleCounter.store(0, std::memory_order_relaxed);
    uint64_t total = 0;
    for (const SearchThread* other : pool->threads)
        total += other->nodes.load(std::memory_order_relaxed);
    // The +1 keeps the divisor nonzero at the start of the search. The 0.000001 factor turns the
    // timer's units into seconds when the timer counts microseconds.
    const double rate = double(total) / ((engine->searchTimer.elapsed() + 1.0) * 0.000001);
    if (rate > double(engine->npsLimit)) engine->slowDown(mainThread);
}

bool Searcher::offerSplit(MovePicker& picker, int alpha, int beta, int depth, int ply,
                          int moveCount, bool inCheck, bool futilityOn, int futilityValue,
                          int* alphaOut, Move* bestMoveOut) {
    // A split is refused at shallow depth, when this thread already holds its maximum number of
    // split points, or when no helper is free.
    if (depth <= pool->minSplitDepth ||
        thread->splitPointCount.load(std::memory_order_relaxed) >= MaxSplitPointsPerThread ||
        !pool->helperAvailable(*thread))
        return false;
    return split(picker, alpha, beta, depth, ply, moveCount, inCheck, false, futilityOn,
                 futilityValue, alphaOut, bestMoveOut);
}

int Searcher::nullMoveSearch(int beta, int depth, int ply) {
    // The current key is pushed so the child's repetition test sees this node. keyCount-- at the
    // end pops it.
    pushKey(position.key);
    const Key savedKey = position.key;
    const uint8_t savedClock = position.halfmoveClock;
    const uint8_t savedEpFile = position.epFile;
    // The clock restarts, so no repetition is found across the null move.
    position.halfmoveClock = 0;
    // The side that passes loses the en passant right, so the file and its key term are removed.
    // Both are restored afterwards.
    if (savedEpFile != 0) {
        position.key ^= ZobristKeys::enPassant[savedEpFile];
        position.epFile = 0;
    }
    position.sideToMove ^= 1;
    position.key ^= ZobristKeys::side;
    curMove[ply] = NoMove;

    const int nd = nullMoveDepth(depth);
    // The null-window search is around beta, because only a fail-high matters to the caller.
    const int v = nd > 1 ? -search(-beta, -beta + 1, nd, ply + 1, false, false)
                         : -quiesce(-beta, -beta + 1, 0, ply + 1, false, false);

    position.key = savedKey;
    position.sideToMove ^= 1;
    position.epFile = savedEpFile;
    position.halfmoveClock = savedClock;
    keyCount--;
    return v;
}

int Searcher::search(int alpha, int beta, int depth, int ply, bool isPV, bool inCheck) {
    // Depth is counted in half-plies: each child gets d - 2 plus any extension, and h is the depth
    // in whole plies.
    const int d = depth;
    const int h = depth / 2;
    const int p = ply;

    pvLength[p] = 0;
    pv[p][0] = NoMove;
    if (pollStops()) return 0;
    if (isDraw(p, !inCheck)) return drawValue();
    if (p > selDepth) selDepth = p;

    // Mate-distance pruning: nothing here can beat a mate found nearer the root.
    if (alpha < p - InfiniteScore) alpha = p - InfiniteScore;
    if (beta > InfiniteScore - p) beta = InfiniteScore - p;
    if (alpha >= beta) return alpha;

    const Key key = position.key;
    Move hashMove = NoMove;
    int tableScore = 0;
    if (table->probeInSearch(key, d, p, alpha, beta, hashMove, tableScore) != ProbeMiss)
        return tableScore;

    // The evaluation is computed lazily, at most once, and shared by razoring and futility.
    int eval = NoEval;
    const int us = position.sideToMove;
    if (isPV || inCheck) {
        // Internal iterative deepening: a PV node without a hash move gets one
        // from a shallower search of itself.
        if (isPV && !inCheck && hashMove == NoMove && d > 9) {
            // The shallower search is two plies shallower and fills pv[p]. Its first move becomes
            // the hash move.
            search(alpha, beta, d - 4, p, true, false);
            hashMove = pv[p][0];
        }
    } else if (nodePruningAllowed(isPV, inCheck, position.phase[us])) {
        if (shallowPruningAllowed(d, beta)) {
            eval = evaluate(*evalParams, position, alpha, beta);
            if (razoringTried(eval, beta, d, hashMove)) {
                const int lowered = razorBeta(beta, d);
                const int v = quiesce(lowered - 1, lowered, 0, p + 1, false, false);
                if (v < lowered) return v;
            }
            if (staticNullMoveCuts(eval, beta, d)) return staticNullMoveScore(eval, d);
        }
        if (nullMoveAllowed(d, curMove[p - 1], engine->useNullMove)) {
            const int v = nullMoveSearch(beta, d, p);
            // A stop during the null-move search makes its score meaningless.
            if (engine->stopState.load(std::memory_order_relaxed) != Running) return 0;
            if (v >= beta) return v;
        }
    }

    if (mustStop()) return 0;
    // The internal-deepening search at this same ply may have written pv[p], so it is reset before
    // the move loop.
    pvLength[p] = 0;
    pv[p][0] = NoMove;

    bool futilityOn = false;
    int futilityValue = 0;
    if (futilityAllowed(d, isPV, inCheck, position.phase[Black] + position.phase[White])) {
        if (eval == NoEval) eval = evaluate(*evalParams, position, alpha, beta);
        futilityValue = futilityValueOf(eval, d);
        // Futility is on only when even the evaluation plus its margin cannot reach alpha.
        futilityOn = futilityValue <= alpha;
    }

    const bool lmrAllowed = reductionsAllowed(d, inCheck, engine->useLmr);
    MovePicker picker;
    picker.setUp(inCheck, hashMove, killers[p][0], killers[p][1]);
    int moveCount = 0;
    Move bestMove = NoMove;

    // The child at ply p + 1: quiescence once the depth is spent.
    auto child = [&](int a, int b, int e, bool pvChild, bool checked) {
        return e > 1 ? -search(-b, -a, e, p + 1, pvChild, checked)
                     : -quiesce(-b, -a, 0, p + 1, pvChild, checked);
    };

    Move move;
    int stage;
    while ((stage = picker.next(position, move)) != StageDone) {
        UndoRecord undo;
        // Illegal moves are skipped and count toward nothing.
        if (!makeLegalMove(move, undo, p, key, us)) continue;
        const int them = us ^ 1;

        const bool givesCheck = position.isAttacked(position.kingSquare[them], us);
        const int ext = extensionFor(move, givesCheck);
        const int nd = d - 2 + ext;

        const bool quietStage = stage == StageQuiets;
        if (futilityPrunes(futilityOn, futilityValue, alpha, moveCount, move, ext) ||
            lateMovePrunes(quietStage, inCheck, isPV, d, moveCount, ext)) {
            // Pruned moves are still counted. This keeps later moves "late" for reductions, and it
            // stops a node whose moves were all pruned from scoring as stalemate.
            moveCount++;
            takeBack(move, undo);
            continue;
        }

        if (engine->npsLimit != 0) throttle();

        int v;
        // The first move gets the full window; later moves are tried with a null window first.
        if (moveCount == 0) {
            v = child(alpha, beta, nd, isPV, givesCheck);
        } else {
            bool done = false;
            const int r = lateMoveReduction(lmrAllowed, quietStage, moveCount, ext, d, isPV);
            // The reduced probe runs without a check flag. If it fails low, the move is dropped;
            // otherwise the move is searched again at full depth, and a third time with the full
            // window if the score lands inside it.
            if (r > 0) {
                v = child(alpha, alpha + 1, nd - 2 * r, false, false);
                done = v <= alpha;
            }
            if (!done) {
                v = child(alpha, alpha + 1, nd, false, givesCheck);
                if (v > alpha && v < beta) v = child(alpha, beta, nd, isPV, givesCheck);
            }
        }

        moveCount++;
        takeBack(move, undo);
        // The move is taken back before any return, so the position stays consistent for the
        // caller.
        if (mustStop()) return 0;

        if (v > alpha) {
            alpha = v;
            bestMove = move;
            if (v >= beta) break;
            // The PV is updated only for moves that raise alpha without causing a cutoff.
            if (isPV) updatePv(p, move);
        }

        // On a successful split, the helpers' result is written into alpha and bestMove. The loop
        // ends and the node is stored below.
        if (multiThreaded &&
            offerSplit(picker, alpha, beta, d, p, moveCount, inCheck, futilityOn, futilityValue,
                       &alpha, &bestMove)) {
            if (mustStop()) return 0;
            break;
        }
    }

    if (alpha >= beta) {
        if (isQuiet(bestMove) && !inCheck) {
            Move* slots = killers[p];
            if (slots[0] != bestMove) {
                slots[1] = slots[0];
                slots[0] = bestMove;
            }
            uint16_t& entry = history[us][movePiece(bestMove)][moveTo(bestMove)];
            // The bonus is the depth in plies squared, added only while the entry stays at or
            // below 9999, so the uint16_t cannot overflow. For example, depth 12 gives h 6 and a
            // bonus of 36.
            if (entry + h * h <= 9999) entry = uint16_t(entry + h * h);
        }
        table->storeInSearch(key, bestMove, alpha, d, p, Lower);
        return alpha;
    }

    // Mate scores grow with ply, so a mate found nearer the root scores better for the winner.
    if (moveCount == 0) return inCheck ? p - InfiniteScore : drawValue();

    // With no move above alpha, the bound is Upper and the picker's table move is kept as the
    // stored move.
    table->storeInSearch(key, bestMove != NoMove ? bestMove : picker.ttMove, alpha, d, p,
                         bestMove != NoMove ? Exact : Upper);
    return alpha;
}
