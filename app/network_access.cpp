#include "network_access.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <memory>

#include "ascii_export.h"
#include "busy_cursor.h"
#include "callbacks.h"
#include "connection.h"
#include "link_state.h"
#include "live_view.h"
#include "lot_file.h"
#include "lot_window.h"
#include "measure_panel_state.h"
#include "modal.h"
#include "pause.h"
#include "popups.h"
#include "qv4710.h"
#include "reading_stream.h"
#include "scpi_server.h"
#include "session_statistics.h"
#include "status_page.h"
#include "upload.h"
#include "window_memory.h"

namespace omx {

namespace {

std::unique_ptr<ScpiServer> server;
std::unique_ptr<StatusPage> page;
NetworkAccess running; // what the server runs with

// A figure of the session's values, which are kept as floats: their 7
// digits give the instrument's value again (and no float noise after them).
double seven_digits(double x)
{
    // For example 0.1f widened to double is 0.100000001490116; seven digits give the text 0.1,
    // which is read back as the double 0.1.
    return QString::number(x, 'g', 7).toDouble();
}

// The newest reading, of the measurement window or of a lot being measured,
// and the statistics of that window's values: the live session's, or the
// settled parts' of the lot open.
ServedReading live_reading()
{
    ServedReading r = served_of(instrument_readings().newest());
    if (lot_window && lot_window->lot()) {
        SessionStatistics st;
        for (const MeasuredRow &part : lot_window->lot()->parts()) {
            bool ok = false;
            const double ohm = part.ohm.toDouble(&ok);
            if (ok && part.cls != QLatin1String(unsettled_class))
                st.add(ohm);
        }
        r.n = st.count();
        r.mean = st.mean();
        r.sd = st.standard_deviation();
        r.min = st.minimum();
        r.max = st.maximum();
        r.link = link_word(link_monitor().state());
        return r;
    }
    const SessionStatistics &st = live_session.statistics();
    r.n = st.count();
    r.mean = seven_digits(st.mean());
    r.sd = seven_digits(st.standard_deviation());
    r.min = seven_digits(st.minimum());
    r.max = seven_digits(st.maximum());
    r.link = link_word(link_monitor().state());
    return r;
}

// A client's command may have changed a setting: once the clients have
// been quiet for a moment and nothing is measured, the program reads the
// instrument's settings again and every open view shows them.
constexpr int settings_read_delay_ms = 300;
constexpr int settings_read_retry_ms = 1000;

QTimer *settings_read_timer()
{
    static QTimer *timer = [] {
        auto *t = new QTimer(qApp);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, [t] {
            ui::command(t, [t] {
                if (ohmsentrix == 0 || link_monitor().state() == LinkState::lost)
                    return; // a reconnection reads the whole state anyway
                if (measuring == 1) {
                    t->start(settings_read_retry_ms);
                    return;
                }
                const ui::BusyCursor busy;
                upload_current_state(0);
            });
        });
        return t;
    }();
    return timer;
}

// One exchange of a client's, as a command of the program.
int exchange(const QByteArray &text, bool query, QByteArray &reply)
{
    ui::CallbackScope scope;
    if (ohmsentrix == 0 || link_monitor().state() == LinkState::lost)
        return QV4710_WRITE_FAILED;
    char answer[QV4710_REPLY_SIZE] = "";
    const int rc = query ? qv4710_receive_scpi(ohmsentrix, text.constData(), answer)
                         : qv4710_send_scpi(ohmsentrix, text.constData());
    ui::pause(long_pause);
    reply = answer;
    if (!query)
        settings_read_timer()->start(settings_read_delay_ms); // refused or not: the instrument is asked
    return rc;
}

// One client exchange as a command of the program, and the next one after
// it: at once while nothing is measured, else after the next reading (one
// value period), so that the clients never starve the measurement.
void serve_soon()
{
    if (ScpiServer *s = server.get())
        ui::command(s, [] {
            if (!server)
                return;
            server->serve_pending();
            if (server->pending())
                QTimer::singleShot(measuring == 1 ? instrument_readings().period() : 0, server.get(), serve_soon);
        });
}

const char *const on_key = "Netzwerk/an";
const char *const all_key = "Netzwerk/alle_Schnittstellen";
const char *const port_key = "Netzwerk/Port";
const char *const status_port_key = "Netzwerk/Statusseite";
const char *const token_key = "Netzwerk/Token";

} // namespace

NetworkAccess network_access()
{
    const WindowSettings kept;
    NetworkAccess a;
    a.on = kept.value(on_key, false).toBool();
    a.all_interfaces = kept.value(all_key, false).toBool();
    // a port out of 1..65535 (the status page's 0: none) is not taken as some other port
    const int port = kept.value(port_key, 5025).toInt();
    a.port = port >= 1 && port <= 65535 ? port : 5025;
    const int status_port = kept.value(status_port_key, 8025).toInt();
    a.status_port = status_port >= 0 && status_port <= 65535 ? status_port : 8025;
    a.token = kept.value(token_key).toString();
    return a;
}

void set_network_access(const NetworkAccess &a)
{
    WindowSettings kept;
    kept.set_value(on_key, a.on);
    kept.set_value(all_key, a.all_interfaces);
    kept.set_value(port_key, a.port);
    kept.set_value(status_port_key, a.status_port);
    kept.set_value(token_key, a.token);
}

// The pointer stays owned here and is no longer valid after a restart or stop, so fetch it anew
// for each use.
ScpiServer *network_server()
{
    return server.get();
}

// The settings in running are left as they were; the null server alone makes the next
// apply_network_access start again. Repeated calls do nothing more.
void stop_network_access()
{
    page.reset();
    server.reset();
}

bool apply_network_access(QString &error)
{
    const NetworkAccess a = network_access();
    if (server && a == running)
        return true;
    stop_network_access();
    running = a;
    if (!a.on)
        return true;
    ServerOptions o;
    o.address = a.all_interfaces ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    o.port = static_cast<quint16>(a.port);
    o.token = a.token.toUtf8();
    ServerBackend b;
    b.exchange = exchange;
    b.reading = live_reading;
    b.measuring = [] { return measuring == 1; }; // the measurement window's or a lot's
    b.note = [](const QString &line) { qWarning("%s", qPrintable(line)); };
    server = std::make_unique<ScpiServer>(o, b);
    server->waiting = serve_soon;
    QString why;
    if (!server->listen(why)) {
        server.reset();
        error = QStringLiteral("Der Netzwerk-Zugriff kann nicht eingeschaltet werden: %1").arg(why);
        return false;
    }
    if (a.status_port > 0) {
        page = std::make_unique<StatusPage>(o.address, static_cast<quint16>(a.status_port),
                                            [] { return status_json(live_reading()); }, o.token);
        if (!page->listen(why)) {
            page.reset();
            error = QStringLiteral("Die Statusseite kann nicht eingeschaltet werden: %1").arg(why);
            return false;
        }
    }
    return true;
}

void network_access_command()
{
    NetworkAccess a = network_access();
    QDialog d;
    d.setObjectName(QStringLiteral("network_access"));
    d.setWindowTitle(QStringLiteral("Netzwerk-Zugriff"));
    auto *form = new QFormLayout(&d);
    auto *on = new QCheckBox(QStringLiteral("Gerät im Netzwerk bereitstellen (SCPI-Server)"), &d);
    on->setObjectName(QStringLiteral("on"));
    on->setChecked(a.on);
    form->addRow(on);
    auto *where = new QComboBox(&d);
    where->setObjectName(QStringLiteral("where"));
    where->addItem(QStringLiteral("nur dieser Computer (localhost)"));
    where->addItem(QStringLiteral("alle Netzwerk-Schnittstellen"));
    where->setCurrentIndex(a.all_interfaces ? 1 : 0);
    form->addRow(QStringLiteral("Erreichbar für:"), where);
    auto *port = new QSpinBox(&d);
    port->setObjectName(QStringLiteral("port"));
    port->setRange(1, 65535);
    port->setValue(a.port);
    form->addRow(QStringLiteral("SCPI-Port:"), port);
    auto *status = new QSpinBox(&d);
    status->setObjectName(QStringLiteral("status_port"));
    status->setRange(0, 65535);
    status->setSpecialValueText(QStringLiteral("keine Statusseite"));
    status->setValue(a.status_port);
    form->addRow(QStringLiteral("Statusseite (HTTP):"), status);
    auto *token = new QLineEdit(a.token, &d);
    token->setObjectName(QStringLiteral("token"));
    token->setEchoMode(QLineEdit::PasswordEchoOnEdit); // shown while typed, masked otherwise
    token->setToolTip(QStringLiteral("Für alle Netzwerk-Schnittstellen nötig: ein Client sendet zuerst SYST:PROG:AUTH \"Token\""));
    form->addRow(QStringLiteral("Token:"), token);
    auto *hint = new QLabel(QStringLiteral("pyvisa: TCPIP::Rechner::Port::SOCKET, Zeilenende \\n"), &d);
    hint->setWordWrap(true);
    form->addRow(hint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (on->isChecked() && where->currentIndex() == 1 && token->text().trimmed().isEmpty()) {
            ui::message_popup(ui::error_title, QStringLiteral("Für den Zugriff über alle Netzwerk-Schnittstellen ist ein Token nötig."));
            return;
        }
        d.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (ui::exec_dialog(d) != QDialog::Accepted)
        return;
    a.on = on->isChecked();
    a.all_interfaces = where->currentIndex() == 1;
    a.port = port->value();
    a.status_port = status->value();
    a.token = token->text().trimmed();
    set_network_access(a);
    QString error;
    if (!apply_network_access(error))
        ui::message_popup(ui::error_title, error);
}

} // namespace omx
