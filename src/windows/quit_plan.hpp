// When the program ends after "Quit Tavro", a termination signal or the session's end: the first
// request stops the running AI answers and cloud tasks, then asks both pages to write what they
// have not saved yet and waits for their word; the last word or the bound ends it. Requests that
// come meanwhile join that end: at a logout the desktop sends SIGTERM and SIGHUP one right after
// the other, and neither may cut the pages' writing short. Only the student asking again (a
// second "Quit Tavro" or Ctrl+C) ends at once. Pure logic; the caller stops the runs, sends the
// event, times the bound and ends the program.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::windows {

// How long the program waits, from the first request, for the runs to stop and the pages' word
// before it ends anyway. A page on a busy machine may need a few seconds to write a large
// workspace.
inline constexpr auto kQuitSaveBound = std::chrono::milliseconds(5000);
// How long the pages are kept from writing while stopped runs still send their last events;
// a run looks at its cancel flag at least every 100 ms.
inline constexpr auto kRunStopBound = std::chrono::milliseconds(1000);

// Who asked the program to end.
enum class QuitCause {
  kMenu,       // "Quit Tavro" in the status-item menu
  kInterrupt,  // Ctrl+C in the terminal that started the program (SIGINT)
  kTerminate,  // SIGTERM: the desktop at logout or shutdown, or another program
  kHangUp,     // SIGHUP: the session or the terminal went away
};

// The cause's name in the log: "quit", "int", "term" or "hup".
std::string_view quit_cause_name(QuitCause cause);

class QuitPlan {
 public:
  enum class Action {
    kNone,      // keep waiting (or already ending)
    kStopRuns,  // cancel the running runs, start the bound, then runs_stopped() once they ended
    kAskPages,  // send the pages the request to write now, then asked()
    kEnd,       // end the program now
  };

  // A request to end. The first stops the runs; a later one changes nothing, unless the
  // student asks again after asking once already: that one ends at once.
  Action request(QuitCause cause);
  // The runs have ended (or kRunStopBound passed): what they sent has gone out to the pages.
  Action runs_stopped();
  // The windows the request reached; with none there is nothing to wait for.
  Action asked(const std::vector<std::string>& labels);
  // A page's word that it is done: it wrote what it held, or (written false) its write failed.
  // The last awaited word ends the wait.
  Action answered(std::string_view label, bool written = true);
  // The bound passed.
  Action bound_passed();

  // A request came: the program is on its way out.
  bool ending() const { return stage_ != Stage::kRunning; }
  // Whether the pages were asked to write (false when the end came before).
  bool pages_asked() const { return asked_; }
  // The asked pages whose word had not come (when the wait ended: those it ended without).
  const std::set<std::string, std::less<>>& waiting_for() const { return waiting_for_; }
  // The pages whose word said their write failed: what they held is not stored.
  const std::set<std::string, std::less<>>& unsaved() const { return unsaved_; }
  // Every request that came, in order.
  const std::vector<QuitCause>& causes() const { return causes_; }

 private:
  enum class Stage { kRunning, kStoppingRuns, kWaiting, kEnded };
  Action end();

  Stage stage_ = Stage::kRunning;
  bool asked_ = false;
  bool student_asked_ = false;
  std::vector<QuitCause> causes_;
  std::set<std::string, std::less<>> waiting_for_;
  std::set<std::string, std::less<>> early_words_;
  std::set<std::string, std::less<>> unsaved_;
};

// The requests' names in the log, in the order they came: "term,hup".
std::string quit_causes_text(const std::vector<QuitCause>& causes);

}  // namespace tavro::windows
