// Work done one job after the other on a thread of its own, so that slow or
// stuck work (a disk, a pipe nobody reads) never holds the thread that hands
// it over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TBackgroundQueue {
public:
    // A job is told through its argument when it should give up.
    using TJob = std::function<void(const std::atomic<bool>& giveUp)>;

    // At most capacity jobs wait at a time.
    explicit TBackgroundQueue(std::size_t capacity);
    // Finishes with the default time.
    ~TBackgroundQueue();
    TBackgroundQueue(const TBackgroundQueue&) = delete;
    TBackgroundQueue& operator=(const TBackgroundQueue&) = delete;

    // Never waits: false, and the job is not taken, when the queue is full
    // or finished.
    bool Post(TJob job);
    // Lets the jobs that wait run for up to the given time, then tells the
    // running one to give up, drops the rest and ends the thread. Only the
    // first call does anything.
    void Finish(unsigned milliseconds);

    static constexpr unsigned DefaultFinishMilliseconds = 2000;

private:
    void Work();

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TJob> jobs_;
    bool busy_ = false;
    bool ending_ = false;
    std::atomic<bool> giveUp_{false};
    std::thread thread_;
};
