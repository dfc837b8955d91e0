#include <gtest/gtest.h>
#include <vector>

#include "link_state.h"
#include "qv4710.h"

using namespace omx;

TEST(LinkMonitor, ARunOfFailedExchangesLosesAConnectedLink)
{
    struct Case {
        const char *name;
        std::vector<int> statuses;
        LinkState after;
    };
    const Case cases[] = {
        {"answers", {0, QV4710_NO_REPLY, QV4710_REFUSED, QV4710_FRES_OVERDRIVEN}, LinkState::connected},
        {"three time-outs", {QV4710_READ_FAILED, QV4710_READ_FAILED, QV4710_READ_FAILED}, LinkState::lost},
        {"broken by an answer", {QV4710_WRITE_FAILED, QV4710_WRITE_FAILED, 0, QV4710_WRITE_FAILED}, LinkState::connected},
        {"garbage and line errors", {QV4710_PROTOCOL_ERROR, QV4710_SERIAL_IO_ERROR, QV4710_GPIB_NO_DEVICE}, LinkState::lost},
        {"a bad reply is an answer", {QV4710_REPLY_TOO_LONG, QV4710_REPLY_UNREADABLE, QV4710_REPLY_TOO_LONG}, LinkState::connected},
    };
    for (const Case &c : cases) {
        LinkMonitor m;
        m.set(LinkState::connected);
        int changes = 0;
        for (int s : c.statuses)
            changes += m.report(s);
        EXPECT_EQ(m.state(), c.after) << c.name;
        EXPECT_EQ(changes, c.after == LinkState::lost ? 1 : 0) << c.name;
    }
}

TEST(LinkMonitor, OnlyAConnectedLinkIsLostByExchanges)
{
    for (LinkState s : {LinkState::none, LinkState::lost, LinkState::reconnecting}) {
        LinkMonitor m;
        m.set(s);
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(m.report(QV4710_READ_FAILED));
        m.report(0);
        EXPECT_EQ(m.state(), s) << "an answer alone does not connect again";
    }
}
