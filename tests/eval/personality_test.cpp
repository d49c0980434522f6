/*
 * Checks how a personality file is read into EvalParams and how its values overlay the global
 * evaluation weights (pieceValue, startMaterial, the pawn and rook terms). The fixture puts the
 * weights derived from its params in force before each test, has each test write a temporary file
 * and load it, then deletes the file and restores weights from default params. The tests cover
 * exact key matching, the file's own defaults, failed loads, logging, a leading UTF-8 byte-order
 * mark, and one run of the real program through UCI commands.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/tools_test_support.h"
#include "board/types.h"
#include "eval/eval_params.h"
#include "eval/weights.h"
#include "foundation/log.h"

namespace {

// The process id in the name keeps two test processes running at once from sharing a file.
std::string tempPath(const char* name) {
    return testing::TempDir() + "vorlix_personality_" + std::to_string(getpid()) + "_" + name;
}

class PersonalityFile : public testing::Test {
protected:
    EvalParams params{};
    std::string path = tempPath("test.ini");

    // Binary mode writes the bytes exactly as given, so "\r\n" and the byte-order mark reach the
    // file untranslated. The ASSERT only returns from this helper; the test itself continues.
    void write(const std::string& content) {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }
    // elo is set before the weights are built so a test can later confirm that loading leaves it
    // at 2700.
    void SetUp() override {
        params.elo = 2700;
        initEvalWeights(params, false);
    }
    // The weights are globals, so without this reset a loaded personality would carry into later
    // tests.
    void TearDown() override {
        remove(path.c_str());
        initEvalWeights(EvalParams{}, false);
    }
};

// Any readable file counts as loaded, even with no known key; then all 24 values take the file
// defaults, not the built-in weights.
TEST_F(PersonalityFile, FileWithoutKnownKeysPutsTheFileDefaultsInForce) {
    write("# nothing this loader knows\nSomethingElse=5\n");
    ASSERT_TRUE(params.loadPersonality(path));
    EXPECT_TRUE(params.loaded);
    // Listed in key order: PawnValue, KnightValue, BishopValue, RookValue, QueenValue, BishopPair,
    // the twelve pawn and rook terms, then KingSafetyOwn/Opp, MobilityOwn/Opp, Randomness,
    // ReduceSpeed.
    const int defaults[EvalParams::ValueCount] = {100, 325, 325, 500, 975, 50, 10, 10, 20, 20, 10, 10,
                                                  20,  20,  10,  10,  20,  20, 100, 100, 100, 100, 0, 0};
    for (int i = 0; i < EvalParams::ValueCount; ++i) EXPECT_EQ(params.values[i], defaults[i]) << i;

    // The file defaults differ from the built-in weights.
    EXPECT_EQ(pawnDoubledMid, 10);
    EXPECT_EQ(pawnDoubledEnd, 10);   // built-in 20
    EXPECT_EQ(pawnIsolatedMid, 20);  // built-in 10
    EXPECT_EQ(pawnIsolatedEnd, 20);  // built-in 15
    EXPECT_EQ(pawnBackwardMid, 10);  // built-in 15
    EXPECT_EQ(pawnBackwardEnd, 10);
    EXPECT_EQ(rookOpenFileMid, 20);  // built-in 30
    EXPECT_EQ(rookOpenFileEnd, 20);
    EXPECT_EQ(rookHalfOpenFileMid, 10);
    EXPECT_EQ(rookHalfOpenFileEnd, 10);
    EXPECT_EQ(rookSeventhMid, 20);
    EXPECT_EQ(rookSeventhEnd, 20);
    EXPECT_EQ(bishopPairMid, 50);
    EXPECT_EQ(bishopPairEnd, 50);
    // 8*100 + 2*325 + 2*325 + 2*500 + 975 = 4075.
    EXPECT_EQ(startMaterial, 4075);
    // Weights without a key keep their built-in values.
    EXPECT_EQ(tempoMid, 5);
    EXPECT_EQ(knightTrapped, 100);
    EXPECT_EQ(queenMobilityEnd[27], 81);
    // The loader leaves the strength settings alone.
    EXPECT_EQ(params.elo, 2700);
    EXPECT_FALSE(params.reducedStrength);
}

TEST_F(PersonalityFile, PieceValuesReachStartMaterialButNotExchangeValues) {
    write("PawnValue=90\nQueenValue=1000\n");
    ASSERT_TRUE(params.loadPersonality(path));
    EXPECT_EQ(pieceValue[Pawn], 90);
    EXPECT_EQ(pieceValue[Queen], 1000);
    // 8*90 + 2*325 + 2*325 + 2*500 + 1000 = 4020, while seeValue keeps its fixed exchange table,
    // including 5000 for the king.
    EXPECT_EQ(startMaterial, 4020);
    EXPECT_EQ(pawnDoubledEnd, 10);
    EXPECT_EQ(rookOpenFileMid, 20);
    const int exchange[8] = {0, 100, 325, 325, 500, 975, 5000, 0};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(seeValue[t], exchange[t]);
    EXPECT_EQ(pieceValue[King], 0);
}

TEST_F(PersonalityFile, EveryKeyLandsInItsWeight) {
    write("PawnValue=1\nKnightValue=2\nBishopValue=3\nRookValue=4\nQueenValue=5\nBishopPair=6\n"
          "PawnDoubledMid=7\nPawnDoubledEnd=8\nPawnIsolatedMid=9\nPawnIsolatedEnd=10\n"
          "PawnBackwardMid=11\nPawnBackwardEnd=12\nRookOpenFileMid=13\nRookOpenFileEnd=14\n"
          "RookSemiOpenFileMid=15\nRookSemiOpenFileEnd=16\nRook7thRankMid=17\nRook7thRankEnd=18\n"
          "KingSafetyOwn=19\nKingSafetyOpp=20\nMobilityOwn=21\nMobilityOpp=22\nRandomness=23\n"
          "ReduceSpeed=24\n");
    ASSERT_TRUE(params.loadPersonality(path));
    // Key k gets value k+1, so any key landing in the wrong slot shows up as a mismatch.
    for (int i = 0; i < EvalParams::ValueCount; ++i) EXPECT_EQ(params.values[i], i + 1) << i;
    const int weights[] = {pieceValue[1],       pieceValue[2],       pieceValue[3],   pieceValue[4],
                           pieceValue[5],       bishopPairMid,       pawnDoubledMid,  pawnDoubledEnd,
                           pawnIsolatedMid,     pawnIsolatedEnd,     pawnBackwardMid, pawnBackwardEnd,
                           rookOpenFileMid,     rookOpenFileEnd,     rookHalfOpenFileMid,
                           rookHalfOpenFileEnd, rookSeventhMid,      rookSeventhEnd};
    // Only the first 18 values map to weights; BishopPair fills both the mid and end bishop-pair
    // terms.
    for (int i = 0; i < EvalParams::WeightValueCount; ++i) EXPECT_EQ(weights[i], i + 1) << i;
    EXPECT_EQ(bishopPairEnd, 6);
    // 8 + 4 + 6 + 8 + 5 = 31.
    EXPECT_EQ(startMaterial, 8 * 1 + 2 * 2 + 2 * 3 + 2 * 4 + 5);
}

TEST_F(PersonalityFile, KeysAreCaseSensitiveAndExact) {
    // Neither a space before '=' nor a leading space matches a key; "abc" reads as 0; of two
    // KnightValue lines only the first counts.
    write("queenvalue=900\nQUEENVALUE=901\nQueenValue =902\n QueenValue=903\nPawnValue=abc\n"
          "KnightValue=-30\nKnightValue=400\n");
    ASSERT_TRUE(params.loadPersonality(path));
    EXPECT_EQ(pieceValue[Queen], 975);  // no exact match: the file default
    EXPECT_EQ(pieceValue[Pawn], 0);     // not a number reads as 0, taken as it is
    EXPECT_EQ(pieceValue[Knight], -30); // first entry wins, no range check
}

// A missing file returns false and leaves the built-in weights (pawnDoubledEnd 20, not the file
// default 10), while the hand-set value in params stays.
TEST_F(PersonalityFile, MissingFileFailsAndLeavesBuiltInWeights) {
    params.values[EvalParams::QueenValue] = 1234;
    EXPECT_FALSE(params.loadPersonality(tempPath("does_not_exist.ini")));
    EXPECT_FALSE(params.loaded);
    EXPECT_EQ(params.values[EvalParams::QueenValue], 1234);
    EXPECT_EQ(pieceValue[Queen], 975);
    EXPECT_EQ(pawnDoubledEnd, 20);
    EXPECT_EQ(startMaterial, 4075);
}

TEST_F(PersonalityFile, FailedLoadDropsTheEarlierPersonalityButKeepsItsValues) {
    write("QueenValue=900\nReduceSpeed=5000\n");
    ASSERT_TRUE(params.loadPersonality(path));
    EXPECT_EQ(pieceValue[Queen], 900);
    // 4075 - 975 + 900 = 4000.
    EXPECT_EQ(startMaterial, 4000);

    // An empty path fails, and the weights fall back to built-in values, yet params.values still
    // hold the last file's numbers.
    EXPECT_FALSE(params.loadPersonality(""));
    EXPECT_FALSE(params.loaded);
    EXPECT_EQ(pieceValue[Queen], 975);
    EXPECT_EQ(startMaterial, 4075);
    EXPECT_EQ(pawnDoubledEnd, 20);
    EXPECT_EQ(params.values[EvalParams::QueenValue], 900);
    EXPECT_EQ(params.values[EvalParams::ReduceSpeed], 5000);
}

// A personality may zero every piece value; startMaterial then is 0 and the
// loader must neither reject the file nor divide by it.
TEST_F(PersonalityFile, ZeroPieceValuesGiveZeroStartMaterial) {
    write("PawnValue=0\nKnightValue=0\nBishopValue=0\nRookValue=0\nQueenValue=0\n");
    ASSERT_TRUE(params.loadPersonality(path));
    EXPECT_EQ(startMaterial, 0);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(pieceValue[t], 0);
    // Rebuilding the tables recomputes startMaterial from the same zero values.
    initEvalTables();  // rebuilding on these weights is harmless too
    EXPECT_EQ(startMaterial, 0);
}

TEST_F(PersonalityFile, LoadingLogsThePathAndTheOverlay) {
    // Skipped when another test owns the global logger; the fields set here are reset afterwards
    // for the same reason.
    if (logger.file != nullptr || !logger.levels.empty()) GTEST_SKIP() << "global log in use";
    const std::string logPath = tempPath("log.txt");
    logger.textFormat = true;
    logger.enabled = true;  // another test in this process may have switched it off
    logger.appendStandardLevels(1u << LogInfo);
    ASSERT_TRUE(logger.openFile(logPath));
    write("QueenValue=900\n");
    EXPECT_TRUE(params.loadPersonality(path));
    EXPECT_FALSE(params.loadPersonality(""));
    logger.close();
    logger.levels.clear();
    logger.fileName.clear();
    logger.textFormat = false;

    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    remove(logPath.c_str());
    const std::string log = text.str();
    EXPECT_NE(log.find("load personality " + path + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("init personality\n"), std::string::npos) << log;
    // One load, one overlay: the failed load logs nothing.
    EXPECT_EQ(log.find("load personality", log.find("load personality") + 1), std::string::npos);
    EXPECT_EQ(log.find("init personality", log.find("init personality") + 1), std::string::npos);
}

// A personality file starting with a UTF-8 byte-order mark keeps its first
// line. Through the real program: black is a queen down, so the queen's
// value, set on the first line, decides the score.
TEST(PersonalityOfTheProgram, ByteOrderMarkDoesNotCostTheFirstLine) {
    // In the position below black has no queen, so QueenValue on the first line moves the printed
    // score.
    const std::string weights = "QueenValue=2000\nPawnValue=50\n";
    auto evalWith = [](const std::string& personality) {
        tools_test::TempDir dir;
        const std::string file = dir.write("p.ini", personality);
        const std::string input =
            "uci\nposition fen rnb1kbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
            "setoption name PersonalityFile value " + file +
            "\nsetoption name UsePersonality value true\neval\nquit\n";
        const tools_test::ProgramRun run =
            tools_test::runProgram(tools_test::programPath(), {}, dir.path(), 60, input);
        std::smatch match;
        const std::regex eval("\neval = (-?[0-9.]+)\n");
        EXPECT_TRUE(std::regex_search(run.output, match, eval)) << run.output;
        return match.empty() ? std::string() : match[1].str();
    };
    const std::string plain = evalWith(weights);
    ASSERT_FALSE(plain.empty());
    // The queen's value counts: without it the score is another.
    ASSERT_NE(evalWith("PawnValue=50\n"), plain);
    EXPECT_EQ(evalWith("\xef\xbb\xbf" + weights), plain);
    // A mark followed by an empty CRLF line must also leave the following keys readable.
    EXPECT_EQ(evalWith("\xef\xbb\xbf" + std::string("\r\n") + weights), plain);
}

// The loader reads its file through the same reader: the mark is passed over.
TEST_F(PersonalityFile, ByteOrderMarkDoesNotCostTheFirstLine) {
    write("\xef\xbb\xbfQueenValue=900\n");
    ASSERT_TRUE(params.loadPersonality(path));
    // Index 4 is QueenValue in the key order above.
    EXPECT_EQ(params.values[4], 900);
}

}  // namespace
