// Serves the embedded front end under tavro://localhost. Lookups and decompression run on
// GLib's worker pool so a large asset never stalls the main thread.
#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app_origin.hpp"
#include "platform/gtk/gtk_internal.hpp"

namespace tavro::platform::gtk {
namespace {

// Carries one lookup from the main thread to a worker and back: the worker fills asset, and the
// completion reads it. Holding the server by shared pointer keeps it alive for this job even if
// the current server is replaced in the meantime.
struct AssetJob {
  std::shared_ptr<const AssetServer> server;
  std::string path;
  bool head = false;
  std::optional<Asset> asset;
};

// Moves the body onto the heap and lets GBytes own it, so the lambda frees the vector when the
// last reference to the bytes goes, not when this function returns. data and size are read before
// release() hands ownership over.
void finish(WebKitURISchemeRequest* request, guint status, const char* reason,
            std::vector<std::uint8_t> body, const std::string& content_type,
            const std::optional<std::string>& policy) {
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(body));
  const auto size = owned->size();
  const auto* data = owned->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); },
      owned.release());
  finish_scheme_request(request, status, reason, bytes, content_type, policy);
  g_bytes_unref(bytes);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  finish(request, 404, "Not Found", {}, "text/plain; charset=utf-8", std::nullopt);
}

// Runs on a GLib worker thread. A missing or empty server leaves asset unset, which the completion
// turns into a 404; the boolean result itself is never read.
void look_up(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<AssetJob*>(data);
  if (job->server && *job->server) job->asset = (*job->server)(job->path);
  g_task_return_boolean(task, TRUE);
}

// Runs in the main context of the thread that created the task. For HEAD the body is cleared but
// the content type and policy are kept, so the response reports a length of zero.
void on_looked_up(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
  if (!job->asset) {
    finish_not_found(request);
    return;
  }
  auto& asset = *job->asset;
  if (job->head) asset.bytes.clear();
  finish(request, 200, "OK", std::move(asset.bytes), asset.content_type,
         asset.content_security_policy);
}

// Order matters: the origin check comes first, then bulk paths accept any method because
// serve_bulk sorts GET and POST itself, and only plain assets are limited to GET and HEAD. A
// missing method counts as GET, and an empty path becomes "/".
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& impl = *static_cast<GtkPlatform::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only the application's own host is served.
  if (origin_of(uri != nullptr ? uri : "") != kAppOrigin) {
    finish_not_found(request);
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string verb = method != nullptr ? method : "GET";
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto token = bulk_token_of_path(path != nullptr ? path : "")) {
    serve_bulk(request, impl, *token);
    return;
  }
  if (verb != "GET" && verb != "HEAD") {
    finish(request, 405, "Method Not Allowed", {}, "text/plain; charset=utf-8", std::nullopt);
    return;
  }
  auto job = std::make_unique<AssetJob>();
  job->server = impl.current_asset_server();
  job->path = (path != nullptr && *path != '\0') ? path : "/";
  job->head = verb == "HEAD";

  // The task's source object is the request, which on_looked_up casts back. The data deleter frees
  // the job whatever the outcome, and g_task_run_in_thread keeps its own task reference until the
  // callback has run.
  GTask* task = g_task_new(request, nullptr, on_looked_up, nullptr);
  g_task_set_task_data(task, job.release(),
                       [](gpointer job) { delete static_cast<AssetJob*>(job); });
  g_task_run_in_thread(task, look_up);
  g_object_unref(task);
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const char* reason,
                           GBytes* body, const std::string& content_type,
                           const std::optional<std::string>& policy, bool no_store) {
  // The length comes from the GBytes, so a HEAD with a cleared body reports zero. Content-Type is
  // set on the response and again in the header map, next to the optional policy and no-store
  // headers.
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  if (no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// impl is passed as raw user data with no destroy function, so it must outlive every request the
// web context routes to this scheme.
void register_app_scheme(WebKitWebContext* context, GtkPlatform::Impl& impl) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, &impl,
                                         nullptr);
}

}  // namespace tavro::platform::gtk
