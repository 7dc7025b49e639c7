// Large messages and replies as bytes: tavro://localhost/.bulk/TOKEN. A GET takes a held reply,
// a POST carries an allowed message whose reply is the response. Each token is taken once and
// only by the web view of the window it was issued for, showing our own page.
#include <libsoup/soup.h>

#include <string>
#include <utility>

#include "platform/app_origin.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/page_channel.hpp"

namespace tavro::platform::gtk {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kPlain = "text/plain; charset=utf-8";

void finish_text(WebKitURISchemeRequest* request, guint status, const char* reason,
                 std::string body, const char* content_type) {
  auto owned = std::make_unique<std::string>(std::move(body));
  const auto* data = owned->data();
  const auto size = owned->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer text) { delete static_cast<std::string*>(text); }, owned.release());
  finish_scheme_request(request, status, reason, bytes, content_type, std::nullopt, true);
  g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request) { finish_text(request, 404, "Not Found", {}, kPlain); }

// The window whose web view asks, when it shows our own page and the request comes from it.
WindowEntry* asking_window(WebKitURISchemeRequest* request, GtkPlatform::Impl& impl) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  for (auto& [label, entry] : impl.windows) {
    if (entry->view != view) continue;
    if (entry->origin != kAppOrigin) return nullptr;
    // A request that names its origin must name ours.
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      const char* origin = soup_message_headers_get_one(headers, "Origin");
      if (origin != nullptr && std::string_view(origin) != kAppOrigin) return nullptr;
    }
    return entry.get();
  }
  return nullptr;
}

// A message read from the request's body on a worker thread.
struct MessageJob {
  GObjectPtr<GInputStream> body;
  std::string text;
  bool too_large = false;
  bool failed = false;
  std::string window;
  GtkPlatform::Impl* impl = nullptr;
};

void read_body(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<MessageJob*>(data);
  constexpr gsize kChunk = 1 << 20;
  for (;;) {
    const auto before = job->text.size();
    if (before >= kMaxBulkUpload) {
      // One byte more than allowed tells a full-size message from a larger one.
      char probe = 0;
      const gssize extra = g_input_stream_read(job->body.get(), &probe, 1, nullptr, nullptr);
      job->too_large = extra != 0;
      job->failed = extra < 0;
      break;
    }
    const gsize want = std::min<gsize>(kChunk, kMaxBulkUpload - before);
    job->text.resize(before + want);
    const gssize got =
        g_input_stream_read(job->body.get(), job->text.data() + before, want, nullptr, nullptr);
    if (got <= 0) {
      job->text.resize(before);
      job->failed = got < 0;
      break;
    }
    job->text.resize(before + static_cast<gsize>(got));
  }
  g_task_return_boolean(task, TRUE);
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* job = static_cast<MessageJob*>(g_task_get_task_data(G_TASK(result)));
  if (job->failed) return refuse(request);
  if (job->too_large) {
    return finish_text(request, 413, "Payload Too Large", "message too large", kPlain);
  }
  auto& impl = *job->impl;
  WindowEntry* entry = impl.find(job->window);
  if (entry == nullptr) return refuse(request);
  // The answer is the response; the request stays alive until it is given.
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      GObjectPtr<WebKitURISchemeRequest>::retain(request));
  Reply reply = make_text_reply(impl, [held](std::string text) {
    finish_text(held->get(), 200, "OK", std::move(text), kJson);
  });
  dispatch_page_message(job->text, PageSender{entry->label, entry->label, entry->origin},
                        std::move(reply), impl.command_sink);
}

}  // namespace

void serve_bulk(WebKitURISchemeRequest* request, GtkPlatform::Impl& impl, std::string_view token) {
  WindowEntry* entry = asking_window(request, impl);
  if (entry == nullptr) return refuse(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view verb = method != nullptr ? method : "GET";
  const auto now = BulkTransfers::Clock::now();
  if (verb == "GET") {
    auto body = impl.bulk->take(token, entry->label, BulkTransfers::Kind::kReply, now);
    if (!body) return refuse(request);
    return finish_text(request, 200, "OK", std::move(*body), kJson);
  }
  if (verb != "POST") {
    return finish_text(request, 405, "Method Not Allowed", {}, kPlain);
  }
  if (!impl.bulk->take(token, entry->label, BulkTransfers::Kind::kMessage, now)) {
    return refuse(request);
  }
  auto job = std::make_unique<MessageJob>();
  job->body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!job->body) return refuse(request);
  job->window = entry->label;
  job->impl = &impl;
  GTask* task = g_task_new(request, nullptr, on_body_read, nullptr);
  g_task_set_task_data(task, job.release(),
                       [](gpointer job) { delete static_cast<MessageJob*>(job); });
  g_task_run_in_thread(task, read_body);
  g_object_unref(task);
}

}  // namespace tavro::platform::gtk
