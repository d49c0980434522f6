// The real program where its writes fail: under a file-size limit (ulimit -f,
// set in the child it starts), with its standard output on a device that
// takes nothing, and with its standard output closed. A write past the limit
// must fail like any other write, not end the program: the book builder
// refuses the book with its message and the old book whole, the log stops
// while the game goes on, a tool whose report was lost says so, with the
// cause, and exits 1, and a protocol session whose answers cannot be
// delivered ends as when the GUI has gone. A closed standard output is not
// taken over by a file the program opens.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools_test_support.h"

using tools_test::ProgramRun;
using tools_test::RunSetup;
using tools_test::TempDir;
using tools_test::countOccurrences;
using tools_test::programPath;
using tools_test::readFile;
using tools_test::testData;

namespace {

const char* const oldBook = "the book built before, which a failed build must leave as it was\n";

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

long long fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (long long)status.st_size : -1;
}

std::string uciSession(int isreadyCount, const std::string& last) {
    std::string input = "uci\n";
    for (int i = 0; i < isreadyCount; i++) input += "isready\n";
    return input + last;
}

// In place of an output file: standard output closed.
constexpr const char* closedOutput = "(closed)";

struct WriteLimitCase {
    const char* name;
    std::vector<std::string> args;
    const char* config;      // vorlix.ini, or null for none
    std::string input;
    bool inputStaysOpen;
    const char* outputFile;  // in the test's directory, a device or closedOutput; null: collected
    rlim_t fileSizeLimit;
    int exitStatus;
    const char* errors;      // standard error, whole
    // Checks what the run left: the output, the files.
    std::function<void(const ProgramRun&, const TempDir&)> leaves;
};

void PrintTo(const WriteLimitCase& c, std::ostream* os) { *os << c.name; }

class WriteLimits : public testing::TestWithParam<WriteLimitCase> {};

TEST_P(WriteLimits, FailTheWriteWithoutEndingTheProgram) {
    const WriteLimitCase& c = GetParam();
    TempDir dir;
    // Every run starts beside a book, which only a build that succeeds may
    // replace, and an empty test suite.
    dir.write("book.bin", oldBook);
    dir.write("empty.epd", "");
    if (c.config != nullptr) dir.write("vorlix.ini", c.config);
    RunSetup setup;
    setup.seconds = 30;
    setup.input = c.input;
    setup.inputStaysOpen = c.inputStaysOpen;
    if (c.outputFile == closedOutput)
        setup.outputClosed = true;
    else if (c.outputFile != nullptr)
        setup.outputFile = c.outputFile[0] == '/' ? c.outputFile : dir.file(c.outputFile);
    setup.fileSizeLimit = c.fileSizeLimit;

    const ProgramRun run = tools_test::runProgram(programPath(), c.args, dir.path(), setup);

    ASSERT_FALSE(run.timedOut) << "the program did not end";
    EXPECT_EQ(run.signal, 0) << "the program was killed";
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.errors, c.errors);
    if (c.leaves) c.leaves(run, dir);
    EXPECT_EQ(readFile(dir.file("book.bin")), oldBook);
}

void leavesNoPartialBook(const ProgramRun&, const TempDir& dir) {
    // The new book was begun in a file of its own beside the old one: gone.
    std::vector<std::string> files = filesIn(dir.path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"book.bin", "empty.epd"}));
}

const WriteLimitCase writeLimitCases[] = {
    {"NewBookBeyondTheLimit",
     {"-buildbook", testData("kasparov-deep-blue-1997.pgn"), "book.bin", "20", "1"},
     nullptr, "", false, nullptr, 1000, 1,
     "build opening book : cannot write book.bin (File too large)\n", leavesNoPartialBook},
    {"PerftReportBeyondTheLimit", {"-perft", "4"}, nullptr, "", false, "out.txt", 16, 1,
     "perft : cannot write standard output (File too large)\n",
     [](const ProgramRun&, const TempDir& dir) { EXPECT_EQ(fileSize(dir.file("out.txt")), 16); }},
    {"PerftReportOnAFullDevice", {"-perft", "4"}, nullptr, "", false, "/dev/full", RLIM_INFINITY, 1,
     "perft : cannot write standard output (No space left on device)\n", nullptr},
    {"DivideReportOnAFullDevice", {"-divide", "3"}, nullptr, "", false, "/dev/full", RLIM_INFINITY, 1,
     "divide : cannot write standard output (No space left on device)\n", nullptr},
    // The two tools that flush their report as they go: a flush that failed
    // must not hide the cause from the last one.
    {"BenchmarkReportOnAFullDevice", {"-benchmark", "1", "1", "depth", "1"}, nullptr, "", false,
     "/dev/full", RLIM_INFINITY, 1,
     "benchmark : cannot write standard output (No space left on device)\n", nullptr},
    {"EmptyTestSuiteReportOnAFullDevice", {"-testsuite", "1", "1", "depth", "1", "empty.epd"},
     nullptr, "", false, "/dev/full", RLIM_INFINITY, 1,
     "testsuite : cannot write standard output (No space left on device)\n", nullptr},
    // The log, the one file opened before the report, must not become the
    // report's descriptor: the count reaches it only as the log's own lines.
    {"PerftReportToAClosedOutput", {"-perft", "3"}, "LogLevel=255\n", "", false, closedOutput,
     RLIM_INFINITY, 1, "perft : cannot write standard output (Bad file descriptor)\n",
     [](const ProgramRun&, const TempDir& dir) {
         const std::string log = readFile(dir.file("logfile.txt"));
         EXPECT_NE(log.find(">> Nodes = 8902\n"), std::string::npos) << log;
         EXPECT_EQ(log.find("\nNodes = 8902\n"), std::string::npos) << log;
         EXPECT_NE(log.find("End.\n"), std::string::npos) << log;
     }},
    // The whole dialogue is logged: the log reaches the limit early on, and
    // the game goes on to its answer (the end of input lets the bounded
    // search finish).
    {"LogBeyondTheLimit", {}, "LogLevel=255\n", uciSession(1500, "position startpos\ngo depth 6\n"),
     false, nullptr, 30000, 0,
     "log file logfile.txt cannot be written (File too large): logging stopped\n",
     [](const ProgramRun& run, const TempDir& dir) {
         EXPECT_EQ(countOccurrences(run.output, "readyok\n"), 1500);
         EXPECT_EQ(countOccurrences(run.output, "\nbestmove "), 1);
         EXPECT_EQ(fileSize(dir.file("logfile.txt")), 30000);
     }},
    // A GUI that is still there but gets no answer: the session ends at
    // once, with no command of the GUI's own to end it.
    {"SessionOutputBeyondTheLimit", {}, nullptr, "uci\nisready\n", true, "out.txt", 100, 0, "",
     [](const ProgramRun&, const TempDir& dir) { EXPECT_EQ(fileSize(dir.file("out.txt")), 100); }},
    {"SessionOutputOnAFullDevice", {}, nullptr, "uci\nisready\n", true, "/dev/full", RLIM_INFINITY, 0,
     "", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteLimits, testing::ValuesIn(writeLimitCases),
                         [](const testing::TestParamInfo<WriteLimitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
