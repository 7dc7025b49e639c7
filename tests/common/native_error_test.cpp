#include "tavro/common/native_error.hpp"

#include <gtest/gtest.h>

#include "tavro/common/state_lock.hpp"

namespace tavro {
namespace {

TEST(NativeError, CommandReplyIsTheCodeAndMessageObject) {
  auto reply = native_error_reply(native_state_error_record());
  EXPECT_EQ(reply, nlohmann::ordered_json::parse(
                       R"({"code":"NATIVE_STATE","message":"Der native Zustand ist gerade nicht verfügbar."})"));
}

TEST(NativeError, ReplyAboutOneFileAddsItsNameAndReasonAfterTheMessage) {
  auto error = native_error("UNSUPPORTED_FILE", "Satz.");
  error.file = "Übung.docx";
  error.reason = "encrypted";
  EXPECT_EQ(
      native_error_reply(error).dump(),
      R"({"code":"UNSUPPORTED_FILE","message":"Satz.","file":"Übung.docx","reason":"encrypted"})");
  // Events keep their two keys.
  EXPECT_EQ(native_error_event_payload(error), R"({"code":"UNSUPPORTED_FILE","message":"Satz."})");
}

TEST(NativeError, EventPayloadIsCompactWithCodeFirstAndEscapesAsJsonRequires) {
  EXPECT_EQ(
      native_error_event_payload(native_state_error_record()),
      R"({"code":"NATIVE_STATE","message":"Der native Zustand ist gerade nicht verfügbar."})");
  EXPECT_EQ(native_error_event_payload(native_error("X_Y", "Ein \"Zitat\" über Größe.")),
            R"({"code":"X_Y","message":"Ein \"Zitat\" über Größe."})");
}

TEST(NativeError, DisplayDebugAndBoxedForms) {
  auto error = native_error("WIDGET_REGION_FAILED",
                            "Der native Interaktionsbereich konnte nicht aktualisiert werden.");
  const std::string display =
      "WIDGET_REGION_FAILED: Der native Interaktionsbereich konnte nicht aktualisiert werden.";
  EXPECT_EQ(native_error_display(error), display);
  EXPECT_EQ(native_error_debug(native_error("A", "b.")),
            R"(NativeError { code: "A", message: "b." })");
  auto boxed = box_native_error(error);
  EXPECT_EQ(error_text(*boxed), display);
  EXPECT_EQ(dynamic_cast<BoxedNativeError&>(*boxed).error(), error);
}

TEST(StateLock, ExceptionThroughAHolderBreaksTheLockForGood) {
  StateLock<int> lock(7);
  {
    auto guard = native_state_error(lock);
    ASSERT_TRUE(guard.ok());
    EXPECT_EQ(**guard, 7);
  }
  try {
    auto guard = native_state_error(lock);
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.is_broken());
  auto again = native_state_error(lock);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), native_state_error_record());
}

TEST(StateLock, GuardTakenDuringUnwindingDoesNotBreakOnOrdinaryRelease) {
  StateLock<int> lock(1);
  struct TakesLockInDestructor {
    StateLock<int>& lock;
    ~TakesLockInDestructor() { auto guard = lock.lock(); }
  };
  try {
    TakesLockInDestructor taker{lock};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.is_broken());
}

}  // namespace
}  // namespace tavro
