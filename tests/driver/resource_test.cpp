// Instruments named by a resource string: what a string means, and an
// instrument opened by the name of its serial device.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "qv4710.h"
#include "serial_fixture.h"

namespace {

// One string and what it should yield. For a refused string only the status counts; the other
// members are fillers. A serial device given by name has number 0, and a port given by number has
// an empty device.
struct Case {
    const char *resource;
    int status, kind, number;
    const char *device;
    int baud;
};

} // namespace

TEST(Resource, WhatAStringNames)
{
    const Case cases[] = {
        {"serial:/dev/ttyUSB0", 0, QV4710_RESOURCE_SERIAL, 0, "/dev/ttyUSB0", 9600},
        {"serial:COM3", 0, QV4710_RESOURCE_SERIAL, 0, "COM3", 9600},
        {"SERIAL:1", 0, QV4710_RESOURCE_SERIAL, 1, "", 9600},
        {"serial:16?baud=38400", 0, QV4710_RESOURCE_SERIAL, 16, "", 38400},
        {"serial:/dev/ttyS0?baud=1200", 0, QV4710_RESOURCE_SERIAL, 0, "/dev/ttyS0", 1200},
        {"gpib:10", 0, QV4710_RESOURCE_GPIB, 10, "", 9600},
        {"gpib:0", 0, QV4710_RESOURCE_GPIB, 0, "", 9600},
        {"usbgpib:/dev/ttyACM0:10", 0, QV4710_RESOURCE_USB_GPIB, 10, "/dev/ttyACM0", 9600},
        {"usbgpib:COM4:30", 0, QV4710_RESOURCE_USB_GPIB, 30, "COM4", 9600},
        // the VISA forms of pyvisa
        {"ASRL1::INSTR", 0, QV4710_RESOURCE_SERIAL, 1, "", 9600},
        {"asrl16::instr", 0, QV4710_RESOURCE_SERIAL, 16, "", 9600},
        {"GPIB0::10::INSTR", 0, QV4710_RESOURCE_GPIB, 10, "", 9600},
        {"GPIB::30", 0, QV4710_RESOURCE_GPIB, 30, "", 9600},
        {"ASRL17::INSTR", -1, 0, 0, nullptr, 0},
        {"ASRL/dev/ttyUSB0::INSTR", -1, 0, 0, nullptr, 0},
        {"GPIB1::10::INSTR", -1, 0, 0, nullptr, 0}, // one board only
        {"GPIB0::31::INSTR", -1, 0, 0, nullptr, 0},
        {"TCPIP::host::5025::SOCKET", -1, 0, 0, nullptr, 0},
        // what names no instrument
        {"serial:17", -1, 0, 0, nullptr, 0},
        {"serial:0", -1, 0, 0, nullptr, 0},
        {"serial:", -1, 0, 0, nullptr, 0},
        {"serial:1?baud=9601x", -1, 0, 0, nullptr, 0},
        {"serial:1?baud=115200", -1, 0, 0, nullptr, 0},
        {"serial:1?speed=9600", -1, 0, 0, nullptr, 0},
        {"serial:1?", -1, 0, 0, nullptr, 0},
        {"gpib:31", -1, 0, 0, nullptr, 0},
        {"gpib:-1", -1, 0, 0, nullptr, 0},
        {"gpib:10?baud=9600", -1, 0, 0, nullptr, 0},
        {"gpib:", -1, 0, 0, nullptr, 0},
        {"usbgpib:/dev/ttyACM0", -1, 0, 0, nullptr, 0},
        {"usbgpib::10", -1, 0, 0, nullptr, 0},
        {"tcpip:host", -1, 0, 0, nullptr, 0},
        {"/dev/ttyUSB0", -1, 0, 0, nullptr, 0},
        {"", -1, 0, 0, nullptr, 0},
        {"serial:/dev/tty\nUSB0", -1, 0, 0, nullptr, 0},
    };
    for (const Case &c : cases) {
        int kind = -5, number = -5, baud = -5;
        char device[QV4710_REPLY_SIZE] = "unchanged";
        EXPECT_EQ(qv4710_parse_resource(c.resource, &kind, &number, device, &baud), c.status) << c.resource;
        if (c.status != 0) {
            EXPECT_EQ(driver_error, c.status);
            EXPECT_STREQ(device, "unchanged") << c.resource;
            continue;
        }
        EXPECT_EQ(kind, c.kind) << c.resource;
        EXPECT_EQ(number, c.number) << c.resource;
        EXPECT_STREQ(device, c.device) << c.resource;
        EXPECT_EQ(baud, c.baud) << c.resource;
    }
    EXPECT_EQ(qv4710_parse_resource(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(qv4710_parse_resource(std::string(400, 'a').insert(0, "serial:").c_str(), nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(Resource, ArgumentsOfOpenAreChecked)
{
    char idn[QV4710_REPLY_SIZE] = "";
    int handle = 0;
    // Each status is the negative position of the argument at fault: the resource, the time-out,
    // and the size of the list, which is 0 here.
    EXPECT_EQ(qv4710_open_resource("serial:99", 1.0, idn, &handle), -1);
    EXPECT_EQ(qv4710_open_resource("serial:1", -1.0, idn, &handle), -2);
    char list[8];
    EXPECT_EQ(qv4710_list_resources(0.1, list, 0), -3);
}

// A serial device named by the resource gets a COM port the environment does
// not name, and the instrument there answers as on that port.
TEST(Resource, AnInstrumentOpenedByItsSerialDevice)
{
    omx::test::PtyPeer peer;
    omx::test::PeerScript s;
    // The identification is scripted twice: opening asks for it once, and the explicit query
    // further down asks again over the same line.
    s.query("*IDN?", omx::test::identification);
    s.query("*IDN?", omx::test::identification);
    peer.play(s);
    // Ports are tried from the top. COM16 is taken by the environment, so the device has to land
    // on port 15, which is checked below.
    qputenv("OHMSENTRIX_COM16", "/dev/null"); // not this one
    const std::string resource = "serial:" + peer.device().toStdString() + "?baud=19200";
    char idn[QV4710_REPLY_SIZE] = "";
    int handle = 0;
    ASSERT_EQ(qv4710_open_resource(resource.c_str(), 0.5, idn, &handle), 0);
    EXPECT_STREQ(idn, omx::test::identification);
    char reply[QV4710_REPLY_SIZE] = "";
    EXPECT_EQ(qv4710_receive_scpi(handle, "*IDN?", reply), 0);
    EXPECT_STREQ(reply, omx::test::identification);
    EXPECT_EQ(peer.finish(), QStringList());
    char device[QV4710_REPLY_SIZE] = "";
    // Asked while the handle is still open, since this is the port that the opened device
    // occupies.
    qv4710_port_device(15, device);
    EXPECT_EQ(device, peer.device().toStdString()) << "the highest port the environment leaves free";
    EXPECT_EQ(qv4710_close(handle), 0);
    // The mapping of port 15 is removed by hand, and the variable with it, so that later tests in
    // this process find both ports as before.
    qv4710_set_port_device(15, "");
    qunsetenv("OHMSENTRIX_COM16");
}

// Looking for instruments leaves the COM ports as they were: a named device
// it tried takes no port for good.
TEST(Resource, LookingForInstrumentsLeavesThePortsAsTheyWere)
{
    omx::test::PtyPeer peer;
    omx::test::PeerScript s;
    // One identification is scripted, so the search may ask this instrument only once.
    s.query("*IDN?", omx::test::identification);
    peer.play(s);
    qputenv("OHMSENTRIX_COM1", peer.device().toLocal8Bit());
    // Holds the device of port n at index n - 1, to be compared after the search.
    std::vector<std::string> before;
    for (int port = 1; port <= 16; ++port) {
        char device[QV4710_REPLY_SIZE] = "";
        qv4710_port_device(port, device);
        before.push_back(device);
    }
    char list[4096] = "";
    ASSERT_EQ(qv4710_list_resources(0.2, list, sizeof list), 0);
    // The list has one line for each instrument, resource and identification parted by a tab. Only
    // this line is looked for, because the machine may have other instruments connected.
    EXPECT_NE(std::string(list).find(std::string("serial:1\t") + omx::test::identification + "\n"), std::string::npos)
        << list;
    EXPECT_EQ(peer.finish(), QStringList());
    for (int port = 1; port <= 16; ++port) {
        char device[QV4710_REPLY_SIZE] = "";
        qv4710_port_device(port, device);
        EXPECT_EQ(device, before[static_cast<std::size_t>(port - 1)]) << "COM" << port;
    }
    qunsetenv("OHMSENTRIX_COM1");
}
