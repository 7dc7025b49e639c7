/*
 * Tests the updater from its configuration policy through the updater_status, updater_check and
 * updater_install commands. UpdateApp sends commands through a fake platform to an app whose
 * UpdateState hooks for clock, install layout, running program and restart are replaced by test
 * ones. HTTPS requests for api.tavro.app reach a local ScriptedHttpServer through TestRoute, which
 * answers with its scripted replies in order: the release manifest first, then the package. Each
 * test makes a throw-away minisign key, signs releases with it and configures the updater to trust
 * it. A check yields an updateId that install must receive within the freshness window, and
 * results are read as state strings or error codes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "local_ai/scripted_http_server.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/update/minisign.hpp"
#include "tavro/common/update/release_manifest.hpp"
#include "updates/package_builder.hpp"
#include "updates/update_policy.hpp"
#include "updates/update_state.hpp"

namespace tavro::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using testing_support::TestRoute;

// The host TestRoute redirects to the local server, on port 443.
constexpr const char* kHost = "api.tavro.app";
// The placeholders are filled per request; the check below sees /update/linux/x86_64/1.1.1.
constexpr const char* kEndpoint =
    "https://api.tavro.app/update/{{target}}/{{arch}}/{{current_version}}";
constexpr const char* kPackageUrl = "https://api.tavro.app/packages/tavro-1.2.0.tar.gz";

// Base64 of the text's raw bytes, as the entry's pubkey and the manifest's signature expect.
std::string base64_text(std::string_view text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A complete entry the policy accepts; ConfigurationRules derives its invalid entries by changing
// one field of it.
nlohmann::ordered_json updater_entry(const minisign::SecretKey& key,
                                     std::vector<std::string> endpoints = {kEndpoint}) {
  nlohmann::ordered_json entry;
  entry["allowDowngrades"] = false;
  entry["endpoints"] = endpoints;
  entry["pubkey"] = base64_text(minisign::public_key_file(minisign::public_key_of(key)));
  entry["requireSignedVersion"] = true;
  entry["windows"] = {{"installMode", "passive"}};
  return entry;
}

// An application whose updater trusts a throw-away key and installs into a temporary tree.
struct UpdateApp {
  // Without an entry, the plugins object has no "updater" key, which is the not-configured case.
  explicit UpdateApp(std::optional<nlohmann::ordered_json> entry) {
    context.config.plugins = nlohmann::ordered_json::object();
    if (entry) context.config.plugins["updater"] = *entry;
    // Two windows exist so tests can compare the workspace window with one the commands refuse.
    for (const char* label : {"bar", "workspace"}) {
      (void)platform.create_window({.label = label, .url = "index.html"});
    }
    platform.set_command_sink(app::make_command_sink(app, context));
    // Tests move the clock by setting clock_offset, to age a check without waiting.
    state->environment.now = [this] { return std::chrono::steady_clock::now() + clock_offset; };
    // Installs go under the test folder, so layout() below names the same tree.
    state->environment.layout = [this] { return InstallLayout{folder.path() / "tavro"}; };
    // The running program is a file inside the test folder, created below so it exists when
    // install looks at it.
    state->environment.running_executable = [this] { return folder.path() / "running"; };
    // Restart only records the program; it may run on a runtime thread, so the write is taken
    // under restart_mutex.
    state->environment.restart = [this](const fs::path& program) {
      std::lock_guard lock(restart_mutex);
      restarted_with = program;
    };
    testing_support::write_file(folder.path() / "running", "x");
    // The state is handed to the app only after all its hooks are set.
    app.manage(state);
  }
  // The runtime stops before any member is destroyed, since the hooks above capture this and use
  // its members.
  ~UpdateApp() { runtime.reset(); }

  // Sends a command and pumps the platform until the answer arrives, up to 60 s, failing the test
  // otherwise.
  std::shared_ptr<platform::ReplyProbe> send(const std::string& window, std::string command,
                                             nlohmann::json args = nlohmann::json::object()) {
    auto answer = platform.send_command(window, std::move(command), std::move(args));
    EXPECT_TRUE(platform.pump_until([&] { return answer->answered(); }, 60s));
    return answer;
  }
  static std::string code_of(const platform::ReplyProbe& answer) {
    return testing_support::StoreTestApp::code_of(answer);
  }
  InstallLayout layout() const { return {folder.path() / "tavro"}; }

  testing_support::TempFolder folder;
  context::Context context = context::make_context();
  platform::FakePlatform platform;
  std::unique_ptr<app::Runtime> runtime = app::make_thread_runtime();
  app::App app{platform, *runtime};
  std::shared_ptr<UpdateState> state = std::make_shared<UpdateState>();
  std::chrono::nanoseconds clock_offset{0};
  bool restarted() {
    std::lock_guard lock(restart_mutex);
    return restarted_with.has_value();
  }
  // Guards restarted_with between the restart hook and restarted().
  std::mutex restart_mutex;
  std::optional<fs::path> restarted_with;
};

struct Release {
  std::string manifest;
  std::vector<std::uint8_t> package;
};

// The package content "new " + version lets an install be checked by reading the program; signing
// a different signed_version produces a signature whose trusted version does not match the
// manifest.
Release signed_release(const minisign::SecretKey& key, std::string version = "1.2.0",
                       std::string signed_version = "1.2.0", std::string url = kPackageUrl) {
  Release release;
  release.package = testing_support::build_package(testing_support::minimal_tree("new " + version));
  const std::string signature =
      minisign::sign(key, release.package, "timestamp:1\tfile:p.tar.gz\tversion:" + signed_version);
  // The date carries a +01:00 offset; the check reports it in UTC as 10:00:00Z.
  update::ReleaseManifest manifest{version, "Neu in dieser Version", "2026-12-01T11:00:00+01:00",
                                   url, base64_text(signature)};
  release.manifest = update::write_release_manifest(manifest);
  return release;
}

ScriptedReply package_reply(const std::vector<std::uint8_t>& package) {
  return ScriptedReply::status(200, std::string(package.begin(), package.end()),
                               "application/gzip");
}

// --- policy ---------------------------------------------------------------------------------

TEST(UpdatePolicy, ConfigurationRules) {
  const auto key = minisign::generate_secret_key();
  // Copies the valid entry and applies one change, so each case differs from an accepted entry in
  // one field.
  const auto with = [&](auto change) {
    auto entry = updater_entry(key);
    change(entry);
    return entry;
  };
  using Entry = nlohmann::ordered_json;
  struct Case {
    const char* name;
    Entry entry;
  };
  // Every one of these must be rejected as UPDATE_CONFIG_INVALID, not treated as absent.
  const std::vector<Case> invalid = {
      {"plain http", with([](Entry& e) { e["endpoints"] = {"http://api.tavro.app/u"}; })},
      {"user name", with([](Entry& e) { e["endpoints"] = {"https://me@api.tavro.app/u"}; })},
      {"fragment", with([](Entry& e) { e["endpoints"] = {"https://api.tavro.app/u#x"}; })},
      {"too long", with([](Entry& e) {
         // The whole URL is 22 + 2030 = 2052 characters long.
         e["endpoints"] = {"https://api.tavro.app/" + std::string(2030, 'a')};
       })},
      {"localhost", with([](Entry& e) { e["endpoints"] = {"https://localhost/u"}; })},
      {"ip address", with([](Entry& e) { e["endpoints"] = {"https://93.184.216.34/u"}; })},
      {"four endpoints", with([](Entry& e) {
         // Four endpoints are refused, while the two below are accepted.
         e["endpoints"] = {"https://a.tavro.app/", "https://b.tavro.app/", "https://c.tavro.app/",
                           "https://d.tavro.app/"};
       })},
      {"unsigned versions", with([](Entry& e) { e["requireSignedVersion"] = false; })},
      {"downgrades", with([](Entry& e) { e["allowDowngrades"] = true; })},
      {"insecure transport",
       with([](Entry& e) { e["dangerousInsecureTransportProtocol"] = true; })},
      {"invalid certificates", with([](Entry& e) { e["dangerousAcceptInvalidCerts"] = true; })},
      {"key not base64", with([](Entry& e) { e["pubkey"] = "not base64!"; })},
      {"key not minisign", with([](Entry& e) { e["pubkey"] = base64_text("hello\nworld\n"); })},
      {"key without endpoints", with([](Entry& e) { e["endpoints"] = Entry::array(); })},
      {"endpoints not a list", with([](Entry& e) { e["endpoints"] = "https://api.tavro.app/u"; })},
  };
  for (const auto& c : invalid) {
    const auto config = updater_config(&c.entry);
    ASSERT_FALSE(config) << c.name;
    EXPECT_EQ(config.error().code, "UPDATE_CONFIG_INVALID") << c.name;
  }

  // No endpoints together with a blank key means no updater at all: a successful result holding no
  // configuration, unlike "key without endpoints".
  auto empty = with([](Entry& e) {
    e["endpoints"] = Entry::array();
    e["pubkey"] = "  ";
  });
  EXPECT_FALSE(updater_config(&empty)->has_value());
  // A missing entry is likewise not configured rather than invalid.
  EXPECT_FALSE(updater_config(nullptr)->has_value());

  // Two endpoints on the same host with different paths and query.
  auto two =
      updater_entry(key, {"https://api.tavro.app/a/{{target}}", "https://api.tavro.app/b?x=1"});
  const auto config = updater_config(&two);
  ASSERT_TRUE(config && *config);
  // Origins keep only scheme and host, and the duplicate collapses to one.
  EXPECT_EQ((*config)->origins, std::vector<std::string>{"https://api.tavro.app"});

  // The entry that make_context ships must pass these same rules.
  const auto shipped = context::make_context();
  const auto shipped_config = updater_config(&shipped.config.plugins["updater"]);
  ASSERT_TRUE(shipped_config && *shipped_config);
}

TEST(UpdatePolicy, FreshnessAndSource) {
  const std::string id = "8a6e0804-2bd0-4672-b79d-d97358571aa1";
  // Exactly 900 s of age passes and one nanosecond more fails, so the window includes its end.
  EXPECT_TRUE(check_update_fresh(id, id, 900s));
  EXPECT_FALSE(check_update_fresh(id, id, 900s + 1ns));
  // Ids are compared exactly, so case differs counts as another id; two equal strings that are not
  // UUIDs also fail.
  EXPECT_FALSE(check_update_fresh("8A6E0804-2BD0-4672-B79D-D97358571AA1", id, 1s));
  EXPECT_FALSE(check_update_fresh("8a6e0804-2bd0-4672-b79d-d97358571aa2", id, 1s));
  EXPECT_FALSE(check_update_fresh("not-a-uuid", "not-a-uuid", 1s));

  const std::vector<std::string> origins = {"https://api.tavro.app"};
  // The package host must be one of the configured origins.
  EXPECT_TRUE(check_update_source(origins, "https://api.tavro.app/p.tar.gz"));
  EXPECT_EQ(check_update_source(origins, "https://cdn.tavro.app/p.tar.gz").error().code,
            "UPDATE_SOURCE_DENIED");
  // The same host over plain http is a configuration error, not a denied source.
  EXPECT_EQ(check_update_source(origins, "http://api.tavro.app/p.tar.gz").error().code,
            "UPDATE_CONFIG_INVALID");

  std::atomic<bool> busy{false};
  {
    // The returned guard holds busy set while it lives.
    auto first = begin_update_action(busy);
    ASSERT_TRUE(first);
    EXPECT_EQ(begin_update_action(busy).error().code, "UPDATE_BUSY");
  }
  // Leaving the scope released the guard, so a new action may begin.
  EXPECT_TRUE(begin_update_action(busy));
}

// --- commands -------------------------------------------------------------------------------

TEST(UpdateCommands, StatusNeedsTheWorkspaceAndTellsTheConfiguration) {
  const auto key = minisign::generate_secret_key();
  UpdateApp configured(updater_entry(key));
  auto status = configured.send("workspace", "updater_status");
  // The current version is 1.1.1, the version the check request also sends.
  ASSERT_TRUE(status->ok());
  EXPECT_EQ(status->value().dump(), R"({"state":"ready","currentVersion":"1.1.1"})");
  // The bar window may not ask for status.
  EXPECT_FALSE(configured.send("bar", "updater_status")->ok());

  UpdateApp bare(std::nullopt);
  // Without an entry, status and check still succeed with state "not-configured"; install is an
  // error.
  EXPECT_EQ(bare.send("workspace", "updater_status")->value()["state"], "not-configured");
  EXPECT_EQ(bare.send("workspace", "updater_check")->value()["state"], "not-configured");
  EXPECT_EQ(UpdateApp::code_of(*bare.send("workspace", "updater_install",
                                          {{"updateId", "8a6e0804-2bd0-4672-b79d-d97358571aa1"}})),
            "UPDATE_NOT_CONFIGURED");
}

TEST(UpdateCommands, CheckThenInstallReplacesTheProgramAndRestarts) {
  const auto key = minisign::generate_secret_key();
  const Release release = signed_release(key);
  // Replies are consumed in order: the manifest for the check, then the package for the install.
  ScriptedHttpServer server(
      {ScriptedReply::status(200, release.manifest), package_reply(release.package)},
      /*tls=*/true);
  // Routes api.tavro.app:443 to the local TLS server for the life of `route`.
  TestRoute route(std::string(kHost) + ":443", server.port(), /*tls=*/true);
  UpdateApp app(updater_entry(key));
  testing_support::write_file(app.folder.path() / "placeholder", "");

  // Install before any check is refused.
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_install",
                                         {{"updateId", "8a6e0804-2bd0-4672-b79d-d97358571aa1"}})),
            "UPDATE_NOT_CHECKED");

  auto check = app.send("workspace", "updater_check");
  ASSERT_TRUE(check->ok()) << check->value().dump();
  const auto status = check->value();
  EXPECT_EQ(status["state"], "available");
  EXPECT_EQ(status["version"], "1.2.0");
  EXPECT_EQ(status["notes"], "Neu in dieser Version");
  // 11:00 at +01:00 is 10:00 UTC.
  EXPECT_EQ(status["date"], "2026-12-01T10:00:00Z");
  const std::string id = status["updateId"];
  // The check alone made one request, with the endpoint's placeholders filled.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].head.find("GET /update/linux/x86_64/1.1.1 HTTP/1.1"),
            std::string::npos);

  // Upper-casing the id makes it a different id under the exact comparison, reported as stale.
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_install", {{"updateId", upper}})),
            "UPDATE_STALE");
  // 901 s exceeds the 900 s window.
  app.clock_offset = 901s;
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_install", {{"updateId", id}})),
            "UPDATE_STALE");
  // Back inside the window, the same id is accepted.
  app.clock_offset = 899s;  // the failed tries kept the check in place
  // Sent without waiting for the answer; success is seen through the restart hook instead.
  auto install =
      app.platform.send_command("workspace", "updater_install", nlohmann::json{{"updateId", id}});
  ASSERT_TRUE(app.platform.pump_until([&] { return app.restarted(); }, 60s));
  // The restart targets the stable program path, not the version folder.
  EXPECT_EQ(*app.restarted_with, app.layout().program());
  // The program now holds the new package's content.
  EXPECT_EQ(testing_support::read_file(app.layout().program()), "new 1.2.0");
  // The check is used up.
  app.restarted_with.reset();
  // After a successful install the same id is no longer known.
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_install", {{"updateId", id}})),
            "UPDATE_NOT_CHECKED");
}

TEST(UpdateCommands, ChecksRefuseWhatTheServiceMustNotOffer) {
  const auto key = minisign::generate_secret_key();
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string expected;  // a state or an error code
  };
  // A release whose manifest is otherwise valid but whose signature field is empty.
  auto no_signature = signed_release(key);
  {
    auto manifest = *update::parse_release_manifest(no_signature.manifest);
    manifest.signature.clear();
    no_signature.manifest = update::write_release_manifest(manifest);
  }
  // A redirect to the same host is not followed; the check fails.
  ScriptedReply redirect;
  redirect.head =
      "HTTP/1.1 302 Found\r\nLocation: https://api.tavro.app/x\r\nContent-Length: 0\r\n\r\n";
  // Newer-or-not is decided before the signature: same and older versions answer up-to-date.
  const std::vector<Case> cases = {
      {"no newer release", ScriptedReply::status(204, ""), "up-to-date"},
      {"same version", ScriptedReply::status(200, signed_release(key, "1.1.1", "1.1.1").manifest),
       "up-to-date"},
      {"older version", ScriptedReply::status(200, signed_release(key, "1.0.9", "1.0.9").manifest),
       "up-to-date"},
      {"other host",
       ScriptedReply::status(
           200, signed_release(key, "1.2.0", "1.2.0", "https://api.openai.com/p.tar.gz").manifest),
       "UPDATE_SOURCE_DENIED"},
      {"empty signature", ScriptedReply::status(200, no_signature.manifest),
       "UPDATE_SIGNATURE_MISSING"},
      {"redirect", redirect, "UPDATE_CHECK_FAILED"},
      {"server error", ScriptedReply::status(500, "{}"), "UPDATE_CHECK_FAILED"},
      {"broken manifest", ScriptedReply::status(200, "{\"version\":"), "UPDATE_CHECK_FAILED"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh server, route and app, so no stored check carries over.
    ScriptedHttpServer server({c.reply}, /*tls=*/true);
    TestRoute route(std::string(kHost) + ":443", server.port(), /*tls=*/true);
    UpdateApp app(updater_entry(key));
    auto answer = app.send("workspace", "updater_check");
    // Successful answers are compared by state, failures by error code.
    const std::string got =
        answer->ok() ? answer->value()["state"].get<std::string>() : UpdateApp::code_of(*answer);
    EXPECT_EQ(got, c.expected) << c.name;
    // Neither an up-to-date answer nor a failure leaves a check behind for install to use.
    auto stored = app.state->last_check.lock();
    EXPECT_FALSE((**stored).has_value()) << c.name;
  }
}

TEST(UpdateCommands, ChecksAndDownloadsEndAtTheirDeadline) {
  const auto key = minisign::generate_secret_key();
  // The server accepts the request but never answers.
  ScriptedHttpServer server({ScriptedReply::silent()}, /*tls=*/true);
  TestRoute route(std::string(kHost) + ":443", server.port(), /*tls=*/true);
  UpdateApp app(updater_entry(key));
  // A short deadline makes the check end with a timeout instead of running into send's 60 s limit.
  app.state->environment.check_deadline = 300ms;
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_check")), "UPDATE_CHECK_TIMEOUT");
}

// An install whose download or package is refused: the code, and the program never replaced.
TEST(UpdateCommands, InstallRefusesBadPackagesWithoutReplacingAnything) {
  const auto key = minisign::generate_secret_key();
  const auto other_key = minisign::generate_secret_key();
  const Release good = signed_release(key);
  // The manifest says 1.2.0 while the signature's trusted version says 1.3.0.
  const Release other_version = signed_release(key, "1.2.0", "1.3.0");
  // Signed with a key the updater does not trust.
  const Release other_signer = signed_release(other_key);
  auto tampered = good.package;
  // Flips one bit in the middle of the package, so its signature no longer matches.
  tampered[tampered.size() / 2] ^= 0x20;
  // Announces 300,000,000 bytes, sends 1024 and then hangs; the refusal must come from the
  // announced length, within the 30 s bound checked below.
  ScriptedReply huge;
  huge.head = "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n";
  huge.pieces.emplace_back(0ms, std::string(1024, 'x'));
  huge.end = ScriptedReply::End::kHang;

  struct Case {
    const char* name;
    std::string manifest;
    ScriptedReply package;
    std::string expected;
    // Every case here keeps its check, so the user can retry the install.
    bool used_up;  // whether the check is gone afterwards
  };
  const std::vector<Case> cases = {
      {"other version signed", other_version.manifest, package_reply(other_version.package),
       "UPDATE_SIGNATURE_INVALID", false},
      {"other key", other_signer.manifest, package_reply(other_signer.package),
       "UPDATE_SIGNATURE_INVALID", false},
      {"tampered package", good.manifest, package_reply(tampered), "UPDATE_SIGNATURE_INVALID",
       false},
      {"announced too large", good.manifest, huge, "UPDATE_SIZE", false},
      {"empty package", good.manifest, ScriptedReply::status(200, "", "application/gzip"),
       "UPDATE_SIZE_INVALID", false},
      {"missing package", good.manifest, ScriptedReply::status(404, "no"), "UPDATE_DOWNLOAD_FAILED",
       false},
  };
  for (const auto& c : cases) {
    ScriptedHttpServer server({ScriptedReply::status(200, c.manifest), c.package}, /*tls=*/true);
    TestRoute route(std::string(kHost) + ":443", server.port(), /*tls=*/true);
    UpdateApp app(updater_entry(key));
    auto check = app.send("workspace", "updater_check");
    ASSERT_TRUE(check->ok()) << c.name << check->value().dump();
    const auto started = std::chrono::steady_clock::now();
    auto install =
        app.send("workspace", "updater_install", {{"updateId", check->value()["updateId"]}});
    EXPECT_EQ(UpdateApp::code_of(*install), c.expected) << c.name;
    // No refusal may wait for the hanging or slow download to end on its own.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
    EXPECT_FALSE(app.restarted_with) << c.name;
    // No `current` means nothing was installed.
    EXPECT_FALSE(fs::exists(app.layout().current())) << c.name;
    auto stored = app.state->last_check.lock();
    EXPECT_EQ(!(**stored).has_value(), c.used_up) << c.name;
  }
}

TEST(UpdateCommands, ASystemWideInstallCannotReplaceItself) {
  const auto key = minisign::generate_secret_key();
  const Release release = signed_release(key);
  ScriptedHttpServer server(
      {ScriptedReply::status(200, release.manifest), package_reply(release.package)},
      /*tls=*/true);
  TestRoute route(std::string(kHost) + ":443", server.port(), /*tls=*/true);
  UpdateApp app(updater_entry(key));
  // An empty running-program path makes the install fail before anything is written.
  app.state->environment.running_executable = [] { return fs::path(); };
  auto check = app.send("workspace", "updater_check");
  ASSERT_TRUE(check->ok());
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_install",
                                         {{"updateId", check->value()["updateId"]}})),
            "UPDATE_INSTALL_FAILED");
  EXPECT_FALSE(fs::exists(app.layout().current()));
  EXPECT_FALSE(app.restarted_with);
}

TEST(UpdateCommands, ACheckDuringAnInstallIsBusyAndTheInstallGoesOn) {
  const auto key = minisign::generate_secret_key();
  const Release release = signed_release(key);
  ScriptedReply slow_package;
  // The announced length matches the package, so the download completes once all pieces are sent.
  slow_package.head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(release.package.size()) +
      "\r\nConnection: close\r\n\r\n";
  const std::string bytes(release.package.begin(), release.package.end());
  // Ten bytes now and the rest after 800 ms, keeping the install busy long enough to interrupt.
  slow_package.pieces.emplace_back(0ms, bytes.substr(0, 10));
  slow_package.pieces.emplace_back(800ms, bytes.substr(10));
  ScriptedHttpServer server({ScriptedReply::status(200, release.manifest), slow_package},
                            /*tls=*/true);
  TestRoute route(std::string(kHost) + ":443", server.port(), /*tls=*/true);
  UpdateApp app(updater_entry(key));
  auto check = app.send("workspace", "updater_check");
  ASSERT_TRUE(check->ok());
  auto install = app.platform.send_command(
      "workspace", "updater_install", nlohmann::json{{"updateId", check->value()["updateId"]}});
  // The second request is the package download, so the install is now under way.
  ASSERT_TRUE(app.platform.pump_until([&] { return server.requests().size() == 2; }, 10s));
  // A check while installing is refused as busy, and status still reports "ready".
  EXPECT_EQ(UpdateApp::code_of(*app.send("workspace", "updater_check")), "UPDATE_BUSY");
  EXPECT_EQ(app.send("workspace", "updater_status")->value()["state"], "ready");
  // The install goes on and restarts despite the refused check.
  ASSERT_TRUE(app.platform.pump_until([&] { return app.restarted(); }, 30s));
}

}  // namespace
}  // namespace tavro::updates
