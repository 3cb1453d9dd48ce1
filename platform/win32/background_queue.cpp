// The background queue over the standard library's thread.
#include "platform/win32/BackgroundQueue.h"

#include <chrono>

// thread_ is declared last in the class, so the mutex, the condition variable, the queue and the
// flags are all constructed before Work starts to use them.
TBackgroundQueue::TBackgroundQueue(std::size_t capacity) : capacity_(capacity), thread_([this] { Work(); }) {}

TBackgroundQueue::~TBackgroundQueue() { Finish(DefaultFinishMilliseconds); }

bool TBackgroundQueue::Post(TJob job) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ending_ || jobs_.size() >= capacity_)
            return false;
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    return true;
}

void TBackgroundQueue::Finish(unsigned milliseconds) {
    if (!thread_.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // busy_ counts too, because a running job has already left jobs_; an idle queue ends this
        // wait at once.
        changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return jobs_.empty() && !busy_; });
        ending_ = true;
        jobs_.clear();
    }
    giveUp_ = true;
    changed_.notify_all();
    // The join waits for the running job to return, so a job that ignores giveUp_ holds Finish
    // beyond the given time.
    thread_.join();
}

void TBackgroundQueue::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;
        TJob job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The job runs without the lock, so Post can still queue work meanwhile.
        lock.unlock();
        job(giveUp_);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}
