// Stands in for the main program in the update tests: logs "start <pid>" to
// $FAKE_LOG, waits, and on SIGTERM logs "term <pid>" and ends normally.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int logFd = -1;

void say(const char* what) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %d\n", what, static_cast<int>(::getpid()));
    if (logFd >= 0 && n > 0) [[maybe_unused]]
        const ssize_t w = ::write(logFd, line, static_cast<size_t>(n));
}

void onTerm(int) {
    say("term");
    ::_exit(0);
}

} // namespace

int main() {
    const char* path = std::getenv("FAKE_LOG");
    if (path != nullptr) logFd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct sigaction sa {};
    sa.sa_handler = onTerm;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    say("start");
    for (;;)
        ::pause();
}
