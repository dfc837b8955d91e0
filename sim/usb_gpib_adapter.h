// A USB-GPIB adapter of the Prologix-compatible kind in controller mode, in
// front of the instrument's GPIB side: fed the bytes the PC writes to its
// serial device, it answers the "++" commands, passes data lines to the
// instrument at the current address and the instrument's replies back.
//
// A line ends at an unescaped CR or LF (ESC makes the next byte plain data);
// a line starting with "++" is a command, other lines are data, to which the
// "++eos" terminator is added. Unknown commands are ignored, as real adapters
// do; so are commands for a bus the adapter does not have (++ifc, ++trg ...).
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <functional>
#include <optional>

namespace omx::sim {

class Instrument;

class UsbGpibAdapter {
public:
    using Sender = std::function<void(const QByteArray &)>;
    // present: whether the instrument is on the bus (false once it is "switched off").
    UsbGpibAdapter(Instrument &instrument, Sender send, std::function<bool()> present);

    // Bytes from the PC.
    void feed(const QByteArray &bytes);
    // Lets time pass: a read that waits for the instrument's reply ends with
    // it, or gives up at the adapter's read time-out.
    void tick();

    static QByteArray version_line() { return QByteArrayLiteral("omx4710-sim USB-GPIB adapter version 1.0"); }

private:
    struct PendingRead {
        std::optional<int> end_byte; // nothing: until EOI
        QDeadlineTimer deadline;
    };

    void run();
    void command(const QByteArray &line);
    void data(const QByteArray &bytes);
    void start_read(std::optional<int> end_byte);
    bool finish_read();
    bool addressed() const;
    void answer(const QByteArray &line);
    // "++name" alone answers the value; "++name N" sets it within low..high.
    void setting(const QList<QByteArray> &words, int &value, int low, int high);

    Instrument &instrument_;
    Sender send_;
    std::function<bool()> present_;
    QByteArray input_;
    std::optional<PendingRead> read_;
    QByteArray unread_; // the rest of a reply after an end byte
    int mode_ = 1, address_ = 0, auto_ = 0, eoi_ = 1, eos_ = 0, eot_enable_ = 0, eot_char_ = 0,
        read_tmo_ms_ = 500;
};

} // namespace omx::sim
