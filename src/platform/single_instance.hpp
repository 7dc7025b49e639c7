// One running tavro-desktop per user session: a later start hands its arguments and working
// folder to the running process over an abstract Unix socket and ends. The socket is close-on-exec,
// so a restart of the program (which replaces the process image) can take it over again. Both
// ends check the other's user: only peers of the same user are heard, and a name held by another
// user is neither handed anything nor taken for a running instance.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tavro::platform {

struct SecondLaunch {
  std::vector<std::string> args;  // the program path included
  std::string cwd;
  bool operator==(const SecondLaunch&) const = default;
};

class SingleInstance {
 public:
  // This process is the running instance; or another one runs (it accepted the connection,
  // and was handed `launch` unless it failed to confirm within 2 s); or neither worked, also
  // when another user holds the name (then the program starts as if alone).
  enum class Outcome { kPrimary, kHandedOver, kUnavailable };

  struct Acquired {
    Outcome outcome;
    std::unique_ptr<SingleInstance> instance;  // set for kPrimary
  };

  // `name` identifies the application; the user's id and session are added to it.
  static Acquired acquire(const std::string& name, const SecondLaunch& launch);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts listening; on_second_launch runs on the listener thread for each later start.
  void listen(std::function<void(SecondLaunch)> on_second_launch);

 private:
  explicit SingleInstance(int fd);
  int fd_;
  int wake_[2] = {-1, -1};
  std::thread listener_;
};

// The abstract socket name for `name` of this user and session (exposed for tests).
std::string single_instance_socket_name(const std::string& name);

// Wire form of one hand-over (exposed for tests): 4-byte little-endian length, then JSON.
std::string encode_second_launch(const SecondLaunch& launch);
std::optional<SecondLaunch> decode_second_launch(std::string_view json);

}  // namespace tavro::platform
