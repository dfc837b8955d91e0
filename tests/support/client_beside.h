// A network client as a program on another computer would be: in a thread
// of its own, while this thread's event loop runs, so that the program's
// server (served by that loop) answers it.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

namespace omx::test {

// Runs `client` beside the event loop; returns once it is done (or after
// `ms`, then waiting for it to end).
inline void run_client(const std::function<void()> &client, int ms = 15000)
{
    std::atomic<bool> done = false;
    std::thread thread([&] {
        client();
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < ms)
        QTest::qWait(10);
    thread.join();
}

} // namespace omx::test
