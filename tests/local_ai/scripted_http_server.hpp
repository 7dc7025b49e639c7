// A scripted HTTP/1.1 server on 127.0.0.1 for the provider client tests: it records every
// request and answers each with the next reply of its script (the last one repeats). Replies
// can arrive in delayed pieces, break off, or never come. Everything ends when it is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

#include "local_ai/test_tls.hpp"
#include "net/http_client.hpp"

namespace tavro::testing_support {

struct RecordedRequest {
  std::string head;  // request line and headers
  std::string body;

  bool has_header(std::string_view name) const {
    std::string lowered_head;
    for (char c : head)
      lowered_head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string wanted = "\r\n";
    for (char c : name) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    wanted += ":";
    return lowered_head.find(wanted) != std::string::npos;
  }
};

struct ScriptedReply {
  enum class End { kClose, kHang };
  bool answer = true;  // false: read the request and never answer
  std::string head;    // status line and headers, with the closing blank line
  std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces;
  End end = End::kClose;
  // Called before each piece after the first is sent, on the server's thread: a test that needs
  // the client to have read a piece before the next one comes waits here, not on a clock.
  std::function<void()> before_next_piece;

  // A streamed 200: no length, the body ends when the connection closes.
  static ScriptedReply stream(std::vector<std::string> pieces, std::string content_type,
                              std::chrono::milliseconds gap = std::chrono::milliseconds(0)) {
    ScriptedReply reply;
    reply.head =
        "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nConnection: close\r\n\r\n";
    for (auto& piece : pieces) reply.pieces.emplace_back(gap, std::move(piece));
    return reply;
  }
  // A complete reply with its length.
  static ScriptedReply status(int code, std::string body,
                              std::string content_type = "application/json") {
    ScriptedReply reply;
    reply.head = "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Type: " + content_type +
                 "\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n";
    reply.pieces.emplace_back(std::chrono::milliseconds(0), std::move(body));
    return reply;
  }
  // Announces more body than it sends, then closes: a broken-off reply.
  static ScriptedReply cut(std::vector<std::string> pieces, std::string content_type) {
    ScriptedReply reply;
    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
                 "\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n";
    for (auto& piece : pieces)
      reply.pieces.emplace_back(std::chrono::milliseconds(0), std::move(piece));
    return reply;
  }
  static ScriptedReply silent() {
    ScriptedReply reply;
    reply.answer = false;
    return reply;
  }
};

class ScriptedHttpServer {
 public:
  // With tls, the server speaks HTTPS with the test authority's certificate.
  explicit ScriptedHttpServer(std::vector<ScriptedReply> script, bool tls = false)
      : script_(std::move(script)), tls_(tls ? test_tls().server : nullptr) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
      ::close(listener_);
      throw std::runtime_error("bind");
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int port() const { return port_; }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  bool wait_readable(int fd) {
    if (ssl_ != nullptr && fd != listener_ && SSL_pending(ssl_) > 0) return true;
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  bool pause(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_;
  }

  void serve() {
    std::size_t index = 0;
    while (wait_readable(listener_)) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      if (tls_ != nullptr) {
        ssl_ = SSL_new(tls_);
        SSL_set_fd(ssl_, client);
        if (SSL_accept(ssl_) != 1) {
          SSL_free(ssl_);
          ssl_ = nullptr;
          ::close(client);
          continue;
        }
      }
      RecordedRequest request;
      if (read_request(client, request)) {
        {
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        const ScriptedReply& reply = script_[std::min(index, script_.size() - 1)];
        ++index;
        answer(client, reply);
      }
      if (ssl_ != nullptr) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
      }
      ::close(client);
    }
  }

  bool read_request(int client, RecordedRequest& request) {
    std::string data;
    char buffer[65536];
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    while (true) {
      if (head_end == std::string::npos) {
        head_end = data.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          request.head = data.substr(0, head_end);
          std::string lowered;
          for (char c : request.head)
            lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          const auto at = lowered.find("\r\ncontent-length:");
          if (at != std::string::npos) length = std::stoul(lowered.substr(at + 17));
        }
      }
      if (head_end != std::string::npos && data.size() >= head_end + 4 + length) {
        request.body = data.substr(head_end + 4, length);
        return true;
      }
      if (!wait_readable(client)) return false;
      const ssize_t got = ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer)
                                          : ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(got));
    }
  }

  void answer(int client, const ScriptedReply& reply) {
    if (!reply.answer) {
      while (pause(std::chrono::milliseconds(20))) {
      }
      return;
    }
    if (!send_all(client, reply.head)) return;
    bool first = true;
    for (const auto& [delay, piece] : reply.pieces) {
      if (!first && reply.before_next_piece) reply.before_next_piece();
      first = false;
      if (!pause(delay) || !send_all(client, piece)) return;
    }
    if (reply.end == ScriptedReply::End::kHang) {
      while (pause(std::chrono::milliseconds(20))) {
      }
    }
  }

  bool send_all(int client, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ssl_ != nullptr
                               ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                               : ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  std::vector<ScriptedReply> script_;
  SSL_CTX* tls_ = nullptr;
  SSL* ssl_ = nullptr;  // of the connection being served
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// Sends requests for `host_port` ("127.0.0.1:11434") to the scripted server while it lives.
class TestRoute {
 public:
  // With tls, the client also trusts the test authority.
  TestRoute(std::string_view host_port, int port, bool tls = false);
  ~TestRoute();
  TestRoute(const TestRoute&) = delete;
  TestRoute& operator=(const TestRoute&) = delete;
};

// A loopback port that nothing listens on (bound, then released).
int unused_loopback_port();

}  // namespace tavro::testing_support
