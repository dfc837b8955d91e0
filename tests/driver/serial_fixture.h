// A driver connected over a real pseudo-terminal to a scripted instrument.
#pragma once

#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>

#include "qv4710.h"
#include "support/pty_peer.h"

namespace omx::test {

inline constexpr const char *identification = "quorvel,Ohmsentrix 4710,A123456,0497,1.07";

class SerialDriverTest : public ::testing::Test {
protected:
    // Serial time-out of the connection in seconds.
    virtual double timeout() const { return 0.3; }

    void SetUp() override
    {
        qputenv("OHMSENTRIX_COM1", peer.device().toLocal8Bit());
        PeerScript s;
        s.query("*IDN?", identification);
        peer.play(s);
        char idn[QV4710_REPLY_SIZE] = "";
        ASSERT_EQ(qv4710_init_serial(1, 9600, timeout(), idn, 0, &handle), 0);
        ASSERT_EQ(peer.finish(), QStringList());
        ASSERT_STREQ(idn, identification);
    }

    void TearDown() override
    {
        qv4710_close(handle);
        qunsetenv("OHMSENTRIX_COM1");
    }

    // Plays the script while the call runs; the call's status is returned
    // and every byte of the script must have been exchanged.
    int exchange(const PeerScript &script, const std::function<int()> &call)
    {
        peer.play(script);
        const int rc = call();
        const QStringList problems = peer.finish();
        EXPECT_EQ(problems, QStringList());
        return rc;
    }

    PtyPeer peer;
    int handle = 0;
};

} // namespace omx::test
