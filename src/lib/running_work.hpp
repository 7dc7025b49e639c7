// The page commands running on the runtime, by name, so an end that cannot wait for them any
// longer can say which ones held it (an open file dialog, a request waiting on the network).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tavro::app {

class RunningWork {
 public:
  // Counts `name` as running for as long as the entry lives.
  class Entry {
   public:
    Entry(RunningWork& work, std::string_view name);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    RunningWork& work_;
    std::string name_;
  };

  // The running names in byte order, each once, with "×n" after a name that runs n > 1 times:
  // "load_workspace,pick_files×2". Empty when nothing runs.
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int, std::less<>> running_;
};

}  // namespace tavro::app
