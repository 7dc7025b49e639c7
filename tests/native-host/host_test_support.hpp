// Helpers shared by the host's tests: a temporary home folder with the application's
// descriptor, capture frames as the browser sends them, and reply frames as it receives them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro/common/bridge/bridge_frame.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"

namespace tavro::native_host::testing_support {

// The fields follow the order of BrowserCapture's members. Version 1 with scope "selection" is the
// default capture of capture_frame.
inline bridge::BrowserCapture sample_capture() {
  return {1,
          "Grüße aus Köln",
          "https://example.org/artikel",
          "Markierter Text",
          "2024-05-01 10:00:00Z",
          "selection"};
}

// Prefixes the JSON with encode_frame_length of its byte count, as a browser frames a message; the
// result can also serve as an expected reply.
inline std::string frame_of(std::string_view json) {
  const auto header = bridge::encode_frame_length(static_cast<std::uint32_t>(json.size()));
  return std::string(header.begin(), header.end()) + std::string(json);
}

// Serializes the capture with write_browser_capture and frames the result; the optional is
// dereferenced, so the capture must be one the writer accepts.
inline std::string capture_frame(const bridge::BrowserCapture& capture = sample_capture()) {
  return frame_of(*bridge::write_browser_capture(capture));
}

// Builds the reply by plain concatenation, with no escaping, so code and message must need none.
// The key order, error before ok, matters because the tests compare bytes exactly.
inline std::string error_reply(std::string_view code, std::string_view message) {
  return frame_of(R"({"error":{"code":")" + std::string(code) + R"(","message":")" +
                  std::string(message) + R"("},"ok":false})");
}

inline const std::string kSuccessReply = std::string("\x0b\x00\x00\x00", 4) + R"({"ok":true})";

class TemporaryHome {
 public:
  // The path joins the process id and the current test name, so separate processes and separate
  // tests never share a folder. It must be built inside a running test, and leftovers from an
  // earlier run are removed first.
  TemporaryHome() {
    path_ = std::filesystem::temp_directory_path() /
            ("tavro-host-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // Removes the whole tree, including any descriptor written into it. Within one test, homes must
  // not overlap in time, since they would share one path.
  ~TemporaryHome() { std::filesystem::remove_all(path_); }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The application's data folder under this home; write_descriptor places native-bridge.json
  // there.
  std::filesystem::path data() const { return path_ / ".local/share/com.tavro.desktop"; }

  void write_descriptor(const std::string& content) const {
    std::filesystem::create_directories(data());
    std::ofstream(data() / "native-bridge.json", std::ios::binary) << content;
  }
  // Port 5000, for example, gives {"version":1,"port":5000}.
  void write_port(std::uint16_t port) const {
    write_descriptor(R"({"version":1,"port":)" + std::to_string(port) + "}");
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tavro::native_host::testing_support
