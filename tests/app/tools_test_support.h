#pragma once
// Support for the command-line tool tests: a temporary directory with files
// written into it, output captured from a FILE*, and the real program run
// with arguments in a directory of its own, its standard output read with a
// time limit so that a hang fails the test instead of blocking the run.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace tools_test {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vorlix_tools_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        if (path_ != "/tmp") (void)std::system(command.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream out(file(name), std::ios::binary);
        out << content;
        return file(name);
    }

private:
    std::string path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A FILE* whose contents can be read back as a string.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {}
    ~CapturedOutput() {
        if (file_ != nullptr) std::fclose(file_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string result;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) result.append(buffer, n);
        return result;
    }

private:
    FILE* file_;
};

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline int countOccurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

struct ProgramRun {
    std::string output;
    std::string errors;  // standard error
    int exitStatus = -1;  // -1: killed by a signal or by the time limit
    int signal = 0;       // the signal that ended the program, if one did
    bool timedOut = false;
};

// How the program is started, beyond its arguments.
struct RunSetup {
    int seconds = 60;
    std::string input;  // what standard input holds
    // Standard input is a pipe that stays open after `input` until the
    // program ends, as a GUI that says nothing more keeps it (`input` must
    // fit the pipe); otherwise it ends after `input`.
    bool inputStaysOpen = false;
    // Standard output goes to this file (created or emptied, or a device
    // such as /dev/full) instead of being collected.
    std::string outputFile;
    // Standard output is closed when the program starts.
    bool outputClosed = false;
    // The program's file-size limit (ulimit -f), in bytes.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // The program's address-space limit (ulimit -v), in bytes.
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    // The program's data limit (ulimit -d), in bytes.
    rlim_t dataLimit = RLIM_INFINITY;
};

namespace detail {

// Reads whatever `fd` has into `text`; false once it has ended.
inline bool drain(int fd, std::string& text) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    text.append(buffer, size_t(n));
    return true;
}

}  // namespace detail

// Runs `program` with `args` in `directory` as `setup` says, collecting its
// standard output and standard error until it exits or `setup.seconds`
// pass (it is then killed).
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory, const RunSetup& setup) {
    ProgramRun run;
    const launch::ProgramLaunch launcher(program, args);
    const std::string inputFile = directory + "/.program_input";
    if (!setup.inputStaysOpen) {
        std::ofstream inputText(inputFile, std::ios::binary);
        inputText << setup.input;
    }
    int outputPipe[2], errorPipe[2], inputPipe[2] = {-1, -1};
    if (pipe(outputPipe) != 0 || pipe(errorPipe) != 0) return run;
    if (setup.inputStaysOpen && pipe(inputPipe) != 0) return run;
    // A program that ends before it read its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    pid_t child = fork();
    if (child == 0) {
        if (setup.outputFile.empty()) {
            dup2(outputPipe[1], 1);
        } else {
            const int outputFd = open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (outputFd < 0) _exit(126);
            dup2(outputFd, 1);
            close(outputFd);
        }
        dup2(errorPipe[1], 2);
        if (setup.inputStaysOpen) {
            dup2(inputPipe[0], 0);
            close(inputPipe[0]);
            close(inputPipe[1]);
        } else {
            const int inputFd = open(inputFile.c_str(), O_RDONLY);
            if (inputFd > 0) {
                dup2(inputFd, 0);
                close(inputFd);
            }
        }
        close(outputPipe[0]), close(outputPipe[1]), close(errorPipe[0]), close(errorPipe[1]);
        // Last, so that no descriptor opened above takes its number.
        if (setup.outputClosed) close(1);
        for (const auto& [resource, value] :
             {std::pair{RLIMIT_FSIZE, setup.fileSizeLimit}, std::pair{RLIMIT_AS, setup.addressSpaceLimit},
              std::pair{RLIMIT_DATA, setup.dataLimit}}) {
            const rlimit limit{value, value};
            if (value != RLIM_INFINITY && setrlimit(resource, &limit) != 0) _exit(126);
        }
        if (chdir(directory.c_str()) != 0) _exit(127);
        launcher.execInChild();
    }
    close(outputPipe[1]);
    close(errorPipe[1]);
    if (setup.inputStaysOpen) {
        close(inputPipe[0]);
        (void)!write(inputPipe[1], setup.input.data(), setup.input.size());
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.seconds);
    pollfd sources[2] = {{outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.output, &run.errors};
    while (sources[0].fd >= 0 || sources[1].fd >= 0) {
        const long long left = millisecondsLeft(deadline);
        if (left <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(sources, 2, int(left)) <= 0) continue;
        for (int i = 0; i < 2; i++) {
            if (sources[i].fd < 0 || sources[i].revents == 0) continue;
            if (!detail::drain(sources[i].fd, *texts[i])) {
                close(sources[i].fd);
                sources[i].fd = -1;
            }
        }
    }
    for (const pollfd& source : sources)
        if (source.fd >= 0) close(source.fd);
    int status = 0;
    waitpid(child, &status, 0);
    if (setup.inputStaysOpen) close(inputPipe[1]);
    if (!run.timedOut && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    std::remove(inputFile.c_str());
    return run;
}

// Runs `program` with `args` in `directory`, standard input reading `input`
// and then its end.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& directory, int seconds = 60,
                             const std::string& input = "") {
    RunSetup setup;
    setup.seconds = seconds;
    setup.input = input;
    return runProgram(program, args, directory, setup);
}

using ::programPath;

inline std::string testData(const std::string& name) {
    return std::string(VORLIX_TESTDATA_DIR) + "/" + name;
}

}  // namespace tools_test
