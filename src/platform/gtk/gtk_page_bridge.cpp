// The command channel and event delivery of one web view.
#include <string>
#include <utility>
#include <vector>

#include "platform/app_origin.hpp"
#include "platform/bulk_transfers.hpp"
#include "platform/gtk/gtk_internal.hpp"
#include "platform/page_channel.hpp"

namespace tavro::platform::gtk {
namespace {

// The body run in the page for each event: hands name and payload text to the page's own
// delivery function (absent on pages that are not ours).
constexpr const char* kDeliverBody =
    "const deliver = globalThis[k]; if (typeof deliver === 'function') deliver(e, p);";

// WebKit's handle for answering one message. Created, used and released on the main thread
// only: the Reply's sink hands it over to the main thread before touching it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, GObjectPtr<JSCContext> context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(std::move(context)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply_); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(std::string text) {
    auto value = string_value(std::move(text));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  // The string itself in an array of one, which tells it from an envelope's text.
  void send_bare_string(std::string text) {
    auto string = string_value(std::move(text));
    auto array = GObjectPtr<JSCValue>::adopt(jsc_value_new_array(context_.get(), G_TYPE_NONE));
    jsc_value_object_set_property_at_index(array.get(), 0, string.get());
    webkit_script_message_reply_return_value(reply_, array.get());
  }

 private:
  GObjectPtr<JSCValue> string_value(std::string text) {
    // From bytes: the engine converts these noticeably faster than a C string.
    auto owned = std::make_unique<std::string>(std::move(text));
    const auto* data = owned->data();
    const auto size = owned->size();
    GBytes* bytes = g_bytes_new_with_free_func(
        data, size, [](gpointer text) { delete static_cast<std::string*>(text); }, owned.release());
    auto value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(context_.get(), bytes));
    g_bytes_unref(bytes);
    return value;
  }

  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

// Lets exactly one answer take the pending reply, from whichever thread answers.
struct ReplySlot {
  std::mutex mutex;
  std::shared_ptr<PendingReply> pending;
  std::shared_ptr<PendingReply> take() {
    std::lock_guard lock(mutex);
    return std::exchange(pending, nullptr);
  }
};

// A reply as it goes to the page: the envelope's text, or a large string value itself, in the
// parts it goes in (reply_parts).
struct PageReplyText {
  std::string text;
  std::vector<std::string> string_parts;
};

// Builds the reply on the answering thread, so large replies cost the main thread only the
// hand-over, and gives it to `deliver` on the main thread.
Reply reply_on_main_thread(GtkPlatform::Impl& impl, bool bare_strings,
                           std::function<void(PageReplyText)> deliver) {
  const auto main_thread = impl.main_thread;
  std::weak_ptr<MainQueue> queue = impl.queue;
  auto shared = std::make_shared<std::function<void(PageReplyText)>>(std::move(deliver));
  return Reply([shared, main_thread, queue, bare_strings](bool ok, Json value) {
    PageReplyText reply;
    if (auto bare = bare_strings ? take_bare_string_reply(ok, value) : std::nullopt) {
      reply.string_parts = reply_parts(std::move(*bare));
    } else {
      reply.text = encode_page_reply(ok, value);
    }
    if (std::this_thread::get_id() == main_thread) {
      (*shared)(std::move(reply));
      return;
    }
    if (auto target = queue.lock()) {
      target->post([shared, reply = std::move(reply)]() mutable { (*shared)(std::move(reply)); });
    }
  });
}

// Names the parts a large string reply is held in, in order, for the page to take.
std::string parts_reply(const std::vector<std::string>& tokens) {
  std::string text = R"({"parts":[)";
  for (const auto& token : tokens) {
    if (&token != &tokens.front()) text += ',';
    text += '"' + token + '"';
  }
  return text + "]}";
}

// The window's slot for one command (BulkTransfers): given back when the reply went out as
// script text, or whenever the reply is gone unanswered; passed on to a held reply.
class CommandSlot {
 public:
  CommandSlot(std::weak_ptr<BulkTransfers> bulk, std::string window)
      : bulk_(std::move(bulk)), window_(std::move(window)) {}
  ~CommandSlot() {
    if (auto transfers = bulk_.lock(); transfers && armed_) transfers->release(window_);
  }
  CommandSlot(const CommandSlot&) = delete;
  CommandSlot& operator=(const CommandSlot&) = delete;

  // Holds `text` for the page to fetch, in this slot; nothing when it could not be held.
  std::optional<std::string> hold(std::string& text) {
    auto transfers = bulk_.lock();
    if (!transfers || !armed_) return std::nullopt;
    auto token = transfers->hold_reply(window_, std::move(text), BulkTransfers::Clock::now());
    if (token) armed_ = false;
    return token;
  }

  // Holds the parts of a large string reply for the page to take; their tokens, or nothing
  // when they could not be held.
  std::optional<std::vector<std::string>> hold_parts(std::vector<std::string>& parts) {
    auto transfers = bulk_.lock();
    if (!transfers || !armed_) return std::nullopt;
    auto tokens =
        transfers->hold_reply_parts(window_, std::move(parts), BulkTransfers::Clock::now());
    if (tokens) armed_ = false;
    return tokens;
  }

 private:
  std::weak_ptr<BulkTransfers> bulk_;
  std::string window_;
  bool armed_ = true;
};

// The reply value is built in the context the message arrived in (a context of our own would
// start a second script engine in this process, which WebKit does not tolerate).
Reply make_reply(GtkPlatform::Impl& impl, const std::string& window, JSCValue* message,
                 WebKitScriptMessageReply* reply) {
  auto slot = std::make_shared<ReplySlot>();
  slot->pending = std::make_shared<PendingReply>(
      reply, GObjectPtr<JSCContext>::retain(jsc_value_get_context(message)));
  auto command_slot = std::make_shared<CommandSlot>(impl.bulk, window);
  return reply_on_main_thread(impl, true, [slot, command_slot](PageReplyText reply) {
    auto pending = slot->take();
    if (!pending) return;
    if (reply.string_parts.size() == 1) {
      return pending->send_bare_string(std::move(reply.string_parts.front()));
    }
    if (!reply.string_parts.empty()) {
      if (auto tokens = command_slot->hold_parts(reply.string_parts)) {
        return pending->send(parts_reply(*tokens));
      }
      std::string whole;
      for (auto& part : reply.string_parts) whole += part;
      return pending->send_bare_string(std::move(whole));
    }
    std::string text = std::move(reply.text);
    // Other large replies wait as bytes for the page to fetch; the script text only names them.
    if (text.size() > kBulkThreshold) {
      if (auto token = command_slot->hold(text)) text = R"({"bulk":")" + *token + R"("})";
    }
    pending->send(std::move(text));
  });
}

std::string slots_taken_reply() {
  Json error;
  error["code"] = std::string(kSlotsTakenCode);
  error["message"] = std::string(kSlotsTakenMessage);
  return encode_page_reply(false, error);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer user_data) {
  auto* entry = static_cast<WindowEntry*>(user_data);
  auto& impl = *entry->owner;
  if (!jsc_value_is_string(value)) {
    make_reply(impl, entry->label, value, reply).reject("invalid IPC message: not a JSON text");
    return TRUE;
  }
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view text(data != nullptr ? data : "", data != nullptr ? size : 0);
  const auto part_token = part_token_of_message(text);
  if (part_token && entry->origin == kAppOrigin) {
    // A part of a reply already made: it takes no slot of its own.
    PendingReply pending(reply, GObjectPtr<JSCContext>::retain(jsc_value_get_context(value)));
    auto part = impl.bulk->take(*part_token, entry->label, BulkTransfers::Kind::kReplyPart,
                                BulkTransfers::Clock::now());
    if (part) {
      pending.send_bare_string(std::move(*part));
    } else {
      pending.send(encode_page_reply(false, "the reply's part is no longer there"));
    }
  } else if (text == kBulkMessageRequest && entry->origin == kAppOrigin) {
    auto token = impl.bulk->allow_message(entry->label, BulkTransfers::Clock::now());
    PendingReply pending(reply, GObjectPtr<JSCContext>::retain(jsc_value_get_context(value)));
    pending.send(token ? R"({"bulk":")" + *token + R"("})"
                       : encode_page_reply(false, "no transfer token available"));
  } else if (!impl.bulk->reserve(entry->label, BulkTransfers::Clock::now())) {
    // Every slot of this window is taken: refused before it runs, so nothing it did is lost.
    PendingReply pending(reply, GObjectPtr<JSCContext>::retain(jsc_value_get_context(value)));
    pending.send(slots_taken_reply());
  } else {
    // Who sent it comes from our own records of this view, never from the message.
    dispatch_page_message(text, PageSender{entry->label, entry->label, entry->origin},
                          make_reply(impl, entry->label, value, reply), impl.command_sink);
  }
  g_bytes_unref(bytes);
  return TRUE;
}

std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GCharPtr repaired(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return repaired.get();
}

}  // namespace

Reply make_text_reply(GtkPlatform::Impl& impl, std::function<void(std::string)> deliver) {
  return reply_on_main_thread(impl, false, [deliver = std::move(deliver)](PageReplyText reply) {
    deliver(std::move(reply.text));
  });
}

void attach_page_bridge(WindowEntry& entry) {
  auto& impl = *entry.owner;
  entry.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto* content = entry.content.get();
  const std::string handler(kMessageHandlerName);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &entry);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                         nullptr);
  const std::string allowed = std::string(kAppOrigin) + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(impl.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void deliver_event(WindowEntry& entry, const std::string& event, const std::string& payload_json) {
  if (entry.origin != kAppOrigin) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "k",
                        g_variant_new_string(entry.owner->deliver_key.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "e", g_variant_new_string(valid_utf8(event).c_str()));
  g_variant_builder_add(&arguments, "{sv}", "p",
                        g_variant_new_string(valid_utf8(payload_json).c_str()));
  // Calls leave in the order they are made, so events reach the page in the order sent.
  webkit_web_view_call_async_javascript_function(entry.view, kDeliverBody, -1,
                                                 g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tavro::platform::gtk
