#include "capture/helper_process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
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

// Tells the parent why the child could not become the helper (through `status`, which exec
// closes on success), and ends the child.
[[noreturn]] void fail_child(int status) {
  const int failed = errno;
  (void)!::write(status, &failed, sizeof failed);
  ::_exit(127);
}

// In the child between fork and exec, where only system calls are safe: the standard streams
// as the protocol wants them, no other descriptor of ours, the signal dispositions and mask of
// a fresh process, and an end with the program. When the child has another parent already, the
// program died before the parent-death signal was set: the child ends at once.
[[noreturn]] void become_helper(const char* path, char* const* argv, int in, int out, int err,
                                int status, pid_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_child(status);
  if (::getppid() != parent) ::_exit(127);
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(err, STDERR_FILENO) < 0) {
    fail_child(status);
  }
  // Ours are all close-on-exec; a descriptor another library opened without it is made so.
  (void)::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  struct sigaction fresh {};
  fresh.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) (void)::sigaction(signal, &fresh, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, argv, environ);
  fail_child(status);
}

// Blocks every signal in the calling thread while it lives: between fork and exec the child
// runs none of the program's handlers, which would act for the program.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// The errno with which the child failed before or at exec, or 0 once exec succeeded.
int child_failure(int status) {
  int failed = 0;
  for (;;) {
    const auto got = ::read(status, &failed, sizeof failed);
    if (got == static_cast<ssize_t>(sizeof failed)) return failed != 0 ? failed : EINVAL;
    if (got == 0) return 0;
    if (got < 0 && errno == EINTR) continue;
    return EIO;
  }
}

}  // namespace

void RunningHelpers::stop_all() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // Still ours to signal: a helper is forgotten here before it is reaped.
  for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
}

bool RunningHelpers::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::optional<HelperProcess> HelperProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  std::shared_ptr<RunningHelpers> running) {
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  std::array<int, 2> status{-1, -1};
  int in = -1;
  auto close_all = [&] {
    for (int* fd : {&out[0], &out[1], &err[0], &err[1], &status[0], &status[1], &in}) {
      close_fd(*fd);
    }
  };
  in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0 ||
      ::pipe2(status.data(), O_CLOEXEC) != 0 || !running) {
    close_all();
    return std::nullopt;
  }
  // Made before the fork: the child may not allocate.
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  {
    // Counted as running from the fork on, so an end that comes meanwhile stops it too.
    std::lock_guard lock(running->mutex_);
    if (running->stopped_) {
      close_all();
      return std::nullopt;
    }
    const pid_t parent = ::getpid();
    SignalsHeld held;
    pid = ::fork();
    if (pid == 0) {
      become_helper(path.c_str(), argv.data(), in, out[1], err[1], status[1], parent);
    }
    if (pid > 0) running->pids_.insert(pid);
  }
  close_fd(in);
  close_fd(out[1]);
  close_fd(err[1]);
  close_fd(status[1]);
  if (pid < 0) {
    close_all();
    return std::nullopt;
  }
  HelperProcess process(pid, out[0], err[0], std::move(running));
  out[0] = -1;
  err[0] = -1;
  const int failed = child_failure(status[0]);
  close_fd(status[0]);
  if (failed != 0) return std::nullopt;  // the child is reaped with `process`
  return process;
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)),
      running_(std::move(other.running_)) {}

HelperProcess::~HelperProcess() {
  close_fd(out_);
  close_fd(err_);
  kill_and_reap();
}

void HelperProcess::kill_and_reap() {
  if (pid_ <= 0) return;
  {
    std::lock_guard lock(running_->mutex_);
    ::kill(pid_, SIGKILL);
    running_->pids_.erase(pid_);
  }
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

bool HelperProcess::reaped(int& status) {
  std::lock_guard lock(running_->mutex_);
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return false;
  running_->pids_.erase(pid_);
  pid_ = -1;
  if (done < 0) status = -1;
  return true;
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
    if (reaped(status)) {
      exit.exited_zero = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
