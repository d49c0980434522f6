/*
 * Exercises the Engine's game state and its setup. The EngineGame fixture gives each test a fresh
 * engine with a 1 MB table, a new game and a listener that keeps the engine's messages.
 * GameSnapshot records the FEN, both keys, the history length and the live repetition keys, so one
 * equality check shows that a rejected move, a rejected FEN or a takeBack left the game exactly as
 * before. The free-standing tests cover what construction, init, release and
 * setStrength-independent table code leave behind: defaults, thread pools, rebuilt lookup tables,
 * and when newGame and clear write the transposition table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "eval/weights.h"
#include "foundation/thread.h"
#include "search/engine.h"
#include "search/reductions.h"
#include "search_test_support.h"
#include "support/log_capture.h"
#include "support/resident_pages.h"

namespace {

// Records the messages the engine hands to its listener.
class MessageListener : public SearchListener {
public:
    // Kept in arrival order, so a test can check that one rejected word produced exactly one
    // message.
    std::vector<std::string> messages;
    void onMessage(const char* text) override { messages.push_back(text); }
};

// Everything that makes up the game state, for before/after comparisons.
struct GameSnapshot {
    std::string fen;
    Key key, pawnKey;
    size_t historyLength;
    std::vector<Key> repKeys;

    // All five parts must match; the repetition keys are compared element by element and in order,
    // so a key that is present but in the wrong slot also counts as a difference.
    bool operator==(const GameSnapshot& other) const {
        return fen == other.fen && key == other.key && pawnKey == other.pawnKey &&
               historyLength == other.historyLength && repKeys == other.repKeys;
    }
};

class EngineGame : public testing::Test {
protected:
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    MessageListener messages;

    // The engine is initialised with a 1 MB table and given a new game before the recording
    // listener is attached, so messages from setup are not recorded.
    void SetUp() override {
        engine->init(1);
        engine->newGame();
        engine->listener = &messages;
    }
    void TearDown() override {
        // Points the engine back at its own null listener before release, so it no longer refers
        // to the fixture's member.
        engine->listener = &engine->nullListener;
        engine->release();
    }

    std::string fen() const {
        char buffer[FenBufferSize];
        engine->toFen(engine->position, buffer);
        return buffer;
    }
    // Copies only the first repKeyCount keys, so slots beyond the live count never affect a
    // comparison.
    GameSnapshot snapshot() const {
        return {fen(), engine->position.key, engine->position.pawnKey, engine->gameHistory.size(),
                std::vector<Key>(engine->repKeys, engine->repKeys + engine->repKeyCount)};
    }
    // Builds a second, separate engine to reach a position by another path, so its key can be
    // compared with the fixture's engine without disturbing that engine; it is released before
    // returning.
    Key keyAfter(const char* fenText, const char* moves) {
        Engine other;
        other.init(1);
        EXPECT_TRUE(other.setFen(fenText));
        EXPECT_TRUE(other.applyMoves(moves));
        Key key = other.position.key;
        other.release();
        return key;
    }
};

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(EngineGame, EmptyTextPlaysNothing) {
    // An empty text is accepted and plays no move.
    EXPECT_TRUE(engine->applyMoves(""));
    EXPECT_TRUE(engine->gameHistory.empty());
}

TEST_F(EngineGame, BlanksSeparateMoves) {
    // Runs of blanks and a trailing blank are skipped; the FEN shows the three moves played, Black
    // to move, halfmove clock 1 after the knight move and move number 3.
    EXPECT_TRUE(engine->applyMoves("e2e4 e7e5  g1f3 "));
    EXPECT_EQ(engine->gameHistory.size(), 3u);
    EXPECT_EQ(fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 3");
}

TEST_F(EngineGame, PromotionNeedsALowerCaseLetter) {
    ASSERT_TRUE(engine->setFen("7k/4P3/8/8/8/8/8/K7 w - - 0 1"));
    // An upper-case promotion letter is rejected and nothing is played; the lower-case forms for
    // queen and knight are accepted.
    EXPECT_FALSE(engine->applyMoves("e7e8Q"));
    EXPECT_TRUE(engine->gameHistory.empty());
    EXPECT_TRUE(engine->applyMoves("e7e8q"));
    EXPECT_EQ(engine->position.board[E8], Queen);
    EXPECT_TRUE(engine->takeBack());
    EXPECT_TRUE(engine->applyMoves("e7e8n"));
    EXPECT_EQ(engine->position.board[E8], Knight);
}

// Short castling is accepted as the king's move to g1, as the king onto its own rook on h1, and as
// O-O; each form is taken back and must restore the earlier snapshot, and all three must reach the
// same FEN.
TEST_F(EngineGame, CastlingIsReadInEveryNotation) {
    const char* opening = "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    ASSERT_TRUE(engine->applyMoves(opening));
    const GameSnapshot before = snapshot();
    std::vector<std::string> results;
    for (const char* castle : {"e1g1", "e1h1", "O-O"}) {
        SCOPED_TRACE(castle);
        ASSERT_TRUE(engine->applyMoves(castle));
        EXPECT_TRUE(isCastling(engine->gameHistory.back().move));
        results.push_back(fen());
        ASSERT_TRUE(engine->takeBack());
        EXPECT_TRUE(snapshot() == before);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    // After the last takeBack the king is no longer on g1, so the castling was fully undone.
    EXPECT_EQ(engine->position.board[G1], NoPiece);

    // Black's long castling written as O-O-O leaves the king on c8, the rook on d8 and a8 empty.
    ASSERT_TRUE(engine->applyMoves("e1g1 d7d6 b1c3 c8e6 d2d3 d8d7 c1e3 O-O-O"));
    EXPECT_EQ(engine->position.board[C8], King);
    EXPECT_EQ(engine->position.board[D8], Rook);
    EXPECT_EQ(engine->position.board[A8], NoPiece);
}

TEST_F(EngineGame, IllegalMoveIsReportedAndEarlierMovesStay) {
    LogCapture log("illegal");
    // The first two moves stay played after the third fails; the failure yields one listener
    // message and the same text in the log.
    EXPECT_FALSE(engine->applyMoves("e2e4 e7e5 e1e3"));
    EXPECT_EQ(engine->gameHistory.size(), 2u);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "Illegal move: e1e3");
    EXPECT_TRUE(log.contains("Illegal move: e1e3"));
}

// The message repeats the word as it was given: it stops at a blank, so only e2e5 is reported from
// "e2e5 g8f6", and a five-letter word such as e2e4x is shown in full.
TEST_F(EngineGame, ReportShowsFiveCharactersUnlessTheFifthIsABlankOrMissing) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"e2e5 g8f6", "Illegal move: e2e5"},
        {"e2e5", "Illegal move: e2e5"},
        {"e7e8q", "Illegal move: e7e8q"},
        {"O-O", "Illegal move: O-O"},
        {"e2", "Illegal move: e2"},
        {"e2e4x", "Illegal move: e2e4x"},
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        EXPECT_FALSE(engine->applyMoves(c.text)) << c.text;
        ASSERT_EQ(messages.messages.size(), 1u) << c.text;
        EXPECT_EQ(messages.messages[0], c.message);
    }
}

// Moves whose word a plausibility test might pass but that are not legal: the
// game must stay exactly as it was, keys included.
TEST_F(EngineGame, OnlyMovesOfTheLegalGeneratorArePlayed) {
    const struct {
        const char* fen;
        const char* setup;
        const char* move;
    } cases[] = {
        {startFen, "", "e1g1"},                                       // pieces in the way
        {startFen, "", "e2e5"},                                       // no such pawn move
        {startFen, "", "e7e5"},                                       // the opponent's pawn
        {startFen, "", "d1d2"},                                       // onto an own piece
        {startFen, "", "a1a1"},
        {startFen, "", "e2e4q"},                                      // promotion letter on a push
        {startFen, "", "g1f3n"},
        {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", "", "e7e8"},                // promotion without a piece
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1", "", "d2e3"},  // stale en-passant file
        {startFen, "e2e4 d7d5 e4e5 f7f5", "e5d6"},                    // en passant on the wrong file
        {"7k/8/8/KPp4r/8/8/8/8 w - c6 0 1", "", "b5c6"},              // en passant exposing the king
        {"4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1", "", "e1g1"},           // castling out of check
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "", "O-O"},            // castling through check
        {"4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", "", "e1h1"},           // castling into check
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "", "e1c1"},            // no castling right
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", "e1e2q"},               // promotion of a king
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "", "e2c3"},            // pinned knight
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "", "e1e2"},              // into the queen's reach
    };
    // Each case sets its position, plays its setup moves and takes a snapshot; the tested move
    // must then fail with exactly one message and leave the snapshot unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " | " + c.setup + " | " + c.move);
        ASSERT_TRUE(engine->setFen(c.fen));
        ASSERT_TRUE(engine->applyMoves(c.setup));
        const GameSnapshot before = snapshot();
        messages.messages.clear();
        EXPECT_FALSE(engine->applyMoves(c.move));
        EXPECT_EQ(messages.messages.size(), 1u);
        EXPECT_TRUE(snapshot() == before);
    }
}

TEST_F(EngineGame, LegalSpecialMovesArePlayed) {
    // The en-passant capture e5f6 must remove the black pawn on f5, and e1c1 must put the rook on
    // d1.
    ASSERT_TRUE(engine->applyMoves("e2e4 d7d5 e4e5 f7f5 e5f6"));  // en passant
    EXPECT_TRUE(isEnPassant(engine->gameHistory.back().move));
    EXPECT_EQ(engine->position.board[F5], NoPiece);
    ASSERT_TRUE(engine->setFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"));
    EXPECT_TRUE(engine->applyMoves("e1c1"));
    EXPECT_EQ(engine->position.board[D1], Rook);
}

// The key of the position before each reversible move is appended: four knight moves give four
// keys, the first being the start position's key. A pawn move or a capture empties the list, while
// a king move (e1e2) is kept as reversible.
TEST_F(EngineGame, RepetitionKeysFollowTheReversibleMoves) {
    const Key initial = engine->position.key;
    ASSERT_TRUE(engine->applyMoves("g1f3 g8f6 f3g1 f6g8"));
    ASSERT_EQ(engine->repKeyCount, 4);
    EXPECT_EQ(engine->repKeys[0], initial);
    EXPECT_EQ(engine->position.key, initial);

    // takeBack drops the newest key, and the position key matches that of the same three moves
    // played from the start.
    ASSERT_TRUE(engine->takeBack());
    EXPECT_EQ(engine->repKeyCount, 3);
    EXPECT_EQ(engine->position.key, keyAfter(startFen, "g1f3 g8f6 f3g1"));

    engine->newGame();
    ASSERT_TRUE(engine->applyMoves("e2e4"));
    EXPECT_EQ(engine->repKeyCount, 0);
    const Key afterE4 = engine->position.key;
    ASSERT_TRUE(engine->applyMoves("g8f6"));
    ASSERT_EQ(engine->repKeyCount, 1);
    EXPECT_EQ(engine->repKeys[0], afterE4);
    ASSERT_TRUE(engine->applyMoves("e1e2"));  // king moves are reversible
    EXPECT_EQ(engine->repKeyCount, 2);
    ASSERT_TRUE(engine->applyMoves("f6e4"));  // capture
    EXPECT_EQ(engine->repKeyCount, 0);
}

TEST_F(EngineGame, TakeBackRestoresEveryEarlierState) {
    // The moves include en passant, a promotion with capture (g7h8q) and castling on both sides,
    // so each kind of move is undone at least once.
    const char* moves[] = {"e2e4", "d7d5", "e4e5", "f7f5", "e5f6", "g8h6", "f6g7", "b8c6",
                           "g7h8q", "c8e6", "f1e2", "d8d6", "g1f3", "e8c8", "e1g1", "d6b4"};
    std::vector<GameSnapshot> states{snapshot()};
    for (const char* move : moves) {
        ASSERT_TRUE(engine->applyMoves(move)) << move;
        states.push_back(snapshot());
    }
    // k runs from the last state down to 1; after each takeBack the game must equal state k-1.
    for (size_t k = states.size() - 1; k > 0; k--) {
        ASSERT_TRUE(engine->takeBack());
        EXPECT_TRUE(snapshot() == states[k - 1]) << k;
    }
    // A takeBack on an empty history fails and changes nothing.
    EXPECT_FALSE(engine->takeBack());
    EXPECT_TRUE(snapshot() == states[0]);
}

// 1000 plies of a knight shuffle never push the count past MaxRepetitionKeys. The list ends full
// and holds the newest keys in game order: slot k is the key before ply 1000-MaxRepetitionKeys+k.
TEST_F(EngineGame, RepetitionKeysStayBoundedOverALongGame) {
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<Key> keysBefore;
    for (int ply = 0; ply < 1000; ply++) {
        keysBefore.push_back(engine->position.key);
        ASSERT_TRUE(engine->applyMoves(cycle[ply % 4])) << ply;
        ASSERT_LE(engine->repKeyCount, MaxRepetitionKeys);
    }
    EXPECT_EQ(engine->gameHistory.size(), 1000u);
    ASSERT_EQ(engine->repKeyCount, MaxRepetitionKeys);
    // The newest keys, in game order.
    for (int k = 0; k < MaxRepetitionKeys; k++)
        EXPECT_EQ(engine->repKeys[k], keysBefore[1000 - MaxRepetitionKeys + k]) << k;

    // After one takeBack the list is still full but one ply older: slot k is the key before ply
    // 999-MaxRepetitionKeys+k, so a key that had been pushed out comes back.
    ASSERT_TRUE(engine->takeBack());
    ASSERT_EQ(engine->repKeyCount, MaxRepetitionKeys);
    for (int k = 0; k < MaxRepetitionKeys; k++)
        EXPECT_EQ(engine->repKeys[k], keysBefore[999 - MaxRepetitionKeys + k]) << k;
}

TEST_F(EngineGame, RejectedFenLeavesTheGameUnchanged) {
    ASSERT_TRUE(engine->applyMoves("g1f3 g8f6"));
    const GameSnapshot before = snapshot();
    const char* texts[] = {
        "",
        "8/8/8/8/8/8/8/8w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "4k3/8/8/8/8/8/8/8 w - - 0 1",            // no white king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",         // two white kings
        "4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1",        // the side not to move is in check
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",  // nine black pawns
    };
    for (const char* text : texts) {
        LogCapture log("fen");
        EXPECT_FALSE(engine->setFen(text)) << text;
        // Each rejection logs the text in quotes and leaves the game snapshot unchanged.
        EXPECT_TRUE(log.contains(std::string("Invalid FEN string : '") + text + "'")) << text;
        EXPECT_TRUE(snapshot() == before) << text;
    }
    // An accepted FEN clears the history and the repetition keys; the fullmove number is written
    // back as 0, so "7 30" reads back as "7 0".
    EXPECT_TRUE(engine->setFen("4k3/8/8/8/8/8/8/4K3 b - - 7 30"));
    EXPECT_TRUE(engine->gameHistory.empty());
    EXPECT_EQ(engine->repKeyCount, 0);
    EXPECT_EQ(fen(), "4k3/8/8/8/8/8/8/4K3 b - - 7 0");
}

// The engine is loaded with changed settings and game state first. newGame must reset the limits
// (MoveTime, depth 8), the search count, both clocks to 300000, the history, the repetition keys,
// the position and the table, but keep stopState, npsLimit and multiPv.
TEST_F(EngineGame, NewGameResetsTheGameButNotTheSettings) {
    ASSERT_TRUE(engine->applyMoves("e2e4 g8f6 g1f3"));
    engine->stopState = Aborted;
    engine->npsLimit = 777;
    engine->multiPv = 3;
    engine->setLimits(Infinite);
    engine->searchCount = 9;
    engine->transpositionTable.store(1234567, 1, 2, 3, 0, Exact);
    engine->transpositionTable.age = 5;
    engine->newGame();
    EXPECT_EQ(engine->stopState, Aborted);
    EXPECT_EQ(engine->npsLimit, 777u);
    EXPECT_EQ(engine->multiPv, 3);
    EXPECT_EQ(engine->limits(), LimitSet(MoveTime));
    EXPECT_EQ(engine->depthLimit, 8);
    EXPECT_EQ(engine->searchCount, 0);
    EXPECT_EQ(engine->clock[0], 300000.0f);
    EXPECT_EQ(engine->clock[1], 300000.0f);
    EXPECT_TRUE(engine->gameHistory.empty());
    EXPECT_EQ(engine->repKeyCount, 0);
    EXPECT_EQ(fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0");
    EXPECT_EQ(engine->transpositionTable.age, 0u);
    Move move = 0;
    int score = 0;
    // The entry stored before newGame is no longer found under the same key.
    EXPECT_EQ(engine->transpositionTable.probe(1234567, 0, 0, -32001, 32001, move, score),
              ProbeMiss);
}

// Before init the engine points at its own null listener, plays at full strength with elo 2700,
// has no table memory and one thread, and already has room for at least 512 history entries.
TEST(EngineConstruction, DefaultsBeforeInit) {
    Engine engine;
    EXPECT_EQ(engine.listener, &engine.nullListener);
    EXPECT_EQ(engine.nullListener.engine, nullptr);
    EXPECT_EQ(engine.evalParams.elo, 2700);
    EXPECT_FALSE(engine.evalParams.reducedStrength);
    EXPECT_EQ(engine.npsLimit, 0u);
    EXPECT_EQ(engine.limits(), LimitSet(MoveTime));
    EXPECT_EQ(engine.stopState, Running);
    EXPECT_EQ(engine.transpositionTable.memory, nullptr);
    EXPECT_EQ(engine.threadPool.threadCount, 1);
    EXPECT_GE(engine.gameHistory.capacity(), 512u);
    EXPECT_EQ(engine.settings.hashMb, 32);
    EXPECT_EQ(engine.settings.bookFile, "vorlixbook-20.bin");
    EXPECT_TRUE(engine.mutex.initialised);
    EXPECT_TRUE(engine.condition.initialised);
    EXPECT_TRUE(engine.bookInUse);
    EXPECT_TRUE(engine.useNullMove);
    EXPECT_TRUE(engine.useLmr);
}

// init(3) gives 262144 table entries and init(0) gives 65536, each logged with its size. The rook
// attack and reduction tables are copied in between and must come out identical. The second init
// also drops the played e2e4 and links the position and perft runner again.
TEST(EngineInit, RepeatedInitGivesTheSameTablesAndAFreshGame) {
    Engine engine;
    LogCapture log("init");
    engine.init(3);
    EXPECT_EQ(engine.transpositionTable.entryCount, 262144u);
    EXPECT_TRUE(log.contains("Init main hash table : 3 Mb"));
    EXPECT_TRUE(log.contains("Pawns hash table size : 2048 Kb by thread"));
    std::vector<Bitboard> rooks(AttackTables::rookAttackTable, AttackTables::rookAttackTable + 102400);
    std::vector<int32_t> reductions(&lmrTable[0][0], &lmrTable[0][0] + 64 * 64);
    ASSERT_TRUE(engine.applyMoves("e2e4"));
    engine.init(0);
    EXPECT_EQ(engine.transpositionTable.entryCount, 65536u);
    EXPECT_TRUE(log.contains("Init main hash table : 0 Mb"));
    EXPECT_TRUE(std::equal(rooks.begin(), rooks.end(), AttackTables::rookAttackTable));
    EXPECT_TRUE(std::equal(reductions.begin(), reductions.end(), &lmrTable[0][0]));
    EXPECT_TRUE(engine.gameHistory.empty());
    EXPECT_EQ(engine.repKeyCount, 0);
    char buffer[FenBufferSize];
    engine.toFen(engine.position, buffer);
    EXPECT_STREQ(buffer, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0");
    EXPECT_EQ(engine.position.owner, engine.threadPool.mainThread);
    EXPECT_EQ(engine.perftRunner.engine, &engine);
    EXPECT_EQ(engine.perftRunner.position, &engine.position);
    engine.release();
}

// With threadCount 3, each thread i has index i and bit 1<<i, and thread 0 is the main thread.
// setThreadCount clamps: 0 gives one thread and 100 gives 64.
TEST(EngineInit, ThreadsFollowTheCountAndReleaseGivesEverythingBack) {
    Engine engine;
    engine.threadPool.threadCount = 3;
    engine.init(1);
    ASSERT_EQ(engine.threadPool.threads.size(), 3u);
    EXPECT_EQ(engine.threadPool.threads[0], engine.threadPool.mainThread);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(engine.threadPool.threads[i]->index, i);
        EXPECT_EQ(engine.threadPool.threads[i]->bit, uint64_t(1) << i);
    }
    EXPECT_EQ(engine.position.owner, engine.threadPool.mainThread);

    engine.threadPool.setThreadCount(0);
    EXPECT_EQ(engine.threadPool.threads.size(), 1u);
    engine.threadPool.setThreadCount(100);
    EXPECT_EQ(engine.threadPool.threadCount, 64);
    EXPECT_EQ(engine.threadPool.threads.size(), 64u);

    // release empties the pool, frees the table and unlinks the perft runner and the position's
    // owner.
    engine.release();
    EXPECT_TRUE(engine.threadPool.threads.empty());
    EXPECT_EQ(engine.transpositionTable.memory, nullptr);
    EXPECT_EQ(engine.perftRunner.engine, nullptr);
    EXPECT_EQ(engine.position.owner, nullptr);

    engine.init(1);  // usable again
    EXPECT_NE(engine.transpositionTable.memory, nullptr);
    // A later init keeps the last count of 64 threads.
    EXPECT_EQ(engine.threadPool.threads.size(), 64u);
    EXPECT_TRUE(engine.applyMoves("e2e4 e7e5"));
    engine.release();
}

TEST(EngineInit, BuiltInWeightsReplaceAnyEarlierOnes) {
    Engine engine;
    engine.init(1);
    // A hand-written knight value is overwritten by the next init, which also recomputes
    // startMaterial.
    pieceValue[Knight] = 999;
    engine.init(1);
    EXPECT_EQ(pieceValue[Knight], 325);
    EXPECT_EQ(startMaterial, 4075);
    engine.release();
}

// For each listed row, firstColumns[v] is the first column whose value reaches v+1, so the column
// before it is still below v+1. Column 63 holds the number of steps; row 1 never reaches 1.
TEST(EngineInit, ReductionTablesFollowTheirRule) {
    Engine engine;
    engine.init(1);
    // Row i: the column at which each value is first reached.
    const struct {
        int row;
        std::vector<int> firstColumns;
    } rows[] = {
        {1, {}}, {2, {32}}, {3, {9}}, {4, {6, 32}}, {8, {4, 11, 32}}, {16, {3, 6, 14, 32}},
        {63, {2, 4, 6, 11, 19, 33, 58}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        for (size_t v = 0; v < r.firstColumns.size(); v++) {
            EXPECT_LT(lmrTable[r.row][r.firstColumns[v] - 1], int(v + 1));
            EXPECT_GE(lmrTable[r.row][r.firstColumns[v]], int(v + 1));
        }
        EXPECT_EQ(lmrTable[r.row][63], int(r.firstColumns.size()));
    }
    // Column 0 of each row plus row 0 of the same index sum to zero.
    for (int i = 0; i < 64; i++) EXPECT_EQ(lmrTable[i][0] + lmrTable[0][i], 0);
    // Row 3 reaches exactly 1 at column 9, the first entry of its firstColumns, while column 3 is
    // still 0.
    EXPECT_EQ(lmrTable[3][9], 1);
    EXPECT_EQ(lmrTable[3][3], 0);
    const int32_t counts[16] = {3, 5, 8, 14, 21, 30, 41, 53, 68, 84, 102, 122, 143, 167, 192, 219};
    // The 16 late-move counts are compared byte for byte with the expected values.
    EXPECT_EQ(std::memcmp(lateMoveCount, counts, sizeof(counts)), 0);
    engine.release();
}

// Above the size of a kept block: the memory comes straight from the system.
constexpr int LargeTableMb = 64;

// Compares the number of resident pages across the table's bytes with the number of pages those
// bytes span, so the result is true only when the whole table is in memory.
bool wholeTableResident(const TranspositionTable& table) {
    return residentPages(table.entries, table.tableBytes()) ==
           pagesOf(table.entries, table.tableBytes());
}

// init sizes the table and writes it whole; the new game that every caller
// starts next finds nothing to clear and leaves the table alone.
TEST(EngineTable, NewGameDoesNotWriteTheTableThatInitJustSized) {
    // init leaves every page resident; dropPages then takes all of them out. If the following
    // newGame wrote the table, the resident count would rise above zero.
    Engine engine;
    engine.init(LargeTableMb);
    TranspositionTable& table = engine.transpositionTable;
    ASSERT_EQ(table.tableBytes(), size_t(LargeTableMb) << 20);
    EXPECT_TRUE(wholeTableResident(table));
    dropPages(table.entries, table.tableBytes());
    ASSERT_EQ(residentPages(table.entries, table.tableBytes()), 0);
    engine.newGame();
    EXPECT_EQ(residentPages(table.entries, table.tableBytes()), 0);
    engine.release();
}

// Two threads search to depth 6, which leaves nonzero bytes in the table; the newGame that follows
// must zero every byte.
TEST(EngineTable, NewGameAfterASearchEmptiesTheTable) {
    Engine engine;
    engine.threadPool.threadCount = 2;
    engine.init(LargeTableMb);
    engine.newGame();
    engine.inputThreadInUse = true;  // never poll standard input in tests
    TranspositionTable& table = engine.transpositionTable;
    search_test::searchToDepth(engine, 6);
    ASSERT_FALSE(allZero(table.entries, table.tableBytes()));
    engine.newGame();
    EXPECT_TRUE(allZero(table.entries, table.tableBytes()));
    engine.release();
}

// A search context probes and stores without marking the table each time:
// it marks it once when it is made.
TEST(EngineTable, AClearAfterASearchContextStoredEmptiesTheTable) {
    Engine engine;
    engine.init(LargeTableMb);
    engine.newGame();
    engine.inputThreadInUse = true;
    // The context is given the state a started search has: running, with the root side set to the
    // side to move.
    engine.stopState = Running;
    engine.rootSide = Color(engine.position.sideToMove);
    TranspositionTable& table = engine.transpositionTable;
    {
        // The context exists only inside this block, so its stores are complete before the table
        // is checked.
        Searcher context(engine, *engine.threadPool.mainThread, engine.position, engine.repKeys,
                         engine.repKeyCount);
        context.search(-32000, 32000, 8, 2, true, false);
    }
    ASSERT_FALSE(allZero(table.entries, table.tableBytes()));
    // clear must find the table marked as written, even though it was written only through the
    // context, and zero all of it.
    table.clear();
    EXPECT_TRUE(allZero(table.entries, table.tableBytes()));
    engine.release();
}

TEST(EngineTable, TheTableIsWrittenByAsManyThreadsAsSearchInIt) {
    Engine engine;
    engine.settings.maxThreads = 4;  // configured: the protocols apply it right after init
    // Takes the next thread id before init, so the difference afterwards counts the threads that
    // init created.
    const int before = Thread::nextId();
    engine.init(LargeTableMb);
    // Three helpers for the table, then the pool's thread 0 (the only one).
    EXPECT_EQ(Thread::nextId() - before, 4);
    EXPECT_TRUE(wholeTableResident(engine.transpositionTable));
    // Changing the pool's thread count also sets how many workers the table uses.
    engine.threadPool.setThreadCount(3);
    EXPECT_EQ(engine.transpositionTable.workers, 3);
    engine.release();
}

}  // namespace
