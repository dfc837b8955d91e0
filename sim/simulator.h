// The virtual instrument with its links: the RS-232 side on a new
// pseudo-terminal or a given serial device, the GPIB side on a local socket
// for the shim library. Lives in the thread that runs its event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "instrument.h"

class QLocalServer;
class QSerialPort;
class QSocketNotifier;
class QTimer;
class QThread;

namespace omx::sim {

class SerialLink;
class WireTime;
class UsbGpibAdapter;

class Simulator : public QObject {
public:
    explicit Simulator(const Options &options = Options(), QObject *parent = nullptr);
    ~Simulator() override;

    // RS-232 on a new pseudo-terminal; its device name is serial_device().
    bool open_pty(QString *error = nullptr);
    // RS-232 on an existing serial device.
    bool open_serial_device(const QString &device, int baud_rate, QString *error = nullptr);
    // GPIB requests from the shim library on this local socket.
    bool listen_gpib(const QString &socket_name, QString *error = nullptr);
    // GPIB through a USB-GPIB adapter of the Prologix-compatible kind on a new
    // pseudo-terminal; its device name is usb_gpib_device().
    bool open_usb_gpib_pty(QString *error = nullptr);
    // Every message received is appended to this file as "seconds text", every
    // value made as "seconds value #number text".
    bool log_to_file(const QString &path);

    QString serial_device() const { return serial_device_; }
    QString usb_gpib_device() const { return usb_gpib_device_; }
    Instrument &instrument() { return instrument_; }
    bool hung_up() const { return hung_up_; }

private:
    void receive_serial(const QByteArray &bytes);
    void send_serial(const QByteArray &bytes);
    // Runs `then` when the wire has carried the bytes (at `due_ns`).
    void on_wire(qint64 due_ns, std::function<void()> then);
    void run_wire_events();
    void write_serial(const QByteArray &bytes);
    void pty_readable();
    void usb_gpib_readable();
    void hang_up();
    void tick();
    QByteArray gpib_request(const QByteArray &line);

    Instrument instrument_;
    std::unique_ptr<SerialLink> link_;
    int master_fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QSerialPort *port_ = nullptr;
    QLocalServer *gpib_server_ = nullptr;
    QTimer *timer_ = nullptr;
    QString serial_device_;
    std::unique_ptr<UsbGpibAdapter> usb_gpib_;
    int usb_gpib_fd_ = -1;
    QSocketNotifier *usb_gpib_notifier_ = nullptr;
    QString usb_gpib_device_;
    // With wire timing: each direction of the line, and what waits for it.
    std::unique_ptr<WireTime> wire_to_instrument_, wire_to_pc_;
    std::multimap<qint64, std::function<void()>> wire_events_;
    QTimer *wire_timer_ = nullptr;
    std::atomic<bool> hung_up_{false};
};

// A simulator running in a thread of its own, for tests and tools that
// drive it through the driver from their own thread.
class BackgroundSimulator {
public:
    // With usb_gpib_adapter also a USB-GPIB adapter on a pseudo-terminal.
    explicit BackgroundSimulator(const Options &options = Options(), const QString &gpib_socket = QString(),
                                 bool usb_gpib_adapter = false);
    ~BackgroundSimulator();

    QString serial_device() const { return device_; }
    QString usb_gpib_device() const { return usb_gpib_device_; }
    Instrument &instrument() { return simulator_->instrument(); }
    // Whether the RS-232 line is hung up (the closed fault took effect).
    bool hung_up() const { return simulator_->hung_up(); }

private:
    QThread *thread_ = nullptr;
    Simulator *simulator_ = nullptr;
    QString device_;
    QString usb_gpib_device_;
};

} // namespace omx::sim
