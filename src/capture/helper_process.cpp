#include "capture/helper_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace tavro::capture {
namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  // Standard streams as the protocol wants them, no other descriptor of ours, and the
  // signal dispositions and mask of a fresh process.
  bool prepare(int out_write, int err_write) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) ==
               0 &&
           posix_spawn_file_actions_adddup2(&actions_, out_write, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, err_write, STDERR_FILENO) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
               0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

std::optional<HelperProcess> HelperProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  auto close_all = [&] {
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
  };
  if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
    close_all();
    return std::nullopt;
  }
  SpawnSetup setup;
  if (!setup.prepare(out[1], err[1])) {
    close_all();
    return std::nullopt;
  }
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, path.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  close_fd(out[1]);
  close_fd(err[1]);
  if (spawned != 0) {
    close_all();
    return std::nullopt;
  }
  return HelperProcess(pid, out[0], err[0]);
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)) {}

HelperProcess::~HelperProcess() {
  close_fd(out_);
  close_fd(err_);
  kill_and_reap();
}

void HelperProcess::kill_and_reap() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

HelperExit HelperProcess::collect(const HelperBounds& bounds) {
  HelperExit exit;
  const auto deadline = Clock::now() + bounds.time_limit;
  auto left_ms = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 1000)));
  };

  std::array<char, 65536> buffer{};
  while ((out_ >= 0 || err_ >= 0) && !exit.timed_out && !exit.output_cut) {
    std::array<pollfd, 2> fds{{{out_, POLLIN, 0}, {err_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), left_ms());
    if (ready < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      exit.timed_out = true;
      break;
    }
    if (fds[0].revents != 0) {
      // One byte more than the limit is enough to know it is too much.
      const std::size_t room = bounds.output_limit + 1 - exit.output.size();
      const auto n = ::read(out_, buffer.data(), std::min(room, buffer.size()));
      if (n > 0) {
        exit.output.append(buffer.data(), static_cast<std::size_t>(n));
        if (exit.output.size() > bounds.output_limit) {
          exit.output_cut = true;
          exit.output.resize(bounds.output_limit);
        }
      } else if (n == 0 || errno != EINTR) {
        close_fd(out_);
      }
    }
    if (fds[1].revents != 0) {
      const auto n = ::read(err_, buffer.data(), buffer.size());  // discarded
      if (n == 0 || (n < 0 && errno != EINTR)) close_fd(err_);
    }
  }
  close_fd(out_);
  close_fd(err_);
  if (exit.timed_out || exit.output_cut) {
    kill_and_reap();
    return exit;
  }

  // Both streams are closed; a helper that closed them early still gets the rest of its time.
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      exit.exited_zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return exit;
    }
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      return exit;
    }
    if (Clock::now() >= deadline) {
      exit.timed_out = true;
      kill_and_reap();
      return exit;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tavro::capture
