/*
 * Keeps a stage that only moves forward, from running to stopping runs, to waiting for the pages,
 * to ended. Each method returns the one Action the caller must carry out next, or kNone when it
 * comes out of turn. request opens the end, runs_stopped and asked lead into the wait, and
 * answered or bound_passed close it through end().
 */
#include "windows/quit_plan.hpp"

namespace tavro::windows {

// The only way into kEnded; after it every method returns kNone, so the program is ended at most
// once.
QuitPlan::Action QuitPlan::end() {
  stage_ = Stage::kEnded;
  return Action::kEnd;
}

namespace {

// The student's own requests; the others come from the desktop or another program.
bool by_student(QuitCause cause) {
  return cause == QuitCause::kMenu || cause == QuitCause::kInterrupt;
}

}  // namespace

std::string_view quit_cause_name(QuitCause cause) {
  switch (cause) {
    case QuitCause::kMenu:
      return "quit";
    case QuitCause::kInterrupt:
      return "int";
    case QuitCause::kTerminate:
      return "term";
    case QuitCause::kHangUp:
      return "hup";
  }
  return "term";
}

QuitPlan::Action QuitPlan::request(QuitCause cause) {
  if (stage_ == Stage::kEnded) return Action::kNone;
  causes_.push_back(cause);
  // Example: "Quit Tavro" then Ctrl+C gives again true on the second and ends; SIGTERM then SIGHUP
  // gives again false both times, so the second only joins.
  const bool again = by_student(cause) && student_asked_;
  student_asked_ = student_asked_ || by_student(cause);
  if (stage_ == Stage::kRunning) {
    stage_ = Stage::kStoppingRuns;
    return Action::kStopRuns;
  }
  // The end under way is bounded already; only the student's impatience cuts it shorter.
  return again ? end() : Action::kNone;
}

QuitPlan::Action QuitPlan::runs_stopped() {
  if (stage_ != Stage::kStoppingRuns) return Action::kNone;
  stage_ = Stage::kWaiting;
  return Action::kAskPages;
}

QuitPlan::Action QuitPlan::asked(const std::vector<std::string>& labels) {
  if (stage_ != Stage::kWaiting || asked_) return Action::kNone;
  // Words that came in while the request was still going out count.
  for (const auto& label : labels) waiting_for_.insert(label);
  // An early word from a window the request did not reach changes nothing here.
  for (const auto& label : early_words_) waiting_for_.erase(label);
  early_words_.clear();
  asked_ = true;
  return waiting_for_.empty() ? end() : Action::kNone;
}

std::string quit_causes_text(const std::vector<QuitCause>& causes) {
  std::string text;
  for (const auto cause : causes) {
    if (!text.empty()) text += ',';
    text += quit_cause_name(cause);
  }
  return text;
}

QuitPlan::Action QuitPlan::answered(std::string_view label, bool written) {
  if (stage_ != Stage::kWaiting) return Action::kNone;
  // A failed write is kept even when its word came early or from a window not awaited, so the log
  // still names it.
  if (!written) unsaved_.emplace(label);
  if (!asked_) {
    early_words_.emplace(label);
    return Action::kNone;
  }
  if (auto it = waiting_for_.find(label); it != waiting_for_.end()) waiting_for_.erase(it);
  return waiting_for_.empty() ? end() : Action::kNone;
}

QuitPlan::Action QuitPlan::bound_passed() {
  // From kRunning nothing was started that a bound could time, and from kEnded the end has come
  // already.
  return stage_ == Stage::kStoppingRuns || stage_ == Stage::kWaiting ? end() : Action::kNone;
}

}  // namespace tavro::windows
