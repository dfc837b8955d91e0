/*
 * Plays a USB-GPIB adapter between a byte stream from the PC and the Instrument. feed() gathers
 * bytes and run() cuts them into lines, which go to command() or data(). A read that finds no
 * reply yet stays in read_ and holds back all later lines until tick() completes it or its
 * deadline passes. What an end byte leaves of a reply is kept in unread_ for the next read.
 */
#include "usb_gpib_adapter.h"

#include "instrument.h"

namespace omx::sim {

namespace {
constexpr char ESC = 0x1B;
}

UsbGpibAdapter::UsbGpibAdapter(Instrument &instrument, Sender send, std::function<bool()> present)
    : instrument_(instrument), send_(std::move(send)), present_(std::move(present))
{
}

void UsbGpibAdapter::feed(const QByteArray &bytes)
{
    input_ += bytes;
    run();
}

void UsbGpibAdapter::tick()
{
    // Lines that came in during the read are still in input_ and are processed now.
    if (read_ && finish_read())
        run();
}

// Takes complete lines from the input while no read waits.
void UsbGpibAdapter::run()
{
    // Stopping here keeps the answers in the order of the commands. The test is repeated for each
    // line, since the line just handled may have started a read.
    while (!read_) {
        QByteArray line;
        bool complete = false;
        int i = 0;
        for (; i < input_.size(); ++i) {
            const char c = input_[i];
            if (c == ESC) {
                // Nothing has been removed from input_ yet, so the line is built again from its
                // start when more bytes come.
                if (i + 1 >= input_.size())
                    break; // the escaped byte is still to come
                line += input_[++i];
            } else if (c == '\r' || c == '\n') {
                complete = true;
                break;
            } else {
                line += c;
            }
        }
        if (!complete)
            return;
        // Tested on the raw input and before the removal below: a line whose plus signs are
        // escaped is data, although it looks the same once unescaped.
        const bool is_command = input_.startsWith("++");
        input_.remove(0, i + 1);
        if (line.isEmpty())
            continue; // the LF of a CR LF pair
        if (is_command)
            command(line.mid(2));
        else
            data(line);
    }
}

bool UsbGpibAdapter::addressed() const
{
    return present_() && address_ == instrument_.gpib_address();
}

void UsbGpibAdapter::answer(const QByteArray &line)
{
    send_(line + "\r\n");
}

void UsbGpibAdapter::setting(const QList<QByteArray> &words, int &value, int low, int high)
{
    if (words.size() == 1) {
        answer(QByteArray::number(value));
        return;
    }
    // A number that is malformed or out of range is ignored without an answer: "++addr 31" leaves
    // the address as it was.
    bool ok = false;
    const int v = words[1].toInt(&ok);
    if (ok && v >= low && v <= high)
        value = v;
}

void UsbGpibAdapter::command(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray name = words.value(0).toLower();
    if (name == "ver") {
        answer(version_line());
    } else if (name == "addr") {
        setting(words, address_, 0, 30);
    } else if (name == "mode") {
        setting(words, mode_, 0, 1);
    } else if (name == "auto") {
        setting(words, auto_, 0, 1);
    } else if (name == "eoi") {
        setting(words, eoi_, 0, 1);
    } else if (name == "eos") {
        setting(words, eos_, 0, 3);
    } else if (name == "eot_enable") {
        setting(words, eot_enable_, 0, 1);
    } else if (name == "eot_char") {
        setting(words, eot_char_, 0, 255);
    } else if (name == "read_tmo_ms") {
        setting(words, read_tmo_ms_, 1, 3000);
    } else if (name == "read") {
        // "++read 10" ends after the first LF. A word that is not a number from 0 to 255, such as
        // "eoi", gives no end byte.
        const QByteArray until = words.value(1).toLower();
        bool ok = false;
        const int byte = until.toInt(&ok);
        start_read(ok && byte >= 0 && byte <= 255 ? std::optional<int>(byte) : std::nullopt);
    } else if (name == "spoll") {
        bool ok = true;
        // The address may be given for this one poll; address_ does not change.
        const int pad = words.size() > 1 ? words[1].toInt(&ok) : address_;
        if (ok && present_() && pad == instrument_.gpib_address())
            answer(QByteArray::number(instrument_.serial_poll()));
        // no device there: the poll times out and nothing is answered
    } else if (name == "srq") {
        answer(present_() && instrument_.service_requested() ? "1" : "0");
    } else if (name == "clr") {
        if (addressed()) {
            instrument_.device_clear();
            unread_.clear();
        }
    }
    // ++loc, ++ifc, ++trg, ++rst, ++savecfg and unknown commands: nothing to answer
}

void UsbGpibAdapter::data(const QByteArray &bytes)
{
    if (!addressed())
        return; // no listener: the bytes go nowhere
    QByteArray text = bytes;
    static const char *const terminators[] = {"\r\n", "\r", "\n", ""};
    // The index stays inside the table because setting() admits only 0 to 3 for eos_.
    text += terminators[eos_];
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    // The rest of an earlier reply is dropped, so that the next read cannot return it as the
    // answer to this message.
    unread_.clear();
    instrument_.receive(text);
    if (auto_ == 1)
        start_read(std::nullopt);
}

void UsbGpibAdapter::start_read(std::optional<int> end_byte)
{
    read_ = PendingRead{end_byte, QDeadlineTimer(read_tmo_ms_)};
    // Tried at once, so a reply that is already there goes out without waiting for a tick.
    finish_read();
}

// Sends what the instrument has to say; false while a read still waits.
bool UsbGpibAdapter::finish_read()
{
    // A new reply is taken only when the last one has been sent completely.
    if (unread_.isEmpty() && addressed()) {
        if (const std::optional<QByteArray> reply = instrument_.take_output())
            unread_ = *reply + "\r\n";
    }
    if (unread_.isEmpty()) {
        if (!read_->deadline.hasExpired())
            return false;
        read_.reset(); // the adapter's time-out: nothing is sent
        return true;
    }
    qsizetype n = unread_.size();
    // With "1.5" CR LF waiting, end byte 13 sends "1.5" CR and leaves the LF for the next read. An
    // end byte that does not occur sends everything.
    if (read_->end_byte) {
        const qsizetype at = unread_.indexOf(static_cast<char>(*read_->end_byte));
        if (at >= 0)
            n = at + 1;
    }
    QByteArray out = unread_.left(n);
    unread_.remove(0, n);
    // The extra character marks the end of the whole reply, so a part cut off at an end byte goes
    // out without it.
    if (unread_.isEmpty() && eot_enable_) // ended with EOI
        out += static_cast<char>(eot_char_);
    send_(out);
    read_.reset();
    return true;
}

} // namespace omx::sim
