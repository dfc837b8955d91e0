/*
 * Connects one Instrument to the outside through a pseudo-terminal or serial device, a local
 * socket and an emulated USB-GPIB adapter, all served by one event loop. Serial bytes pass through
 * receive_serial() to the SerialLink, and its answers return through send_serial() and
 * write_serial(), either directly or queued in wire_events_ until the simulated line has carried
 * them. A periodic tick() advances the instrument and notices the fault that hangs up the line.
 * BackgroundSimulator runs the whole in a thread of its own and returns from its constructor once
 * the links have been set up.
 */
#include "simulator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QDeadlineTimer>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "serial_link.h"
#include "wire.h"
#include "usb_gpib_adapter.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace omx::sim {

namespace {
// The clock behind the due times in wire_events_, started at first use. Times from another clock
// cannot be compared with it.
QElapsedTimer &wall()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

Simulator::Simulator(const Options &options, QObject *parent)
    : QObject(parent), instrument_(options),
      link_(std::make_unique<SerialLink>(instrument_, [this](const QByteArray &b) { send_serial(b); }))
{
    // Without a positive baud rate both pointers stay null, and receive_serial() and send_serial()
    // take that as the sign to bypass the wire queue.
    if (const int baud = instrument_.options().wire_baud; baud > 0) {
        wire_to_instrument_ = std::make_unique<WireTime>(baud);
        wire_to_pc_ = std::make_unique<WireTime>(baud);
    }
    wire_timer_ = new QTimer(this);
    wire_timer_->setSingleShot(true);
    // Qt's default coarse timers may be off by about 5 percent, too much for wire times of a few
    // milliseconds.
    wire_timer_->setTimerType(Qt::PreciseTimer);
    connect(wire_timer_, &QTimer::timeout, this, &Simulator::run_wire_events);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &Simulator::tick);
    // These 5 ms are also the grain at which a waiting adapter read gets its reply or times out,
    // and at which the closed fault is noticed.
    timer_->start(5);
}

Simulator::~Simulator()
{
#ifndef _WIN32
    // hang_up() sets master_fd_ to -1 after closing it, so the descriptor is not closed twice.
    if (master_fd_ >= 0)
        ::close(master_fd_);
    if (usb_gpib_fd_ >= 0)
        ::close(usb_gpib_fd_);
#endif
}

namespace {

// A new pseudo-terminal, raw from the start so that nothing is echoed before
// the program opens it: its master (non-blocking), or -1.
int open_raw_pty(QString &device, QString *error)
{
#ifdef _WIN32
    if (error)
        *error = QStringLiteral("pseudo-terminals need Linux; give a serial device instead");
    return -1;
#else
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("cannot create a pseudo-terminal");
        return -1;
    }
    // read_pty() reads until nothing is left; on a blocking descriptor its last read would stall
    // the event loop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    device = QString::fromLocal8Bit(ptsname(fd));
    // The other side is opened just long enough to set raw mode. On Linux the settings last while
    // the master stays open, so they are still there when a program opens the device by name.
    const int slave = ::open(ptsname(fd), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
    }
    return fd;
#endif
}

// Reads what a pseudo-terminal's master has; false while no program has the
// other side open (EIO), when the notifier should rest a little.
bool read_pty(int fd, const std::function<void(const QByteArray &)> &sink)
{
#ifndef _WIN32
    char buf[512];
    for (;;) {
        // When the data runs out, read() fails with EAGAIN, which counts as success here; only EIO
        // gives false.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return !(n < 0 && errno == EIO);
        sink(QByteArray(buf, static_cast<int>(n)));
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(sink);
    return true;
#endif
}

} // namespace

bool Simulator::open_pty(QString *error)
{
    master_fd_ = open_raw_pty(serial_device_, error);
    if (master_fd_ < 0)
        return false;
    notifier_ = new QSocketNotifier(master_fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Simulator::pty_readable);
    return true;
}

bool Simulator::open_usb_gpib_pty(QString *error)
{
    usb_gpib_fd_ = open_raw_pty(usb_gpib_device_, error);
    if (usb_gpib_fd_ < 0)
        return false;
    // For the adapter the instrument is absent from the bus while the line is hung up or the
    // no_reply fault is set. The callback is asked each time, so clearing the fault brings the
    // instrument back.
    usb_gpib_ = std::make_unique<UsbGpibAdapter>(
        instrument_,
        [this](const QByteArray &bytes) {
#ifndef _WIN32
            if (usb_gpib_fd_ >= 0)
                (void)::write(usb_gpib_fd_, bytes.constData(), static_cast<size_t>(bytes.size()));
#endif
        },
        [this] { return !hung_up_ && !instrument_.faults().no_reply; });
    usb_gpib_notifier_ = new QSocketNotifier(usb_gpib_fd_, QSocketNotifier::Read, this);
    connect(usb_gpib_notifier_, &QSocketNotifier::activated, this, &Simulator::usb_gpib_readable);
    return true;
}

void Simulator::usb_gpib_readable()
{
    if (read_pty(usb_gpib_fd_, [this](const QByteArray &b) { usb_gpib_->feed(b); }))
        return;
    // With the other side closed the master keeps reporting an event, so an enabled notifier would
    // fire without pause and use up the processor. It is switched on again after 20 ms.
    usb_gpib_notifier_->setEnabled(false);
    QTimer::singleShot(20, this, [this] { usb_gpib_notifier_->setEnabled(true); });
}

bool Simulator::open_serial_device(const QString &device, int baud_rate, QString *error)
{
    port_ = new QSerialPort(device, this);
    port_->setBaudRate(baud_rate);
    if (!port_->open(QIODevice::ReadWrite)) {
        if (error)
            *error = port_->errorString();
        return false;
    }
    serial_device_ = device;
    connect(port_, &QSerialPort::readyRead, this, [this] { receive_serial(port_->readAll()); });
    return true;
}

void Simulator::pty_readable()
{
    if (read_pty(master_fd_, [this](const QByteArray &b) { receive_serial(b); }))
        return;
    // EIO while no program has the line open: wait a little for the next one.
    notifier_->setEnabled(false);
    // hang_up() may delete the notifier during the 20 ms, hence the test when the timer fires.
    QTimer::singleShot(20, this, [this] {
        if (notifier_ && !hung_up_)
            notifier_->setEnabled(true);
    });
}

// The lambda holds its own copy of the bytes, as it may run long after this call has returned.
void Simulator::receive_serial(const QByteArray &bytes)
{
    // With wire timing, the bytes reach the instrument when their last bit has.
    if (wire_to_instrument_)
        on_wire(wire_to_instrument_->arrival(wall().nsecsElapsed(), static_cast<int>(bytes.size())),
                [this, bytes] { link_->feed(bytes); });
    else
        link_->feed(bytes);
}

void Simulator::send_serial(const QByteArray &bytes)
{
    // With wire timing the delay fault goes into arrival() as a time on the wall() clock: 20 ms
    // adds 20,000,000 ns to now. Without it a single-shot timer does the waiting.
    const qint64 delay_ms = instrument_.faults().delay_ms;
    if (wire_to_pc_) {
        const qint64 now = wall().nsecsElapsed();
        on_wire(wire_to_pc_->arrival(now, static_cast<int>(bytes.size()), now + delay_ms * 1'000'000),
                [this, bytes] { write_serial(bytes); });
    } else if (delay_ms <= 0) {
        write_serial(bytes);
    } else {
        QTimer::singleShot(static_cast<int>(delay_ms), this, [this, bytes] { write_serial(bytes); });
    }
}

void Simulator::on_wire(qint64 due_ns, std::function<void()> then)
{
    wire_events_.emplace(due_ns, std::move(then)); // equal times keep their order
    // Run at once, because the new event may be due already or may be earlier than the one the
    // timer was set for. An event can therefore run before on_wire() returns.
    run_wire_events();
}

void Simulator::run_wire_events()
{
    while (!wire_events_.empty()) {
        const auto head = wire_events_.begin();
        const qint64 left = head->first - wall().nsecsElapsed();
        // With 3,400,000 ns left the timer is set to 3 ms; when it fires, about 400,000 ns remain
        // and are slept through as 400 microseconds.
        if (left >= 1'000'000) {
            // Whole milliseconds by the timer, the rest below.
            wire_timer_->start(static_cast<int>(left / 1'000'000));
            return;
        }
        // Rounded up, so that the sleep does not end before the due time. It blocks the event
        // loop, but for no more than the last millisecond.
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>((left + 999) / 1000));
        // The event leaves the map before it runs, because it can come back here: feeding the link
        // may send an answer, which calls on_wire() and this function again. The inner call may
        // erase further events, so head must not be used after then().
        std::function<void()> then = std::move(head->second);
        wire_events_.erase(head);
        then();
    }
}

void Simulator::write_serial(const QByteArray &bytes)
{
    // Writes that were delayed or queued before the hang-up still arrive here and are dropped.
    if (hung_up_)
        return;
    if (port_) {
        port_->write(bytes);
        return;
    }
#ifndef _WIN32
    if (master_fd_ >= 0)
        (void)::write(master_fd_, bytes.constData(), static_cast<size_t>(bytes.size()));
#endif
}

void Simulator::hang_up()
{
    hung_up_ = true;
    if (notifier_) {
        // The notifier goes before its descriptor is closed; otherwise it would watch a closed
        // number, or one reused for another file. Plain delete will do, since the call comes from
        // tick() and not from the notifier's own signal.
        delete notifier_;
        notifier_ = nullptr;
    }
#ifndef _WIN32
    if (master_fd_ >= 0) {
        ::close(master_fd_);
        master_fd_ = -1;
    }
#endif
    if (port_)
        port_->close();
}

void Simulator::tick()
{
    instrument_.advance();
    if (usb_gpib_)
        usb_gpib_->tick();
    if (!hung_up_ && instrument_.faults().closed)
        hang_up();
}

bool Simulator::log_to_file(const QString &path)
{
    // Shared ownership keeps the file open for as long as the sink exists, and lets the lambda be
    // copied, as std::function requires.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    instrument_.set_log_sink([file](const LogEntry &e) {
        // An entry with value 7 at 1500 ms is written as "1.500 value #7 " and its text; value 0
        // marks an entry without a number.
        const QByteArray number = e.value ? "value #" + QByteArray::number(e.value) + ' ' : QByteArray();
        file->write(QByteArray::number(e.ms / 1000.0, 'f', 3) + ' ' + number + e.text + '\n');
        // Flushed after each entry, so that another program can follow the log while the simulator
        // runs.
        file->flush();
    });
    return true;
}

bool Simulator::listen_gpib(const QString &socket_name, QString *error)
{
    gpib_server_ = new QLocalServer(this);
    // On Unix a socket file left by a crashed process would make listen() fail, so it is removed
    // first.
    QLocalServer::removeServer(socket_name);
    if (!gpib_server_->listen(socket_name)) {
        if (error)
            *error = gpib_server_->errorString();
        return false;
    }
    connect(gpib_server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = gpib_server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // One signal may bring several requests, and each gets one answer line in order.
                // An incomplete line stays in the socket's buffer until its end arrives.
                while (s->canReadLine())
                    s->write(gpib_request(s->readLine().trimmed()) + '\n');
            });
        }
    });
    return true;
}

QByteArray Simulator::gpib_request(const QByteArray &line)
{
    // A request is a verb, an address and for WRT the text in hex: "WRT 5 2A49444E3F" sends *IDN?
    // to address 5. value() gives an empty array for a missing part, so a missing address reads as
    // 0.
    const QList<QByteArray> parts = line.split(' ');
    const QByteArray verb = parts.value(0);
    const int pad = parts.value(1).toInt();
    // hung up, or silent: no device answers at the address
    if (hung_up_ || instrument_.faults().no_reply || pad != instrument_.gpib_address())
        return verb == "SRQ" ? "0" : "NOLISTENER";
    if (verb == "WRT") {
        QByteArray text = QByteArray::fromHex(parts.value(2));
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        instrument_.receive(text);
        return "OK";
    }
    if (verb == "RD") {
        const std::optional<QByteArray> reply = instrument_.take_output();
        // Hex keeps the reply's own CR and LF from ending the answer line early. EMPTY tells the
        // caller that the device is there but has nothing to say.
        return reply ? "DATA " + (*reply + "\r\n").toHex() : QByteArray("EMPTY");
    }
    if (verb == "RSP")
        return "SB " + QByteArray::number(instrument_.serial_poll());
    if (verb == "SRQ")
        return instrument_.service_requested() ? "1" : "0";
    if (verb == "CLR") {
        instrument_.device_clear();
        return "OK";
    }
    if (verb == "LOC")
        return "OK";
    return "NOLISTENER";
}

namespace {

// Runs a simulator, built in this thread so that its notifiers and timers
// belong to the thread's event loop.
class SimulatorThread : public QThread {
public:
    SimulatorThread(const Options &options, const QString &gpib_socket, bool usb_gpib_adapter)
        : options_(options), gpib_socket_(gpib_socket), usb_gpib_adapter_(usb_gpib_adapter) {}

    Simulator *wait_until_ready()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers a thread that became ready before this wait began, as well as
        // spurious wakeups.
        ready_.wait(lock, [this] { return simulator_ != nullptr; });
        return simulator_;
    }

protected:
    void run() override
    {
        // Lives on this thread's stack, so it is also destroyed in this thread once exec()
        // returns. Pointers to it are invalid from then on.
        Simulator simulator(options_);
        simulator.open_pty();
        if (!gpib_socket_.isEmpty())
            simulator.listen_gpib(gpib_socket_);
        if (usb_gpib_adapter_)
            simulator.open_usb_gpib_pty();
        {
            // The pointer is published only after the links have been set up, so whoever gets it
            // from wait_until_ready() can read the device names without racing against their
            // assignment.
            std::lock_guard lock(mutex_);
            simulator_ = &simulator;
        }
        ready_.notify_all();
        exec();
    }

private:
    Options options_;
    QString gpib_socket_;
    bool usb_gpib_adapter_;
    std::mutex mutex_;
    std::condition_variable ready_;
    Simulator *simulator_ = nullptr;
};

} // namespace

BackgroundSimulator::BackgroundSimulator(const Options &options, const QString &gpib_socket, bool usb_gpib_adapter)
{
    auto *t = new SimulatorThread(options, gpib_socket, usb_gpib_adapter);
    thread_ = t;
    t->start();
    simulator_ = t->wait_until_ready();
    device_ = simulator_->serial_device();
    usb_gpib_device_ = simulator_->usb_gpib_device();
}

BackgroundSimulator::~BackgroundSimulator()
{
    // quit() ends the event loop and wait() lets run() destroy the simulator. Both must come
    // before delete, because destroying a running QThread aborts the program.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

} // namespace omx::sim
