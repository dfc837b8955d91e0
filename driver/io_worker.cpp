#include "io_worker.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv4710 {
namespace {

std::atomic<void (*)()> wait_hook{nullptr};

// The thread whose operation runs (none: no operation), and how deep its
// operations are nested; the depth is touched only by that thread.
std::atomic<std::thread::id> owner{};
int depth = 0;
thread_local bool in_wait_hook = false;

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
            lock.unlock();
            call_wait_hook();
            lock.lock();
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

void call_wait_hook()
{
    void (*hook)() = wait_hook.load();
    if (!hook || in_wait_hook)
        return;
    in_wait_hook = true;
    hook();
    in_wait_hook = false;
}

CallGuard::CallGuard()
{
    if (in_wait_hook)
        return;
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id current{};
    if (owner.compare_exchange_strong(current, me)) {
        depth = 1;
        entered_ = true;
    } else if (current == me) {
        ++depth;
        entered_ = true;
    }
}

CallGuard::~CallGuard()
{
    if (entered_ && --depth == 0)
        owner.store(std::thread::id{});
}

} // namespace qv4710
