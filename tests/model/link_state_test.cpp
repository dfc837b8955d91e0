/*
 * Feeds sequences of exchange results to a link monitor and checks both the state it ends in and
 * the changes it announces on the way. Each monitor is first put into a starting state with set(),
 * because report() acts on failures only from a connected link. The first test walks through runs
 * of failures and answers; the second shows that the other starting states stay put.
 */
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
        std::vector<LinkState> changes; // the states reported as changed, in order
    };
    using L = LinkState;
    // The first failure turns connected into silent, the second changes nothing and the third in a
    // row gives lost. Different failure codes count towards the same run, while a refusal or a
    // garbled reply ends it, since something did answer.
    const Case cases[] = {
        {"answers", {0, QV4710_NO_REPLY, QV4710_REFUSED, QV4710_FRES_OVERDRIVEN}, L::connected, {}},
        {"three time-outs", {QV4710_READ_FAILED, QV4710_READ_FAILED, QV4710_READ_FAILED}, L::lost, {L::silent, L::lost}},
        {"broken by an answer", {QV4710_WRITE_FAILED, QV4710_WRITE_FAILED, 0, QV4710_WRITE_FAILED}, L::silent,
         {L::silent, L::connected, L::silent}},
        {"line errors", {QV4710_SERIAL_IO_ERROR, QV4710_GPIB_NO_DEVICE, QV4710_WRITE_FAILED}, L::lost, {L::silent, L::lost}},
        {"a bad reply is an answer",
         {QV4710_PROTOCOL_ERROR, QV4710_REPLY_TOO_LONG, QV4710_REPLY_UNREADABLE, QV4710_PROTOCOL_ERROR, QV4710_REFUSED},
         L::connected, {}},
        {"garbage breaks a run of time-outs", {QV4710_READ_FAILED, QV4710_READ_FAILED, QV4710_PROTOCOL_ERROR, QV4710_READ_FAILED},
         L::silent, {L::silent, L::connected, L::silent}},
        {"GPIB: value waits and serial polls unanswered", {QV4710_SRQ_WAIT_FAILED, QV4710_POLL_FAILED, QV4710_SRQ_WAIT_FAILED},
         L::lost, {L::silent, L::lost}},
        {"GPIB: not measuring is an answer", {QV4710_SRQ_WAIT_FAILED, QV4710_NOT_MEASURING, QV4710_SRQ_WAIT_FAILED},
         L::silent, {L::silent, L::connected, L::silent}},
        {"silent, then a refusal", {QV4710_READ_FAILED, QV4710_READ_FAILED, QV4710_REFUSED}, L::connected,
         {L::silent, L::connected}},
    };
    for (const Case &c : cases) {
        LinkMonitor m;
        m.set(LinkState::connected);
        std::vector<LinkState> changes;
        // report() returns true only when the state changed, so three time-outs leave two entries
        // here.
        for (int s : c.statuses)
            if (m.report(s))
                changes.push_back(m.state());
        EXPECT_EQ(m.state(), c.after) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
    }
}

TEST(LinkMonitor, OnlyAConnectedLinkIsLostByExchanges)
{
    for (LinkState s : {LinkState::none, LinkState::lost, LinkState::reconnecting}) {
        LinkMonitor m;
        m.set(s);
        // Five failures are more than the three that lose a connected link.
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(m.report(QV4710_READ_FAILED));
        m.report(0);
        EXPECT_EQ(m.state(), s) << "an answer alone does not connect again";
    }
}
