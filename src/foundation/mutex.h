#pragma once
// Owning wrappers of a POSIX mutex and condition variable. Each destroys its
// POSIX object only when it was initialised.
//
// A Mutex is only ever held by a scoped holder, so that an exception thrown
// while it is held cannot leave it taken: std::lock_guard<Mutex>,
// std::unique_lock<Mutex> where the holder lets it go and takes it again or
// waits on a Condition, and SpinningLock for the hot locks taken spinning.

#include <pthread.h>
#include <time.h>

#include <mutex>

#include "foundation/cpu_relax.h"

class Mutex {
public:
    pthread_mutex_t mutex;
    bool initialised = false;

    Mutex() {
        pthread_mutex_init(&mutex, nullptr);
        initialised = true;
    }
    virtual ~Mutex() {
        if (initialised)
            pthread_mutex_destroy(&mutex);
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
    // For locks that busy threads hold for a few hundred nanoseconds: tries
    // for a while before blocking, as going to sleep and being woken takes
    // far longer than the wait itself.
    void lockSpinning() {
        constexpr int SpinTries = 1000;
        for (int k = 0; k < SpinTries; k++) {
            if (pthread_mutex_trylock(&mutex) == 0) return;
            cpuRelax();
        }
        pthread_mutex_lock(&mutex);
    }
};

// Holds a Mutex taken with lockSpinning until the end of its scope. Like
// std::unique_lock it may let the mutex go and take it again (spinning
// again) within the scope; at the end it releases the mutex only if it holds
// it then.
class SpinningLock {
public:
    explicit SpinningLock(Mutex& taken) : mutex(taken) { lock(); }
    // Not taken yet: lock() takes it.
    SpinningLock(Mutex& taken, std::defer_lock_t) : mutex(taken) {}
    ~SpinningLock() {
        if (owned) mutex.unlock();
    }
    SpinningLock(const SpinningLock&) = delete;
    SpinningLock& operator=(const SpinningLock&) = delete;

    void lock() {
        mutex.lockSpinning();
        owned = true;
    }
    void unlock() {
        owned = false;
        mutex.unlock();
    }

private:
    Mutex& mutex;
    bool owned = false;
};

class Condition {
public:
    pthread_cond_t condition;
    bool initialised = false;

    Condition() {
        // Timed waits measure on the monotonic clock: a change of the
        // system time must not stretch or cut them.
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&condition, &attributes);
        pthread_condattr_destroy(&attributes);
        initialised = true;
    }
    virtual ~Condition() {
        if (initialised)
            pthread_cond_destroy(&condition);
    }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Waits with `locked` held by the caller; may wake spuriously, so callers
    // wait in a loop on their own predicate.
    void wait(Mutex& locked) { pthread_cond_wait(&condition, &locked.mutex); }
    void wait(std::unique_lock<Mutex>& held) { wait(*held.mutex()); }
    // The same, but returns after `micros` microseconds at the latest.
    void waitMicros(Mutex& locked, long micros) {
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += micros / 1000000;
        until.tv_nsec += (micros % 1000000) * 1000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000;
        }
        pthread_cond_timedwait(&condition, &locked.mutex, &until);
    }
    void waitMicros(std::unique_lock<Mutex>& held, long micros) {
        waitMicros(*held.mutex(), micros);
    }
    // Wakes one waiter.
    void signal() { pthread_cond_signal(&condition); }
};
