// The serial line to a USB-GPIB adapter: raw bytes, no flow control, reads
// bounded by a deadline. The one piece of the adapter library that depends on
// the operating system (serial_device_posix.cpp for Linux and other POSIX
// systems).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace omx::usbgpib {

using Clock = std::chrono::steady_clock;

class SerialDevice {
public:
    SerialDevice() = default;
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;
    ~SerialDevice() { close(); }

    // Opens the device raw (8N1, 115200 baud: USB adapters ignore the rate).
    // False with the system's error number when it cannot be opened.
    bool open(const std::string &name, int *os_error = nullptr);
    void close();
    bool is_open() const { return fd_ >= 0; }
    const std::string &name() const { return name_; }

    // Writes every byte; false when the line fails.
    bool write_all(const char *data, std::size_t length);
    // Drops whatever has arrived and not been read, up to `limit` bytes;
    // false when more kept arriving (the other side does not stop talking).
    bool drop_input(std::size_t limit);
    // Reads what has arrived, waiting for the first byte at most until the
    // deadline: the count (0 at the deadline), or -1 when the line failed
    // (the adapter was unplugged).
    long read_some(char *buffer, std::size_t max, Clock::time_point deadline);

private:
    int fd_ = -1;
    std::string name_;
};

} // namespace omx::usbgpib
