// Time from setting a model turn's cancel flag to the end of the turn while the provider has
// accepted the request but never answers (the turn is waiting for the reply head). The flag is
// read before every wait of at most 80 ms, so this should stay below about 80 ms.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "local_ai/turn_arguments.hpp"
#include "local_ai/turn_runner.hpp"
#include "net/http_client.hpp"

namespace {

// A loopback port that accepts connections (in the kernel's backlog) and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 256);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

tavro::net::HttpTestRoute route;

}  // namespace

// This measuring program sends the local provider's requests to its silent server.
const tavro::net::HttpTestRoute* tavro::net::http_test_route() { return &route; }

static void BM_CancelToTurnEnd(benchmark::State& state) {
  SilentServer server;
  route.connect_to = "127.0.0.1:11434:127.0.0.1:" + std::to_string(server.port());
  for (auto _ : state) {
    auto input = tavro::local_ai::check_local_ai_arguments(
        {.request_id = "8a6e0804-2bd0-4672-b79d-d97358571aa1",
         .system = "s",
         .input = "u",
         .provider = "ollama",
         .model = "llama3.2",
         .effort = "low",
         .max_tokens = 1024});
    tavro::local_ai::AiTurnJob job{.input = std::move(*input), .key = std::nullopt, .handle = {}};
    const auto flag = job.handle.cancelled;
    std::promise<std::chrono::steady_clock::time_point> ended;
    std::thread turn([&] {
      auto outcome = tavro::local_ai::execute_ai_turn(job, [](std::string_view) {});
      benchmark::DoNotOptimize(outcome);
      ended.set_value(std::chrono::steady_clock::now());
    });
    // Let the request go out and the turn settle into waiting for the head.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto cancelled_at = std::chrono::steady_clock::now();
    flag->store(true);
    const auto end = ended.get_future().get();
    turn.join();
    state.SetIterationTime(std::chrono::duration<double>(end - cancelled_at).count());
  }
}
BENCHMARK(BM_CancelToTurnEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
  tavro::net::http_global_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
