// Termination signals: SIGTERM, SIGINT and SIGHUP are caught by a handler of our own that only
// writes a byte to a pipe; the main loop watches the pipe, so the request is acted on on the main
// thread like every other event (no work in signal context). Once the main loop has returned
// nothing would read the pipe any more: from then on the handler ends the process itself, with
// status 0. The wait's bound is a GLib timeout.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include "platform/gtk/gtk_desktop.hpp"

namespace tavro::platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Signal handlers are process-wide and may run until the very end of the process, after every
// object is gone: what they use lives as long as the process. The pipe is never closed.
std::atomic<bool> g_end_at_once{false};
std::atomic<int> g_wake_write{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The byte written for each signal says which one it was.
char signal_byte(int signal) {
  switch (signal) {
    case SIGINT:
      return static_cast<char>(EndSignal::kInterrupt);
    case SIGHUP:
      return static_cast<char>(EndSignal::kHangUp);
    default:
      return static_cast<char>(EndSignal::kTerminate);
  }
}

void on_end_signal(int signal) {
  if (g_end_at_once.load()) ::_exit(0);
  const int saved = errno;
  const char byte = signal_byte(signal);
  const int fd = g_wake_write.load();
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

class GtkEndRequests final : public EndRequests {
 public:
  ~GtkEndRequests() override {
    // Nothing takes a request the usual way any more.
    end_at_once();
    if (source_ != 0) g_source_remove(source_);
  }

  void watch(std::function<void(EndSignal)> on_request) override {
    if (on_request_) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the default action stays
    on_request_ = std::move(on_request);
    read_fd_ = fds[0];
    g_wake_write.store(fds[1]);
    source_ = g_unix_fd_add(read_fd_, G_IO_IN, &GtkEndRequests::on_wake, this);
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals) ::sigaction(signal, &action, nullptr);
  }

  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    run_on_main_loop_after(delay, std::move(work));
  }

  void end_at_once() override { g_end_at_once.store(true); }

 private:
  // One call per kind of signal that came since the last wake-up, in the order they came: a
  // sender that sends one signal twice at once asks once.
  static gboolean on_wake(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<GtkEndRequests*>(data);
    std::vector<EndSignal> came;
    char bytes[16];
    for (;;) {
      const ssize_t got = ::read(fd, bytes, sizeof bytes);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        const auto signal = static_cast<EndSignal>(bytes[i]);
        if (std::find(came.begin(), came.end(), signal) == came.end()) came.push_back(signal);
      }
    }
    for (const auto signal : came) {
      if (self->on_request_) self->on_request_(signal);
    }
    return G_SOURCE_CONTINUE;
  }

  std::function<void(EndSignal)> on_request_;
  int read_fd_ = -1;  // open for the process's life, like the write end
  guint source_ = 0;
};

}  // namespace

std::shared_ptr<EndRequests> make_gtk_end_requests() { return std::make_shared<GtkEndRequests>(); }

}  // namespace tavro::platform
