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

#if !defined(_WIN32)
// Writing to a pipe whose reader is gone raises SIGPIPE, which would end the host's process. The
// signal is blocked on this thread while the message is written, and one that the write raised
// is taken back before it is unblocked.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
        pendingBefore_ = isPending();
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    ~SigpipeGuard() {
        if (!pendingBefore_ && isPending()) {
            const timespec noWait{};
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    bool isPending() const {
        sigset_t pending;
        sigemptyset(&pending);
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t pipeSignal_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
};
#endif

}  // namespace

void writeToStandardOutput(std::string_view text) {
#if !defined(_WIN32)
    const SigpipeGuard guard;
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quorvane
