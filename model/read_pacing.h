// When the measurement cycle reads the next value. The instrument finishes a
// value every period after the start of a measurement; the next read is due
// a small margin after the next value can be there: never sooner (a read too
// early finds nothing and still costs its pause), never later (the
// instrument would overwrite a value nobody read). The due times lie on a
// grid from the start, so that late ticks do not shift the phase; a read
// that finds nothing on time moves the grid later.
#pragma once

#include <QtGlobal>

namespace omx {

// The time between two values of the instrument in milliseconds: the period
// of the integration time (0 short, 1 medium, 2 long, 3 standard), times the
// averaging count with repeating averaging (a value after every count samples).
int value_period_ms(int nplc, int average_type, int average_count);
// The same for the measurement configuration in force (the model's).
int value_period_ms();

class ReadPacer {
public:
    // A measurement started at `now_ms`; values follow every `period_ms`.
    void start(qint64 now_ms, int period_ms);
    // A read that began at `began_ms` brought a value.
    void value_read(qint64 began_ms);
    // A read that began at `began_ms` found no new value.
    void nothing_new(qint64 began_ms);

    // When the next read is due.
    qint64 due() const { return due_; }
    // How long to wait at `now_ms` (0 when due already).
    qint64 wait(qint64 now_ms) const { return due_ > now_ms ? due_ - now_ms : 0; }
    int period() const { return period_; }
    // How much later than the expected value a read is due.
    static int margin(int period_ms);

private:
    // The first grid time after `t`.
    qint64 next_after(qint64 t) const;

    qint64 origin_ = 0; // when the instrument started, as far as the grid knows
    int period_ = 100;
    qint64 due_ = 0;
};

} // namespace omx
