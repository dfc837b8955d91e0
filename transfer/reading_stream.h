// The one source of readings while the instrument measures: it owns the pace
// of reading (the next read is due when the instrument can have its next
// value) and the read, makes each reading once (reading.h) with the settings
// in force, numbers it and keeps the newest. The measurement window, a lot
// and omx4710ctl read through it; the network's clients get its newest.
#pragma once

#include <QElapsedTimer>
#include <optional>

#include "read_pacing.h"
#include "reading.h"

namespace omx {

class ReadingStream {
public:
    ReadingStream();

    // The instrument starts measuring now (START, a re-trigger): the pace
    // starts anew with the value period in force.
    void start();
    // What one read gave: the driver's status, and the reading when the
    // instrument had one (a value, over range or a four-wire state).
    struct Read {
        int status = 0;
        std::optional<Reading> reading;
    };
    // One read now of the connected instrument, without a pause after it; the
    // temperature is the measured one for a reading with compensation by a
    // sensor. A new value period (a dialog changed the integration time or
    // the averaging) starts the pace anew first.
    Read read(std::optional<double> measured_temperature = std::nullopt);
    // How long until the next read is due, in ms (0: now).
    int wait() const;
    // The value period the pace counts with.
    int period() const { return pacer_.period(); }

    // The newest reading, none before the first.
    const std::optional<Reading> &newest() const { return newest_; }
    // Readings made so far (the newest one's number).
    std::int64_t count() const { return count_; }

private:
    QElapsedTimer clock_;
    ReadPacer pacer_;
    std::int64_t count_ = 0;
    std::optional<Reading> newest_;
};

// The connected instrument's readings, which every window of the program and
// the tool read.
ReadingStream &instrument_readings();

} // namespace omx
