// The virtual instrument in a thread of its own, reached through the driver
// over a real pseudo-terminal (or over GPIB through the shim library).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

#include "qv4710.h"
#include "simulator.h"

namespace omx::test {

class SimTest : public ::testing::Test {
protected:
    virtual sim::Options options() const { return sim::Options(); }
    virtual double timeout() const { return 1.0; }

    void SetUp() override
    {
        simulator = std::make_unique<sim::BackgroundSimulator>(options());
        qputenv("OHMSENTRIX_COM1", simulator->serial_device().toLocal8Bit());
        char idn[QV4710_REPLY_SIZE] = "";
        ASSERT_EQ(qv4710_init_serial(1, 9600, timeout(), idn, 0, &handle), 0);
    }

    void TearDown() override
    {
        qv4710_close(handle);
        simulator.reset();
    }

    // The reply to a query ("" and a test failure when it fails).
    QByteArray ask(const char *query)
    {
        char reply[QV4710_REPLY_SIZE] = "";
        const int rc = qv4710_receive_scpi(handle, query, reply);
        EXPECT_EQ(rc, 0) << query;
        return QByteArray(reply);
    }

    void send(const char *command) { EXPECT_EQ(qv4710_send_scpi(handle, command), 0) << command; }

    sim::Instrument &instrument() { return simulator->instrument(); }

    void set_faults(const sim::Faults &f) { instrument().set_faults(f); }

    // Reads measured values until `count` came or the time is up.
    QList<QByteArray> read_values(int count, int timeout_ms = 5000)
    {
        QList<QByteArray> values;
        QElapsedTimer t;
        t.start();
        while (values.size() < count && t.elapsed() < timeout_ms) {
            char reply[QV4710_REPLY_SIZE] = "";
            const int rc = qv4710_meas_read_string(handle, reply);
            if (rc == 0)
                values << QByteArray(reply);
            else if (rc != 301)
                values << "status " + QByteArray::number(rc);
            QThread::msleep(20);
        }
        return values;
    }

    std::unique_ptr<sim::BackgroundSimulator> simulator;
    int handle = 0;
};

} // namespace omx::test
