// Termination signals through the GLib main loop: g_unix_signal_add turns SIGTERM, SIGINT and
// SIGHUP into main-loop sources, so the handler runs on the main thread like every other event
// (no work in signal context). The wait's bound is a GLib timeout.
#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include "platform/gtk/gtk_desktop.hpp"

namespace tavro::platform {
namespace {

struct Timeout {
  std::function<void()> work;
};

gboolean run_timeout(gpointer data) {
  auto* timeout = static_cast<Timeout*>(data);
  if (timeout->work) timeout->work();
  return G_SOURCE_REMOVE;
}

void free_timeout(gpointer data) { delete static_cast<Timeout*>(data); }

class GtkEndRequests final : public EndRequests {
 public:
  ~GtkEndRequests() override {
    for (const guint source : sources_) g_source_remove(source);
  }

  void watch(std::function<void()> on_request) override {
    if (on_request_) return;
    on_request_ = std::move(on_request);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      sources_.push_back(g_unix_signal_add(signal, &GtkEndRequests::on_signal, this));
    }
  }

  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    auto timeout = std::make_unique<Timeout>(Timeout{std::move(work)});
    // Runs at most once and only while the main loop runs, which ends before this goes.
    g_timeout_add_full(G_PRIORITY_DEFAULT,
                       static_cast<guint>(std::max<long long>(0, delay.count())), run_timeout,
                       timeout.release(), free_timeout);
  }

 private:
  static gboolean on_signal(gpointer data) {
    auto* self = static_cast<GtkEndRequests*>(data);
    if (self->on_request_) self->on_request_();
    return G_SOURCE_CONTINUE;
  }

  std::function<void()> on_request_;
  std::vector<guint> sources_;  // the signal sources
};

}  // namespace

std::shared_ptr<EndRequests> make_gtk_end_requests() { return std::make_shared<GtkEndRequests>(); }

}  // namespace tavro::platform
