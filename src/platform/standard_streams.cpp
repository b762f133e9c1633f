/*
 * Writes messages to standard output and flushes each one at once, and tells whether standard
 * output or standard error is a terminal and how many columns it has. On POSIX each write runs
 * inside a SigpipeGuard, so a reader that has gone away cannot end the process. terminalColumns
 * asks isTerminal first and returns 0 for anything that is not a terminal.
 */
#include "standard_streams.h"

#include <cstdio>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <io.h>
#else
#  include <sys/ioctl.h>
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
        // previous_ keeps the thread's old mask, so the destructor restores it exactly, even if
        // SIGPIPE was already blocked.
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
        // A SIGPIPE already pending belongs to someone else and is left alone; only one raised
        // during the guard is taken back.
        pendingBefore_ = isPending();
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;
    ~SigpipeGuard() {
        if (!pendingBefore_ && isPending()) {
            const timespec noWait{};
            // The zero timeout takes the pending signal without waiting; the call is retried only
            // when interrupted.
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        // The mask is restored only after the signal is taken back; unblocking first would deliver
        // it.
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

bool isTerminal(StandardStream stream) {
    std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
#if defined(_WIN32)
    return ::_isatty(::_fileno(file)) != 0;
#else
    return ::isatty(::fileno(file)) != 0;
#endif
}

int terminalColumns(StandardStream stream) {
    if (!isTerminal(stream)) return 0;
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE console = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!GetConsoleScreenBufferInfo(console, &info)) return 0;
    // The window bounds are inclusive, so Left 0 and Right 79 give 80 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
#endif
}

}  // namespace quorvane
