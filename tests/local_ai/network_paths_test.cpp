// The provider client on the networks students meet: behind a web proxy that refuses the
// tunnel, and with a name lookup that hangs while the student cancels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "local_ai/local_ai_app.hpp"
#include "local_ai/scripted_http_server.hpp"
#include "local_ai/slow_resolver.hpp"

namespace tavro::local_ai {
namespace {

using testing_support::kRequestA;
using testing_support::LocalAiApp;
using testing_support::ScriptedHttpServer;
using testing_support::ScriptedReply;
using testing_support::SlowResolver;

const std::string kKey = "sk-test_0123456789abcdef";

// Sets an environment variable for one test and restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(NetworkPaths, AProxyThatRefusesTheTunnelMeansOffline) {
  // A web proxy on loopback that answers every CONNECT with 403, as a school's filter does.
  ScriptedHttpServer proxy({ScriptedReply::status(403, "blocked", "text/plain")});
  const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
  const ScopedEnv https_proxy("https_proxy", address.c_str());
  const ScopedEnv upper_proxy("HTTPS_PROXY", address.c_str());
  const ScopedEnv no_proxy("no_proxy", nullptr);
  const ScopedEnv upper_no_proxy("NO_PROXY", nullptr);

  LocalAiApp app;
  app.keychain->put("ai-key-openai", kKey);
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "openai", "gpt-5"))
          ->ok());
  const auto closing = app.wait_for_close(kRequestA);
  EXPECT_EQ(closing["kind"], "error") << closing.dump();
  EXPECT_EQ(closing["code"], "AI_OFFLINE") << closing.dump();

  auto tested = app.send("workspace", "test_ai_provider", {{"provider", "openai"}});
  ASSERT_FALSE(tested->ok());
  EXPECT_EQ(LocalAiApp::code_of(*tested), "AI_OFFLINE") << tested->value().dump();

  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].head.rfind("CONNECT api.openai.com:443 ", 0), 0u) << requests[0].head;
}

TEST(NetworkPaths, CancelDoesNotWaitForASlowNameLookup) {
  SlowResolver resolver("api.openai.com", std::chrono::milliseconds(2500));
  const ScopedEnv https_proxy("https_proxy", nullptr);
  const ScopedEnv upper_proxy("HTTPS_PROXY", nullptr);
  const ScopedEnv all_proxy("ALL_PROXY", nullptr);

  LocalAiApp app;
  app.keychain->put("ai-key-openai", kKey);
  ASSERT_TRUE(
      app.send("workspace", "start_local_ai", LocalAiApp::question(kRequestA, "openai", "gpt-5"))
          ->ok());
  ASSERT_TRUE(app.platform.pump_until([&] { return resolver.lookups() > 0; }));

  const auto cancelled_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(app.send("bar", "cancel_local_ai", {{"requestId", kRequestA}})->ok());
  const auto closing = app.wait_for_close(kRequestA);
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  EXPECT_EQ(closing["kind"], "cancelled") << closing.dump();
  // The flag is read every 80 ms; the bound is loose for a busy machine, but far below the
  // lookup's 2.5 s that the turn used to wait out.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace tavro::local_ai
