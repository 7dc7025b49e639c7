// What the keyboard hold keeps while the bar cannot take keys yet, and which presses are the
// shortcut itself.
#include "platform/key_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tavro::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kShift = 0x01;
constexpr std::uint16_t kLock = 0x02;
constexpr std::uint16_t kControl = 0x04;
constexpr std::uint16_t kNumLock = 0x10;
constexpr std::uint8_t kD = 40;
constexpr std::uint8_t kW = 25;
constexpr std::uint8_t kShiftKey = 50;

KeyStroke press(std::uint8_t keycode, std::uint16_t state = 0, std::uint32_t time = 0) {
  return {true, keycode, state, time};
}
KeyStroke let_go(std::uint8_t keycode, std::uint16_t state = 0, std::uint32_t time = 0) {
  return {false, keycode, state, time};
}

TEST(KeyQueue, TheShortcutIsKnownWhateverLockIsOnAndOnlyWithItsOwnModifiers) {
  KeyQueue queue;
  queue.set_shortcuts({{kD, kControl | kShift}});
  struct Case {
    KeyStroke stroke;
    bool shortcut;
  };
  const Case cases[] = {
      {press(kD, kControl | kShift), true},
      {press(kD, kControl | kShift | kLock), true},
      {press(kD, kControl | kShift | kNumLock), true},
      // Pointer buttons and the keyboard group do not change the combination.
      {press(kD, kControl | kShift | 0x100 | 0x2000), true},
      {press(kD, kControl), false},
      {press(kD, kShift), false},
      {press(kD, kControl | kShift | 0x08), false},  // with Alt too
      {press(kW, kControl | kShift), false},
      {let_go(kD, kControl | kShift), false},  // only the press counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queue.is_shortcut(c.stroke), c.shortcut)
        << int(c.stroke.keycode) << " state " << c.stroke.state << " press " << c.stroke.press;
  }
}

TEST(KeyQueue, KeepsWhatIsTypedWhileHeldInOrderWithRepeatsAndModifiers) {
  KeyQueue queue;
  queue.set_shortcuts({{kD, kControl | kShift}});
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.see(press(kW)), KeyQueue::Seen::kPassed) << "nothing is kept before the hold";
  EXPECT_EQ(queue.see(press(kD, kControl | kShift)), KeyQueue::Seen::kShortcut);
  queue.hold(now);
  EXPECT_TRUE(queue.holding());
  // The shortcut's own keys let go: the window never heard them pressed.
  EXPECT_EQ(queue.see(let_go(kD, kControl | kShift)), KeyQueue::Seen::kPassed);
  EXPECT_EQ(queue.see(let_go(kShiftKey, kControl | kShift)), KeyQueue::Seen::kPassed);
  // "W" with Shift, then "w" held down (the server repeats the press), then a second shortcut
  // press in between, which is no typing.
  const KeyStroke typed[] = {press(kShiftKey, 0, 1), press(kW, kShift, 2),
                             let_go(kW, kShift, 3),  let_go(kShiftKey, kShift, 4),
                             press(kW, 0, 5),        press(kW, 0, 6),
                             press(kW, 0, 7)};
  for (const auto& stroke : typed) EXPECT_EQ(queue.see(stroke), KeyQueue::Seen::kKept);
  EXPECT_EQ(queue.see(press(kD, kControl | kShift, 8)), KeyQueue::Seen::kShortcut);
  EXPECT_EQ(queue.see(let_go(kW, 0, 9)), KeyQueue::Seen::kKept);

  const auto kept = queue.release();
  ASSERT_EQ(kept.size(), 8u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(kept[i], typed[i]) << i;
  EXPECT_EQ(kept[7], let_go(kW, 0, 9));
  EXPECT_FALSE(queue.holding());
  EXPECT_TRUE(queue.release().empty()) << "handed over once";
  EXPECT_EQ(queue.see(press(kW)), KeyQueue::Seen::kPassed);
}

TEST(KeyQueue, AHoldIsBoundedFromItsStartNotFromALaterTake) {
  KeyQueue queue;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.held_longer_than(1s, start + 5s)) << "nothing held";
  queue.hold(start);
  queue.hold(start + 900ms);  // a second activation while held keeps the first start
  EXPECT_FALSE(queue.held_longer_than(1s, start + 1s));
  EXPECT_TRUE(queue.held_longer_than(1s, start + 1001ms));
  (void)queue.release();
  EXPECT_FALSE(queue.held_longer_than(1s, start + 5s));
}

}  // namespace
}  // namespace tavro::platform
