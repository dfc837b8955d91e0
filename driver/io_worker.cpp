#include "io_worker.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qv4710 {
namespace {

std::atomic<void (*)()> wait_hook{nullptr};

class IoWorker : public QThread {
public:
    IoWorker() { start(); }

    void call(const std::function<void()> &job)
    {
        if (QThread::currentThread() == this) {
            job();
            return;
        }
        std::unique_lock lock(mutex_);
        job_ = &job;
        done_ = false;
        wakeup_.notify_all();
        while (!finished_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
            if (void (*hook)() = wait_hook.load()) {
                lock.unlock();
                hook();
                lock.lock();
            }
        }
    }

protected:
    void run() override
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wakeup_.wait(lock, [this] { return job_ != nullptr; });
            const std::function<void()> *job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            job_ = nullptr;
            done_ = true;
            finished_.notify_all();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wakeup_, finished_;
    const std::function<void()> *job_ = nullptr;
    bool done_ = false;
};

IoWorker &worker()
{
    // Lives until the process ends: the thread is never stopped, so no
    // destructor runs against a thread still waiting for work.
    static IoWorker *w = new IoWorker;
    return *w;
}

} // namespace

void run_io(const std::function<void()> &job)
{
    worker().call(job);
}

void set_wait_hook(void (*hook)())
{
    wait_hook.store(hook);
}

} // namespace qv4710
