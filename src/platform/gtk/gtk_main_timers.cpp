// Main-thread timers as GLib timeouts.
#include <glib.h>

#include <algorithm>
#include <memory>

#include "platform/gtk/gtk_desktop.hpp"

namespace tavro::platform {
namespace {

struct Timeout {
  std::function<void()> work;
};

gboolean run_timeout(gpointer data) {
  auto& work = static_cast<Timeout*>(data)->work;
  if (work) work();
  return G_SOURCE_REMOVE;
}

void free_timeout(gpointer data) { delete static_cast<Timeout*>(data); }

class GtkMainTimers final : public MainTimers {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    run_on_main_loop_after(delay, std::move(work));
  }
};

}  // namespace

void run_on_main_loop_after(std::chrono::milliseconds delay, std::function<void()> work) {
  auto timeout = std::make_unique<Timeout>(Timeout{std::move(work)});
  // Runs at most once and only while the main loop runs, which ends before the application.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(0, delay.count())),
                     run_timeout, timeout.release(), free_timeout);
}

std::shared_ptr<MainTimers> make_gtk_main_timers() { return std::make_shared<GtkMainTimers>(); }

}  // namespace tavro::platform
