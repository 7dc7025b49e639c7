// The whole keyboard taken for a window that cannot take keys yet: the bar brought forward by
// the shortcut is mapped out of sight and gets the focus only once its page drew, and until then
// the X server would give what the student types to the window that had the keyboard. Held,
// nothing typed reaches any window; it is kept in the order typed and handed to the window once
// it has the focus, before anything typed later. The application reaches it as managed state:
// app.state<platform::KeyboardHold>().
#pragma once

#include <string>

namespace tavro::platform {

class KeyboardHold {
 public:
  virtual ~KeyboardHold() = default;
  // Takes the keyboard now; true while it is held (also when it was already, as a global
  // shortcut's press takes it before its handler runs). False where the session lets no
  // program take it. Main thread.
  virtual bool take() = 0;
  virtual bool held() const = 0;
  // Hands what was kept, then the keyboard, to the window once it has the focus, or after a
  // short bound when the focus does not come. Main thread.
  virtual void hand_over(const std::string& label) = 0;
  // Gives the keyboard back and forgets what was kept: no window is there to take it. Main
  // thread.
  virtual void let_go() = 0;
};

}  // namespace tavro::platform
