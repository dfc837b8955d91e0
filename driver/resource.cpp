// Instruments named by a resource string, as every entry point names them
// (the tool, the Python module, programs of others), and the instruments this
// computer can reach.
//
//   serial:/dev/ttyUSB0   serial:COM3   a serial device by its name
//   serial:1              COM port 1..16 (OHMSENTRIX_COM<n>, the mapping, the default)
//   gpib:10               GPIB primary address 0..30 through the GPIB library
//   usbgpib:/dev/ttyACM0:10  GPIB address 10 through a USB-GPIB adapter
//   ...?baud=9600         the baud rate of a serial resource (1200..38400)
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSerialPortInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "driver_internal.h"
#include "qv4710.h"
#include "serial_line.h"

namespace {

using qv4710::argument;

struct Resource {
    int kind = QV4710_RESOURCE_SERIAL;
    int number = 0; // COM port (0: a device is named) or GPIB address
    std::string device;
    int baud_rate = 9600;
};

bool lower_equal(const std::string &a, const char *b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// A whole number low..high written in decimal digits only.
bool whole_number(const std::string &text, int low, int high, int &value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::atoi(text.c_str());
    return value >= low && value <= high;
}

bool all_digits(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool printable(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// The VISA forms a script brings from pyvisa: "ASRL1::INSTR" (COM port 1)
// and "GPIB0::10::INSTR" (address 10 of the one board), "::INSTR" optional.
bool parse_visa(const std::string &whole, Resource &r)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = whole.find("::", start);
        parts.push_back(whole.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 2;
    }
    if (parts.size() > 1 && lower_equal(parts.back(), "instr"))
        parts.pop_back();
    const auto begins = [](const std::string &s, const char *word) {
        const std::size_t n = std::strlen(word);
        return s.size() >= n && lower_equal(s.substr(0, n), word);
    };
    if (parts.size() == 1 && begins(parts[0], "asrl") && all_digits(parts[0].substr(4))) {
        r.kind = QV4710_RESOURCE_SERIAL;
        return whole_number(parts[0].substr(4), 1, qv4710::serial::max_port, r.number);
    }
    if (parts.size() == 2 && begins(parts[0], "gpib") && (parts[0].size() == 4 || parts[0].substr(4) == "0")) {
        r.kind = QV4710_RESOURCE_GPIB;
        return whole_number(parts[1], 0, 30, r.number);
    }
    return false;
}

bool parse(const char *text, Resource &r)
{
    if (!text)
        return false;
    const std::string whole(text);
    if (whole.size() >= QV4710_REPLY_SIZE || !printable(whole))
        return false;
    if (whole.find("::") != std::string::npos)
        return parse_visa(whole, r);
    const std::size_t mark = whole.find('?');
    const std::string base = whole.substr(0, mark);
    const std::size_t colon = base.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = base.substr(0, colon), rest = base.substr(colon + 1);
    if (lower_equal(scheme, "serial")) {
        r.kind = QV4710_RESOURCE_SERIAL;
        if (all_digits(rest)) {
            if (!whole_number(rest, 1, qv4710::serial::max_port, r.number))
                return false;
        } else if (rest.empty()) {
            return false;
        } else {
            r.device = rest;
        }
    } else if (lower_equal(scheme, "gpib")) {
        r.kind = QV4710_RESOURCE_GPIB;
        if (!whole_number(rest, 0, 30, r.number))
            return false;
    } else if (lower_equal(scheme, "usbgpib")) {
        r.kind = QV4710_RESOURCE_USB_GPIB;
        const std::size_t last = rest.rfind(':');
        if (last == std::string::npos || last == 0 || !whole_number(rest.substr(last + 1), 0, 30, r.number))
            return false;
        r.device = rest.substr(0, last);
    } else {
        return false;
    }
    if (mark == std::string::npos)
        return true;
    // Options: key=value, separated by '&'; only the baud rate of a serial line.
    std::string options = whole.substr(mark + 1);
    if (options.empty())
        return false;
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t end = std::min(options.find('&', start), options.size());
        const std::string option = options.substr(start, end - start);
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos || r.kind != QV4710_RESOURCE_SERIAL ||
            !lower_equal(option.substr(0, equals), "baud") ||
            !whole_number(option.substr(equals + 1), 1200, 38400, r.baud_rate))
            return false;
        start = end + 1;
    }
    return true;
}

// The folder of this library, where the USB-GPIB adapter's library is
// looked for (beside it in a build, in omx4710/ below it when installed).
std::string own_folder()
{
#ifdef _WIN32
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&own_folder), &module))
        GetModuleFileNameA(module, path, MAX_PATH);
    std::string file(path);
    const std::size_t slash = file.find_last_of("\\/");
#else
    Dl_info info{};
    std::string file = dladdr(reinterpret_cast<void *>(&own_folder), &info) && info.dli_fname ? info.dli_fname : "";
    const std::size_t slash = file.rfind('/');
#endif
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::string usb_gpib_library()
{
#ifdef _WIN32
    const char *name = "omx4710-usbgpib.dll";
#else
    const char *name = "libomx4710-usbgpib.so";
#endif
    const std::string folder = own_folder();
    for (const std::string &candidate : {folder + "/" + name, folder + "/omx4710/" + name}) {
        if (FILE *f = std::fopen(candidate.c_str(), "rb")) {
            std::fclose(f);
            return candidate;
        }
    }
    return {};
}

// The GPIB library as this module last chose it for a resource: the
// adapter's library for usbgpib:, what the environment said before for gpib:.
struct GpibChoice {
    bool overridden = false;
    bool had_library = false;
    QByteArray library;
    bool had_device = false;
    QByteArray device;
};
GpibChoice gpib_choice;

void restore_gpib_environment()
{
    if (!gpib_choice.overridden)
        return;
    if (gpib_choice.had_library)
        qputenv("OHMSENTRIX_GPIB_LIBRARY", gpib_choice.library);
    else
        qunsetenv("OHMSENTRIX_GPIB_LIBRARY");
    if (gpib_choice.had_device)
        qputenv("OHMSENTRIX_USB_GPIB_DEVICE", gpib_choice.device);
    else
        qunsetenv("OHMSENTRIX_USB_GPIB_DEVICE");
    gpib_choice.overridden = false;
}

bool choose_usb_gpib(const std::string &device)
{
    const std::string library = usb_gpib_library();
    if (library.empty())
        return false;
    if (!gpib_choice.overridden) {
        gpib_choice.had_library = qEnvironmentVariableIsSet("OHMSENTRIX_GPIB_LIBRARY");
        gpib_choice.library = qgetenv("OHMSENTRIX_GPIB_LIBRARY");
        gpib_choice.had_device = qEnvironmentVariableIsSet("OHMSENTRIX_USB_GPIB_DEVICE");
        gpib_choice.device = qgetenv("OHMSENTRIX_USB_GPIB_DEVICE");
        gpib_choice.overridden = true;
    }
    qputenv("OHMSENTRIX_GPIB_LIBRARY", QByteArray::fromStdString(library));
    qputenv("OHMSENTRIX_USB_GPIB_DEVICE", QByteArray::fromStdString(device));
    return true;
}

std::string default_device(int port)
{
#ifdef _WIN32
    return "COM" + std::to_string(port);
#else
    return "/dev/ttyS" + std::to_string(port - 1);
#endif
}

bool port_named_by_environment(int port)
{
    return qEnvironmentVariableIsSet(("OHMSENTRIX_COM" + std::to_string(port)).c_str());
}

// A COM port number for a device named by the resource: one that stands for
// it already, else the highest that neither the environment nor the mapping
// gives a device. 0 when none is left.
int port_for_device(const std::string &device)
{
    for (int port = qv4710::serial::max_port; port >= 1; --port)
        if (qv4710::serial::device_for_port(port) == device)
            return port;
    for (int port = qv4710::serial::max_port; port >= 1; --port)
        if (!port_named_by_environment(port) && qv4710::serial::device_for_port(port) == default_device(port))
            return port;
    return 0;
}

} // namespace

extern "C" {

int qv4710_gpib_timeout_code(double seconds)
{
    // codes 1, 2, 3, 4, ... stand for 10 us, 30 us, 100 us, 300 us, ... 1000 s
    for (int code = 1; code < 17; ++code) {
        const double t = ((code % 2) == 1 ? 1.0 : 3.0) * std::pow(10.0, (code - 1) / 2 - 5);
        if (t >= seconds * (1 - 1e-9))
            return code;
    }
    return 17;
}

int qv4710_parse_resource(const char *resource, int *kind, int *number, char *device, int *baud_rate)
{
    Resource r;
    if (!parse(resource, r)) {
        driver_error = argument(1);
        return driver_error;
    }
    driver_error = QV4710_OK;
    if (kind)
        *kind = r.kind;
    if (number)
        *number = r.number;
    if (device)
        std::snprintf(device, QV4710_REPLY_SIZE, "%s", r.device.c_str());
    if (baud_rate)
        *baud_rate = r.baud_rate;
    return QV4710_OK;
}

int qv4710_open_resource(const char *resource, double timeout, char *identification, int *handle)
{
    Resource r;
    if (!parse(resource, r)) {
        driver_error = argument(1);
        return driver_error;
    }
    if (qv4710_invalid_real_range(timeout, 0.0, 72000.0, argument(2)))
        return driver_error;
    switch (r.kind) {
    case QV4710_RESOURCE_SERIAL: {
        int port = r.number;
        if (port == 0) {
            port = port_for_device(r.device);
            if (port == 0) {
                driver_error = QV4710_NO_SLOT;
                return driver_error;
            }
            qv4710::serial::map_port(port, r.device);
        }
        return qv4710_init_serial(port, r.baud_rate, timeout, identification, 0, handle);
    }
    case QV4710_RESOURCE_USB_GPIB:
        if (!choose_usb_gpib(r.device)) {
            driver_error = QV4710_NO_SLOT; // no GPIB library
            return driver_error;
        }
        break;
    default:
        restore_gpib_environment();
        break;
    }
    return qv4710_init_gpib(r.number, qv4710_gpib_timeout_code(timeout), 0, identification, handle);
}

int qv4710_list_resources(double timeout, char *list, int size)
{
    if (qv4710_invalid_real_range(timeout, 0.0, 72000.0, argument(1)) ||
        qv4710_invalid_integer_range(size, 1, 1 << 30, argument(3)))
        return driver_error;
    std::vector<std::string> candidates;
    std::vector<std::string> devices;
    // COM numbers that the environment or the mapping give a device, then
    // the serial devices of this computer that no COM number stands for.
    for (int port = 1; port <= qv4710::serial::max_port; ++port) {
        const std::string device = qv4710::serial::device_for_port(port);
        if (port_named_by_environment(port) || device != default_device(port)) {
            candidates.push_back("serial:" + std::to_string(port));
            devices.push_back(device);
        }
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        const std::string device = info.portName().toStdString();
#else
        const std::string device = info.systemLocation().toStdString();
#endif
        if (std::find(devices.begin(), devices.end(), device) == devices.end())
            candidates.push_back("serial:" + device);
    }
    for (int address = 0; address <= 30; ++address)
        candidates.push_back("gpib:" + std::to_string(address));

    const int was_serial = interface_is_serial;
    // The COM ports the probes of named devices take are given back after.
    std::vector<bool> free_before(qv4710::serial::max_port + 1, false);
    for (int port = 1; port <= qv4710::serial::max_port; ++port)
        free_before[port] = !port_named_by_environment(port) &&
                            qv4710::serial::device_for_port(port) == default_device(port);
    std::string found;
    bool gpib_absent = false;
    for (const std::string &candidate : candidates) {
        const bool gpib = candidate.rfind("gpib:", 0) == 0;
        if (gpib && gpib_absent)
            continue;
        char identification[QV4710_REPLY_SIZE] = "";
        int handle = 0;
        const int rc = qv4710_open_resource(candidate.c_str(), timeout, identification, &handle);
        if (rc == QV4710_OK) {
            found += candidate + "\t" + identification + "\n";
            qv4710_close(handle);
        } else if (gpib && rc == QV4710_NO_SLOT) {
            gpib_absent = true; // no GPIB library or board
        }
    }
    interface_is_serial = was_serial;
    for (int port = 1; port <= qv4710::serial::max_port; ++port)
        if (free_before[port])
            qv4710::serial::map_port(port, "");
    if (static_cast<int>(found.size()) >= size) {
        driver_error = QV4710_REPLY_TOO_LONG;
        return driver_error;
    }
    std::memcpy(list, found.c_str(), found.size() + 1);
    driver_error = QV4710_OK;
    return QV4710_OK;
}

} // extern "C"
