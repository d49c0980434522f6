// The real program where its writes fail: under a file-size limit (ulimit -f,
// set in the child it starts) and with its standard output on a device that
// takes nothing. A write past the limit must fail like any other write, not
// end the program: the book builder refuses the book with its message and the
// old book whole, the log stops while the game goes on, a tool whose report
// was lost says so and exits 1, and a protocol session whose answers cannot
// be delivered ends as when the GUI has gone.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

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

struct WriteLimitCase {
    const char* name;
    std::vector<std::string> args;
    const char* config;      // vorlix.ini, or null for none
    std::string input;
    bool inputStaysOpen;
    const char* outputFile;  // in the test's directory, or a device; null: collected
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
    // replace.
    dir.write("book.bin", oldBook);
    if (c.config != nullptr) dir.write("vorlix.ini", c.config);
    RunSetup setup;
    setup.seconds = 30;
    setup.input = c.input;
    setup.inputStaysOpen = c.inputStaysOpen;
    if (c.outputFile != nullptr)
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
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"book.bin"});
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
