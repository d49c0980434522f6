/*
 * Checks how Engine::poll decides that a search goes on (returns 1) or stops (returns 0 and sets
 * stopState to Stopped), and what setStrength sets. PollTest puts a four-thread engine into the
 * state just after a search starts, without running one. Node limits are checked at every poll,
 * summed over all threads. Time is checked only at full checks, or under Clock every 1024 polls.
 * Standard input is read through the listener only at full checks and only when there is no input
 * thread. A ponder search ignores every limit, and Depth mode never stops by poll.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "search/engine.h"
#include "support/log_capture.h"

namespace {

// Counts pollInput calls and, when given a target and a non-Running state, sets that state on the
// target as a stop command read from input would.
class InputCounter : public SearchListener {
public:
    int polls = 0;
    StopState setOnPoll = Running;
    Engine* target = nullptr;
    void pollInput(InputWait) override {
        polls++;
        if (target && setOnPoll != Running) target->stopState = setOnPoll;
    }
};

// The state a search is in right after it started, without running one.
class PollTest : public testing::Test {
protected:
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    // Four threads so node limits must sum across threads; the counter is zeroed and the timer
    // started as at a search's beginning.
    void SetUp() override {
        engine->threadPool.threadCount = 4;
        engine->init(1);
        engine->newGame();
        engine->inputThreadInUse = true;
        engine->stopState = Running;
        engine->pollCounter = 0;
        engine->searchTimer.start();
    }
    void TearDown() override {
        engine->listener = &engine->nullListener;
        engine->release();
    }
    void setNodes(uint64_t perThread) {
        for (SearchThread* thread : engine->threadPool.threads) thread->nodes = perThread;
    }
    // Makes the next poll a full check.
    void forceFullCheck() { engine->pollCounter = engine->pollInterval - 1; }
    // Moves the search's start into the past.
    void runFor(double seconds) { engine->searchTimer.seconds -= int64_t(seconds); }
};

// Four threads at 249 nodes make 996, under the limit of 1000, so the search goes on; raising one
// thread to 253 reaches exactly 1000 and stops it, and later polls stay stopped.
TEST_F(PollTest, NodeLimitIsTestedAtEveryPollOverAllThreads) {
    engine->setLimits(Nodes);
    engine->nodeLimit = 1000;
    ASSERT_EQ(engine->threadPool.threads.size(), 4u);
    setNodes(249);
    EXPECT_EQ(engine->poll(), 1);
    EXPECT_EQ(engine->stopState, Running);
    engine->threadPool.threads[3]->nodes = 253;  // 4 x 249 + 4 = 1000
    EXPECT_EQ(engine->poll(), 0);
    EXPECT_EQ(engine->stopState, Stopped);
    EXPECT_EQ(engine->poll(), 0);  // stays stopped
}

// One second past the start exceeds the budget, but the 100 ordinary polls still return 1; only
// the forced full check stops the search, and it resets the counter to 0.
TEST_F(PollTest, TimeIsTestedOnlyAtFullChecks) {
    engine->setLimits(MoveTime);
    engine->timeBudget = 1000;
    runFor(1);
    for (int i = 0; i < 100; i++) ASSERT_EQ(engine->poll(), 1);
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 0);
    EXPECT_EQ(engine->stopState, Stopped);
    EXPECT_EQ(engine->pollCounter, 0u);
}

// Polls 1 to 1023 go on, and the 1024th checks the clock and stops the search.
TEST_F(PollTest, ClockIsAlsoCheckedEvery1024Polls) {
    // A search past its time must not wait for pollInterval nodes.
    engine->setLimits(Clock);
    engine->timeBudget = 1000;
    runFor(1);
    for (int i = 1; i < 1024; i++) ASSERT_EQ(engine->poll(), 1) << "poll " << i;
    EXPECT_EQ(engine->poll(), 0);
    EXPECT_EQ(engine->stopState, Stopped);
}

// With the elapsed time inside the budget, a full check goes on and still resets the counter.
TEST_F(PollTest, TimeWithinTheBudgetGoesOn) {
    engine->setLimits(Clock);
    engine->timeBudget = 60000000;
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);
    EXPECT_EQ(engine->pollCounter, 0u);
    EXPECT_EQ(engine->stopState, Running);
}

// Three hours is 10,800 s, about 1.08e10 microseconds, well above 2^31. Infinite still goes on,
// and the same elapsed time under MoveTime stops, so the comparison did not wrap to a small or
// negative value.
TEST_F(PollTest, LongSearchesNeitherOverflowNorStopInfinite) {
    runFor(3 * 3600);  // longer than 2^31 microseconds
    engine->setLimits(Infinite);
    engine->timeBudget = 2147483647;
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);
    engine->setLimits(MoveTime);
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 0);
}

TEST_F(PollTest, DepthModeNeverStopsByPoll) {
    engine->setLimits(Depth);
    setNodes(1u << 30);
    runFor(3600);
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);
}

// With ponderSearch set, neither a node limit exceeded tenfold nor an overrun time budget stops
// the search, even at full checks.
TEST_F(PollTest, PonderSearchIgnoresLimitsUntilThePonderHit) {
    engine->ponderSearch = true;
    engine->setLimits(Nodes);
    engine->nodeLimit = 10;
    setNodes(100);
    EXPECT_EQ(engine->poll(), 1);
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);

    engine->setLimits(MoveTime);
    engine->timeBudget = 1000;
    runFor(1);
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);
    // The ponder hit as the protocols make it: the first poll checks fully.
    engine->ponderSearch = false;
    // Setting the counter to pollInterval makes the very next poll a full check, which stops at
    // once.
    engine->pollCounter = engine->pollInterval;
    EXPECT_EQ(engine->poll(), 0);
    EXPECT_EQ(engine->stopState, Stopped);
}

// Standard input is replaced by a pipe that already holds "stop\n", so a read finds a line instead
// of blocking; the original descriptor is restored at the end.
TEST_F(PollTest, StandardInputIsPolledOnlyWithoutAnInputThread) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "stop\n", 5), 5);
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);

    InputCounter input;
    input.target = engine.get();
    engine->listener = &input;
    engine->setLimits(Infinite);

    // With an input thread, even a full check does not call pollInput.
    engine->inputThreadInUse = true;
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);
    EXPECT_EQ(input.polls, 0);

    engine->inputThreadInUse = false;
    EXPECT_EQ(engine->poll(), 1);  // between full checks: no input check
    EXPECT_EQ(input.polls, 0);
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 1);
    EXPECT_EQ(input.polls, 1);
    // When pollInput sets Stopped, the same poll returns 0.
    input.setOnPoll = Stopped;  // the line read was a stop
    forceFullCheck();
    EXPECT_EQ(engine->poll(), 0);
    EXPECT_EQ(input.polls, 2);

    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// Elo is clamped to 1000..2700. Any value below 2700 gives reduced strength, the listed nps limit
// and a log line; 2700 and above give full strength, no nps limit and no log line.
TEST(Strength, AnchorsAndClamps) {
    const struct {
        int elo;
        int expectedElo;
        bool reduced;
        uint64_t nps;
        bool logged;
    } cases[] = {
        {2699, 2699, true, 5960000, true}, {2050, 2050, true, 200000, true},
        {2000, 2000, true, 150000, true},  {2100, 2100, true, 250000, true},
        {2650, 2650, true, 4000000, true}, {1500, 1500, true, 150000, true},
        {1000, 1000, true, 150000, true},  {999, 1000, true, 150000, true},
        {-50, 1000, true, 150000, true},   {2700, 2700, false, 0, false},
        {3000, 2700, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elo);
        Engine engine;
        LogCapture log("strength");
        engine.setStrength(c.elo);
        EXPECT_EQ(engine.evalParams.elo, c.expectedElo);
        EXPECT_EQ(engine.evalParams.reducedStrength, c.reduced);
        EXPECT_EQ(engine.npsLimit, c.nps);
        EXPECT_EQ(log.contains("using reduced strength : " + std::to_string(c.expectedElo) + " ELO"),
                  c.logged);
    }
}

// After 2000 sets a 150000 limit, a later full strength clears the reduced flag but keeps the
// limit, and init and newGame keep it too.
TEST(Strength, FullStrengthKeepsAnEarlierSpeedLimit) {
    Engine engine;
    engine.setStrength(2000);
    engine.setStrength(2700);
    EXPECT_FALSE(engine.evalParams.reducedStrength);
    EXPECT_EQ(engine.npsLimit, 150000u);
    engine.setStrength(3000);
    EXPECT_EQ(engine.evalParams.elo, 2700);
    EXPECT_EQ(engine.npsLimit, 150000u);
    engine.init(1);
    engine.newGame();
    EXPECT_EQ(engine.npsLimit, 150000u);
    engine.release();
}

}  // namespace
