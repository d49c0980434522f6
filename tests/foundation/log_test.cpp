#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/tools_test_support.h"
#include "foundation/log.h"

namespace {

constexpr unsigned allLevels = 0x7f;

std::string tempPath(const char* name) {
    return testing::TempDir() + "vorlix_log_" + std::to_string(getpid()) + "_" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A private logger on a temporary file, set up the way start-up sets up the
// global one.
class LogFile : public testing::Test {
protected:
    Logger log;
    std::string path;

    void open(bool text, unsigned levelMask, const char* name) {
        path = tempPath(name);
        log.textFormat = text;
        log.appendStandardLevels(levelMask);
        ASSERT_TRUE(log.openFile(path));
    }
    std::string closeAndRead() {
        log.close();
        return readFile(path);
    }
    void TearDown() override {
        log.close();
        if (!path.empty())
            remove(path.c_str());
    }
};

const std::string htmlHeaderPrefix =
    "<!DOCTYPE HTML>\n<html>\n<head>\n<title>";
const std::string htmlHeaderSuffix =
    "</title>\n"
    "<link href=\"html/style.css\" media=\"screen\" rel=\"stylesheet\" type=\"text/css\" />\n"
    "<script type=\"text/javascript\" src=\"html/logchess.js\"></script>\n"
    "</head>\n<body>\n<table id=\"tablelog\">\n";

std::string htmlFooter(const std::vector<unsigned>& counts) {
    static const char* names[] = {"INFO", "DEBUG", "TRACE", "WARNING", "ERROR", "CRITICAL", "GUI"};
    static const char* classes[] = {"info", "debug", "trace", "warning", "error", "critical", "gui"};
    std::string footer = "</table>\n<table id=\"logcount\">\n";
    for (int i = 0; i < 7; i++)
        footer += std::string("<tr><th><a href=\"#\" onclick=\"return showLevel('tablelog', '") +
                  classes[i] + "')\">" + names[i] + "</a></th><td>" + std::to_string(counts[i]) +
                  "</td></tr>\n";
    return footer + "</table>\n</body>\n</html>\n";
}

const std::string timestampPattern = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";

TEST_F(LogFile, TextLayoutLinesAndFooter) {
    open(true, allLevels, "text.txt");
    log.log(LogInfo, "hello %d", 42);
    log.log(LogWarning, "careful");
    log.log(LogGui, ">> %s", "readyok");
    log.log(LogGui, "<< %s", "<b>\"&amp;\"</b>");  // the text layout keeps it as it is
    const std::vector<std::string> lines = splitLines(closeAndRead());

    ASSERT_EQ(lines.size(), 4u + 1u + 7u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(timestampPattern + " INFO       hello 42")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(timestampPattern + " WARNING    careful")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(timestampPattern + " GUI        >> readyok")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(
        lines[3], std::regex(timestampPattern + " GUI        << <b>\"&amp;\"</b>")))
        << lines[3];
    EXPECT_EQ(lines[4], "");
    const char* footer[] = {"INFO = 1",  "DEBUG = 0",    "TRACE = 0", "WARNING = 1",
                            "ERROR = 0", "CRITICAL = 0", "GUI = 2"};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(lines[5 + i], footer[i]);
}

// The message and the file name are text, not markup: in the page the four
// characters that could open a tag, an attribute or an entity are entities.
TEST_F(LogFile, HtmlLayoutHeaderRowsAndFooter) {
    open(false, allLevels, "page<&\">.html");
    log.log(LogError, "bad <b>move</b> & \"more\"");
    const std::string text = closeAndRead();

    std::string escapedPath = path;
    escapedPath.replace(escapedPath.find("<&\">"), 4, "&lt;&amp;&quot;&gt;");
    const std::string header = htmlHeaderPrefix + escapedPath + htmlHeaderSuffix;
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << text;
    const std::string footer = htmlFooter({0, 0, 0, 0, 1, 0, 0});
    ASSERT_GE(text.size(), header.size() + footer.size());
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);

    const std::string row = text.substr(header.size(), text.size() - header.size() - footer.size());
    EXPECT_TRUE(std::regex_match(
        row, std::regex("<tr class=\"error\"><th>" + timestampPattern +
                        "</th><td>ERROR</td><td>bad &lt;b&gt;move&lt;/b&gt; &amp; &quot;more&quot;"
                        "</td></tr>\n")))
        << row;
}

// Only the GUI level on: every other level is neither written nor counted,
// yet the footer still lists all seven.
TEST_F(LogFile, OnlyEnabledLevelsAreWrittenAndCounted) {
    open(true, 1u << LogGui, "gui_only.txt");
    for (int level = 0; level < LogLevelCount; level++)
        log.log(level, "level %d", level);
    log.log(LogGui, "<< %s", "uci");
    log.log(7, "no such level");
    log.log(-1, "no such level");
    const std::vector<std::string> lines = splitLines(closeAndRead());

    ASSERT_EQ(lines.size(), 2u + 1u + 7u);
    EXPECT_NE(lines[0].find("GUI        level 6"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("GUI        << uci"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "INFO = 0");
    EXPECT_EQ(lines[9], "GUI = 2");
}

TEST_F(LogFile, NoLevelEnabledLeavesHeaderAndFooterOnly) {
    open(false, 0, "empty.html");
    log.log(LogInfo, "dropped");
    log.log(LogGui, "dropped");
    EXPECT_EQ(closeAndRead(),
              htmlHeaderPrefix + path + htmlHeaderSuffix + htmlFooter({0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LogFile, LoggingSwitchedOffWritesNothingAtAll) {
    open(true, allLevels, "off.txt");
    log.enabled = false;
    log.log(LogInfo, "dropped");
    EXPECT_EQ(closeAndRead(), "");
    EXPECT_EQ(log.levels[LogInfo].count, 0u);
}

TEST_F(LogFile, LongMessageIsCutAt4095Characters) {
    open(true, allLevels, "long.txt");
    const std::string message(5000, 'x');
    log.log(LogInfo, "%s", message.c_str());
    const std::vector<std::string> lines = splitLines(closeAndRead());
    const std::string& line = lines.at(0);
    const size_t start = line.find("INFO       ") + 11;
    EXPECT_EQ(line.size() - start, 4095u);
    EXPECT_EQ(line.find_first_not_of('x', start), std::string::npos);
}

TEST_F(LogFile, CloseTwiceWritesFooterOnce) {
    open(true, allLevels, "twice.txt");
    log.log(LogInfo, "one");
    log.close();
    const std::string once = readFile(path);
    log.close();
    log.log(LogInfo, "after close");  // no file: nothing happens
    EXPECT_EQ(readFile(path), once);
    EXPECT_EQ(splitLines(once).size(), 1u + 1u + 7u);
}

TEST(Logger, CloseAndLogBeforeAnyFileAreHarmless) {
    Logger log;
    log.log(LogInfo, "no levels, no file");
    log.appendStandardLevels(allLevels);
    log.log(LogInfo, "no file");
    log.close();
    log.close();
    EXPECT_EQ(log.levels[LogInfo].count, 0u);
}

TEST(Logger, UnwritableFileLeavesLoggingSilent) {
    Logger log;
    log.appendStandardLevels(allLevels);
    EXPECT_FALSE(log.openFile("/nonexistent-directory/for/sure/logfile.html"));
    EXPECT_EQ(log.file, nullptr);
    log.log(LogInfo, "silently dropped");
    EXPECT_EQ(log.levels[LogInfo].count, 0u);
}

// A log the system stops taking (a full disk, a file-size limit) is given up
// at the first line that fails, with one line on standard error, instead of
// failing again at every line, or going on with a hole once there is room.
TEST(Logger, AFailedWriteStopsLoggingWithOneLineOnStandardError) {
    Logger log;
    log.textFormat = true;
    log.appendStandardLevels(allLevels);
    log.fileName = "logfile.txt";
    log.file = std::fopen("/dev/full", "w");
    ASSERT_NE(log.file, nullptr);
    testing::internal::CaptureStderr();
    log.log(LogInfo, "the first line fails");
    EXPECT_EQ(log.file, nullptr);
    log.log(LogInfo, "nothing more is tried");
    log.close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "log file logfile.txt cannot be written (No space left on device): logging stopped\n");
}

// Only a regular file takes the log: a FIFO or a directory under its name is
// refused at once, so start-up neither blocks in the open nor writes where it
// should not.
TEST(Logger, NameThatIsNotARegularFileIsRefusedWithoutWaiting) {
    struct Case { const char* name; int (*make)(const char*); };
    const Case cases[] = {
        {"fifo", [](const char* path) { return mkfifo(path, 0600); }},
        {"directory", [](const char* path) { return mkdir(path, 0700); }},
    };
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.name);
        const std::string path = tempPath(kind.name);
        ASSERT_EQ(kind.make(path.c_str()), 0);
        Logger log;
        log.appendStandardLevels(allLevels);
        auto opened = std::async(std::launch::async, [&] { return log.openFile(path); });
        if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Free the blocked open by opening the FIFO's other end.
            std::ifstream reader(path);
            opened.wait();
            ADD_FAILURE() << "the open waited on the FIFO";
        } else {
            EXPECT_FALSE(opened.get());
        }
        log.close();
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
        remove(path.c_str());
    }
}

// Several threads log at once: every line must come out whole and the
// counters must be exact. In the HTML layout a row is written in several
// pieces around the entities of its message, which must not interleave
// either.
constexpr int threadCount = 4;
constexpr int linesPerThread = 500;

// Thread t logs lines of the payload `unit` with its '*' replaced by the
// letter 'a' + t, 100 times over, alternately at INFO and GUI.
void logFromThreads(Logger& log, const std::string& unit) {
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; t++)
        threads.emplace_back([&log, &unit, t] {
            std::string piece = unit;
            piece[piece.find('*')] = char('a' + t);
            std::string payload;
            for (int i = 0; i < 100; i++) payload += piece;
            for (int i = 0; i < linesPerThread; i++)
                log.log(t % 2 == 0 ? LogInfo : LogGui, "thread %d line %d %s", t, i,
                        payload.c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(log.levels[LogInfo].count, uint64_t(linesPerThread * threadCount / 2));
    EXPECT_EQ(log.levels[LogGui].count, uint64_t(linesPerThread * threadCount / 2));
}

// Checks the threads' lines, `first` to `first` + all lines, against
// `pattern`, whose group 1 is the thread number and group 2 the payload.
void expectWholeLines(const std::vector<std::string>& lines, size_t first,
                      const std::regex& pattern, const std::string& unit) {
    ASSERT_GE(lines.size(), first + size_t(threadCount * linesPerThread));
    std::vector<int> perThread(threadCount, 0);
    for (size_t i = first; i < first + size_t(threadCount * linesPerThread); i++) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, pattern)) << lines[i];
        const int t = std::stoi(match[1]);
        std::string piece = unit;
        piece.replace(piece.find('*'), 1, 1, char('a' + t));
        std::string payload;
        for (int k = 0; k < 100; k++) payload += piece;
        EXPECT_EQ(match[2].str(), payload);
        perThread[t]++;
    }
    for (int count : perThread)
        EXPECT_EQ(count, linesPerThread);
}

TEST_F(LogFile, ConcurrentLoggingKeepsLinesWholeAndCountsExact) {
    open(true, allLevels, "concurrent.txt");
    logFromThreads(log, "*<");
    const std::vector<std::string> lines = splitLines(closeAndRead());
    ASSERT_EQ(lines.size(), size_t(threadCount * linesPerThread) + 1 + 7);
    expectWholeLines(lines, 0,
                     std::regex(timestampPattern +
                                " (?:INFO      |GUI       ) thread (\\d) line \\d+ (.*)"),
                     "*<");
    EXPECT_EQ(lines[threadCount * linesPerThread + 1 + LogInfo], "INFO = 1000");
    EXPECT_EQ(lines[threadCount * linesPerThread + 1 + LogGui], "GUI = 1000");
}

TEST_F(LogFile, ConcurrentHtmlRowsStayWhole) {
    open(false, allLevels, "concurrent.html");
    logFromThreads(log, "*<");
    const std::vector<std::string> lines = splitLines(closeAndRead());
    const size_t headerLines = 9;
    ASSERT_EQ(lines.size(), headerLines + size_t(threadCount * linesPerThread) + 5 + 7);
    expectWholeLines(lines, headerLines,
                     std::regex("<tr class=\"(?:info|gui)\"><th>" + timestampPattern +
                                "</th><td>(?:INFO|GUI)</td><td>thread (\\d) line \\d+ "
                                "(.*)</td></tr>"),
                     "*&lt;");
}

// The program logs what the GUI sends, what it answers and what a PGN file
// holds. In the HTML log none of that may become markup a browser would run;
// the text log keeps it as it came.
TEST(LogOfTheProgram, MarkupFromOutsideIsTextInTheHtmlLog) {
    const std::string guiInput =
        "uci\n<script>alert(\"1\")</script>\nposition fen <img src=x onerror=alert(2)>\nquit\n";
    struct Case {
        const char* name;
        bool html;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> logged;  // each must stand in the log as it is
    };
    const Case cases[] = {
        {"GUI lines, HTML", true, {}, guiInput,
         {"<td>&lt;&lt; &lt;script&gt;alert(&quot;1&quot;)&lt;/script&gt;</td>",
          "<td>&lt;&lt; position fen &lt;img src=x onerror=alert(2)&gt;</td>",
          "<td>Invalid FEN string : '&lt;img src=x onerror=alert(2)&gt;'</td>",
          "<td>&gt;&gt; info string Illegal position: &lt;img src=x onerror=alert(2)&gt;</td>"}},
        {"PGN tag, HTML", true, {"-buildbook", "games.pgn", "book.bin", "10", "1"}, "",
         {"<td>Invalid FEN string : '&lt;script&gt;alert(3)&lt;/script&gt;'</td>"}},
        {"GUI lines, text", false, {}, guiInput,
         {" << <script>alert(\"1\")</script>\n",
          " << position fen <img src=x onerror=alert(2)>\n",
          " Invalid FEN string : '<img src=x onerror=alert(2)>'\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools_test::TempDir dir;
        dir.write("vorlix.ini",
                  std::string("LogLevel=-1\nLogFormat=") + (c.html ? "1" : "0") + "\n");
        dir.write("games.pgn",
                  "[Event \"x\"]\n[FEN \"<script>alert(3)</script>\"]\n\n1. e4 e5 *\n");
        const tools_test::ProgramRun run =
            tools_test::runProgram(tools_test::programPath(), c.args, dir.path(), 60, c.input);
        ASSERT_FALSE(run.timedOut);
        const std::string log = readFile(dir.file(c.html ? "logfile.html" : "logfile.txt"));
        ASSERT_FALSE(log.empty());
        for (const std::string& text : c.logged)
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        if (c.html) {
            // The header's own script tag is the page's only one.
            EXPECT_EQ(tools_test::countOccurrences(log, "<script"), 1) << log;
            EXPECT_EQ(log.find("<img"), std::string::npos) << log;
        }
    }
}

}  // namespace
