// An application over the fake platform for the AI client's commands: real worker threads,
// both windows, an in-memory keychain and the run registry, plus helpers to read the
// "tavro:local-ai" events a window received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store_test_app.hpp"

namespace tavro::testing_support {

inline constexpr const char* kRequestA = "8a6e0804-2bd0-4672-b79d-d97358571aa1";
inline constexpr const char* kRequestB = "8A6E0804-2BD0-4672-B79D-D97358571AA2";
inline constexpr const char* kRequestC = "8a6e0804-2bd0-4672-b79d-d97358571aa3";

struct LocalAiApp : StoreTestApp {
  // The payloads of "tavro:local-ai" in `window`, in arrival order.
  std::vector<nlohmann::json> local_ai_events(const std::string& window = "workspace") const {
    std::vector<nlohmann::json> out;
    for (const auto& event : platform.events(window)) {
      if (event.event == "tavro:local-ai") out.push_back(nlohmann::json::parse(event.payload_json));
    }
    return out;
  }

  static bool is_closing(const nlohmann::json& event) {
    const std::string kind = event.value("kind", "");
    return kind == "done" || kind == "error" || kind == "cancelled";
  }

  // Waits (acting as the main thread) until the turn's closing event arrived.
  nlohmann::json wait_for_close(const std::string& request_id,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    nlohmann::json closing;
    platform.pump_until(
        [&] {
          platform.pump();
          for (const auto& event : local_ai_events()) {
            if (event["requestId"] == request_id && is_closing(event)) {
              closing = event;
              return true;
            }
          }
          return false;
        },
        timeout);
    return closing;
  }

  std::size_t runs() {
    auto registry = native->run_registry.lock();
    return registry ? (*registry)->size() : 0;
  }

  // start_local_ai arguments for one user question.
  static nlohmann::json question(const std::string& request_id, const std::string& provider,
                                 const std::string& model) {
    return {{"requestId", request_id},
            {"provider", provider},
            {"model", model},
            {"effort", "low"},
            {"maxTokens", 1024},
            {"messages", nlohmann::json::array({{{"role", "user"}, {"content", "Was ist DNA?"}}})}};
  }
};

}  // namespace tavro::testing_support
