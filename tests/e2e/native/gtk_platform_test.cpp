// The GTK/WebKitGTK platform with real web views: test pages served under our scheme run a
// scenario and report back through the command channel. Needs a display (Xvfb in CI).
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_origin.hpp"
#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace tavro::platform {
namespace {

using nlohmann::json;

// The Content-Security-Policy sent with index.html only. Scripts and connections are limited to
// the page's own origin, so the basics scenario expects `new Function` to throw and a fetch to an
// outside https host to fail with a "connect-src" violation. 'wasm-unsafe-eval' is what lets
// WebAssembly.compile succeed under that policy.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' blob: data:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; frame-src 'none'; base-uri 'none'; "
    "form-action 'none'";

// The whole page: it loads /scenario.js as a module. The scenario reads its ?scenario= query
// parameter to pick which function to run.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><script type="module" src="/scenario.js"></script></head>
<body>test</body></html>)";

// A module worker that imports /answer.js. It proves that a worker of type "module" can load, and
// can itself import, scripts from the asset server. It posts the imported text back to the page.
constexpr const char* kWorker = R"(import { answer } from '/answer.js';
postMessage(answer);)";

// The text the module worker posts; basics expects exactly "module worker ok".
constexpr const char* kAnswer = "export const answer = 'module worker ok';";

// Runs in the page and drives one scenario through window.__TAVRO_NATIVE__. Each function ends by
// invoking "report" with a name and a result object, which the harness sink stores and which ends
// the run. The last line calls the function named by the query; a name such as "none" matches no
// function, so that page runs and reports nothing.
constexpr const char* kScenario = R"JS(
const native = window.__TAVRO_NATIVE__;
const scenario = new URLSearchParams(location.search).get('scenario');
const report = (name, value) => native.invoke('report', { name, value });
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const waitFor = async (done) => { while (!done()) await sleep(5); };
const outcome = (promise) => promise.then((v) => ({ resolved: v }), (v) => ({ rejected: v }));

async function basics() {
  const r = {};
  const t = async (name, fn) => {
    try { r[name] = await fn(); } catch (e) { r[name] = 'threw: ' + (e && e.message ? e.message : String(e)); }
  };
  await t('api', () => Object.isFrozen(native) && Object.keys(native).sort().join(','));
  await t('renderer', () => native.renderer);
  await t('secure', () => isSecureContext);
  await t('origin', () => location.origin);
  await t('digest', async () => {
    const d = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(''));
    return [...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, '0')).join('');
  });
  await t('storage', () => { localStorage.setItem('k', 'v'); return localStorage.getItem('k'); });
  await t('wasm', async () => (await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))) instanceof WebAssembly.Module);
  await t('moduleWorker', () => new Promise((resolve) => {
    const w = new Worker('/worker.js', { type: 'module' });
    w.onmessage = (e) => resolve(e.data);
    w.onerror = (e) => resolve('error ' + e.message);
  }));
  await t('evalBlocked', () => { try { new Function('return 1')(); return false; } catch { return true; } });
  await t('outsideFetch', async () => { try { await fetch('https://example.com/'); return 'fetched'; } catch { return 'failed'; } });
  await t('missingStatus', async () => (await fetch('/missing.js')).status);
  await t('pageHeaders', async () => {
    const response = await fetch('/index.html');
    return [response.headers.get('content-type'), response.headers.get('content-security-policy')];
  });
  await t('echo', () => native.invoke('echo', { text: 'grüß 😀 \u2028', n: [1, null, true] }));
  await t('noArgs', () => native.invoke('echo'));
  await t('rejectText', () => outcome(native.invoke('reject_text')));
  await t('rejectError', () => outcome(native.invoke('reject_error')));
  await t('lateFromWorker', () => outcome(native.invoke('late')));
  await t('dropped', () => outcome(native.invoke('drop')));
  await t('bytes', () => native.invoke('bytes', new Uint8Array([1, 2, 3, 255]).subarray(1)));
  await t('badName', () => outcome(native.invoke(42)));
  await t('unserialisable', () => outcome(native.invoke('echo', { n: 1n })));
  await sleep(50);
  r.violations = violations;
  await report('basics', r);
}

async function events() {
  const seen = { seq: [], other: 0, afterMarker: 0, failingCalls: 0 };
  let marker = false;
  const stopSeq = await native.listen('tavro:seq', (p) => seen.seq.push(p));
  const stopOther = await native.listen('tavro:other', () => { seen.other++; });
  await native.listen('tavro:seq', () => { seen.failingCalls++; throw new Error('one handler fails'); });
  await native.listen('tavro:marker', () => { marker = true; });
  const count = await native.invoke('burst');
  await waitFor(() => seen.seq.length >= count);
  await stopSeq();
  await stopOther();
  await stopOther();  // a second call does nothing
  const before = { seq: seen.seq.length, other: seen.other };
  await native.invoke('after_unlisten');
  await waitFor(() => marker);
  await report('events', { seq: seen.seq, failingCalls: seen.failingCalls, other: seen.other,
                           grewAfterUnlisten: seen.seq.length !== before.seq || seen.other !== before.other });
}

async function large() {
  const size = 40 * 1024 * 1024;
  const sent = await native.invoke('length_of', { text: 'a'.repeat(size) });
  const reply = await native.invoke('big_reply', { size });
  // A large text of characters of every UTF-8 length comes whole, whichever way it is cut.
  const unit = 'b\u00e4\u20ac\u{1F600}';
  const count = 2 * 1024 * 1024;
  const wholeText = (await native.invoke('big_text', { unit, count })) === '<' + unit.repeat(count);
  const wholeHeld = (await native.invokeHeld('big_text', { unit, count })) === '<' + unit.repeat(count);
  let eventLength = 0;
  await native.listen('tavro:big', (p) => { eventLength = p.text.length; });
  await native.invoke('big_event', { size: 16 * 1024 * 1024 });
  await waitFor(() => eventLength > 0);
  // A message whose arguments come as JSON bytes, large and small; a large reply as bytes.
  const asJson = (text) => new TextEncoder().encode(JSON.stringify({ text }));
  const large = asJson('ä'.repeat(1024 * 1024));
  const sentAsJson = await native.invokeWithJson('length_of', [large.subarray(0, 5), large.subarray(5)]);
  const smallAsJson = await native.invokeWithJson('length_of', asJson('ab'));
  // A held reply is fetched from its address by a worker, once.
  const held = await native.invokeHeld('big_object', { size: 8 * 1024 * 1024 });
  const fetcher = new Worker(URL.createObjectURL(new Blob([
    'onmessage = async (e) => { const r = await fetch(e.data, { cache: "no-store" });' +
    ' postMessage(r.ok ? JSON.parse(await r.text()).value.text.length : "status " + r.status); };'],
    { type: 'text/javascript' })));
  const fetchOnce = () => new Promise((resolve) => {
    fetcher.onmessage = (e) => resolve(e.data);
    fetcher.postMessage(held.replyAt);
  });
  const bytesReply = [await fetchOnce(), await fetchOnce()];
  const smallReply = await native.invokeHeld('length_of', { text: 'abc' });
  // A large message in pieces, put together and posted by the bridge's own worker; the pieces
  // are handed over.
  const piecesOf = asJson('p'.repeat(3 * 1024 * 1024));
  const postedMessage = [await native.sendPieces('length_of', [piecesOf.subarray(0, 7), piecesOf.subarray(7)]),
                         piecesOf.byteLength];
  // A worker of the page's own does not have the bridge's mark: what it posts to the address
  // the page was given is refused unread, the mark set by hand included, and the address
  // stays good for the page.
  const grant = await native.messageAddress();
  const poster = new Worker(URL.createObjectURL(new Blob([
    'onmessage = async (e) => { const r = await fetch(e.data.to,' +
    ' { method: "POST", body: new Blob([e.data.body]), headers: { "Tavro-Body": "bytes" } });' +
    ' postMessage(r.status); };'],
    { type: 'text/javascript' })));
  const workerStatus = await new Promise((resolve) => {
    poster.onmessage = (e) => resolve(e.data);
    poster.postMessage({ to: grant.sendTo.replace('localhost', 'LOCALHOST'),
                         body: JSON.stringify({ cmd: 'length_of', args: { text: 'abc' } }) });
  });
  const afterWorker = await fetch(grant.sendTo, { method: 'POST', body: JSON.stringify({ cmd: 'length_of', args: { text: 'abcd' } }) });
  postedMessage.push(workerStatus, JSON.parse(await afterWorker.text()).value);
  await report('large', { sent, received: reply.length, edges: reply.slice(0, 2) + reply.slice(-2), wholeText, wholeHeld, eventLength,
                          sentAsJson, smallAsJson, bytesReply, smallReply, postedMessage });
}

// Every kind of body a page can post to a message address it was given arrives as bytes (a Blob
// is read by the bridge first), a form or stream is refused with a clear error, an oversized
// body gets 413, and nothing ends the program. The harness allows messages of up to 4 MiB here.
async function bodies() {
  const limit = 4 * 1024 * 1024;
  const message = JSON.stringify({ cmd: 'length_of', args: { text: 'abc' } });
  const post = async (body) => {
    const grant = await native.messageAddress();
    try {
      const response = await fetch(grant.sendTo, { method: 'POST', body, cache: 'no-store' });
      const text = await response.text();
      return response.ok ? { status: 200, value: JSON.parse(text).value } : { status: response.status, text };
    } catch (e) {
      return { threw: String(e) };
    }
  };
  const r = {};
  r.bytes = await post(new TextEncoder().encode(message));
  r.string = await post(message);
  r.blob = await post(new Blob([message]));
  r.typedBlob = await post(new Blob([message], { type: 'application/json' }));
  r.largeBlob = await post(new Blob([JSON.stringify({ cmd: 'length_of', args: { text: 'q'.repeat(2 * 1024 * 1024) } })]));
  r.empty = await post(new Uint8Array(0));
  r.oversized = await post(new Uint8Array(limit + 1));
  r.oversizedBlob = await post(new Blob([new Uint8Array(limit + 1)]));
  r.fullSize = await post(new Uint8Array(limit).fill(32));
  r.request = await (async () => {
    const grant = await native.messageAddress();
    const response = await fetch(new Request(grant.sendTo, { method: 'POST', body: new Blob([message]) }));
    return { status: response.status, value: JSON.parse(await response.text()).value };
  })();
  const form = new FormData();
  form.append('message', new Blob([message]));
  r.form = await post(form);
  r.stream = await post(new Blob([message]).stream());
  // A frame the page makes itself has the web view's own fetch, not the bridge's: what it posts
  // carries no mark and is refused unread, a Blob included.
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const framePost = async (body) => {
    const grant = await native.messageAddress();
    const response = await frame.contentWindow.fetch(grant.sendTo, { method: 'POST', body });
    return { status: response.status, text: await response.text() };
  };
  r.frameBlob = await framePost(new frame.contentWindow.Blob([message]));
  r.frameBytes = await framePost(new TextEncoder().encode(message));
  // Our address with its host in capitals: the page's Blob is still read into bytes; the
  // frame's, with the mark set by hand, is refused unread.
  const capitals = async (poster, body) => {
    const grant = await native.messageAddress();
    const response = await poster(grant.sendTo.replace('tavro://localhost', 'TAVRO://LocalHost'),
      { method: 'POST', body, headers: { 'Tavro-Body': 'bytes' } });
    return { status: response.status, text: await response.text() };
  };
  r.capitalBlob = await capitals((to, init) => fetch(to, init), new Blob([message]));
  r.frameCapitalBlob = await capitals((to, init) => frame.contentWindow.fetch(to, init),
                                    new frame.contentWindow.Blob([message]));
  r.afterFrame = await post(message);
  await report('bodies', r);
}

async function navigation() {
  const before = location.href;
  location.href = 'https://example.com/elsewhere';
  await sleep(300);
  window.open('tavro://localhost/index.html?scenario=popup');
  await sleep(100);
  await report('navigation', { before, after: location.href });
}

// Records the drag events of a page that takes no drop while the test drags a text across it.
async function drag() {
  const seen = [];
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop'])
    document.addEventListener(type, (e) => seen.push([type, e.clientX, e.clientY]));
  await native.invoke('drag_across');
  await sleep(300);
  await report('drag', { seen });
}

({ basics, events, large, bodies, navigation, drag })[scenario]();
)JS";

// The asset server for every test window: four fixed paths, and std::nullopt for any other. The
// platform turns a missing asset into a 404, which the basics scenario checks with /missing.js.
std::optional<Asset> serve(std::string_view path) {
  // Copies a string body into a fresh Asset with the given content type.
  const auto text = [](std::string_view body, std::string type) {
    Asset asset;
    asset.bytes.assign(body.begin(), body.end());
    asset.content_type = std::move(type);
    return asset;
  };
  // Only the page itself carries the policy. pageHeaders checks that both the type and this exact
  // policy text come back in the response headers.
  if (path == "/index.html") {
    auto asset = text(kPage, "text/html; charset=utf-8");
    asset.content_security_policy = kPolicy;
    return asset;
  }
  // Scripts are served as JavaScript so the module script and the module worker are accepted.
  if (path == "/scenario.js") return text(kScenario, "text/javascript; charset=utf-8");
  if (path == "/worker.js") return text(kWorker, "text/javascript; charset=utf-8");
  if (path == "/answer.js") return text(kAnswer, "text/javascript; charset=utf-8");
  return std::nullopt;
}

// One platform, one window running one scenario, and a command sink the test scripts.
class Harness {
 public:
  // If GtkPlatform::create fails (no display), platform_ stays null and error_ keeps the readable
  // message. ready() is then false and REQUIRE_DISPLAY skips the test, so nothing else may touch
  // platform().
  explicit Harness(std::string scenario, GtkPlatformOptions options = {})
      : scenario_(std::move(scenario)) {
    auto created = GtkPlatform::create(std::move(options));
    if (!created.ok()) {
      error_ = native_error_display(created.error());
      return;
    }
    platform_ = std::move(created.value());
    // Set before run() creates the window, so the first load of index.html already goes through
    // serve.
    platform_->set_asset_server(serve);
  }

  // Dereferences platform_ unchecked; callers must have passed REQUIRE_DISPLAY first.
  GtkPlatform& platform() { return *platform_; }
  bool ready() const { return platform_ != nullptr; }
  const std::string& error() const { return error_; }

  // Handles one command besides "report"; answering is up to the handler.
  void on(std::string command, std::function<void(CommandRequest&)> handler) {
    // One handler per command name: a second on() for the same name replaces the first. Handlers
    // must be set before run(), since the sink reads handlers_ on the main thread while the page
    // runs.
    handlers_[std::move(command)] = std::move(handler);
  }

  // Runs until the scenario reports `final_report` (or a minute passes).
  json run(const std::string& final_report) {
    // final_report is captured by value because the sink outlives this call's arguments only as
    // long as the platform keeps it.
    platform_->set_command_sink([this, final_report](CommandRequest request) {
      // Every request, including "report", must arrive on the main thread.
      EXPECT_TRUE(platform_->on_main_thread());
      {
        // requests_ is shared with requests() under mutex_. Each request is logged before it is
        // dispatched, so even unknown commands appear in the log.
        std::lock_guard lock(mutex_);
        requests_.push_back({request.command, request.window_label, request.origin});
      }
      // The payload must be a JSON object with "name" and "value"; at() throws otherwise. A later
      // report with the same name overwrites the earlier one.
      if (request.command == "report") {
        const auto& args = std::get<json>(request.payload);
        reports_[args.at("name").get<std::string>()] = args.at("value");
        // The reply is resolved before exit is requested, so the page's awaited report settles.
        request.reply.resolve(nullptr);
        if (args.at("name") == final_report) platform_->request_exit(0);
        return;
      }
      // The handler gets the request by reference. It may answer at once, move the reply out to
      // answer later from another thread ("late", "big_reply"), or let it die unanswered ("drop").
      if (auto it = handlers_.find(request.command); it != handlers_.end()) {
        it->second(request);
        return;
      }
      // Commands with no handler are rejected with a text. This lets the page see a rejection
      // rather than wait forever.
      request.reply.reject("Command " + request.command + " not found");
    });
    // A one-minute guard: if the final report never comes, the loop ends with status 99, and the
    // EXPECT_EQ(status, 0) below fails with its message.
    timeout_ = g_timeout_add_seconds(
        60,
        [](gpointer self) {
          auto* harness = static_cast<Harness*>(self);
          // Clearing timeout_ here tells run() that the source is already gone, so it must not be
          // removed a second time.
          harness->timeout_ = 0;
          harness->platform_->request_exit(99);
          return G_SOURCE_REMOVE;
        },
        this);
    // The start function runs inside the platform's loop. It creates the single window labelled
    // "test"; the emit_to_label calls and the sender checks rely on that label.
    const int status = platform_->run([this] {
      WindowOptions options;
      options.label = "test";
      options.url = "index.html?scenario=" + scenario_;
      // Every URL the view tries to leave for is recorded, and only app URLs are let through. That
      // is why the navigation scenario's jump to example.com leaves location.href unchanged.
      options.navigation_guard = [this](std::string_view url) {
        guarded_.emplace_back(url);
        return is_app_url(url);
      };
      EXPECT_TRUE(platform_->create_window(options).ok());
    });
    // Removes the minute guard only if it is still pending. After it fired, timeout_ is 0 and the
    // source no longer exists.
    if (timeout_ != 0) g_source_remove(timeout_);
    EXPECT_EQ(status, 0) << "the scenario did not finish";
    // A JSON null when the scenario never sent its final report, for example after the timeout.
    // The tests then fail on the missing fields.
    return reports_.count(final_report) != 0 ? reports_[final_report] : json();
  }

  // One logged request: its command, and the window label and origin the platform gave for the
  // sending view.
  struct Seen {
    std::string command;
    std::string window;
    std::string origin;
  };
  // Returns a copy taken under the lock, so callers can iterate without holding mutex_.
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Written only by the navigation guard on the main thread; read after run() has returned.
  const std::vector<std::string>& guarded() const { return guarded_; }

 private:
  std::string scenario_;
  std::string error_;
  std::unique_ptr<GtkPlatform> platform_;
  std::map<std::string, std::function<void(CommandRequest&)>> handlers_;
  std::map<std::string, json> reports_;
  std::mutex mutex_;
  std::vector<Seen> requests_;
  std::vector<std::string> guarded_;
  // The id of the pending minute guard, or 0 when none is pending.
  guint timeout_ = 0;
};

// Expands to a bare if-statement. It must stand as a statement of its own, right after the harness
// is built and before any use of platform().
#define REQUIRE_DISPLAY(harness) \
  if (!(harness).ready()) GTEST_SKIP() << "no display: " << (harness).error()

TEST(GtkPlatform, PagesRunUnderOurOriginAndTheChannelAnswers) {
  Harness harness("basics");
  REQUIRE_DISPLAY(harness);
  // Threads started by the "late" handler. They are joined after run() returns, before the results
  // are checked.
  std::vector<std::thread> workers;
  harness.on("echo", [](CommandRequest& r) { r.reply.resolve(std::get<json>(r.payload)); });
  // A plain text rejection arrives at the page unchanged as { rejected: text }.
  harness.on("reject_text",
             [](CommandRequest& r) { r.reply.reject("Command reject_text not allowed by ACL"); });
  // An object rejection keeps its structure: the page gets { code, message } as the rejected
  // value.
  harness.on("reject_error", [](CommandRequest& r) {
    r.reply.reject(Json{{"code", "FILE_IO"}, {"message", "Die Datei fehlt."}});
  });
  // The reply is moved into a worker thread and resolved 50 ms after the handler has returned.
  // This shows a reply can be answered late and from off the main thread.
  harness.on("late", [&workers](CommandRequest& r) {
    workers.emplace_back([reply = std::move(r.reply)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      reply.resolve("from a worker");
    });
  });
  // The reply is moved into a local and destroyed unanswered. The page still gets a rejection,
  // whose code the test expects to be NATIVE_STATE.
  harness.on("drop", [](CommandRequest& r) { auto dropped = std::move(r.reply); });
  // The page passes subarray(1) of [1, 2, 3, 255], so only the viewed part should arrive, as the
  // bytes alternative of the payload. It is sent back as the JSON array [2, 3, 255].
  harness.on("bytes", [](CommandRequest& r) {
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&r.payload);
    r.reply.resolve(bytes != nullptr ? Json(*bytes) : Json("not bytes"));
  });

  const json r = harness.run("basics");
  for (auto& worker : workers) worker.join();

  // The frozen bridge's keys, sorted and comma-joined by the scenario. Any added or removed key
  // changes this string.
  EXPECT_EQ(r["api"], "invoke,invokeHeld,invokeWithJson,listen,messageAddress,renderer,sendPieces");
  // Without a renderer probe the page is told nothing about its renderer.
  EXPECT_EQ(r["renderer"], nullptr);
  // A custom scheme page must still count as a secure context, or crypto.subtle would not exist
  // for the digest check.
  EXPECT_EQ(r["secure"], true);
  EXPECT_EQ(r["origin"], "tavro://localhost");
  // The scenario digests zero bytes, so this is the SHA-256 of the empty input in lowercase hex.
  EXPECT_EQ(r["digest"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(r["storage"], "v");
  EXPECT_EQ(r["wasm"], true);
  EXPECT_EQ(r["moduleWorker"], "module worker ok");
  EXPECT_EQ(r["evalBlocked"], true);
  // The fetch fails because connect-src allows only the page's origin. The violations list below
  // confirms that it was the policy that blocked it.
  EXPECT_EQ(r["outsideFetch"], "failed");
  EXPECT_NE(std::find(r["violations"].begin(), r["violations"].end(), "connect-src"),
            r["violations"].end())
      << r["violations"];
  EXPECT_EQ(r["missingStatus"], 404);
  EXPECT_EQ(r["pageHeaders"], json({"text/html; charset=utf-8", kPolicy}));
  EXPECT_EQ(r["echo"], json::parse(R"({"text":"grüß 😀 )"
                                   "\u2028"
                                   R"(","n":[1,null,true]})"));
  // invoke with no arguments reaches the handler as an empty object, which echo sends straight
  // back.
  EXPECT_EQ(r["noArgs"], json::object());
  EXPECT_EQ(r["rejectText"], json({{"rejected", "Command reject_text not allowed by ACL"}}));
  EXPECT_EQ(r["rejectError"],
            json::parse(R"({"rejected":{"code":"FILE_IO","message":"Die Datei fehlt."}})"));
  EXPECT_EQ(r["lateFromWorker"], json({{"resolved", "from a worker"}}));
  // Only the code is checked; the message text of a dropped reply is free.
  EXPECT_EQ(r["dropped"]["rejected"]["code"], "NATIVE_STATE");
  EXPECT_EQ(r["bytes"], json({2, 3, 255}));
  // A non-string name is refused by the bridge itself before any command is sent. It is not in the
  // request log as "42".
  EXPECT_EQ(r["badName"], json({{"rejected", "invoke needs a command name"}}));
  // The BigInt cannot be turned into JSON. Only the fact of a rejection is checked, not its text.
  EXPECT_TRUE(r["unserialisable"].contains("rejected")) << r["unserialisable"];

  // The sender comes from the platform's records of the view.
  for (const auto& seen : harness.requests()) {
    // Every logged request, "report" included, must name the "test" window and the app origin.
    EXPECT_EQ(seen.window, "test") << seen.command;
    EXPECT_EQ(seen.origin, "tavro://localhost") << seen.command;
  }
}

TEST(GtkPlatform, EventsArriveInOrderAndOnlyWhileListening) {
  Harness harness("events");
  REQUIRE_DISPLAY(harness);
  // Two threads each send 300 events that reach "test": thread 0 by label, thread 1 to all
  // windows. Thread 1's events sent to "nobody" (t = 2) must reach no window, so the page sees
  // exactly 600.
  static constexpr int kPerThread = 300;
  std::vector<std::thread> workers;
  // Listen ids count up from 1. The static counter lives for the whole test program, but only this
  // test uses it.
  harness.on("plugin:event|listen", [](CommandRequest& r) {
    static std::atomic<int> next{1};
    r.reply.resolve(next++);
  });
  harness.on("plugin:event|unlisten", [](CommandRequest& r) { r.reply.resolve(nullptr); });
  // It answers 600 before emitting, and the page waits until that many events have come. The emits
  // run on worker threads that hold the platform by reference and are joined after run().
  harness.on("burst", [&](CommandRequest& r) {
    r.reply.resolve(2 * kPerThread);
    auto& platform = harness.platform();
    workers.emplace_back([&platform] {
      for (int i = 0; i < kPerThread; ++i) {
        platform.emit_to_label("test", "tavro:seq", json{{"t", 0}, {"i", i}}.dump());
      }
    });
    workers.emplace_back([&platform] {
      for (int i = 0; i < kPerThread; ++i) {
        platform.emit_to_all("tavro:seq", json{{"t", 1}, {"i", i}}.dump());
        platform.emit_to_label("nobody", "tavro:seq", json{{"t", 2}, {"i", i}}.dump());
      }
    });
  });
  // Sent after the page removed its "tavro:seq" and "tavro:other" listeners. Only the throwing
  // "tavro:seq" listener is left to see t = 9, and the marker ends the page's wait.
  harness.on("after_unlisten", [&](CommandRequest& r) {
    r.reply.resolve(nullptr);
    auto& platform = harness.platform();
    platform.emit_to_label("test", "tavro:seq", R"({"t":9,"i":0})");
    platform.emit_to_label("test", "tavro:other", "{}");
    platform.emit_to_label("test", "tavro:marker", "null");
  });

  const json r = harness.run("events");
  for (auto& worker : workers) worker.join();

  // Exactly 600 means no t = 2 event leaked in and the t = 9 event did not reach the removed
  // listener.
  ASSERT_EQ(r["seq"].size(), 2u * kPerThread);
  // Order is checked per thread only. Events from the two threads may interleave freely, but each
  // thread's i must go 0, 1, 2, … without gaps.
  int next[2] = {0, 0};
  for (const auto& event : r["seq"]) {
    const int thread = event["t"];
    ASSERT_TRUE(thread == 0 || thread == 1) << event;
    EXPECT_EQ(event["i"], next[thread]) << "out of order from thread " << thread;
    next[thread] = event["i"].get<int>() + 1;
  }
  // A throwing handler does not stop the others; it stays registered, so it also sees the event
  // sent after the others were removed.
  EXPECT_EQ(r["failingCalls"], 2 * kPerThread + 1);
  // "tavro:other" was only ever sent after its listener was removed, so it was never counted.
  EXPECT_EQ(r["other"], 0);
  EXPECT_EQ(r["grewAfterUnlisten"], false);
  int listens = 0;
  for (const auto& seen : harness.requests()) listens += seen.command == "plugin:event|listen";
  EXPECT_EQ(listens, 4);  // listening goes through the channel (and so its permission test)
}

TEST(GtkPlatform, CarriesTensOfMegabytesBothWays) {
  Harness harness("large");
  REQUIRE_DISPLAY(harness);
  std::vector<std::thread> workers;
  // Answers the page's single listen for "tavro:big"; the id itself is not used.
  harness.on("plugin:event|listen", [](CommandRequest& r) { r.reply.resolve(1); });
  // Returns the byte length of the UTF-8 text. For example, 'ä' repeated 1,048,576 times is 2 MiB,
  // which is what sentAsJson expects.
  harness.on("length_of", [](CommandRequest& r) {
    r.reply.resolve(std::get<json>(r.payload).at("text").get_ref<const std::string&>().size());
  });
  // The 40 MiB reply is built and resolved on a worker thread. It starts with '<' and ends with
  // '>', so the page's first two and last two characters read "<bb>".
  harness.on("big_reply", [&workers](CommandRequest& r) {
    const std::size_t size = std::get<json>(r.payload).at("size");
    workers.emplace_back([reply = std::move(r.reply), size]() mutable {
      std::string text(size, 'b');
      text.front() = '<';
      text.back() = '>';
      reply.resolve(std::move(text));
    });
  });
  // '<' followed by count copies of the unit. The scenario's unit has characters of 1, 2, 3 and 4
  // UTF-8 bytes, 10 bytes in all. So 2,097,152 copies make 20,971,521 bytes, reserved in one go.
  harness.on("big_text", [](CommandRequest& r) {
    const auto& args = std::get<json>(r.payload);
    const std::string unit = args.at("unit");
    const std::size_t count = args.at("count");
    std::string text = "<";
    text.reserve(1 + unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += unit;
    r.reply.resolve(std::move(text));
  });
  // An 8 MiB reply the page takes as "held". A worker fetches it from its address, and the second
  // fetch of the same address must give 404.
  harness.on("big_object", [](CommandRequest& r) {
    const std::size_t size = std::get<json>(r.payload).at("size");
    r.reply.resolve(json{{"text", std::string(size, 'c')}});
  });
  // The 16 MiB event is emitted before the reply is resolved. The page waits until its listener
  // has seen it.
  harness.on("big_event", [&harness](CommandRequest& r) {
    const std::size_t size = std::get<json>(r.payload).at("size");
    harness.platform().emit_to_label("test", "tavro:big",
                                     json{{"text", std::string(size, 'e')}}.dump());
    r.reply.resolve(nullptr);
  });
  const json r = harness.run("large");
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(r["sent"], 40 * 1024 * 1024);
  EXPECT_EQ(r["received"], 40 * 1024 * 1024);
  EXPECT_EQ(r["edges"], "<bb>");
  EXPECT_EQ(r["wholeText"], true);
  EXPECT_EQ(r["wholeHeld"], true);
  EXPECT_EQ(r["eventLength"], 16 * 1024 * 1024);
  EXPECT_EQ(r["sentAsJson"], 2 * 1024 * 1024);
  EXPECT_EQ(r["smallAsJson"], 2);
  // The first fetch of the held reply reads the 8 MiB text; the second finds the address gone.
  EXPECT_EQ(r["bytesReply"], json::array({8 * 1024 * 1024, "status 404"}));
  EXPECT_EQ(r["smallReply"], 3);
  // The 3 MiB sent in pieces; then 0, the byte length of the pieces after they were handed over;
  // then 400 for the page worker's unmarked post; then 4 from the page's own post to the same
  // address afterwards.
  EXPECT_EQ(r["postedMessage"], json::array({3 * 1024 * 1024, 0, 400, 4}));
}

TEST(GtkPlatform, EveryKindOfPostedBodyIsReadOrRefusedAndTheProgramLives) {
  GtkPlatformOptions options;
  // Messages up to 4 MiB are taken, so limit + 1 bytes must get 413 and exactly the limit must
  // not.
  options.max_bulk_upload = 4 * 1024 * 1024;
  Harness harness("bodies", options);
  REQUIRE_DISPLAY(harness);
  harness.on("length_of", [](CommandRequest& r) {
    r.reply.resolve(std::get<json>(r.payload).at("text").get_ref<const std::string&>().size());
  });
  const json r = harness.run("bodies");
  ASSERT_TRUE(r.is_object()) << "the scenario did not report";
  // Bytes, a string, a Blob with or without a type, and a Request object all carry the 3-character
  // text, so each answers 3.
  for (const char* kind : {"bytes", "string", "blob", "typedBlob", "request"}) {
    EXPECT_EQ(r[kind]["status"], 200) << kind << ": " << r[kind].dump();
    EXPECT_EQ(r[kind].value("value", json()), 3) << kind;
  }
  // A 2 MiB text in a Blob stays under the limit and is read whole: 2,097,152.
  EXPECT_EQ(r["largeBlob"]["status"], 200) << r["largeBlob"].dump();
  EXPECT_EQ(r["largeBlob"].value("value", json()), 2 * 1024 * 1024);
  EXPECT_EQ(r["empty"], (json{{"status", 400}, {"text", "the message is empty"}}));
  // One byte over the limit is refused with the same 413 whether it came as bytes or as a Blob.
  for (const char* kind : {"oversized", "oversizedBlob"}) {
    EXPECT_EQ(r[kind], (json{{"status", 413}, {"text", "message too large"}})) << kind;
  }
  // Exactly the limit is read whole; spaces are no message, so the page hears why.
  EXPECT_EQ(r["fullSize"]["status"], 200) << r["fullSize"].dump();
  // Both are refused in the page before anything is sent: the fetch throws this TypeError.
  for (const char* kind : {"form", "stream"}) {
    EXPECT_EQ(r[kind], (json{{"threw", "TypeError: A message to Tavro is sent as text or bytes."}}))
        << kind;
  }
  EXPECT_EQ(r["capitalBlob"]["status"], 200) << r["capitalBlob"].dump();
  // Posts from the page's own frame carry no mark and are refused with 400. This holds for a Blob,
  // for bytes, and for a capitalised host with the mark set by hand.
  for (const char* kind : {"frameBlob", "frameBytes", "frameCapitalBlob"}) {
    EXPECT_EQ(r[kind],
              (json{{"status", 400}, {"text", "A message to Tavro is sent as text or bytes."}}))
        << kind;
  }
  // The refused posts must not have spoiled the message address for the page itself.
  EXPECT_EQ(r["afterFrame"]["status"], 200) << r["afterFrame"].dump();
}

TEST(GtkPlatform, NavigationGuardKeepsThePage) {
  Harness harness("navigation");
  REQUIRE_DISPLAY(harness);
  // The scenario tries to leave for an outside URL and opens a popup, then reports its location.
  const json r = harness.run("navigation");
  EXPECT_EQ(r["before"], "tavro://localhost/index.html?scenario=navigation");
  // The guard refused the outside URL, so the page never left.
  EXPECT_EQ(r["after"], r["before"]);
  const auto& guarded = harness.guarded();
  EXPECT_NE(std::find(guarded.begin(), guarded.end(), "https://example.com/elsewhere"),
            guarded.end());
}

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

// Runs a command line and gives its standard output ("" when it failed).
std::string output_of(const std::string& command) {
  // Owned by GText below once the spawn has succeeded, so it is freed on every return path.
  gchar* out = nullptr;
  gint status = 0;
  // Failing to spawn the command gives "".
  if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr)) return "";
  const GText text(out, g_free);
  // A command that ran but exited with a failure status also gives "", even if it printed
  // something.
  return g_spawn_check_wait_status(status, nullptr) && out != nullptr ? out : "";
}

// Reads the integer after "KEY=" in xdotool's --shell output, or -1 when the key is absent. For
// example, key "Y" in "X=12\nY=34" gives atoi("34"), which is 34.
int shell_value(const std::string& shell, const std::string& key) {
  const auto at = shell.find(key + "=");
  return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
}

// A text dragged from another program across a page that does not take it: the page hears the
// drag where it entered, and every move after that, although it never chose an action.
TEST(GtkPlatform, TextDraggedAcrossAPageIsFollowed) {
  // tavro-drag-source is looked for next to this test program, found through /proc/self/exe; if
  // that link cannot be read, the current folder is used.
  const GText here(g_file_read_link("/proc/self/exe", nullptr), g_free);
  const GText folder(g_path_get_dirname(here ? here.get() : "."), g_free);
  const std::string source = std::string(folder.get()) + "/tavro-drag-source";
  const GText xdotool(g_find_program_in_path("xdotool"), g_free);
  // Without xdotool or the second program the drag cannot be made, so the test is skipped rather
  // than failed.
  if (!xdotool || !g_file_test(source.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
    GTEST_SKIP() << "needs xdotool and tavro-drag-source";
  }
  Harness harness("drag");
  REQUIRE_DISPLAY(harness);
  // Started by the page's "drag_across" command and joined after run() returns.
  std::thread dragger;
  harness.on("drag_across", [&](CommandRequest& r) {
    // The drag runs on its own thread so the main loop keeps delivering drag events to the page.
    // The reply is resolved only after the button is released.
    dragger = std::thread([&source, reply = std::move(r.reply)]() mutable {
      const std::string self = std::to_string(getpid());
      std::string id;
      // Waits up to 50 × 100 ms for a visible window of this process and keeps the first id
      // xdotool prints.
      for (int i = 0; i < 50 && id.empty(); ++i) {
        id = output_of("xdotool search --onlyvisible --pid " + self);
        id = id.substr(0, id.find('\n'));
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // The window's top-left corner on the screen, used to place the moves over the page.
      const std::string shell = output_of("xdotool getwindowgeometry --shell " + id);
      const int x = shell_value(shell, "X");
      const int y = shell_value(shell, "Y");
      // The source window is 120 × 120 at (1100, 850), so (1160, 910) is its centre. It offers the
      // text "Zellatmung".
      gchar* argv[] = {const_cast<gchar*>(source.c_str()), const_cast<gchar*>("--text"),
                       const_cast<gchar*>("1100"),         const_cast<gchar*>("850"),
                       const_cast<gchar*>("Zellatmung"),   nullptr};
      GPid pid = 0;
      g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid, nullptr);
      // Gives the source window time to appear and stay on top before the button is pressed.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      // Each move is followed by 250 ms so the drag machinery sees it as its own step.
      const auto move = [](int to_x, int to_y) {
        (void)output_of("xdotool mousemove " + std::to_string(to_x) + " " + std::to_string(to_y));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      };
      // Press on the source, pull the text out of it, then across the page.
      move(1160, 910);
      (void)output_of("xdotool mousedown 1");
      // Pulls the pointer 50 pixels above the source, out of its window, so the drag starts before
      // the page is reached.
      move(1100, 800);
      // Four points on the page, each 100 right and 50 down from the last. The first brings
      // dragenter, and the other three each bring one dragover.
      for (const auto& [px, py] : {std::pair{100, 100}, {200, 150}, {300, 200}, {400, 250}}) {
        move(x + px, y + py);
      }
      (void)output_of("xdotool mouseup 1");
      // Ends the source program and releases its pid; pid is 0 if the spawn failed.
      if (pid != 0) kill(pid, SIGTERM);
      g_spawn_close_pid(pid);
      reply.resolve(nullptr);
    });
  });
  const json r = harness.run("drag");
  // The drag thread exists only if the page sent "drag_across".
  if (dragger.joinable()) dragger.join();
  ASSERT_TRUE(r.contains("seen")) << r;
  const auto& seen = r["seen"];
  ASSERT_FALSE(seen.empty()) << r;
  // Where it entered (the window manager's frame may shift the view by a few pixels), not in
  // the page's top-left corner; then each later move, 100 and 50 pixels on.
  ASSERT_EQ(seen[0][0], "dragenter") << r;
  // The client coordinates where the drag entered; later positions are checked relative to them.
  const int x = seen[0][1];
  const int y = seen[0][2];
  // More than 50 in both axes, so the entry was reported where the pointer was, not at the page's
  // corner (0, 0).
  EXPECT_GT(x, 50) << r;
  EXPECT_GT(y, 50) << r;
  json overs = json::array();
  for (const auto& event : seen) {
    if (event[0] == "dragover") overs.push_back(event);
  }
  // The three later moves, each 100 and 50 pixels on from the last. Any other dragover position,
  // or a missing or extra one, fails.
  EXPECT_EQ(overs, json({{"dragover", x + 100, y + 50},
                         {"dragover", x + 200, y + 100},
                         {"dragover", x + 300, y + 150}}))
      << r;
}

// SIGTERM, SIGINT and SIGHUP reach the program's handler on the main thread instead of ending
// it, each named; the wait's timer runs there too. Signals that arrive while the main thread is
// busy are read in one wake-up: each kind counts once there.
TEST(GtkPlatform, TerminationSignalsReachTheMainThread) {
  auto created = GtkPlatform::create({});
  if (!created.ok()) GTEST_SKIP() << "no display";
  auto& platform = *created.value();
  // The watcher that turns termination signals into calls on the main thread.
  auto end_requests = make_gtk_end_requests();
  // A short name for each kind; "?" only for a value outside the three.
  auto name = [](EndSignal signal) {
    switch (signal) {
      case EndSignal::kTerminate:
        return "term";
      case EndSignal::kInterrupt:
        return "int";
      case EndSignal::kHangUp:
        return "hup";
    }
    return "?";
  };
  std::vector<std::string> seen;
  std::vector<std::string> together;
  // Set by the sending thread and read in the handler on the main thread, hence atomic.
  std::atomic<bool> sent_together{false};
  const int status = platform.run([&] {
    end_requests->watch([&](EndSignal signal) {
      EXPECT_TRUE(platform.on_main_thread());
      // Second phase: signals sent while the main thread was busy. Once two kinds have come, a 50
      // ms timer checks that the watcher's timer also runs on the main thread, then exits.
      if (sent_together) {
        together.push_back(name(signal));
        if (together.size() == 2) {
          end_requests->after(std::chrono::milliseconds(50), [&] {
            seen.push_back(platform.on_main_thread() ? "timer on main" : "timer elsewhere");
            platform.request_exit(0);
          });
        }
        return;
      }
      // First phase: three signals sent 100 ms apart, each handled on its own.
      seen.push_back(name(signal));
      // After the third, the posted task blocks the main thread. Another thread sends TERM, HUP,
      // TERM, HUP and sets sent_together while the handler cannot run. The 200 ms sleep keeps them
      // all pending, so the handler sees each kind once.
      if (seen.size() < 3) return;
      // Keeps the main thread busy while a logout's signals come, twice each.
      platform.post([&] {
        std::thread([&] {
          for (const int signal : {SIGTERM, SIGHUP, SIGTERM, SIGHUP}) ::kill(::getpid(), signal);
          sent_together = true;
        }).join();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      });
    });
    // Sends the first three signals apart in time, so each is read in its own wake-up.
    std::thread([] {
      for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::kill(::getpid(), signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }).detach();
  });
  EXPECT_EQ(status, 0);
  // The three first-phase names in order, then the timer's mark. A second call for a doubled
  // signal would have added to together, not here.
  EXPECT_EQ(seen, (std::vector<std::string>{"term", "int", "hup", "timer on main"}));
  // The two kinds, once each, in the order the system delivered them.
  std::sort(together.begin(), together.end());
  EXPECT_EQ(together, (std::vector<std::string>{"hup", "term"}));
}

TEST(GtkPlatform, MainThreadWorkAndExit) {
  auto created = GtkPlatform::create({});
  if (!created.ok()) GTEST_SKIP() << "no display";
  auto& platform = *created.value();
  std::vector<int> order;
  std::optional<bool> waited;
  std::thread worker;
  const int status = platform.run([&] {
    EXPECT_TRUE(platform.on_main_thread());
    // Inline when already on the main thread.
    EXPECT_EQ(run_on_main_and_wait(
                  platform, [] { return 5; }, std::chrono::milliseconds(1)),
              5);
    // Its 100 posts must run on the main thread in the order they were posted. The wait must run
    // its function on the main thread and bring back true within 5 s.
    worker = std::thread([&] {
      EXPECT_FALSE(platform.on_main_thread());
      for (int i = 0; i < 100; ++i) platform.post([&order, i] { order.push_back(i); });
      waited = run_on_main_and_wait(
          platform, [&] { return platform.on_main_thread(); }, std::chrono::seconds(5));
      // Window operations asked from another thread are carried out on the main thread.
      EXPECT_FALSE(platform.window_exists("nothing"));
      EXPECT_FALSE(platform.show_window("nothing").ok());
      // Exit asked from the worker thread: run() returns 7.
      platform.request_exit(7);
    });
  });
  // The worker is joined only after run() has returned, since its last step ends the loop.
  worker.join();
  EXPECT_EQ(status, 7);
  EXPECT_EQ(waited, true);
  ASSERT_EQ(order.size(), 100u);
  // Posted work runs in the order of posting.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// Scans all toplevel windows for an exact title. If several match, the last one in the list wins,
// and nullptr means none. g_list_free frees only the list, not the windows.
GtkWindow* toplevel_titled(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* text = gtk_window_get_title(window);
    if (text != nullptr && title == text) found = window;
  }
  g_list_free(all);
  return found;
}

TEST(GtkPlatform, WindowOptionsReachTheWindowAndCloseOnlyHides) {
  auto created = GtkPlatform::create({});
  if (!created.ok()) GTEST_SKIP() << "no display";
  auto& platform = *created.value();
  platform.set_asset_server(serve);
  std::vector<std::string> handled;
  int bar_listener_calls = 0;
  // A close request from the window manager is answered by hiding the window. The window is never
  // destroyed, which the checks after run() rely on.
  platform.set_window_event_handler([&](const std::string& label, const WindowEvent& event) {
    if (event.kind != WindowEventKind::kCloseRequested) return;
    handled.push_back(label);
    EXPECT_TRUE(platform.hide_window(label).ok());
  });
  // Expected to be called exactly once during this run.
  platform.add_window_listener("bar", [&](const WindowEvent&) { ++bar_listener_calls; });

  const int status = platform.run([&] {
    // A small transparent bar that stays on top, cannot be resized and does not take focus when
    // shown.
    WindowOptions bar;
    bar.label = "bar";
    bar.url = "index.html?scenario=none";
    bar.title = "bar under test";
    bar.width = 320;
    bar.height = 220;
    bar.min_width = 1;
    bar.min_height = 1;
    bar.decorations = false;
    bar.transparent = true;
    bar.always_on_top = true;
    bar.resizable = false;
    bar.visible = true;
    bar.focused = false;
    bar.zoom_hotkeys_enabled = false;
    bar.drag_drop_enabled = false;
    ASSERT_TRUE(platform.create_window(bar).ok());
    // A second window with the same label is refused.
    EXPECT_FALSE(platform.create_window(bar).ok());  // one window per label

    // A large window created hidden.
    WindowOptions workspace;
    workspace.label = "workspace";
    workspace.url = "index.html?scenario=none";
    workspace.title = "workspace under test";
    workspace.width = 1080;
    workspace.height = 760;
    workspace.min_width = 540;
    workspace.min_height = 430;
    workspace.decorations = false;
    workspace.visible = false;
    workspace.focused = false;
    ASSERT_TRUE(platform.create_window(workspace).ok());

    GtkWindow* bar_window = toplevel_titled("bar under test");
    GtkWindow* workspace_window = toplevel_titled("workspace under test");
    ASSERT_NE(bar_window, nullptr);
    ASSERT_NE(workspace_window, nullptr);
    EXPECT_FALSE(gtk_window_get_decorated(bar_window));
    EXPECT_FALSE(gtk_window_get_resizable(bar_window));
    // focused = false becomes a window that does not take focus when mapped.
    EXPECT_FALSE(gtk_window_get_focus_on_map(bar_window));
    // transparent = true makes the window app-paintable and gives the web view a fully transparent
    // background. It also uses the screen's RGBA visual when the screen has one.
    EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(bar_window)));
    if (GdkVisual* rgba =
            gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(bar_window)))) {
      EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(bar_window)), rgba);
    }
    // The window's only child is the web view.
    auto* bar_view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(bar_window)));
    GdkRGBA background{};
    webkit_web_view_get_background_color(bar_view, &background);
    EXPECT_EQ(background.alpha, 0.0);
    int width = 0;
    int height = 0;
    // The bar's fixed size is set as the view's size request, while the resizable workspace gets
    // it as its default size.
    gtk_widget_get_size_request(GTK_WIDGET(bar_view), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 220);
    EXPECT_TRUE(platform.is_window_visible("bar"));

    EXPECT_FALSE(gtk_window_get_decorated(workspace_window));
    EXPECT_TRUE(gtk_window_get_resizable(workspace_window));
    gtk_window_get_default_size(workspace_window, &width, &height);
    EXPECT_EQ(width, 1080);
    EXPECT_EQ(height, 760);
    EXPECT_FALSE(platform.is_window_visible("workspace"));
    // Changing the title by label reaches the GTK window.
    EXPECT_TRUE(platform.set_window_title("workspace", "renamed").ok());
    EXPECT_STREQ(gtk_window_get_title(workspace_window), "renamed");

    // The window manager's close request: the handler decides, the window survives hidden.
    gtk_window_close(bar_window);
    // Checks every 20 ms and ends the loop only once the handler has hidden the bar.
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<GtkPlatform*>(data);
          if (p->is_window_visible("bar")) return G_SOURCE_CONTINUE;
          p->request_exit(0);
          return G_SOURCE_REMOVE;
        },
        &platform);
  });
  EXPECT_EQ(status, 0);
  // One close request, handled once, for "bar".
  EXPECT_EQ(handled, std::vector<std::string>{"bar"});
  EXPECT_EQ(bar_listener_calls, 1);
  EXPECT_TRUE(platform.window_exists("bar"));
  EXPECT_FALSE(platform.is_window_visible("bar"));
  // A hidden window can be shown again after the loop has ended.
  EXPECT_TRUE(platform.show_window("bar").ok());
  EXPECT_TRUE(platform.is_window_visible("bar"));
}

// The text of the dialog button that gives `response`; empty when there is none.
std::string button_text(GtkWindow* dialog, gint response) {
  // Finds the dialog's widget for this response; an empty text means no such button or a widget
  // that is not a button.
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  if (button == nullptr || !GTK_IS_BUTTON(button)) return {};
  const char* label = gtk_button_get_label(GTK_BUTTON(button));
  return label == nullptr ? std::string() : std::string(label);
}

// Each chooser is answered as a student would: it is looked at on screen, then cancelled.
TEST(GtkDialogs, FileChoosersShowTheButtonTextsTheyAreGiven) {
  auto created = GtkPlatform::create({});
  if (!created.ok()) GTEST_SKIP() << "no display";
  auto& platform = *created.value();
  const auto dialogs = make_gtk_dialogs();

  // What was seen of one dialog: its two button texts, and whether its callback ran with an empty
  // answer.
  struct Seen {
    std::string accept;
    std::string cancel;
    bool answered = false;
    bool empty_answer = false;
  };
  std::map<std::string, Seen> seen;
  // Waits for the dialog titled `title`, notes its buttons and cancels it; then runs `next`.
  std::function<void(const std::string&, std::function<void()>)> look_and_cancel;
  look_and_cancel = [&](const std::string& title, std::function<void()> next) {
    using Poll = std::function<bool()>;  // true: look again
    // Heap-allocated because it must outlive this call. The timeout's destroy function deletes it
    // when the source is removed. title and next are copied in for the same reason.
    auto* poll = new Poll([&seen, title, next] {
      GtkWindow* window = toplevel_titled(title);
      // Keeps polling until the dialog exists and is visible.
      if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return true;
      seen[title].accept = button_text(window, GTK_RESPONSE_ACCEPT);
      seen[title].cancel = button_text(window, GTK_RESPONSE_CANCEL);
      // Cancelling makes the dialog answer its callback with nothing. Only then is the next dialog
      // opened.
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      next();
      return false;
    });
    // Polls every 20 ms until the dialog has been seen and cancelled.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 20,
        [](gpointer data) -> gboolean {
          return (*static_cast<Poll*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        poll, [](gpointer data) { delete static_cast<Poll*>(data); });
  };

  // open and plain are used by callbacks that run after the start function has returned, so they
  // live in the test's scope.
  OpenFilesDialog open;
  open.title = "open under test";
  open.filters = {{"Dokumente", {"pdf"}}};
  // The accept and cancel texts with their mnemonic underscores. They must show up on the buttons
  // exactly as given.
  open.buttons = {"_Öffnen", "_Abbrechen"};
  OpenFilesDialog plain;
  plain.title = "plain under test";
  const int status = platform.run([&] {
    SaveFileDialog save;
    save.title = "save under test";
    save.suggested_name = "Ergebnis.pdf";
    save.filters = {{"PDF", {"pdf"}}};
    save.buttons = {"_Speichern", "_Abbrechen"};
    // A cancelled save dialog answers with no path.
    dialogs->save_file(save, [&](std::optional<std::filesystem::path> target) {
      seen["save under test"].answered = true;
      seen["save under test"].empty_answer = !target.has_value();
    });
    look_and_cancel("save under test", [&] {
      dialogs->pick_files(open, [&](std::vector<std::filesystem::path> files) {
        seen["open under test"].answered = true;
        seen["open under test"].empty_answer = files.empty();
      });
      look_and_cancel("open under test", [&] {
        dialogs->pick_files(plain, [&](std::vector<std::filesystem::path> files) {
          seen["plain under test"].answered = true;
          seen["plain under test"].empty_answer = files.empty();
        });
        // The exit is posted rather than called, so it happens after the current timeout callback
        // has returned.
        look_and_cancel("plain under test",
                        [&] { platform.post([&] { platform.request_exit(0); }); });
      });
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen["save under test"].accept, "_Speichern");
  EXPECT_EQ(seen["save under test"].cancel, "_Abbrechen");
  EXPECT_EQ(seen["open under test"].accept, "_Öffnen");
  EXPECT_EQ(seen["open under test"].cancel, "_Abbrechen");
  // Without texts the toolkit names the buttons itself.
  EXPECT_FALSE(seen["plain under test"].accept.empty());
  EXPECT_FALSE(seen["plain under test"].cancel.empty());
  // Every dialog's callback ran, and each cancel gave an empty answer.
  for (const auto& [title, dialog] : seen) {
    EXPECT_TRUE(dialog.answered) << title;
    EXPECT_TRUE(dialog.empty_answer) << title << ": a cancelled dialog chose something";
  }
}

}  // namespace
}  // namespace tavro::platform
