/*
 * Sends D-Bus method calls through sd-bus and lets the calling thread's stop event cut the wait
 * short. BusCallMessage issues the call asynchronously with a Pending record on its own stack.
 * OnReply fills that record, while the loop runs the bus itself: it processes queued messages and
 * otherwise waits on the bus descriptor and the stop event together. The loop ends when the reply
 * lands, the stop is set or the bus fails. BusCall builds the message from variadic arguments,
 * BusGetProperty wraps Properties.Get, and BusGetPropertyTrivial reads one basic value out of
 * that. Threads without a stop event fall back to the blocking sd_bus_call.
 */
#include "wifi/bus_call.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <ctime>

#include "platform/interrupt.h"
#include "platform/log.h"

namespace solvikar {

namespace {

// The state OnReply writes and BusCallMessage's loop reads. It lives on BusCallMessage's stack, so
// the slot that points at it is released before that function returns. `result` is 1 for a success
// reply and a negative errno for an error reply.
struct Pending {
    bool done = false;
    int result = 0;
    sd_bus_message* reply = nullptr;
    sd_bus_error error{};  // the empty error
};

// An error reply has its error copied into Pending and turned into a negative errno. An error that
// maps to no errno (0) becomes -EIO, so a failure never reads as 0. A success reply gets its own
// reference, because sd-bus releases the message once the callback returns.
int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* p = static_cast<Pending*>(userdata);
    p->done = true;
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error* e = sd_bus_message_get_error(reply);
        sd_bus_error_copy(&p->error, e);
        p->result = -sd_bus_error_get_errno(e);
        if (p->result == 0) p->result = -EIO;
    } else {
        p->reply = sd_bus_message_ref(reply);
        p->result = 1;
    }
    return 0;
}

// Monotonic time in microseconds, the clock in which sd_bus_get_timeout gives its deadline.
uint64_t NowUsec() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace

// Returns 1 with *reply set, and the caller then owns that reference; otherwise it returns a
// negative errno. `error` is filled only when the peer answered with an error.
int BusCallMessage(sd_bus* bus, sd_bus_message* call, sd_bus_error* error, sd_bus_message** reply) {
    const ManualResetEvent* stop = ThreadStopEvent();
    if (reply != nullptr) *reply = nullptr;
    // A timeout of 0 means the bus's default method time-out, both here and in the asynchronous
    // call below.
    if (stop == nullptr) return sd_bus_call(bus, call, 0, error, reply);
    if (stop->IsSet()) return -ECANCELED;

    Pending pending;
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_call_async(bus, &slot, call, OnReply, &pending, 0);
    if (r < 0) return r;
    // A positive result from sd_bus_process means it did some work, so it is called again before
    // any wait. The thread sleeps only when processing returns 0.
    while (!pending.done) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        if (r > 0) continue;
        const int fd = sd_bus_get_fd(bus);
        const int events = sd_bus_get_events(bus);
        uint64_t until = 0;
        int waitMs = 1000;
        // The wait lasts until sd-bus's next deadline, rounded up to whole milliseconds and capped
        // at 1 s. For example, a deadline 2,500 µs away gives (2500 + 999) / 1000 = 3 ms, and a
        // deadline already passed gives 0, so processing runs again at once. UINT64_MAX means no
        // deadline, and the 1 s default holds.
        if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
            const uint64_t now = NowUsec();
            waitMs = until <= now ? 0 : static_cast<int>(std::min<uint64_t>((until - now + 999) / 1000, 1000));
        }
        if (fd < 0 || events < 0) {
            r = fd < 0 ? fd : events;
            break;
        }
        // A set stop event ends the call with -ECANCELED. A failed wait reports the errno that
        // WaitFd left.
        const FdWait w = WaitFd(fd, static_cast<short>(events), static_cast<uint32_t>(waitMs), stop);
        if (w == FdWait::kStopped) {
            r = -ECANCELED;
            break;
        }
        if (w == FdWait::kFailed) {
            r = -errno;
            break;
        }
    }
    // Unref'ing the slot cancels the call: an answer arriving later is dropped.
    sd_bus_slot_unref(slot);
    // The loop ended without an answer, so r holds the cause. -EIO keeps the result negative if r
    // is not.
    if (!pending.done) {
        sd_bus_error_free(&pending.error);
        return r < 0 ? r : -EIO;
    }
    // After the move the free releases nothing. When the caller passed no error object, the free
    // releases the copy instead.
    if (pending.result < 0) {
        if (error != nullptr) sd_bus_error_move(error, &pending.error);
        sd_bus_error_free(&pending.error);
        return pending.result;
    }
    // On success the caller receives the reference OnReply took; when no reply is wanted, that
    // reference is dropped here.
    if (reply != nullptr)
        *reply = pending.reply;
    else
        sd_bus_message_unref(pending.reply);
    return 1;
}

// A null or empty `types` sends the call without arguments. The call message is released here
// whether the call succeeded or not.
int BusCall(sd_bus* bus, const char* destination, const char* path, const char* interface,
            const char* member, sd_bus_error* error, sd_bus_message** reply, const char* types, ...) {
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, destination, path, interface, member);
    if (r < 0) return r;
    if (types != nullptr && *types != '\0') {
        va_list ap;
        va_start(ap, types);
        r = sd_bus_message_appendv(call, types, ap);
        va_end(ap);
    }
    if (r >= 0) r = BusCallMessage(bus, call, error, reply);
    sd_bus_message_unref(call);
    return r;
}

// On success the caller owns *reply and must release it, and reading resumes inside the variant. A
// variant of another type makes entering fail; the reply is then released and *reply is left
// untouched.
int BusGetProperty(sd_bus* bus, const char* destination, const char* path, const char* interface,
                   const char* member, sd_bus_error* error, sd_bus_message** reply, const char* type) {
    sd_bus_message* m = nullptr;
    int r = BusCall(bus, destination, path, "org.freedesktop.DBus.Properties", "Get", error, &m, "ss",
                    interface, member);
    if (r < 0) return r;
    r = sd_bus_message_enter_container(m, 'v', type);
    if (r < 0) {
        sd_bus_message_unref(m);
        return r;
    }
    *reply = m;
    return 1;
}

// Builds a one-character signature from `type`, so 'u' becomes "u". `out` must be able to hold a
// value of that basic type.
int BusGetPropertyTrivial(sd_bus* bus, const char* destination, const char* path, const char* interface,
                          const char* member, sd_bus_error* error, char type, void* out) {
    sd_bus_message* m = nullptr;
    const char sig[2] = {type, '\0'};
    int r = BusGetProperty(bus, destination, path, interface, member, error, &m, sig);
    if (r < 0) return r;
    r = sd_bus_message_read_basic(m, type, out);
    sd_bus_message_unref(m);
    return r < 0 ? r : 1;
}

}  // namespace solvikar
