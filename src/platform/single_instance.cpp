/*
 * Decides which start of the program runs and lets the running one receive later launches. acquire
 * opens a lock file beside the socket path in the private folder and gives settle_start a flock
 * try, a socket hand-over and a pause. The winner binds the socket and becomes a SingleInstance.
 * Its listener thread polls the socket together with a wake pipe, reads each framed JSON launch
 * and passes it with a LaunchReply. The reply carries the one-byte answer back. stop_listening and
 * the destructor remove the socket while the lock is still held, and only then let it go.
 */
#include "platform/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/second_start.hpp"
#include "tavro/common/strict_json.hpp"

namespace tavro::platform {
namespace {

// A frame whose length is above 1 MiB (1048576 bytes) is refused before its body is allocated.
constexpr std::size_t kMaxMessageBytes = 1 << 20;
// Each wait_for gets this much time for one readiness, so a stalled peer fails a read or send
// after 2 seconds.
constexpr int kIoTimeoutMs = 2000;

// Between tries for the lock and the listener of a program that is starting or ending.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// A folder of this user that no one else may enter, list or change; a link is never followed.
bool private_folder(const std::string& path) {
  // lstat does not follow a link, so a link fails S_ISDIR. Masking with 077 leaves any group or
  // other permission bit, so a mode of 0700 passes and 0750 fails.
  struct stat info {};
  return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool address_for(const std::string& path, sockaddr_un& address, socklen_t& length) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit. The zeroed address already holds that NUL after the
  // copied bytes.
  if (path.size() + 1 > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

int new_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// An interrupted poll is retried, and each retry restarts the full 2-second wait. A timeout, or an
// event other than the one asked for, gives false.
bool wait_for(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, kIoTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (entry.revents & events) != 0;
}

// send may take only part of the bytes, so the remainder is sent again. MSG_NOSIGNAL turns a peer
// that has closed into an error, where it would otherwise raise SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(fd, POLLOUT)) return false;
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A recv of 0 means the peer closed before `size` bytes arrived, which counts as failure.
bool receive_exact(int fd, char* out, std::size_t size) {
  while (size > 0) {
    if (!wait_for(fd, POLLIN)) return false;
    const ssize_t got = ::recv(fd, out, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Only a listener of our own user is the running instance (the folder already keeps others
// out; this holds should it ever be shared).
bool listener_is_ours(int fd) {
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) == 0 &&
         peer_size == sizeof peer && peer.uid == ::geteuid();
}

// Connects to the listener and hands it the launch; waits for its answer until `deadline`.
HandOverAttempt hand_over(const sockaddr_un& address, socklen_t length, const SecondLaunch& launch,
                          StartSteps::Clock::time_point deadline) {
  // Any return other than kTaken or kRefused leaves settle_start free to pause and try again.
  const int client = new_socket();
  if (client < 0) return HandOverAttempt::kRefused;
  if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int failure = errno;
    ::close(client);
    // ENOENT means the socket file is missing, and ECONNREFUSED means the file exists but nobody
    // accepts on it. Both are the gaps of a program that is starting or ending, so they are
    // retried. Any other error stops the start.
    return failure == ENOENT || failure == ECONNREFUSED ? HandOverAttempt::kNoListener
                                                        : HandOverAttempt::kRefused;
  }
  if (!listener_is_ours(client)) {
    ::close(client);
    return HandOverAttempt::kRefused;
  }
  // A failed send, a timeout or an empty answer all stay kNotTaken.
  auto outcome = HandOverAttempt::kNotTaken;
  if (send_all(client, encode_second_launch(launch))) {
    // The answer comes once the running program acted on the launch: when it is still
    // starting, that is when its windows are up.
    for (;;) {
      // The time left is recomputed on each pass. Each poll is capped at 1000 ms, which keeps the
      // int cast in range; with 15000 ms left, for example, poll waits 1000.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - StartSteps::Clock::now());
      if (left.count() <= 0) break;
      pollfd entry{client, POLLIN, 0};
      const int ready =
          ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
      if (ready < 0 && errno != EINTR) break;
      // A timeout or an interrupted poll goes back to recompute the time left.
      if (ready <= 0) continue;
      char answer = 0;
      const ssize_t got = ::recv(client, &answer, 1, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Only the kTaken byte counts. kEnding, any other byte, or a close (got == 0) ends the wait
      // as not taken.
      if (got == 1 && answer == static_cast<char>(LaunchAnswer::kTaken)) {
        outcome = HandOverAttempt::kTaken;
      }
      break;  // "ending", or closed without an answer
    }
  }
  ::close(client);
  return outcome;
}

// The peer's user is checked before any byte is read.
std::optional<SecondLaunch> receive_launch(int fd) {
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      peer.uid != ::geteuid()) {
    return std::nullopt;  // only the same user may hand us a launch
  }
  unsigned char header[4];
  if (!receive_exact(fd, reinterpret_cast<char*>(header), 4)) return std::nullopt;
  // Little-endian: the header bytes 0x10 0x00 0x00 0x00 give a length of 16.
  const std::size_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                             (static_cast<std::size_t>(header[3]) << 24);
  if (length > kMaxMessageBytes) return std::nullopt;
  std::string body(length, '\0');
  if (!receive_exact(fd, body.data(), length)) return std::nullopt;
  return decode_second_launch(body);
}

}  // namespace

std::optional<std::string> private_runtime_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    if (private_folder(runtime)) return std::string(runtime);
  }
  // No usable runtime folder: one of our own in /tmp. A folder someone else made there first
  // fails the test and is not used.
  const std::string fallback = "/tmp/tavro-" + std::to_string(::geteuid());
  // EEXIST is accepted here because the test below decides whether an existing folder is usable.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_folder(fallback)) return std::nullopt;
  return fallback;
}

std::optional<std::string> single_instance_socket_path(const std::string& name) {
  auto folder = private_runtime_folder();
  // A name containing '/' would leave the folder, and an empty name gives no file, so both are
  // refused.
  if (!folder || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  return *folder + "/" + name + ".sock";
}

std::string encode_second_launch(const SecondLaunch& launch) {
  nlohmann::ordered_json message;
  message["args"] = launch.args;
  message["cwd"] = launch.cwd;
  // Compact output; the replace handler turns invalid UTF-8 in an argument into a replacement
  // character, where the default would throw.
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string framed;
  const auto size = static_cast<std::uint32_t>(body.size());
  // The length goes out low byte first, so a 16-byte body gets the prefix 16, 0, 0, 0, which is
  // the order receive_launch reads.
  for (int shift = 0; shift < 32; shift += 8) framed += static_cast<char>((size >> shift) & 0xFF);
  return framed + body;
}

std::optional<SecondLaunch> decode_second_launch(std::string_view json) {
  auto parsed = parse_json_strict(json);
  // A size of exactly 2, together with the key checks below, allows only args and cwd; any extra
  // key rejects the message.
  if (!parsed.ok() || !parsed->is_object() || parsed->size() != 2) return std::nullopt;
  const auto& value = *parsed;
  if (!value.contains("args") || !value["args"].is_array() || !value.contains("cwd") ||
      !value["cwd"].is_string()) {
    return std::nullopt;
  }
  SecondLaunch launch;
  for (const auto& arg : value["args"]) {
    // A single non-string argument rejects the whole launch rather than dropping that argument.
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = value["cwd"].get<std::string>();
  return launch;
}

SingleInstance::Acquired SingleInstance::acquire(const std::string& name,
                                                 const SecondLaunch& launch,
                                                 std::chrono::milliseconds patience) {
  const auto socket_path = single_instance_socket_path(name);
  sockaddr_un address{};
  socklen_t length = 0;
  if (!socket_path || !address_for(*socket_path, address, length)) {
    return {Outcome::kUnavailable, nullptr};
  }
  // Removing the five characters of ".sock" puts "<name>.lock" beside the socket.
  const std::string lock_path = socket_path->substr(0, socket_path->size() - 5) + ".lock";
  const int lock_fd =
      ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (lock_fd < 0) return {Outcome::kUnavailable, nullptr};

  StartSteps steps;
  steps.try_lock = [lock_fd] {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::kOurs;
    // EINTR counts as held so the loop tries again; any other error makes the lock unusable.
    return errno == EWOULDBLOCK || errno == EINTR ? LockAttempt::kHeld : LockAttempt::kUnusable;
  };
  // Capturing by reference is sufficient because settle_start runs to its end inside this call.
  steps.hand_over = [&](StartSteps::Clock::time_point deadline) {
    return hand_over(address, length, launch, deadline);
  };
  steps.pause = [] { std::this_thread::sleep_for(kRetryPause); };
  steps.now = [] { return StartSteps::Clock::now(); };
  const StartDecision decision = settle_start(steps, patience);
  // Only the primary keeps the lock descriptor; every other start closes it here.
  if (decision != StartDecision::kPrimary) {
    ::close(lock_fd);
    return {decision == StartDecision::kHandedOver ? Outcome::kHandedOver : Outcome::kUnavailable,
            nullptr};
  }

  // The running instance from now on. A socket file left by one that crashed, or by one that
  // ended, goes first.
  ::unlink(socket_path->c_str());
  const int server = new_socket();
  if (server >= 0 && ::bind(server, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      ::listen(server, 8) == 0) {
    return {Outcome::kPrimary,
            std::unique_ptr<SingleInstance>(new SingleInstance(server, lock_fd, *socket_path))};
  }
  if (server >= 0) ::close(server);
  ::close(lock_fd);
  return {Outcome::kUnavailable, nullptr};
}

SingleInstance::SingleInstance(int fd, int lock_fd, std::string socket_path)
    : fd_(fd), lock_fd_(lock_fd), socket_path_(std::move(socket_path)) {
  // Without the pipe, listen refuses to start, because stop_listening would have no way to wake
  // the thread.
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

SingleInstance::~SingleInstance() {
  // The listener stops and the socket is removed while the lock is still held, and only then is
  // the lock released.
  stop_listening();
  ::close(lock_fd_);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void SingleInstance::stop_listening() {
  // fd_ is -1 after the first call, so later calls, including the one from the destructor, do
  // nothing.
  if (fd_ < 0) return;
  if (wake_[1] >= 0) {
    const char stop = 0;
    (void)!::write(wake_[1], &stop, 1);
  }
  // The join waits for the listener to finish any launch it is handling, so no callback runs after
  // this line.
  if (listener_.joinable()) listener_.join();
  // Still holding the lock, so the socket removed is ours and not a successor's. Starts that
  // wait in its queue find it closed and try again.
  ::unlink(socket_path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

LaunchReply& LaunchReply::operator=(LaunchReply&& other) noexcept {
  if (this != &other) {
    // The reply being replaced is answered "ending" before it takes over the other's descriptor.
    answer(false);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LaunchReply::~LaunchReply() { answer(false); }

void LaunchReply::taken() { answer(true); }

void LaunchReply::answer(bool taken) {
  // fd_ is -1 once answered, which keeps the answer to one byte at most.
  if (fd_ < 0) return;
  const char byte = static_cast<char>(taken ? LaunchAnswer::kTaken : LaunchAnswer::kEnding);
  // One byte into an empty socket never blocks; a start that gave up is no error.
  (void)::send(fd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd_);
  fd_ = -1;
}

std::pair<StoreLock::Outcome, std::unique_ptr<StoreLock>> StoreLock::acquire(
    const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return {Outcome::kUnavailable, nullptr};
  // The lock lasts as long as fd stays open, that is, until this StoreLock is destroyed.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    return {Outcome::kHeld, std::unique_ptr<StoreLock>(new StoreLock(fd))};
  }
  const int failure = errno;
  ::close(fd);
  // EWOULDBLOCK means another process holds the lock; any other failure is unavailable.
  return {failure == EWOULDBLOCK ? Outcome::kTaken : Outcome::kUnavailable, nullptr};
}

StoreLock::~StoreLock() { ::close(fd_); }

void SingleInstance::listen(std::function<void(SecondLaunch, LaunchReply)> on_second_launch) {
  // listen does nothing if a listener is already running, if there is no wake pipe, or after
  // stop_listening.
  if (listener_.joinable() || wake_[0] < 0 || fd_ < 0) return;
  listener_ = std::thread([this, on_second_launch = std::move(on_second_launch)] {
    for (;;) {
      pollfd entries[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // The poll waits with no timeout; only a connection or the wake byte ends the wait.
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake pipe is checked first, so stopping wins over a connection that is ready. Starts
      // still queued then find the socket closed.
      if (entries[1].revents != 0) return;
      if ((entries[0].revents & POLLIN) == 0) continue;
      const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      // The launch is read on this thread, so a slow start delays the ones behind it by up to 2
      // seconds per read.
      auto launch = receive_launch(peer);
      if (!launch) {
        ::close(peer);
        continue;
      }
      // The callback owns the reply; dropping it without taken() answers "ending".
      on_second_launch(std::move(*launch), LaunchReply(peer));
    }
  });
}

}  // namespace tavro::platform
