#include "app/startup.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "foundation/build_config.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/main_stack.h"
#include "foundation/out_of_memory.h"
#include "foundation/standard_output.h"
#include "protocol/gui_io.h"
#include "protocol/input_thread.h"
#include "protocol/protocol_detector.h"
#include "search/engine.h"

namespace {

int clampInt(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

bool processorSupportsBuild() {
#if defined(VORLIX_HW_POPCNT)
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt");
#else
    return true;
#endif
}

void holdStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int ends[2];
        if (pipe(ends) != 0) return;
        close(ends[1]);
        if (ends[0] != fd) {
            dup2(ends[0], fd);
            close(ends[0]);
        }
    }
}

bool raiseStackLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < programStackBytes) {
        limit.rlim_cur = programStackBytes;
        if (setrlimit(RLIMIT_STACK, &limit) != 0) {
            logger.log(LogWarning, "unable to set program stack limit");
            return false;
        }
    }
    return true;
}

namespace {

// One key of the configuration file: its setting, the value a file without
// the key gives (for some keys not the built-in default: no Hash line means
// a 1 MB table) and the range the value is kept in. A numeric key has
// `number`, a file name `text`.
struct SettingKey {
    const char* name;
    int32_t EngineSettings::*number;
    std::string EngineSettings::*text;
    int32_t absent;
    int32_t low;
    int32_t high;
    const char* absentText;
};

constexpr SettingKey numberKey(const char* name, int32_t EngineSettings::*field, int32_t absent,
                               int32_t low = INT32_MIN, int32_t high = INT32_MAX) {
    return {name, field, nullptr, absent, low, high, nullptr};
}

constexpr SettingKey textKey(const char* name, std::string EngineSettings::*field,
                             const char* absent) {
    return {name, nullptr, field, 0, 0, 0, absent};
}

// The one list of the file's keys, in the order they are read: the reader
// keeps the lines of these keys only, and each is read into its setting
// from here, so that a key cannot be known to one and missing from the other.
const SettingKey settingKeys[] = {
    numberKey("Hash", &EngineSettings::hashMb, 0, 1, build::maxHashMb),
    numberKey("Book", &EngineSettings::book, 0),
    textKey("BookFile", &EngineSettings::bookFile, "vorlixbook-20.bin"),
    numberKey("BookSelectivity", &EngineSettings::bookSelectivity, 100, 1, 100),
    numberKey("UseStrength", &EngineSettings::useStrength, 0),
    // Kept within the range the UCI_Elo option announces.
    numberKey("StrengthELO", &EngineSettings::strengthElo, 2700, 1000, 2700),
    numberKey("MaxThreads", &EngineSettings::maxThreads, 1, 1, 64),
    numberKey("MinSplitDepth", &EngineSettings::minSplitDepth, 4, 1),
    numberKey("UsePersonality", &EngineSettings::usePersonality, 0),
    textKey("PersonalityFile", &EngineSettings::personalityFile, ""),
    numberKey("LogLevel", &EngineSettings::logLevel, 0),
    numberKey("LogFormat", &EngineSettings::logFormat, 0),
    numberKey("LogPID", &EngineSettings::logPid, 0),
    numberKey("UseNullMovePruning", &EngineSettings::useNullMovePruning, 1),
    numberKey("UseLMR", &EngineSettings::useLmr, 1),
    // Kept within the range the DrawScore option announces.
    numberKey("DrawScore", &EngineSettings::drawScore, 0, -100, 100),
    numberKey("UseInputThread", &EngineSettings::useInputThread, 1),
};

}  // namespace

bool readConfiguration(EngineSettings& s, const char* fileName) {
    std::vector<std::string> names;
    for (const SettingKey& key : settingKeys) names.push_back(key.name);
    Config config(names);
    if (!config.readFile(fileName)) return false;
    for (const SettingKey& key : settingKeys) {
        if (key.number != nullptr)
            s.*key.number = clampInt(config.getInt(key.name, key.absent), key.low, key.high);
        else
            s.*key.text = config.getString(key.name, key.absentText);
    }
    // The reduced strength's Elo counts only when reduced strength is asked
    // for, and never beside a personality.
    if (s.useStrength == 0) s.strengthElo = 2700;
    s.personalityInUse = s.usePersonality == 1;
    if (s.usePersonality != 0) s.strengthElo = 2700;
    return true;
}

std::string setUpLog(const EngineSettings& s) {
    logger.close();
    logger.levels.clear();
    logger.appendStandardLevels(unsigned(s.logLevel));
    logger.textFormat = s.logFormat == 0;
    logger.enabled = s.logLevel != 0;
    logger.withPid = s.logPid != 0;
    if (!logger.enabled) return std::string();
    std::string name = "logfile";
    if (logger.withPid) name += "_" + std::to_string(getpid());
    name += logger.textFormat ? Logger::textSuffix : Logger::htmlSuffix;
    // A log that cannot be created leaves the program running without one.
    return logger.openFile(name) ? name : std::string();
}

std::string buildDateText() { return std::string(__DATE__) + " at " + __TIME__; }

void installProtocolDetector(Engine& engine) {
    if (engine.protocol != nullptr) {
        engine.listener = &engine.nullListener;
        delete engine.protocol;
    }
    ProtocolDetector* detector = new ProtocolDetector(engine);
    detector->console.muted = false;
    engine.quitRequested = false;
    engine.protocol = detector;
    detector->start();
}

bool startInputThread(Engine& engine, size_t stackBytes) {
    engine.searchRequested = false;
    InputThread* thread = new InputThread(engine);
    engine.inputThread = thread;
    if (thread->start(stackBytes)) return true;
    // Nobody else would ever read the GUI's commands: the main thread does.
    delete thread;
    engine.inputThread = nullptr;
    engine.inputThreadInUse = false;
    engine.settings.useInputThread = 0;
    logger.log(LogWarning, "reading the input on the main thread");
    return false;
}

void prepareMainStackForSearch() {
    if (!growMainStack(threadStackBytes)) exitOutOfMemory("Search stack");
}

int runProtocolLoop(Engine& engine) {
    prepareMainStackForSearch();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A search without the input thread asks the operating system whether a
    // command waits; a line already sitting in a stdio buffer would be
    // invisible to it, so standard input is read without one.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // The banner goes first, so that it never stands among the answer to
    // the GUI's first command.
    sendToGui(engine, "%s %s (%s) by %s", build::engineName, build::engineVersion,
              build::wordSizeText, build::engineAuthor);
    engine.inputThreadInUse = engine.settings.useInputThread != 0;
    if (engine.inputThreadInUse) startInputThread(engine, threadStackBytes);

    if (engine.inputThreadInUse) {
        while (engine.serveSearchRequest()) {
        }
    } else {
        while (!engine.quitRequested.load()) {
            if (readAndDispatchInput(engine) == 0) {
                handleEndOfInput(engine);
                break;
            }
        }
    }
    return 0;
}

void orderlyStop(Engine& engine) {
    if (engine.searching.load()) engine.stopState = Aborted;
    engine.ponderAllowed = false;
    engine.ponderEnabled = 0;
    engine.ponderSearch = false;
    engine.release();
}

void shutDown(Engine& engine) {
    if (engine.inputThread != nullptr) {
        // It has left its loop: only its own "quit" ends the protocol loop.
        engine.inputThread->join();
        delete engine.inputThread;
        engine.inputThread = nullptr;
    }
    engine.listener = &engine.nullListener;
    delete engine.protocol;
    engine.protocol = nullptr;
    logger.log(LogInfo, "End.");
    logger.close();
}

int runProgram(int argc, char** argv) {
    // A file-size limit (ulimit -f) would otherwise end the program without a
    // word at the write that crosses it: ignored, that write fails (EFBIG)
    // like any other, and the book builder, the log and the output report it.
    std::signal(SIGXFSZ, SIG_IGN);
    holdStandardDescriptors();
    raiseStackLimit();
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) args.push_back(argv[i]);

    Engine engine;
    const bool configRead = readConfiguration(engine.settings, configFileName);
    setUpLog(engine.settings);
    if (!configRead)
        logger.log(LogWarning, "Config file %s not found, using default parameters",
                   configFileName);
    logger.log(LogInfo, "%s %s %s", build::engineName, build::engineVersion, build::wordSizeText);
    logger.log(LogInfo, "Compiled on %s", buildDateText().c_str());

    installProtocolDetector(engine);
    ConsoleListener& console = static_cast<ProtocolDetector*>(engine.protocol)->console;

    // A tool that ends with status 0 leaves the engine to the orderly stop;
    // the others have released it already or leave it to its destructor.
    int status = 0;
    const bool toolRan = runCommandLine(engine, console, args, status);
    if (!toolRan) status = runProtocolLoop(engine);
    // A tool's report that did not reach its file is a failed run. (A
    // protocol session whose output failed has ended as when the GUI goes.)
    const bool reportLost = toolRan && !flushStandardOutput();
    if (status == 0) orderlyStop(engine);
    shutDown(engine);
    if (reportLost) {
        std::fprintf(stderr, "%s : cannot write standard output (%s)\n", args[0].c_str() + 1,
                     std::strerror(standardOutputError()));
        status = 1;
    }
    return status;
}
