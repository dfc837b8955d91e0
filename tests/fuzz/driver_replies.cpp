// Replies to the driver's queries as the instrument sends them, read by every
// driver operation that reads one: the status registers, the four-wire
// conditions and the error queue, and the settings, values, names, counts and
// reports. The bus is the scripted GPIB library of the tests: the input is cut
// at line feeds into replies, each delivered with its line end; the first
// byte chooses the operation to begin with, and the operations follow each
// other in their order, one per reply. Every text output is a buffer of
// exactly its documented size, so that a write past it is seen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fake_gpib.h"
#include "fuzz_support.h"
#include "ni488.h"
#include "qv4710.h"

namespace {

int handle = 0;

// A text output of the driver in a buffer of exactly `size` bytes.
struct Text {
    explicit Text(std::size_t size) : size(size), data(std::make_unique<char[]>(size)) {}
    char *get() { return data.get(); }
    void check() const { omx::fuzz::expect(strnlen(data.get(), size) < size, "a driver text without end"); }
    std::size_t size;
    std::unique_ptr<char[]> data;
};

using Operation = std::function<void()>;

// The number outputs of the operations below.
int i[20];
double d[5];

std::vector<Operation> operations()
{
    std::vector<Operation> ops;
    const auto texts = [](std::size_t size, std::function<void(char *)> call) {
        return [size, call] {
            Text t(size);
            t.get()[0] = '\0';
            call(t.get());
            t.check();
        };
    };
    // Status registers, four-wire conditions and the error queue.
    ops.push_back([] { qv4710_read_std_event_reg(handle, i); });
    ops.push_back([] { qv4710_read_quest_reg(handle, i); });
    ops.push_back([] { qv4710_read_quest_fres_reg(handle, i); });
    ops.push_back([] { qv4710_read_oper_event_reg(handle, i); });
    ops.push_back([] { qv4710_system_error(handle); });
    ops.push_back([] { qv4710_get_exe_error(handle); });
    // Measurement configuration.
    ops.push_back([] { qv4710_get_config_meas(handle, i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6); });
    ops.push_back([] { qv4710_get_config_range(handle, i); });
    ops.push_back([] { qv4710_get_config_auto_range(handle, i, i + 1); });
    ops.push_back([] { qv4710_get_config_display_mode(handle, i, d, i + 1); });
    ops.push_back([] { qv4710_get_config_display_options(handle, i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7); });
    ops.push_back([] { qv4710_get_config_display_contrast(handle, d); });
    // A measured value: the bus asks for service with a value there.
    ops.push_back(texts(QV4710_REPLY_SIZE, [](char *reply) {
        fake_gpib_queue_wait(ni488::RQS | ni488::CMPL);
        fake_gpib_queue_status_byte(0xC0);
        qv4710_meas_read_string(handle, reply);
    }));
    ops.push_back(texts(QV4710_UNIT_SIZE, [](char *unit) {
        double value = 0;
        fake_gpib_queue_wait(ni488::RQS | ni488::CMPL);
        fake_gpib_queue_status_byte(0xC0);
        qv4710_meas_read(handle, &value, unit);
    }));
    // Temperature compensation.
    ops.push_back([] { qv4710_get_config_temp_compensation(handle, i, i + 1, d, d + 1); });
    ops.push_back([] { qv4710_get_temp_value(handle, d); });
    ops.push_back([] { qv4710_get_config_scale_pt100(handle, d, d + 1, d + 2); });
    ops.push_back([] { qv4710_get_config_scale_ui_input(handle, 0, d, d + 1, d + 2, d + 3); });
    ops.push_back([] { qv4710_get_config_scale_ui_input(handle, 1, d, d + 1, d + 2, d + 3); });
    ops.push_back([] { qv4710_get_config_temp_coefficient(handle, 3, i); });
    ops.push_back([] { qv4710_get_active_temp_coefficient(handle, i); });
    // Comparator and envelope.
    ops.push_back([] { qv4710_get_config_comparator_mode(handle, i, i + 1, i + 2); });
    ops.push_back([] { qv4710_get_config_2_limit_comparator(handle, d, d + 1); });
    ops.push_back([] { qv4710_get_config_4_limit_comparator(handle, d, d + 1, d + 2, d + 3); });
    ops.push_back([] { qv4710_comparator_2_limit_report(handle, i, i + 1, i + 2); });
    ops.push_back([] { qv4710_comparator_4_limit_report(handle, i, i + 1, i + 2, i + 3, i + 4); });
    ops.push_back([] { qv4710_get_envelope_state(handle, i); });
    ops.push_back([] {
        Text a(QV4710_REPORT_SIZE), b(QV4710_REPORT_SIZE), c(QV4710_REPORT_SIZE);
        a.get()[0] = b.get()[0] = c.get()[0] = '\0';
        qv4710_envelope_read_report(handle, a.get(), b.get(), c.get());
        a.check(), b.check(), c.check();
    });
    // Data logger.
    ops.push_back([] { qv4710_get_datalogger_state(handle, i); });
    ops.push_back(texts(QV4710_NAME_SIZE, [](char *name) { qv4710_get_datalogger_name(handle, 5, name); }));
    ops.push_back([] { qv4710_get_datalogger_block_size(handle, 5, i); });
    ops.push_back([] { qv4710_get_datalogger_filter(handle, 5, i, i + 1, i + 2, i + 3, i + 4, d); });
    ops.push_back([] { qv4710_get_active_datalogger_block(handle, i); });
    ops.push_back([] { qv4710_datalogger_read_num_counts(handle, 5, i); });
    ops.push_back([] {
        Text value(QV4710_VALUE_TEXT_SIZE), date(QV4710_DATE_SIZE), time(QV4710_TIME_SIZE);
        value.get()[0] = date.get()[0] = time.get()[0] = '\0';
        qv4710_datalogger_read_block(handle, 5, 17, value.get(), date.get(), time.get());
        value.check(), date.check(), time.check();
    });
    ops.push_back([] {
        Text a(QV4710_REPORT_SIZE), b(QV4710_REPORT_SIZE), c(QV4710_REPORT_SIZE), e(QV4710_REPORT_SIZE);
        a.get()[0] = b.get()[0] = c.get()[0] = e.get()[0] = '\0';
        qv4710_datalogger_read_eval_values(handle, 5, a.get(), b.get(), c.get(), e.get());
        a.check(), b.check(), c.check(), e.check();
    });
    // Device administration.
    ops.push_back([] {
        qv4710_get_config_device_access(handle, i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7, i + 8, i + 9,
                                        i + 10, i + 11, i + 12, i + 13, i + 14, i + 15, i + 16, i + 17, i + 18);
    });
    ops.push_back([] {
        Text label(QV4710_LABEL_SIZE);
        label.get()[0] = '\0';
        qv4710_get_config_printer_mode(handle, i, i + 1, i + 2, i + 3, i + 4, i + 5, label.get(), i + 6, i + 7, i + 8);
        label.check();
    });
    ops.push_back(texts(QV4710_NAME_SIZE, [](char *name) { qv4710_get_config_memory_label(handle, 7, name); }));
    ops.push_back([] { qv4710_system_get_register(handle, i, i + 1, i + 2, i + 3); });
    ops.push_back([] { qv4710_get_cal_status(handle, i); });
    // A plain query.
    ops.push_back(texts(QV4710_REPLY_SIZE, [](char *reply) { qv4710_receive_scpi(handle, "*IDN?", reply); }));
    return ops;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("OHMSENTRIX_GPIB_LIBRARY", FAKE_GPIB_PATH);
    fake_gpib_reset();
    const char idn[] = "quorvel,Ohmsentrix 4710,471012345,V1210,1.07\r\n";
    fake_gpib_queue_read(idn, sizeof idn - 1);
    char identification[QV4710_REPLY_SIZE];
    if (qv4710_init_gpib(10, 13, 0, identification, &handle) != QV4710_OK) {
        std::fprintf(stderr, "fuzz: the scripted GPIB library did not connect\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<Operation> ops = operations();
    if (size == 0)
        return 0;
    fake_gpib_reset();
    const QList<QByteArray> replies = omx::fuzz::parts(data + 1, size - 1, '\n');
    for (const QByteArray &r : replies) {
        const QByteArray line = r + "\r\n";
        fake_gpib_queue_read(line.constData(), static_cast<int>(line.size()));
    }
    for (qsizetype k = 0; k < replies.size() && k < 64; ++k)
        ops[(data[0] + static_cast<std::size_t>(k)) % ops.size()]();
    return 0;
}
