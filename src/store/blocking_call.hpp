// Runs a command's blocking part (files, dialogs, keychain) on the runtime's blocking pool and
// waits for it. Work that ends without a result (it threw, or the pool dropped it) is
// NATIVE_STATE, the answer for a blocking task that could not be joined.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "lib/app.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro::store {

template <class Fn>
auto run_blocking_call(app::App& app, Fn work) -> std::invoke_result_t<Fn> {
  try {
    return app.runtime().run_blocking(std::move(work)).get();
  } catch (...) {
    return native_state_error_record();
  }
}

}  // namespace tavro::store
