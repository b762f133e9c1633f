#include "stop_signals.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#  include <signal.h>
#endif

namespace quorvane::cli {

namespace {

// A signal handler can only leave word in a lock-free atomic, so this one is module state. It is
// read by every thread of a split, which a volatile sig_atomic_t would not allow.
std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void recordStopSignal(int signal) {
    caughtSignal = signal;
#if defined(_WIN32)
    std::signal(signal, SIG_DFL);  // the next one ends the program
#endif
}

#if defined(_WIN32)
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

}  // namespace

StopSignals::StopSignals() {
    caughtSignal = 0;
    for (const int signal : stopSignals) {
#if defined(_WIN32)
        std::signal(signal, recordStopSignal);
#else
        struct sigaction action {};
        action.sa_handler = recordStopSignal;
        sigemptyset(&action.sa_mask);
        // Once only, and without SA_RESTART: a write blocked on a full pipe returns, so the
        // program sees the request soon.
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigaction(signal, &action, nullptr);
#endif
    }
}

StopSignals::~StopSignals() {
    for (const int signal : stopSignals) std::signal(signal, SIG_DFL);
}

int StopSignals::caught() const { return caughtSignal; }

const char* StopSignals::name() const {
    switch (caughtSignal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#if defined(_WIN32)
    case SIGBREAK: return "SIGBREAK";
#else
    case SIGHUP: return "SIGHUP";
#endif
    }
    return "a signal";
}

}  // namespace quorvane::cli
