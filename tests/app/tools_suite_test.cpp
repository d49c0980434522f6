// The perft suite, the EPD test suite and the benchmark run in-process on one
// engine, with a console listener reading back each search's result.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/tools/benchmark.h"
#include "app/tools/perft_suite.h"
#include "app/tools/test_suite.h"
#include "protocol/console_listener.h"
#include "search/engine.h"
#include "tools_test_support.h"

using tools_test::CapturedOutput;
using tools_test::TempDir;
using tools_test::countOccurrences;
using tools_test::splitLines;

namespace {

// The published counts of the shared perft file, rewritten as suite lines:
// "<FEN> ;D1 <count> ;D2 <count> ...".
std::string trickyAsSuiteLines(int& positions) {
    // Each "epd " line starts a new entry and each later "perft <depth> <count>" line appends a
    // field, so "epd X" followed by "perft 1 20" and "perft 2 400" becomes "X ;D1 20 ;D2 400".
    std::ifstream in(tools_test::testData("tricky.perft"));
    std::string line;
    std::string result;
    std::string current;
    // positions counts only the entries that flush writes out, so it always equals the number of
    // lines in the returned text.
    positions = 0;
    // flush writes out the entry collected so far. It runs at each new "epd " line and once more
    // after the loop, so the last entry is not lost.
    auto flush = [&]() {
        if (!current.empty()) {
            result += current + "\n";
            positions++;
        }
        current.clear();
    };
    while (std::getline(in, line)) {
        // rfind with a start position of 0 can only match at the very beginning, so it works as a
        // prefix test.
        if (line.rfind("epd ", 0) == 0) {
            flush();
            current = line.substr(4);
        } else if (line.rfind("perft ", 0) == 0 && !current.empty()) {
            // substr(6) skips "perft ". Depth and count stay text, so the count is copied exactly
            // as written, with no numeric conversion that could overflow.
            std::istringstream fields(line.substr(6));
            std::string depth, count;
            fields >> depth >> count;
            current += " ;D" + depth + " " + count;
        }
    }
    flush();
    return result;
}

// Fixture giving one engine with a single thread, a console listener attached as its listener, and
// a temporary directory for the suite files each test writes.
class ToolsSuiteOnEngine : public testing::Test {
protected:
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    ConsoleListener console;
    TempDir dir;

    void SetUp() override {
        engine->init(1);
        engine->newGame();
        engine->inputThreadInUse = true;  // never poll standard input in tests
        // The engine and the console point at each other: searches report through
        // engine->listener, and the console reaches back to the engine.
        console.engine = engine.get();
        console.muted = true;
        engine->listener = &console;
    }
    void TearDown() override {
        // The listener is reset before release because console is declared after engine and is
        // therefore destroyed first. Left in place, engine->listener would point at a destroyed
        // object.
        engine->listener = &engine->nullListener;
        engine->release();
    }
};

const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace

// ---------------------------------------------------------------------------
// Perft suite

TEST(ToolsPerftSuite, FieldScanKeepsDepthAndCountTexts) {
    // Each ";" starts a field, and blanks after it are skipped. The depth label keeps its case
    // ("d1"), a ";" with no blank before it still splits, and non-digits inside a count are
    // dropped ("4x00" gives "400").
    EXPECT_EQ(scanPerftFields("fen w - - ;D1 20 ;D2 400 ;D3 8902 "),
              (std::vector<std::string>{"D1 20", "D2 400", "D3 8902"}));
    EXPECT_EQ(scanPerftFields("fen ;  d1 20;D2 4x00"),  // blanks after ";", no blank between
              (std::vector<std::string>{"d1 20", "D2 400"}));
    // Text with no ";" yields no fields at all.
    EXPECT_EQ(scanPerftFields("fen without fields "), std::vector<std::string>{});
    EXPECT_EQ(scanPerftFields("fen ;D1"), std::vector<std::string>{});  // no count yet

    // The line carries twenty fields, but only the first MaxPerftFields are kept in order. Since
    // the last one kept is "D16 160", that limit is 16.
    std::string many = "fen";
    for (int i = 1; i <= 20; i++) many += " ;D" + std::to_string(i) + " " + std::to_string(i * 10);
    std::vector<std::string> fields = scanPerftFields((many + " ").c_str());
    ASSERT_EQ(fields.size(), size_t(MaxPerftFields));
    EXPECT_EQ(fields.back(), "D16 160");
}

TEST(ToolsPerftSuite, ExpectedCountIsTheFieldOfTheRequestedDepth) {
    // The fields are out of order, so the lookup goes by depth label, not by slot. A depth with no
    // field gives an empty string.
    std::vector<std::string> fields = {"D1 20", "D3 8902", "D2 400"};
    EXPECT_EQ(expectedPerftCount(fields, 2), "400");
    EXPECT_EQ(expectedPerftCount(fields, 3), "8902");
    EXPECT_EQ(expectedPerftCount(fields, 4), "");
    // None of "D 20" (no digits), "D12345678901" (an overlong depth) or "x" (no label) counts as
    // depth 1.
    EXPECT_EQ(expectedPerftCount({"D 20", "D12345678901 5", "x"}, 1), "");
}

TEST_F(ToolsSuiteOnEngine, PublishedCountsAgreeOnEveryLine) {
    int positions = 0;
    // The two trailing blank lines must not add to the count, or the score would read higher than
    // "positions / positions".
    std::string file = dir.write("tricky.suite", trickyAsSuiteLines(positions) + "\n\n");
    // Requiring at least five positions keeps an empty or failed conversion from passing as "score
    // = 0 / 0".
    ASSERT_GE(positions, 5);
    CapturedOutput out;
    // A return of 1 means the file was opened. A missing file returns 0, as a later test shows.
    EXPECT_EQ(runPerftSuiteFile(engine->perftRunner, file.c_str(), 2, out.file()), 1);
    EXPECT_EQ(out.text(), "score = " + std::to_string(positions) + " / " +
                              std::to_string(positions) + "\n");
}

TEST_F(ToolsSuiteOnEngine, RejectedFenWrongCountAndMissingDepthFail) {
    std::string fen = startFen;
    // Six lines: the first and the last pass, the three between them fail, and the blank line is
    // skipped, giving 2 / 5.
    std::string file = dir.write("mixed.suite",
                                 fen + " ;D1 20 ;D2 400\n" +
                                     // Same counts, but no position: must not pass on the
                                     // position the line before left behind.
                                     "not a position ;D1 20 ;D2 400\n" +
                                     fen + " ;D1 20 ;D2 401\n" +  // wrong count
                                     fen + " ;D1 20\n" +          // no field for depth 2
                                     "\n" +                       // neither run nor counted
                                     fen + " ;D2 400 ;D1 20");    // no newline at the end
    CapturedOutput out;
    EXPECT_EQ(runPerftSuiteFile(engine->perftRunner, file.c_str(), 2, out.file()), 1);
    EXPECT_EQ(out.text(), "score = 2 / 5\n");
}

TEST_F(ToolsSuiteOnEngine, NegativeDepthRunsDepthFive) {
    std::string file = dir.write("five.suite", std::string(startFen) + " ;D5 4865609\n");
    CapturedOutput out;
    // With depth -1 the runner checks the D5 field, the only one on the line, and the start
    // position passes at that depth.
    EXPECT_EQ(runPerftSuiteFile(engine->perftRunner, file.c_str(), -1, out.file()), 1);
    EXPECT_EQ(out.text(), "score = 1 / 1\n");
}

TEST_F(ToolsSuiteOnEngine, PerftSuiteMissingEmptyAndGarbageFiles) {
    CapturedOutput missing;
    // A missing file returns 0 and prints nothing, not even a score line.
    EXPECT_EQ(runPerftSuiteFile(engine->perftRunner, dir.file("absent").c_str(), 1,
                                missing.file()),
              0);
    EXPECT_EQ(missing.text(), "");

    CapturedOutput empty;
    std::string emptyFile = dir.write("empty.suite", "");
    EXPECT_EQ(runPerftSuiteFile(engine->perftRunner, emptyFile.c_str(), 1, empty.file()), 1);
    EXPECT_EQ(empty.text(), "score = 0 / 0\n");

    CapturedOutput noise;
    // Four non-blank lines, none holding a position with a usable D1 count. All four are counted
    // and none passes.
    std::string noiseFile = dir.write("noise.suite", ";;;D\n;D1 ;D2 x\n\xff\xfe;d9 9\n0\n");
    EXPECT_EQ(runPerftSuiteFile(engine->perftRunner, noiseFile.c_str(), 1, noise.file()), 1);
    EXPECT_EQ(noise.text(), "score = 0 / 4\n");
}

// ---------------------------------------------------------------------------
// EPD test suite

TEST_F(ToolsSuiteOnEngine, TestSuiteScoresBestAndAvoidedMoves) {
    // Every search in the suite runs to depth 2.
    engine->setLimits(Depth);
    engine->depthLimit = 2;
    const std::string mate = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";
    // The results are: the bm line passes, the am line fails because the engine plays the avoided
    // move, the bad FEN fails, the line without an opcode is only counted, and the stalemated side
    // has no move, so it fails. That gives a score of 1 / 5.
    const std::string lines[] = {
        mate + " bm Ra8#; id \"mate\";\n",
        mate + " am Ra8; id \"avoid\";\n",
        "no position here bm e4; id \"badfen\";\n",
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n",  // no opcode: counted only
        "7k/5Q2/6K1/8/8/8/8/8 b - - bm Kg8; id \"stalemate\";\n",
    };
    std::string content;
    for (const std::string& line : lines) content += line;
    std::string file = dir.write("suite.epd", content + "\n");

    CapturedOutput out;
    EXPECT_EQ(runTestSuite(engine->perftRunner, console, file.c_str(), out.file()), 1);
    std::string text = out.text();
    // A separator of 79 dashes comes before each of the four lines that carry an opcode. The line
    // without one gets no separator.
    std::string separator = std::string(79, '-') + "\n";
    // The output opens with a version header, then the suite path between blank lines.
    EXPECT_EQ(text.rfind("Vorlix version 2.1\n\nTest suite : " + file + "\n\n", 0), 0u);
    EXPECT_EQ(countOccurrences(text, separator), 4);
    // The echo keeps the blank in front of the opcode.
    EXPECT_NE(text.find(separator + mate + "  bm Ra8#; id mate;\n\n" + "result => 'Ra8' : ok\n"),
              std::string::npos);
    EXPECT_NE(text.find(separator + mate + "  am Ra8; id avoid;\n\n" + "result => 'Ra8' : bad\n"),
              std::string::npos);
    EXPECT_NE(text.find("id badfen;\n\nERROR : bad FEN !\n"), std::string::npos);
    // Only two lines print a result: the bad FEN stops before a search, and the stalemated side
    // has no move to show.
    EXPECT_EQ(countOccurrences(text, "result => "), 2);
    // The average is over the two positions searched, not the five lines.
    EXPECT_NE(text.find("\nDepth min = 2, max = 2, average = 2\n"), std::string::npos);
    EXPECT_NE(text.find("\nScore = 1 / 5\n"), std::string::npos);
    // The bad results come last and echo the raw lines, with their quotes and newlines, in file
    // order. The line without an opcode is not among them.
    std::string bad = "\nBad results : \n\n" + lines[1] + lines[2] + lines[4];
    ASSERT_GE(text.size(), bad.size());
    EXPECT_EQ(text.substr(text.size() - bad.size()), bad);
    // toolMode is cleared again by the time the suite returns.
    EXPECT_FALSE(engine->toolMode);
}

TEST_F(ToolsSuiteOnEngine, TestSuiteMissingEmptyAndGarbageFiles) {
    CapturedOutput missing;
    // A missing suite file returns 0 and writes nothing.
    EXPECT_EQ(runTestSuite(engine->perftRunner, console, dir.file("absent").c_str(),
                           missing.file()),
              0);
    EXPECT_EQ(missing.text(), "");

    std::string emptyFile = dir.write("empty.epd", "");
    CapturedOutput empty;
    EXPECT_EQ(runTestSuite(engine->perftRunner, console, emptyFile.c_str(), empty.file()), 1);
    // An empty file prints only the header, with no score block.
    EXPECT_EQ(empty.text(), "Vorlix version 2.1\n\nTest suite : " + emptyFile + "\n\n");

    engine->setLimits(Depth);
    engine->depthLimit = 1;
    // Each of the four lines carries an opcode, so each is counted and rejected as a bad FEN,
    // giving 0 / 4.
    std::string noiseFile = dir.write("noise.epd", "bm\nam;\n\xff\xfe am \"\"\nxx bm ;id\n");
    CapturedOutput noise;
    EXPECT_EQ(runTestSuite(engine->perftRunner, console, noiseFile.c_str(), noise.file()), 1);
    std::string text = noise.text();
    EXPECT_EQ(countOccurrences(text, "ERROR : bad FEN !"), 4);
    // Nothing was searched: no depth to show.
    EXPECT_NE(text.find("\nDepth min = 0, max = 0, average = 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nScore = 0 / 4\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Benchmark

TEST_F(ToolsSuiteOnEngine, BenchmarkOfAFileSearchesItsUsableLines) {
    // Six lines: "x", the blank line and "b" are skipped, and the three FENs run, including the
    // last one that has no newline. That is why the progress lines read "1 / 3" to "3 / 3".
    std::string file = dir.write("bench.epd", std::string(startFen) + "\n" + "x\n" + "\n" +
                                                  "4k3/8/8/8/8/8/8/4K2R w K - 0 1\n" + "b\n" +
                                                  "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    BenchmarkSettings settings;
    settings.hashMb = 1;
    // In depth mode, value is the search depth the header reports.
    settings.value = 3;
    settings.fileName = file;
    CapturedOutput out;
    EXPECT_EQ(runBenchmark(*engine, console, settings, out.file()), 1);
    std::vector<std::string> lines = splitLines(out.text());
    // Nine lines: three settings lines, three progress lines, then time, nodes and average speed.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Hash table size : 1 Mb");
    EXPECT_EQ(lines[1], "Search depth : 3");
    EXPECT_EQ(lines[2], "Number of threads : 1");
    EXPECT_EQ(lines[3], "position 1 / 3");
    EXPECT_EQ(lines[5], "position 3 / 3");
    EXPECT_EQ(lines[6].rfind("Time : ", 0), 0u);
    EXPECT_EQ(lines[7].rfind("Nodes : ", 0), 0u);
    // A nonzero node count shows that the searches really ran, rather than only being listed.
    EXPECT_NE(lines[7], "Nodes : 0");
    EXPECT_EQ(lines[8].rfind("Average speed : ", 0), 0u);
    engine->init(1);  // the benchmark released it
}

TEST_F(ToolsSuiteOnEngine, BenchmarkWithoutUsableLinesFallsBackToTheBuiltInSeries) {
    // Every line is too short to use, so readBenchmarkFile returns nothing and the 24 built-in
    // positions run instead.
    std::string file = dir.write("short.epd", "a\nb\n\nc");  // lines of 1 and 2 characters
    BenchmarkSettings settings;
    settings.hashMb = 0;     // raised to 1
    settings.threads = 0;    // raised to 1
    settings.value = 1;
    settings.fileName = file;
    EXPECT_EQ(benchmarkPositions().size(), 24u);
    EXPECT_TRUE(readBenchmarkFile(file).empty());
    EXPECT_TRUE(readBenchmarkFile(dir.file("absent")).empty());
    CapturedOutput out;
    EXPECT_EQ(runBenchmark(*engine, console, settings, out.file()), 1);
    std::string text = out.text();
    EXPECT_EQ(text.rfind("Hash table size : 1 Mb\nSearch depth : 1\nNumber of threads : 1\n", 0),
              0u);
    EXPECT_NE(text.find("position 24 / 24\n"), std::string::npos);
    // The average depth line appears only in time mode, as the last test checks.
    EXPECT_EQ(text.find("Average depth"), std::string::npos);
    engine->init(1);
}

TEST_F(ToolsSuiteOnEngine, BenchmarkReportsItsDepthHeldTo128) {
    // A mated side has no move to search, so even this depth ends at once.
    std::string file = dir.write("mated.epd", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1\n");
    BenchmarkSettings settings;
    settings.hashMb = 1;
    settings.value = 500;
    settings.fileName = file;
    CapturedOutput out;
    EXPECT_EQ(runBenchmark(*engine, console, settings, out.file()), 1);
    // The requested 500 is reported as 128, while the engine's depthLimit ends at 127, the same
    // ceiling tools::setDepthLimit applies.
    EXPECT_EQ(out.text().rfind("Hash table size : 1 Mb\nSearch depth : 128\n", 0), 0u);
    EXPECT_EQ(engine->depthLimit, 127);
    engine->init(1);
}

TEST_F(ToolsSuiteOnEngine, BenchmarkNodesAreTheSameOnEveryRun) {
    BenchmarkSettings settings;
    settings.hashMb = 1;
    // With no fileName set, both runs use the built-in series at depth 3.
    settings.value = 3;
    auto nodesLine = [&]() {
        CapturedOutput out;
        runBenchmark(*engine, console, settings, out.file());
        // The engine is initialised again after each run, so the second run starts from a fresh
        // engine. Equal node lines then show the count does not depend on earlier runs.
        engine->init(1);
        for (const std::string& line : splitLines(out.text())) {
            if (line.rfind("Nodes : ", 0) == 0) return line;
        }
        return std::string("no nodes line");
    };
    std::string first = nodesLine();
    EXPECT_NE(first, "no nodes line");
    EXPECT_EQ(nodesLine(), first);
}

TEST_F(ToolsSuiteOnEngine, BenchmarkInTimeModeEndsWithTheDepthLine) {
    std::string file = dir.write("one.epd", std::string(startFen) + "\n");
    BenchmarkSettings settings;
    settings.hashMb = 1;
    settings.timeMode = true;
    // In time mode a value of 0 is shown as one second.
    settings.value = 0;  // one second
    settings.fileName = file;
    CapturedOutput out;
    EXPECT_EQ(runBenchmark(*engine, console, settings, out.file()), 1);
    std::string text = out.text();
    EXPECT_EQ(text.rfind("Hash table size : 1 Mb\nSearch time : 1 s\n", 0), 0u);
    size_t at = text.rfind("Average depth = ");
    ASSERT_NE(at, std::string::npos);
    // find from that point returns npos, so the average depth text is the last thing written.
    EXPECT_EQ(text.find('\n', at), std::string::npos);  // no newline after it
    engine->init(1);
}
