// A scripted NI-488.2-compatible library for driver tests: the driver loads
// it through OHMSENTRIX_GPIB_LIBRARY; the test queues what the bus answers
// and reads back the log of every call.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void fake_gpib_reset(void);
/* The next ibrd delivers these bytes (the instrument's reply with its line end);
 * what does not fit its count is left for the read after it. */
void fake_gpib_queue_read(const char *data, int length);
/* The next ibrsp delivers this status byte. */
void fake_gpib_queue_status_byte(int byte);
/* The next ibwait returns this status word (else a time-out). */
void fake_gpib_queue_wait(int status);
/* The next call of this name ("ibpad", "ibeos", ...) reports an error. */
void fake_gpib_fail(const char *call);
/* The n-th next call of this name (1: the next) reports an error. */
void fake_gpib_fail_nth(const char *call, int n);
/* While set (non-zero), every ibwait with nothing queued reports a service
 * request and every ibrsp with nothing queued delivers this status byte. */
void fake_gpib_keep_requesting_service(int status_byte);
/* ibdev gives no device while set. */
void fake_gpib_no_device(int on);
/* The calls so far, one per line; returns the length. */
int fake_gpib_log(char *buffer, int size);

#ifdef __cplusplus
}
#endif
