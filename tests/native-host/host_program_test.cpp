// The program as the browser starts it: arguments, standard input and output, exit status.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "native-host/host_test_support.hpp"
#include "tavro/common/bridge/unique_fd.hpp"

extern char** environ;

namespace tavro::native_host {
namespace {

using namespace std::chrono_literals;
using bridge::UniqueFd;
using namespace testing_support;

// The caller origin the host accepts; the refused-callers test shows that another extension ID,
// and this same one without its trailing slash, are both turned away.
constexpr const char* kOrigin = "chrome-extension://oliefakockbmfonffhbdecmdjghncigm/";

// What one run of the host left behind; both numbers stay at -1 when the spawn fails or the host
// has to be killed at the deadline.
struct HostRun {
  // A normal exit gives its code, for example 1 stays 1, and a death by signal gives 128 plus the
  // signal, so SIGKILL (9) gives 137.
  int exit_status = -1;
  std::string output;
  int input_left = -1;  // bytes of standard input the program did not read
};

// How to start the host. A home of nullopt leaves HOME out of the environment altogether, and
// keep_input_open false makes the host meet end of input right after the given bytes.
struct HostLaunch {
  std::vector<std::string> arguments;
  std::string input;
  std::optional<std::string> home;
  bool keep_input_open = true;  // as a browser does
};

// Starts the host with standard input and output on pipes and with only PATH and possibly HOME
// set. It reads everything the host writes until end of file or a shared 20-second deadline, then
// reaps the host, and finally counts the input bytes still unread in the pipe.
HostRun run_host(const HostLaunch& launch) {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps the child from inheriting the test's own ends; a leaked copy of in_write or
  // out_write in the host would keep its input or the test's output from ever reaching end of
  // file.
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  UniqueFd in_read(in[0]), in_write(in[1]), out_read(out[0]), out_write(out[1]);
  // Everything fits the pipe buffer, so it is all there before the program starts.
  EXPECT_TRUE(bridge::write_all(in_write.get(), as_byte_view(launch.input)));
  // With the only write end closed, the host reads end of file once the bytes are used up.
  // Otherwise the test keeps holding in_write until it returns, as a browser keeps the pipe open.
  if (!launch.keep_input_open) in_write.reset();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 copies on 0 and 1 do not carry close-on-exec, so they survive the exec while the
  // pipe's original descriptors close.
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);

  // argv[0] is the program path and the launch arguments follow, so {kOrigin} gives {program,
  // kOrigin, nullptr}.
  std::vector<std::string> arguments{TAVRO_NATIVE_HOST_PROGRAM};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  // The pointers point into the strings of `arguments`, which is not resized afterwards and
  // outlives the spawn.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A fixed, minimal environment, so the host never inherits the test's HOME; the "HOME unset"
  // case depends on this.
  std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
  if (launch.home) environment.push_back("HOME=" + *launch.home);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  HostRun result;
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, TAVRO_NATIVE_HOST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  // On failure both fields of the result stay at -1.
  if (spawned != 0) return result;
  // The test drops its own copy of the write end, so once the host closes stdout, read returns 0
  // and the loop ends instead of running on to the deadline.
  out_write.reset();

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{out_read.get(), POLLIN, 0};
    // A 100 ms poll timeout checks the deadline at least ten times a second; a timeout or an
    // interrupted poll simply goes round again.
    if (::poll(&entry, 1, 100) <= 0) continue;
    const ssize_t got = ::read(out_read.get(), buffer, sizeof buffer);
    // 0 means every writer of the pipe has closed it; an error also ends the reading.
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  // Polls with WNOHANG every 10 ms so that a host which closed stdout but never exits still ends
  // at the deadline. It is then killed and reaped, so no zombie remains.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the host did not end";
      return result;
    }
    std::this_thread::sleep_for(10ms);
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int left = 0;
  // FIONREAD on the test's own read end counts the bytes still in the input pipe. All input was
  // written before the spawn, so input.size() means the host read nothing and 0 means it read
  // everything.
  if (::ioctl(in_read.get(), FIONREAD, &left) == 0) result.input_left = left;
  return result;
}

// Runs three callers against one frame: no argument at all, a different extension ID, and the
// right ID without its trailing slash.
TEST(HostProgram, RefusedCallersGetNothingAndInputIsNotTouched) {
  TemporaryHome home;
  const std::string input = capture_frame();
  const std::vector<std::vector<std::string>> callers = {
      {},
      {"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"},
      {"chrome-extension://oliefakockbmfonffhbdecmdjghncigm"},
  };
  for (const auto& arguments : callers) {
    // keep_input_open stays true, so the full frame was there to read; the input_left check shows
    // the host refused the caller before it read any of it.
    const auto run = run_host({arguments, input, home.path().string()});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "");
    // The whole frame still sits unread in the pipe after each run.
    EXPECT_EQ(run.input_left, static_cast<int>(input.size()));
  }
}

TEST(HostProgram, UnreadableFramesGetNoReply) {
  TemporaryHome home;
  // Builds only the length prefix from encode_frame_length, with no body behind it.
  const auto header = [](std::uint32_t length) {
    const auto bytes = bridge::encode_frame_length(length);
    return std::string(bytes.begin(), bytes.end());
  };
  struct Case {
    const char* name;
    std::string input;
    bool keep_open;
  };
  // The two header-only cases keep the input open, so the host must refuse on the announced length
  // alone rather than on end of input. The other two close the input, so the host meets end of
  // file either short of the announced ten bytes or before any header.
  const Case cases[] = {
      {"length 0", header(0), true},
      {"length 1,048,577", header(1'048'577), true},
      {"fewer bytes than announced", header(10) + "abc", false},
      {"no header at all", "", false},
  };
  for (const auto& c : cases) {
    const auto run = run_host({{kOrigin}, c.input, home.path().string(), c.keep_open});
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.output, "") << c.name;
  }
}

TEST(HostProgram, ApplicationNotRunning) {
  const std::string expected =
      error_reply("APP_NOT_RUNNING", "Öffne Tavro, bevor du Browser-Inhalte sendest.");
  {
    // With no descriptor file, the host answers with APP_NOT_RUNNING and exits with 0.
    TemporaryHome home;  // no descriptor at all
    const auto run = run_host({{kOrigin}, capture_frame(), home.path().string()});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, expected);
  }
  {
    // A port on which nobody listens any more.
    TemporaryHome home;
    // Binding to port 0 on loopback lets the kernel pick a free port, and getsockname reads which
    // one it picked. The socket never listens and is then closed, so the descriptor names a port
    // with no listener.
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    probe.reset();
    // ntohs turns the port from network byte order into the value the descriptor stores.
    home.write_port(ntohs(address.sin_port));
    const auto run = run_host({{kOrigin}, capture_frame(), home.path().string()});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, expected);
  }
}

// Each case expects the exact reply bytes, exit status 0 and the whole frame read from the input.
TEST(HostProgram, RepliesWithTheExactBytesOfEachFailure) {
  const std::string invalid =
      error_reply("BROWSER_CAPTURE_INVALID", "Der Browser-Kontext ist ungültig oder zu groß.");
  const std::string not_running =
      error_reply("APP_NOT_RUNNING", "Öffne Tavro, bevor du Browser-Inhalte sendest.");
  const std::string file_io = error_reply(
      "FILE_IO",
      "Die Datei konnte nicht sicher gelesen oder gespeichert werden. Prüfe Zugriffsrechte und "
      "freien Speicher.");

  auto with_title = [](std::string title) {
    auto capture = sample_capture();
    capture.title = std::move(title);
    return capture_frame(capture);
  };
  // In UTF-8 "ß" takes two bytes, so title_240 is 480 bytes but 240 characters. 240 passes and 241
  // is rejected, which shows the title limit counts characters, not bytes.
  std::string title_240;
  std::string title_241;
  for (int i = 0; i < 240; ++i) title_240 += "ß";
  title_241 = title_240 + "ß";

  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> descriptor;
    bool home_set;
    std::string expected;
  };
  // A descriptor of nullopt writes no file, so any input that passes every check ends at
  // APP_NOT_RUNNING.
  const Case cases[] = {
      {"not JSON", frame_of("{"), std::nullopt, true, invalid},
      {"extra key",
       frame_of(R"({"version":1,"title":"T","url":"https://a.example/","text":"x",)"
                R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection","x":1})"),
       std::nullopt, true, invalid},
      {"241 characters of title", with_title(title_241), std::nullopt, true, invalid},
      // 240 multi-byte characters pass the checks and go on to look for the application.
      {"240 characters of title", with_title(title_240), std::nullopt, true, not_running},
      {"HOME unset", capture_frame(), std::nullopt, false, file_io},
      {"descriptor too long", capture_frame(), std::string(1025, ' '), true, invalid},
      {"descriptor of another version", capture_frame(), R"({"version":2,"port":1})", true,
       invalid},
      {"descriptor with port 0", capture_frame(), R"({"version":1,"port":0})", true, invalid},
  };
  for (const auto& c : cases) {
    TemporaryHome home;
    if (c.descriptor) home.write_descriptor(*c.descriptor);
    // Every case passes a second argument after the origin, and each still gets the reply expected
    // without it.
    const auto run =
        run_host({{kOrigin, "ignored-extra-argument"},
                  c.input,
                  c.home_set ? std::optional<std::string>(home.path().string()) : std::nullopt});
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.output, c.expected) << c.name;
    // The host reads the whole frame before it answers, even when the frame then fails a check.
    EXPECT_EQ(run.input_left, 0) << c.name;
  }
}

}  // namespace
}  // namespace tavro::native_host
