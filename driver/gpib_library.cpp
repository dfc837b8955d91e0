/*
 * Loads a GPIB library at run time and forwards calls to it through function pointers, so the
 * driver starts even where no such library is installed. OpenDev gets a unit descriptor from the
 * library and files it in a map under a number of its own; the other device calls look that number
 * up and pass the library's descriptor on. The map and the loaded library are shared by all calls
 * without a lock, which works because each access is made inside a run_io job on the single worker
 * thread. A device must be opened before any other call on it can succeed.
 */
#include "gpib_library.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>
#include <map>
#include <string>

#include "io_worker.h"

namespace qv4710::gpib {
namespace {

// The documented NI-488.2 entry points this driver calls.
using IbDev = decltype(&::ibdev);
using IbInt = decltype(&::ibpad);
using IbUd = decltype(&::ibclr);
using IbConfig = decltype(&::ibconfig);
using IbWrt = decltype(&::ibwrt);
using IbRd = decltype(&::ibrd);
using IbRsp = decltype(&::ibrsp);
using IbWait = decltype(&::ibwait);
using CountFn = decltype(&::ThreadIbcntl);
using IntFn = decltype(&::ThreadIbcnt);

// The loaded library with its entry points. The pointers may be used only while `loaded` is true,
// since a failed attempt can leave some of them set.
struct Library {
    QLibrary lib;
    IbDev dev = nullptr;
    IbInt onl = nullptr, pad = nullptr, tmo = nullptr, eos = nullptr;
    IbConfig config = nullptr;
    IbUd clr = nullptr, loc = nullptr;
    IbWrt wrt = nullptr;
    IbRd rd = nullptr;
    IbRsp rsp = nullptr;
    IbWait wait = nullptr;
    // Libraries differ in how they export the byte count and the error number, so several forms
    // are kept and the first one present is used.
    CountFn count_fn = nullptr; // ThreadIbcntl / Ibcntl
    IntFn count_int_fn = nullptr; // ThreadIbcnt / Ibcnt
    long *count_var = nullptr;  // ibcntl
    int *count_int_var = nullptr; // ibcnt
    IntFn err_fn = nullptr;     // ThreadIberr / Iberr
    int *err_var = nullptr;     // iberr
    bool loaded = false;

    template <typename T>
    T resolve(const char *name)
    {
        return reinterpret_cast<T>(lib.resolve(name));
    }

    // Tries the names in order and returns null when the library exports none of them.
    template <typename T>
    T resolve_first(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            if (T f = resolve<T>(n))
                return f;
        return nullptr;
    }

    // Succeeds only if the file loads and every required entry point is found, so the callers need
    // not test single pointers.
    bool try_load(const QString &file)
    {
        lib.setFileName(file);
        if (!lib.load())
            return false;
        dev = resolve<IbDev>("ibdev");
        onl = resolve<IbInt>("ibonl");
        pad = resolve<IbInt>("ibpad");
        tmo = resolve<IbInt>("ibtmo");
        eos = resolve<IbInt>("ibeos");
        config = resolve<IbConfig>("ibconfig");
        clr = resolve<IbUd>("ibclr");
        loc = resolve<IbUd>("ibloc");
        wrt = resolve<IbWrt>("ibwrt");
        rd = resolve<IbRd>("ibrd");
        rsp = resolve<IbRsp>("ibrsp");
        wait = resolve<IbWait>("ibwait");
        count_fn = resolve_first<CountFn>({"ThreadIbcntl", "Ibcntl"});
        count_int_fn = resolve_first<IntFn>({"ThreadIbcnt", "Ibcnt"});
        count_var = resolve<long *>("ibcntl");
        count_int_var = resolve<int *>("ibcnt");
        err_fn = resolve_first<IntFn>({"ThreadIberr", "Iberr"});
        err_var = resolve<int *>("iberr");
        // One source for the byte count is enough. The error number is not required, because
        // last_error can do without it.
        const bool complete = dev && onl && pad && tmo && eos && config && clr && loc && wrt && rd &&
                              rsp && wait &&
                              (count_fn || count_int_fn || count_var || count_int_var);
        // Lets go of an incomplete library, so that load can go on to the next name.
        if (!complete)
            lib.unload();
        return complete;
    }

    // Prefers the per-thread function to the global variable, and long forms to int forms. The
    // last line needs no null test, because try_load accepts a library only with at least one of
    // the four.
    long last_count() const
    {
        if (count_fn)
            return count_fn();
        if (count_var)
            return *count_var;
        if (count_int_fn)
            return count_int_fn();
        return *count_int_var;
    }

    // Gives 0 when the library exports no error number in either form.
    int last_error() const
    {
        if (err_fn)
            return err_fn();
        return err_var ? *err_var : 0;
    }
};

// The library's unit descriptor and the prefix under which CloseInstrDevs finds the device.
struct ManagedDevice {
    int ud;
    std::string prefix;
};

std::map<int, ManagedDevice> devices; // by manager descriptor
// Counts up and does not go back on a close, so the number of a closed device is not handed to the
// next one.
int next_descriptor = 1;

// Loads the library by the rule: the file named by OHMSENTRIX_GPIB_LIBRARY,
// else the first system library found.
void load(Library &l, const QByteArray &forced)
{
    // A file named by the environment is the only one tried; if it fails, there is no fallback to
    // the system names.
    if (!forced.isEmpty()) {
        l.loaded = l.try_load(QString::fromLocal8Bit(forced));
        return;
    }
#ifdef _WIN32
    const char *names[] = {"ni4882.dll", "gpib-32.dll"};
#else
    const char *names[] = {"libgpib.so.0", "libgpib.so", "libgpibapi.so.0", "libgpibapi.so", "libni4882.so"};
#endif
    for (const char *n : names)
        if ((l.loaded = l.try_load(QString::fromLatin1(n))))
            break;
}

// Touched only on the I/O worker. When the environment names another file
// while no device is open (a program that lets the user choose between a
// GPIB card's library and a USB-GPIB adapter's), the rule is applied again.
Library *library()
{
    static Library *lib = nullptr;
    static QByteArray loaded_for;
    const QByteArray forced = qgetenv("OHMSENTRIX_GPIB_LIBRARY");
    // Open devices hold descriptors of the current library, so it is replaced only when the map is
    // empty. A failed load also leaves `lib` set, so it is not repeated on every call but only
    // after the variable changes.
    if (!lib || (forced != loaded_for && devices.empty())) {
        // The earlier library stays in memory (its threads' data may still
        // need its code); only the calls come from the new one.
        delete lib;
        lib = new Library;
        loaded_for = forced;
        load(*lib, forced);
    }
    return lib->loaded ? lib : nullptr;
}

// Runs a call on the worker against a device's unit descriptor.
template <typename F>
int on_device(int device, F &&f)
{
    // This value stands when there is no library or the device is unknown, so callers see an
    // ordinary error status.
    int status = ERR;
    // The captures by reference are sound because run_io returns only after the job is done.
    run_io([&] {
        Library *lib = library();
        const auto it = devices.find(device);
        if (lib && it != devices.end())
            status = f(*lib, it->second.ud);
    });
    return status;
}

} // namespace

int OpenDev(const char *, const char *prefix)
{
    int descriptor = -1;
    run_io([&] {
        Library *lib = library();
        if (!lib)
            return;
        // Board 0, a provisional primary address (set by the caller), no
        // secondary address, 10 s time-out, END with the last byte.
        const int ud = lib->dev(0, 1, 0, ni488::T10s, 1, 0);
        if (ud < 0)
            return;
        // A number is used up only once the library has given a device; a failure returns -1.
        descriptor = next_descriptor++;
        devices[descriptor] = ManagedDevice{ud, prefix ? prefix : ""};
    });
    return descriptor;
}

int CloseDev(int device)
{
    int result = -1;
    run_io([&] {
        const auto it = devices.find(device);
        if (it == devices.end())
            return;
        // library() is called while the device is still in the map, which keeps it from switching
        // to another library before this descriptor is taken offline.
        if (Library *lib = library())
            lib->onl(it->second.ud, 0);
        devices.erase(it);
        result = 0;
    });
    return result;
}

// A null prefix counts as an empty one, as in OpenDev. The result is 0 even when nothing matched.
int CloseInstrDevs(const char *prefix)
{
    run_io([&] {
        Library *lib = library();
        for (auto it = devices.begin(); it != devices.end();) {
            if (it->second.prefix == (prefix ? prefix : "")) {
                if (lib)
                    lib->onl(it->second.ud, 0);
                // erase returns the next element; advancing the erased iterator would be invalid.
                it = devices.erase(it);
            } else {
                ++it;
            }
        }
    });
    return 0;
}

int ibpad(int device, int address)
{
    return on_device(device, [&](Library &l, int ud) { return l.pad(ud, address); });
}

int ibtmo(int device, int timeout_code)
{
    return on_device(device, [&](Library &l, int ud) { return l.tmo(ud, timeout_code); });
}

int ibeos(int device, int eos)
{
    return on_device(device, [&](Library &l, int ud) { return l.eos(ud, eos); });
}

int ibconfig(int device, int option, int value)
{
    return on_device(device, [&](Library &l, int ud) { return l.config(ud, option, value); });
}

int ibclr(int device)
{
    return on_device(device, [&](Library &l, int ud) { return l.clr(ud); });
}

int ibwrt(int device, const char *data, long length)
{
    return on_device(device, [&](Library &l, int ud) { return l.wrt(ud, data, length); });
}

// The count is cleared first, so it is 0 when the device is unknown or no library is loaded.
int ibrd(int device, char *buffer, long max_count, long *count)
{
    *count = 0;
    return on_device(device, [&](Library &l, int ud) {
        // The count must be fetched in the same job, right after the read, before another library
        // call replaces it.
        const int status = l.rd(ud, buffer, max_count);
        *count = l.last_count();
        // A count that cannot belong to this buffer is treated as nothing read: with max_count
        // 100, a reported 120 becomes 0.
        if (*count < 0 || *count > max_count)
            *count = 0;
        return status;
    });
}

int ibloc(int device)
{
    return on_device(device, [&](Library &l, int ud) { return l.loc(ud); });
}

int ibrsp(int device, char *status_byte)
{
    return on_device(device, [&](Library &l, int ud) { return l.rsp(ud, status_byte); });
}

int ibwait(int device, int mask)
{
    return on_device(device, [&](Library &l, int ud) { return l.wait(ud, mask); });
}

// Returns 0 when no library is loaded. It runs on the worker because the library keeps the number
// for the thread that made the call.
int iberr()
{
    int e = 0;
    run_io([&] {
        if (Library *lib = library())
            e = lib->last_error();
    });
    return e;
}

} // namespace qv4710::gpib
