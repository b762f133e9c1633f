#include "standard_output.h"

#include <cstdio>

#if !defined(_WIN32)
#  include <cerrno>
#  include <pthread.h>
#  include <signal.h>
#  include <time.h>
#  include <unistd.h>
#endif

namespace quorvane {

namespace {

// False when the text did not all reach the system.
bool writeAndFlush(std::string_view text) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && written == text.size();
}

#if !defined(_WIN32)
// Writing to a pipe whose reader is gone raises SIGPIPE, which would end the host's process. The
// signal is blocked on this thread while messages are written, and one that a write raised is
// taken back before it is unblocked. Pending signals are only asked for where it can matter: a
// SIGPIPE can be pending before only where the thread already blocked it, and a write raises
// one only when it fails.
struct PipeSignalGuard {
    sigset_t previous;
    bool pendingBefore;
    bool writeFailed;
};

sigset_t pipeSignal() {
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, SIGPIPE);
    return signal;
}

bool isPipeSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

void blockPipeSignal(PipeSignalGuard& guard) {
    const sigset_t signal = pipeSignal();
    pthread_sigmask(SIG_BLOCK, &signal, &guard.previous);
    guard.pendingBefore = sigismember(&guard.previous, SIGPIPE) == 1 && isPipeSignalPending();
    guard.writeFailed = false;
}

void restorePipeSignal(const PipeSignalGuard& guard) {
    if (guard.writeFailed && !guard.pendingBefore && isPipeSignalPending()) {
        const sigset_t signal = pipeSignal();
        const timespec noWait{};
        while (sigtimedwait(&signal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &guard.previous, nullptr);
}

// This thread's session; plain data, so that a thread's end has nothing to destroy.
thread_local bool sessionOpen = false;
thread_local PipeSignalGuard sessionGuard;
#endif

}  // namespace

#if !defined(_WIN32)

void writeToStandardOutput(std::string_view text) {
    if (sessionOpen) {
        if (!writeAndFlush(text)) sessionGuard.writeFailed = true;
        return;
    }
    PipeSignalGuard guard{};
    blockPipeSignal(guard);
    if (!writeAndFlush(text)) guard.writeFailed = true;
    restorePipeSignal(guard);
}

StandardOutputSession::StandardOutputSession() {
    if (sessionOpen) return;
    blockPipeSignal(sessionGuard);
    sessionOpen = true;
    opened_ = true;
}

StandardOutputSession::~StandardOutputSession() {
    if (!opened_) return;
    sessionOpen = false;
    restorePipeSignal(sessionGuard);
}

#else

void writeToStandardOutput(std::string_view text) { (void)writeAndFlush(text); }

StandardOutputSession::StandardOutputSession() = default;
StandardOutputSession::~StandardOutputSession() = default;

#endif

}  // namespace quorvane
