// The GPIB side: the driver loads the shim library and reaches the virtual
// instrument through it, with the service request of the status model.
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

#include "qv4710.h"
#include "simulator.h"

namespace {

// Runs the driver over its GPIB path against a simulator in the same process, joined by a socket
// name that is passed through the environment. SetUp must set both variables before a test calls
// qv4710_init_gpib, because that call reaches the simulator through the shim library. The tests
// then drive the instrument through the driver and set or inspect its state directly through the
// simulator object. TearDown closes the driver's handle first, while the instrument is still
// running.
class SimGpib : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh UUID keeps test processes running side by side from meeting on one socket.
        const QString socket = "omx4710-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        qputenv("OHMSENTRIX_GPIB_LIBRARY", GPIB_SHIM_PATH);
        qputenv("OHMSENTRIX_SIM_SOCKET", socket.toLocal8Bit());
        simulator = std::make_unique<omx::sim::BackgroundSimulator>(omx::sim::Options(), socket);
    }
    void TearDown() override
    {
        if (handle)
            qv4710_close(handle);
        simulator.reset();
    }
    std::unique_ptr<omx::sim::BackgroundSimulator> simulator;
    int handle = 0;
};

} // namespace

TEST_F(SimGpib, InitEnablesTheStatusModelAndValuesArriveByServiceRequest)
{
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(10, 13, 0, idn, &handle), 0);
    EXPECT_STREQ(idn, "quorvel,Ohmsentrix 4710,471012345,V1210,1.07");
    const auto [oper, ques, sre] = simulator->instrument().inspect(
        [](omx::sim::Instrument &in) { return std::tuple{in.oper_enable, in.ques_enable, in.sre}; });
    // 256 is bit 8, 528 is 512 + 16, and 136 is 128 + 8: the summary bits of the operation and
    // questionable registers in the status byte.
    EXPECT_EQ(oper, 256);
    EXPECT_EQ(ques, 528);
    EXPECT_EQ(sre, 136);

    ASSERT_EQ(qv4710_meas_start(handle), 0);
    for (int i = 0; i < 3; ++i) {
        char value[QV4710_REPLY_SIZE] = "";
        ASSERT_EQ(qv4710_meas_read_string(handle, value), 0);
        EXPECT_TRUE(QByteArray(value).endsWith("OHM")) << value;
    }
    ASSERT_EQ(qv4710_meas_stop(handle), 0);
}

TEST_F(SimGpib, FourWireConditionComesWithTheQuestionableSummary)
{
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(10, 13, 0, idn, &handle), 0);
    omx::sim::Faults f;
    f.questionable = 0x02;
    simulator->instrument().set_faults(f);
    ASSERT_EQ(qv4710_meas_start(handle), 0);
    // Starts at 1 so that the 0.0 checked below proves the failed read wrote it.
    double value = 1;
    char unit[QV4710_UNIT_SIZE];
    EXPECT_EQ(qv4710_meas_read(handle, &value, unit), 316);
    EXPECT_EQ(value, 0.0);
    ASSERT_EQ(qv4710_meas_stop(handle), 0);
}

TEST_F(SimGpib, OverLongReplyIsAnErrorNeverACutReply)
{
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(10, 11, 0, idn, &handle), 0);
    omx::sim::Faults f;
    f.over_long = true;
    simulator->instrument().set_faults(f);
    char reply[QV4710_REPLY_SIZE] = "unchanged";
    EXPECT_EQ(qv4710_receive_scpi(handle, "*IDN?", reply), QV4710_REPLY_TOO_LONG);
    EXPECT_STREQ(reply, "unchanged");
    simulator->instrument().set_faults({});
    EXPECT_EQ(qv4710_receive_scpi(handle, "DAT:STAT?", reply), 0);
    EXPECT_STREQ(reply, "0") << "the next query's own reply";
}

TEST_F(SimGpib, AnotherAddressHasNoListener)
{
    char idn[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_init_gpib(11, 11, 0, idn, &handle), 230);
    // Keeps TearDown from closing a handle that was never opened.
    handle = 0;
}

TEST_F(SimGpib, StatusByteZeroWhileIdleEndsTheWait)
{
    char idn[QV4710_REPLY_SIZE] = "";
    ASSERT_EQ(qv4710_init_gpib(10, 11, 0, idn, &handle), 0);
    char value[QV4710_REPLY_SIZE];
    EXPECT_EQ(qv4710_meas_read_string(handle, value), 303) << "no measurement: the request never comes (1 s)";
}
