// One running tavro-desktop per user session: a later start hands its arguments and working
// folder to the running process over a Unix socket and ends. Socket and lock live in the user's
// private runtime folder ($XDG_RUNTIME_DIR, else /tmp/tavro-<uid>), which must belong to the
// user and be closed to everyone else, so no other user can take the name, answer in its place
// or make a start believe it is alone. The instance is whoever holds the lock; the socket only
// carries the hand-over. Both are close-on-exec, so a restart of the program (which replaces
// the process image) takes them over again. Both ends still check the other's user.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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
  // and was handed `launch` unless it failed to confirm within 2 s); or neither worked: no
  // private folder, or the running one could not be reached. The caller then must not write
  // what the running instance writes (see StoreLock).
  enum class Outcome { kPrimary, kHandedOver, kUnavailable };

  struct Acquired {
    Outcome outcome;
    std::unique_ptr<SingleInstance> instance;  // set for kPrimary
  };

  // `name` identifies the application within the user's runtime folder.
  static Acquired acquire(const std::string& name, const SecondLaunch& launch);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts listening; on_second_launch runs on the listener thread for each later start.
  void listen(std::function<void(SecondLaunch)> on_second_launch);

 private:
  SingleInstance(int fd, int lock_fd, std::string socket_path);
  int fd_;
  int lock_fd_;
  std::string socket_path_;
  int wake_[2] = {-1, -1};
  std::thread listener_;
};

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder
// (not a link) of this user with no rights for group or others; else /tmp/tavro-<uid>, made
// so when missing and held to the same test. Nothing when neither passes.
std::optional<std::string> private_runtime_folder();

// The socket path for `name` in the private runtime folder (exposed for tests).
std::optional<std::string> single_instance_socket_path(const std::string& name);

// An exclusive, advisory lock on a file beside the store, held while the process lives (and
// dropped on exec). Two processes of one user, whatever their sessions, never both hold it, so
// never write the same store files at once.
class StoreLock {
 public:
  enum class Outcome { kHeld, kTaken, kUnavailable };
  // Held by this process now; taken by another process; or the lock file could not be made.
  static std::pair<Outcome, std::unique_ptr<StoreLock>> acquire(const std::string& path);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  explicit StoreLock(int fd) : fd_(fd) {}
  int fd_;
};

// Wire form of one hand-over (exposed for tests): 4-byte little-endian length, then JSON.
std::string encode_second_launch(const SecondLaunch& launch);
std::optional<SecondLaunch> decode_second_launch(std::string_view json);

}  // namespace tavro::platform
