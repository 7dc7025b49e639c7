#include "platform/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavro/common/strict_json.hpp"

namespace tavro::platform {
namespace {

constexpr std::size_t kMaxMessageBytes = 1 << 20;
constexpr int kIoTimeoutMs = 2000;

// The user's session: its runtime folder, else its home. Separate desktop sessions of one
// user (a test session beside the real one) each keep their own running instance.
std::string session_key() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder == nullptr || folder[0] == '\0') folder = std::getenv("HOME");
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char* c = folder ? folder : ""; *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

sockaddr_un address_for(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL byte, no file on disk, gone with the process.
  const std::string abstract = single_instance_socket_name(name);
  const std::size_t copy = std::min(abstract.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, abstract.data(), copy);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + copy);
  return address;
}

int new_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool wait_for(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, kIoTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (entry.revents & events) != 0;
}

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

// The abstract namespace has no permissions: anyone may hold the name. Only a listener of our
// own user is the running instance.
bool listener_is_ours(int fd) {
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) == 0 &&
         peer_size == sizeof peer && peer.uid == ::geteuid();
}

// Hands the launch to the running instance; true once it confirmed receipt.
bool hand_over(int fd, const SecondLaunch& launch) {
  if (!send_all(fd, encode_second_launch(launch))) return false;
  char ack = 0;
  return receive_exact(fd, &ack, 1) && ack == 1;
}

std::optional<SecondLaunch> receive_launch(int fd) {
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
      peer.uid != ::geteuid()) {
    return std::nullopt;  // only the same user may hand us a launch
  }
  unsigned char header[4];
  if (!receive_exact(fd, reinterpret_cast<char*>(header), 4)) return std::nullopt;
  const std::size_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                             (static_cast<std::size_t>(header[3]) << 24);
  if (length > kMaxMessageBytes) return std::nullopt;
  std::string body(length, '\0');
  if (!receive_exact(fd, body.data(), length)) return std::nullopt;
  auto launch = decode_second_launch(body);
  if (launch) {
    const char ack = 1;
    send_all(fd, std::string_view(&ack, 1));
  }
  return launch;
}

}  // namespace

std::string single_instance_socket_name(const std::string& name) {
  return name + "-" + std::to_string(::geteuid()) + "-" + session_key();
}

std::string encode_second_launch(const SecondLaunch& launch) {
  nlohmann::ordered_json message;
  message["args"] = launch.args;
  message["cwd"] = launch.cwd;
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string framed;
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int shift = 0; shift < 32; shift += 8) framed += static_cast<char>((size >> shift) & 0xFF);
  return framed + body;
}

std::optional<SecondLaunch> decode_second_launch(std::string_view json) {
  auto parsed = parse_json_strict(json);
  if (!parsed.ok() || !parsed->is_object() || parsed->size() != 2) return std::nullopt;
  const auto& value = *parsed;
  if (!value.contains("args") || !value["args"].is_array() || !value.contains("cwd") ||
      !value["cwd"].is_string()) {
    return std::nullopt;
  }
  SecondLaunch launch;
  for (const auto& arg : value["args"]) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = value["cwd"].get<std::string>();
  return launch;
}

SingleInstance::Acquired SingleInstance::acquire(const std::string& name,
                                                 const SecondLaunch& launch) {
  socklen_t length = 0;
  const sockaddr_un address = address_for(name, length);
  // Two attempts: a start racing another start may lose the bind and then find it running.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int client = new_socket();
    if (client < 0) return {Outcome::kUnavailable, nullptr};
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      if (!listener_is_ours(client)) {
        // Another user holds the name: it gets nothing, and this start goes on alone.
        ::close(client);
        return {Outcome::kUnavailable, nullptr};
      }
      // Someone runs: whether or not it confirms in time, a second application must not
      // start beside it (two would fight over the same files, keys and bridge).
      (void)hand_over(client, launch);
      ::close(client);
      return {Outcome::kHandedOver, nullptr};
    }
    ::close(client);

    const int server = new_socket();
    if (server < 0) return {Outcome::kUnavailable, nullptr};
    if (::bind(server, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::listen(server, 8) == 0) {
      return {Outcome::kPrimary, std::unique_ptr<SingleInstance>(new SingleInstance(server))};
    }
    ::close(server);
    if (errno != EADDRINUSE) break;
  }
  return {Outcome::kUnavailable, nullptr};
}

SingleInstance::SingleInstance(int fd) : fd_(fd) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
}

SingleInstance::~SingleInstance() {
  if (wake_[1] >= 0) {
    const char stop = 0;
    (void)!::write(wake_[1], &stop, 1);
  }
  if (listener_.joinable()) listener_.join();
  ::close(fd_);
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void SingleInstance::listen(std::function<void(SecondLaunch)> on_second_launch) {
  if (listener_.joinable() || wake_[0] < 0) return;
  listener_ = std::thread([this, on_second_launch = std::move(on_second_launch)] {
    for (;;) {
      pollfd entries[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (entries[1].revents != 0) return;
      if ((entries[0].revents & POLLIN) == 0) continue;
      const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      auto launch = receive_launch(peer);
      ::close(peer);
      if (launch) on_second_launch(std::move(*launch));
    }
  });
}

}  // namespace tavro::platform
