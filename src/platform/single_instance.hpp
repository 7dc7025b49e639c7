// One running tavro-desktop per user session: a later start hands its arguments and working
// folder to the running process over a Unix socket and ends. Socket and lock live in the user's
// private runtime folder ($XDG_RUNTIME_DIR, else /tmp/tavro-<uid>), which must belong to the
// user and be closed to everyone else, so no other user can take the name, answer in its place
// or make a start believe it is alone. The instance is whoever holds the lock; the socket only
// carries the hand-over. Both are close-on-exec, so a restart of the program (which replaces
// the process image) takes them over again. Both ends still check the other's user.
//
// A hand-over counts only once the running program answers that it acted on it. A program that
// is ending stops listening and answers "ending" to what it had received but not acted on; the
// later start then waits for the lock and runs itself (see second_start.hpp).
#pragma once

#include <atomic>
#include <chrono>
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

// The running program's answer to one later start. taken() tells the start that its launch was
// acted on, and it ends; a reply dropped without that answers "ending", and the start waits
// for the lock and runs itself. Answered at most once, from any thread.
class LaunchReply {
 public:
  LaunchReply() = default;
  explicit LaunchReply(int fd) : fd_(fd) {}
  LaunchReply(LaunchReply&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  LaunchReply& operator=(LaunchReply&& other) noexcept;
  LaunchReply(const LaunchReply&) = delete;
  LaunchReply& operator=(const LaunchReply&) = delete;
  ~LaunchReply();

  void taken();

 private:
  void answer(bool taken);
  int fd_ = -1;
};

class SingleInstance {
 public:
  // This process is the running instance; or the running one took `launch` over; or neither
  // worked: no private folder, the running one could not be reached, or it held the lock
  // without taking the launch for as long as this start was willing to wait. The caller then
  // must not write what the running instance writes (see StoreLock).
  enum class Outcome { kPrimary, kHandedOver, kUnavailable };

  struct Acquired {
    Outcome outcome;
    std::unique_ptr<SingleInstance> instance;  // set for kPrimary
  };

  // How long a start waits for a running program that is starting (not yet answering) or
  // ending (the lock not yet free).
  static constexpr std::chrono::milliseconds kDefaultPatience{15'000};

  // `name` identifies the application within the user's runtime folder.
  static Acquired acquire(const std::string& name, const SecondLaunch& launch,
                          std::chrono::milliseconds patience = kDefaultPatience);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts listening; on_second_launch runs on the listener thread for each later start, with
  // the reply to give it once the launch was acted on.
  void listen(std::function<void(SecondLaunch, LaunchReply)> on_second_launch);
  // Takes no more starts (the program is ending): the socket goes, the lock stays until this
  // object does, so a later start waits for it instead of handing over to no one.
  void stop_listening();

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
