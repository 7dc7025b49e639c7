// The real platform on Linux: GTK 3 windows, each holding one WebKitGTK web view that shows
// our embedded pages under tavro://localhost.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/bulk_transfers.hpp"
#include "platform/graphics_renderer.hpp"
#include "platform/platform.hpp"
#include "tavro/common/result.hpp"

namespace tavro::platform {

struct GtkPlatformOptions {
  // Started by a WebDriver service: web views are created under automation control and handed
  // to its session. Off in every other start.
  bool automation = false;
  // Where the web views keep their storage (localStorage, IndexedDB) and caches. With
  // automation, or when empty, storage is ephemeral.
  std::string web_data_dir;
  std::string web_cache_dir;
  // Program name for the windowing system (window class) and the application name.
  std::string program_name = "tavro-desktop";
  std::string application_name = "Tavro";
  // Asked once, before any page loads, whether WebGL draws on a software renderer; the pages
  // read the answer from the bridge script. None: the pages judge by their own frames.
  std::shared_ptr<RendererProbe> renderer_probe;
  // The largest message a page may post as bytes; larger ones are refused with 413. Tests
  // lower it to try the refusal without posting hundreds of megabytes.
  std::size_t max_bulk_upload = kMaxBulkUpload;
};

class GtkPlatform final : public Platform {
 public:
  // Initialises GTK on the calling thread, which becomes the main thread. Fails when there is
  // no display.
  static Result<std::unique_ptr<GtkPlatform>> create(GtkPlatformOptions options);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  int run(std::function<void()> on_ready) override;
  void request_exit(int status) override;
  bool exit_requested() const override;
  void post(std::function<void()> work) override;
  bool on_main_thread() const override;

  void set_asset_server(AssetServer server) override;
  void set_command_sink(CommandSink sink) override;
  void set_window_event_handler(WindowEventHandler handler) override;

  Status create_window(const WindowOptions& options) override;
  Status show_window(const std::string& label) override;
  Status hide_window(const std::string& label) override;
  Status focus_window(const std::string& label) override;
  Status set_window_title(const std::string& label, const std::string& title) override;
  Status minimize_window(const std::string& label) override;
  Status toggle_maximize_window(const std::string& label) override;
  Status start_dragging_window(const std::string& label) override;
  bool window_exists(const std::string& label) const override;
  bool is_window_visible(const std::string& label) const override;
  bool is_window_maximized(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  void add_window_listener(const std::string& label,
                           std::function<void(const WindowEvent&)> listener) override;

  void emit_to_label(const std::string& label, const std::string& event,
                     std::string payload_json) override;
  void emit_to_all(const std::string& event, std::string payload_json) override;
  bool deliver_to_label(const std::string& label, const std::string& event,
                        const std::string& payload_json) override;

  struct Impl;
  // For the platform's own GTK sources (desktop facilities beside the windows).
  Impl& internals() { return *impl_; }

  class ConstructionKey {
    friend class GtkPlatform;
    ConstructionKey() = default;
  };
  // Only create() can make the key.
  GtkPlatform(ConstructionKey, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavro::platform
