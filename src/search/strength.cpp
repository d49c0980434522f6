// Search limits: the poll of the main search thread, the hand-off of search
// requests to the main thread, and the reduced playing strength.

#include <unistd.h>

#include <algorithm>

#include "foundation/log.h"
#include "search/engine.h"

bool Engine::nodeLimitReached() {
    uint64_t total = 0;
    for (const SearchThread* thread : threadPool.threads)
        total += thread->nodes.load(std::memory_order_relaxed);
    return total >= nodeLimit;
}

int Engine::stopFromPoll() {
    {
        std::lock_guard<Mutex> held(threadPool);
        stopState.store(Stopped, std::memory_order_relaxed);
    }
    return 0;
}

namespace {
constexpr uint32_t QuickCheckPolls = 1024;
}  // namespace

int Engine::poll() {
    if (stopState.load(std::memory_order_relaxed) != Running) return 0;
    // Load and store rather than an atomic increment: only the main thread
    // counts, and a ponder hit on the input thread merely forces a full check.
    const uint32_t count = pollCounter.load(std::memory_order_relaxed) + 1;
    pollCounter.store(count, std::memory_order_relaxed);
    const bool pondering = ponderSearch.load(std::memory_order_relaxed);

    if (count < pollInterval) {
        if (!pondering && limitedBy(Nodes) && nodeLimitReached()) return stopFromPoll();
        // A full check every QuickCheckPolls polls as well: pollInterval
        // nodes of the main thread take tens of milliseconds in the 32-bit
        // builds or on busy cores, which a fast clock cannot spare, nor a
        // GUI waiting for the answer to "stop" or "ponderhit" without the
        // input thread. The check costs a clock read (and a select).
        if (count % QuickCheckPolls != 0) return 1;
    }

    pollCounter.store(0, std::memory_order_relaxed);
    // Every limit given counts; an infinite search has none.
    if (!pondering) {
        if (limitedBy(Nodes) && nodeLimitReached()) return stopFromPoll();
        // Compared as doubles: truncating a long elapsed time to 32 bits
        // would overflow.
        if ((limitedBy(MoveTime) || limitedBy(Clock)) &&
            searchTimer.elapsed() >= double(timeBudget))
            return stopFromPoll();
    }

    if (inputThreadInUse) return 1;
    listener->pollInput(InputWait::None);
    return stopState.load(std::memory_order_relaxed) == Running ? 1 : 0;
}

int Engine::pollFully() {
    pollCounter.store(pollInterval, std::memory_order_relaxed);
    return poll();
}

namespace {
constexpr double SlowDownMicros = 20000.0;
// Longest sleep between two looks at the stop state and the clock.
constexpr double WatchMicros = 1000.0;
}  // namespace

void Engine::slowDown(bool mainThread) {
    const double wakeAt = searchTimer.elapsed() + SlowDownMicros;
    for (;;) {
        // A ponder hit makes the time limit count from the next look on.
        const bool timed = !ponderSearch.load(std::memory_order_relaxed) &&
                           (limitedBy(MoveTime) || limitedBy(Clock));
        if (mainThread) {
            // The full check of every pollInterval-th node: the limits, and
            // the input when no input thread reads it.
            if (pollFully() == 0) return;
        } else {
            if (stopState.load(std::memory_order_relaxed) != Running) return;
            // The main thread, waiting at a split point, looks at the clock
            // only between its own steps: whoever sees the time run out
            // first ends the search.
            if (timed && searchTimer.elapsed() >= double(timeBudget)) {
                stopFromPoll();
                return;
            }
        }
        const double now = searchTimer.elapsed();
        if (now >= wakeAt) return;
        double pause = std::min(wakeAt - now, WatchMicros);
        if (timed) pause = std::min(pause, double(timeBudget) - now);
        if (pause < 1.0) pause = 1.0;
        usleep(useconds_t(pause));
    }
}

void Engine::setStrength(int elo) {
    struct Anchor {
        int elo;
        int nodesPerSecond;
    };
    static const Anchor anchors[] = {{2000, 150000},  {2100, 250000},  {2200, 400000},
                                     {2300, 600000},  {2400, 800000},  {2500, 1000000},
                                     {2600, 2000000}, {2700, 6000000}};
    evalParams.elo = elo;
    if (elo > 2700) {
        evalParams.elo = 2700;
        evalParams.reducedStrength = false;
        return;
    }
    if (elo < 1000) {
        evalParams.reducedStrength = true;
        evalParams.elo = 1000;
        logger.log(LogInfo, "using reduced strength : %d ELO", 1000);
        npsLimit = 150000;
        return;
    }
    if (elo == 2700) {
        evalParams.reducedStrength = false;
        return;
    }
    evalParams.reducedStrength = true;
    logger.log(LogInfo, "using reduced strength : %d ELO", elo);
    if (elo < 2000) {
        npsLimit = 150000;
        return;
    }
    for (int k = 0; k + 1 < 8; k++) {
        const Anchor& low = anchors[k];
        const Anchor& high = anchors[k + 1];
        if (elo >= low.elo && elo < high.elo) {
            const int32_t rate = low.nodesPerSecond + (elo - low.elo) *
                                                          (high.nodesPerSecond - low.nodesPerSecond) /
                                                          (high.elo - low.elo);
            npsLimit = uint64_t(rate);
            return;
        }
    }
}

void Engine::startSearch(int ponder) {
    bool serveHere;
    {
        std::lock_guard<Mutex> held(mutex);
        ponderArg = ponder;
        searchRequested = true;
        // Armed here, under the mutex, not when the search starts: a stop
        // sent right after the request lands on this state and is kept. A
        // request made while a search is still in hand must not revive that
        // search; the next search then arms itself.
        requestArmed = !requestInService && !searching;
        if (requestArmed) stopState.store(Running, std::memory_order_relaxed);
        condition.signal();
        // Without an input thread the caller serves the request itself,
        // unless it is already inside a search (a request made from the
        // search's own input poll): then it is kept and served once that
        // search has returned.
        serveHere = settings.useInputThread == 0 && !requestInService && !searching;
    }
    if (serveHere)
        while (runRequestedSearch(false)) {
        }
}

bool Engine::runRequestedSearch(bool wait) {
    int ponder;
    bool armed;
    {
        std::unique_lock<Mutex> held(mutex);
        if (wait)
            while (!searchRequested && !quitRequested) condition.wait(held);
        if (!searchRequested || quitRequested) return false;
        ponder = ponderArg;
        armed = requestArmed;
        searchRequested = false;
        requestInService = true;
    }

    think(ponder, armed);

    std::lock_guard<Mutex> held(mutex);
    requestInService = false;
    return true;
}

bool Engine::serveSearchRequest() {
    runRequestedSearch(true);
    return !quitRequested;
}

void Engine::requestQuit() {
    std::lock_guard<Mutex> held(mutex);
    quitRequested = true;
    searchRequested = false;
    condition.signal();
}

bool Engine::searchActive() {
    std::lock_guard<Mutex> held(mutex);
    return searchRequested || requestInService || searching;
}

void Engine::waitForEndingCommand() {
    auto waiting = [this] {
        if (stopState.load(std::memory_order_relaxed) != Running) return false;
        return searchLimits == Infinite || ponderSearch.load(std::memory_order_relaxed);
    };
    if (protocolKind == 0) return;
    if (inputThreadInUse) {
        // The commands' thread changes the state first and wakes us after,
        // under the mutex: a change made before the wait starts is seen by
        // the test, one made after it comes with a wake-up.
        std::unique_lock<Mutex> held(mutex);
        while (waiting()) commandCondition.wait(held);
        return;
    }
    // This thread is the reader: it sleeps until a line is waiting (or the
    // input has ended, which stops an endless search) and dispatches it.
    while (waiting()) listener->pollInput(InputWait::UntilInput);
}

void Engine::wakeSearch() {
    std::lock_guard<Mutex> held(mutex);
    commandCondition.signal();
}
