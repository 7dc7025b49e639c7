// Large messages and replies as bytes: tavro://localhost/.bulk/TOKEN. A GET takes a held reply,
// a POST carries an allowed message whose reply is the response. Each token is taken once and
// only by the web view of the window it was issued for, showing our own page.
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <optional>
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

// Whether the page's bridge marked the body as bytes it read itself (see kBulkBodyHeader). Only
// such a body is safe to ask the web view for: a frame or worker the page makes has the web
// view's own fetch, which may post a Blob, and does not know the key.
bool marked_as_bytes(WebKitURISchemeRequest* request, std::string_view key) {
  if (key.empty()) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return false;
  const char* mark = soup_message_headers_get_one(headers, std::string(kBulkBodyHeader).c_str());
  return mark != nullptr && std::string_view(mark) == key;
}

// A message read from the request's body, on the main thread in steps the main loop schedules.
// A body on disk is read on a worker by GLib itself.
struct MessageRead {
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body;
  std::string text;
  std::size_t reading_from = 0;  // where the pending read writes into `text`
  std::size_t limit = kMaxBulkUpload;
  char probe = 0;
  std::string window;
  GtkPlatform::Impl* impl = nullptr;
};

constexpr gsize kReadChunk = 1 << 20;

void read_more(std::unique_ptr<MessageRead> read);

void refuse_unreadable(WebKitURISchemeRequest* request, const GError* error) {
  std::string text = "the message body could not be read";
  if (error != nullptr && error->message != nullptr) text += std::string(": ") + error->message;
  finish_text(request, 400, "Bad Request", std::move(text), kPlain);
}

void deliver_message(std::unique_ptr<MessageRead> read) {
  WebKitURISchemeRequest* request = read->request.get();
  if (read->text.empty()) {
    return finish_text(request, 400, "Bad Request", "the message is empty", kPlain);
  }
  auto& impl = *read->impl;
  WindowEntry* entry = impl.find(read->window);
  if (entry == nullptr) return refuse(request);
  // The answer is the response; the request stays alive until it is given.
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(read->request));
  Reply reply = make_text_reply(impl, [held](std::string text) {
    finish_text(held->get(), 200, "OK", std::move(text), kJson);
  });
  dispatch_page_message(read->text, PageSender{entry->label, entry->label, entry->origin},
                        std::move(reply), impl.command_sink);
}

// The bytes one read of the body gave, or nothing once the request was refused because the
// read failed.
std::optional<gsize> finish_read(GObject* source, GAsyncResult* result, MessageRead& read) {
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) {
    refuse_unreadable(read.request.get(), error);
    g_clear_error(&error);
    return std::nullopt;
  }
  return static_cast<gsize>(got);
}

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<MessageRead> read(static_cast<MessageRead*>(data));
  const auto got = finish_read(source, result, *read);
  if (!got) return;
  read->text.resize(read->reading_from + *got);
  if (*got == 0) return deliver_message(std::move(read));
  read_more(std::move(read));
}

// One byte more than allowed tells a full-size message from a larger one.
void on_probe_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<MessageRead> read(static_cast<MessageRead*>(data));
  const auto got = finish_read(source, result, *read);
  if (!got) return;
  if (*got > 0) {
    return finish_text(read->request.get(), 413, "Payload Too Large", "message too large", kPlain);
  }
  deliver_message(std::move(read));
}

void read_more(std::unique_ptr<MessageRead> read) {
  GInputStream* body = read->body.get();
  if (read->text.size() >= read->limit) {
    char* probe = &read->probe;
    g_input_stream_read_async(body, probe, 1, G_PRIORITY_DEFAULT, nullptr, on_probe_read,
                              read.release());
    return;
  }
  read->reading_from = read->text.size();
  const gsize want = std::min<gsize>(kReadChunk, read->limit - read->reading_from);
  read->text.resize(read->reading_from + want);
  char* into = read->text.data() + read->reading_from;
  g_input_stream_read_async(body, into, want, G_PRIORITY_DEFAULT, nullptr, on_chunk_read,
                            read.release());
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
  // Refused before the token is spent: the page may post the message again as bytes.
  if (!marked_as_bytes(request, impl.sender_key)) {
    return finish_text(request, 400, "Bad Request", std::string(kBulkBodyRefusal), kPlain);
  }
  if (!impl.bulk->take(token, entry->label, BulkTransfers::Kind::kMessage, now)) {
    return refuse(request);
  }
  auto read = std::make_unique<MessageRead>();
  read->body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!read->body) return finish_text(request, 400, "Bad Request", "the message is empty", kPlain);
  read->request = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  read->limit = impl.options.max_bulk_upload;
  read->window = entry->label;
  read->impl = &impl;
  read_more(std::move(read));
}

}  // namespace tavro::platform::gtk
