/*
 * Reply answers through a shared State whose atomic flag lets only the first resolve, reject or
 * destructor call reach the sink. Later calls, and calls on a default or moved-from Reply whose
 * state is null, do nothing.
 */
#include "platform/command_request.hpp"

#include "tavro/common/native_error.hpp"

namespace tavro::platform {

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

Reply::~Reply() {
  if (state_ && !state_->answered.load()) {
    answer(false, native_error_reply(native_state_error_record()));
  }
}

void Reply::resolve(Json value) { answer(true, std::move(value)); }
void Reply::reject(Json value) { answer(false, std::move(value)); }

bool Reply::answered() const { return !state_ || state_->answered.load(); }

void Reply::answer(bool ok, Json value) {
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(ok, std::move(value));
}

}  // namespace tavro::platform
