// When the program ends after "Quit Tavro", a termination signal or the session's end: the first
// request asks both pages to write what they have not saved yet and waits for their word, at
// most kQuitSaveBound; the last word, the bound or a second request ends it. Pure logic; the
// caller sends the event, times the bound and ends the program.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::windows {

// How long the program waits for the pages' word before it ends anyway.
inline constexpr auto kQuitSaveBound = std::chrono::milliseconds(2000);

class QuitPlan {
 public:
  enum class Action {
    kNone,      // keep waiting (or already ending)
    kAskPages,  // send the pages the request to write now, start the bound, then asked()
    kEnd,       // end the program now
  };

  // A request to end. The first asks the pages; any later one ends at once.
  Action request();
  // The windows the request reached; with none there is nothing to wait for.
  Action asked(const std::vector<std::string>& labels);
  // A page's word that it wrote what it held; the last awaited one ends the wait.
  Action answered(std::string_view label);
  // The bound passed.
  Action bound_passed();

  // A request came: the program is on its way out.
  bool ending() const { return stage_ != Stage::kRunning; }
  // The asked pages whose word had not come (when the wait ended: those it ended without).
  const std::set<std::string, std::less<>>& waiting_for() const { return waiting_for_; }

 private:
  enum class Stage { kRunning, kWaiting, kEnded };
  Action end();

  Stage stage_ = Stage::kRunning;
  bool asked_ = false;
  std::set<std::string, std::less<>> waiting_for_;
  std::set<std::string, std::less<>> early_words_;
};

}  // namespace tavro::windows
