// The application handle: what every command, thread and handler reaches the process through.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "lib/runtime.hpp"
#include "platform/platform.hpp"

namespace tavro::app {

class App {
 public:
  App(platform::Platform& platform, Runtime& runtime) : platform_(platform), runtime_(runtime) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Platform& platform() { return platform_; }
  Runtime& runtime() { return runtime_; }

  // Registers a managed state object; the first registration of a type wins.
  template <class T>
  T& manage(std::shared_ptr<T> state) {
    std::lock_guard lock(states_mutex_);
    auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)), std::move(state));
    return *std::any_cast<std::shared_ptr<T>&>(it->second);
  }

  // Shared ownership of the managed state of type T (empty when never registered), for
  // threads that may outlive the registry's own entries while they wind down.
  template <class T>
  std::shared_ptr<T> shared_state() {
    std::lock_guard lock(states_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>&>(it->second);
  }

  // The managed state of type T, or nullptr when it was never registered.
  template <class T>
  T* state() {
    std::lock_guard lock(states_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>&>(it->second).get();
  }

 private:
  platform::Platform& platform_;
  Runtime& runtime_;
  std::mutex states_mutex_;
  std::unordered_map<std::type_index, std::any> states_;
};

}  // namespace tavro::app
