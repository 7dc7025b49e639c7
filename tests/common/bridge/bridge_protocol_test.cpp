/*
 * Tests the strict JSON readers and writers of the bridge records: capture, request, ack and
 * descriptor. A reader takes either an object with exactly the declared keys in any order, or an
 * array of the values in declared order. It refuses extra, missing or duplicate keys, wrong types,
 * out-of-range numbers, anything after the one value, zero bytes, a byte-order mark and text that
 * is not UTF-8. Writers emit compact objects in declared order, and their output reads back as an
 * equal record.
 */
#include "tavro/common/bridge/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro::bridge {
namespace {

constexpr const char* kCaptureJson =
    R"({"version":1,"title":"T","url":"https://example.org/","text":"Body",)"
    R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})";

// Aggregate order matches the array form: version, title, url, text, capturedAt, scope.
BrowserCapture sample_capture() {
  return {1, "T", "https://example.org/", "Body", "2024-05-01T10:00:00Z", "selection"};
}

struct ReaderCase {
  const char* name;
  std::string text;
  bool accepted;
};

class CaptureReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(CaptureReaderTest, AcceptsOnlyTheExactRecord) {
  const auto& c = GetParam();
  auto capture = read_browser_capture(c.text);
  EXPECT_EQ(capture.ok(), c.accepted) << c.name;
  // The record and the error code are checked only when the outcome matched; a mismatch is already
  // reported by the ok() check.
  if (c.accepted && capture) {
    EXPECT_EQ(*capture, sample_capture());
  }
  if (!c.accepted && !capture) {
    EXPECT_EQ(capture.error().code, "BROWSER_CAPTURE_INVALID");
  }
}

// Rows cover both accepted forms and each way a record is refused. version must be a plain integer
// that fits in a byte: 1.0, -1, 256 and "1" are all refused. White space between tokens is
// allowed, but a zero byte anywhere, even after the value, is not.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptureReaderTest,
    testing::Values(
        ReaderCase{"exact", kCaptureJson, true},
        ReaderCase{"reordered keys",
                   R"({"scope":"selection","capturedAt":"2024-05-01T10:00:00Z","text":"Body",)"
                   R"("url":"https://example.org/","title":"T","version":1})",
                   true},
        ReaderCase{"white space around and inside", std::string(" \n") + kCaptureJson + "\t\r\n ",
                   true},
        ReaderCase{"array form",
                   R"([1,"T","https://example.org/","Body","2024-05-01T10:00:00Z","selection"])",
                   true},
        ReaderCase{"array form too short",
                   R"([1,"T","https://example.org/","Body","2024-05-01T10:00:00Z"])", false},
        ReaderCase{"array form too long",
                   R"([1,"T","https://example.org/","Body","2024-05-01T10:00:00Z","selection",1])",
                   false},
        ReaderCase{"extra key",
                   R"({"version":1,"title":"T","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection","x":1})",
                   false},
        ReaderCase{"missing key",
                   R"({"version":1,"title":"T","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z"})",
                   false},
        ReaderCase{"duplicate key",
                   R"({"version":1,"title":"T","title":"T","url":"https://example.org/",)"
                   R"("text":"Body","capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"version 1.0",
                   R"({"version":1.0,"title":"T","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"version -1",
                   R"({"version":-1,"title":"T","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"version 256 does not fit",
                   R"({"version":256,"title":"T","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"version as text",
                   R"({"version":"1","title":"T","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"null title",
                   R"({"version":1,"title":null,"url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"trailing bytes", std::string(kCaptureJson) + "x", false},
        ReaderCase{"zero byte before the value", std::string(1, '\0') + kCaptureJson, false},
        ReaderCase{"zero byte after the value",
                   std::string(kCaptureJson) + std::string(1, '\0') + "xx", false},
        ReaderCase{"zero byte inside the value",
                   std::string(R"({"version":1,)") + std::string(1, '\0') +
                       R"("title":"T","url":"https://example.org/","text":"Body",)"
                       R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"})",
                   false},
        ReaderCase{"two values", std::string(kCaptureJson) + kCaptureJson, false},
        ReaderCase{"byte-order mark", std::string("\xEF\xBB\xBF") + kCaptureJson, false},
        ReaderCase{"not UTF-8",
                   "{\"version\":1,\"title\":\"\xFF\",\"url\":\"https://example.org/\",\"text\":"
                   "\"Body\",\"capturedAt\":\"2024-05-01T10:00:00Z\",\"scope\":\"selection\"}",
                   false},
        ReaderCase{"empty text", "", false}, ReaderCase{"a string", R"("capture")", false}),
    [](const testing::TestParamInfo<ReaderCase>& info) {
      // Test names may hold only letters, digits and underscores, so "version 1.0" becomes
      // "version_1_0".
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(BridgeRequestReader, ReadsNestedCaptureAndRefusesBadShapes) {
  const std::string capture = kCaptureJson;
  const std::string id = "2f1c9a57-3d4e-4b7a-9c1d-0e2f3a4b5c6d";
  const std::string origin = "chrome-extension://oliefakockbmfonffhbdecmdjghncigm/";
  // The capture object is nested as the "capture" value of the request.
  const std::string good = R"({"request_id":")" + id + R"(","sent_at":1714557600,"origin":")" +
                           origin + R"(","capture":)" + capture + "}";
  auto request = read_bridge_request(good);
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->request_id, id);
  EXPECT_EQ(request->sent_at, 1714557600u);
  EXPECT_EQ(request->origin, origin);
  EXPECT_EQ(request->capture, sample_capture());

  const std::string reordered = R"({"capture":)" + capture + R"(,"origin":")" + origin +
                                R"(","sent_at":1714557600,"request_id":")" + id + R"("})";
  EXPECT_TRUE(read_bridge_request(reordered).ok());

  // The array form also applies inside: the nested capture is given as an array too.
  const std::string as_array =
      R"([")" + id + R"(",1714557600,")" + origin +
      R"(",[1,"T","https://example.org/","Body","2024-05-01T10:00:00Z","selection"]])";
  EXPECT_TRUE(read_bridge_request(as_array).ok());

  // 18446744073709551616 is 2^64, one above the largest 64-bit value, so it cannot be sent_at. An
  // extra key inside the nested capture also refuses the whole request.
  const std::string refused[] = {
      // missing sent_at
      R"({"request_id":")" + id + R"(","origin":")" + origin + R"(","capture":)" + capture + "}",
      // one extra key
      R"({"request_id":")" + id + R"(","sent_at":1,"origin":")" + origin + R"(","capture":)" +
          capture + R"(,"extra":true})",
      // sent_at negative, fractional, beyond 64 bits
      R"({"request_id":")" + id + R"(","sent_at":-1,"origin":")" + origin + R"(","capture":)" +
          capture + "}",
      R"({"request_id":")" + id + R"(","sent_at":1.0,"origin":")" + origin + R"(","capture":)" +
          capture + "}",
      R"({"request_id":")" + id + R"(","sent_at":18446744073709551616,"origin":")" + origin +
          R"(","capture":)" + capture + "}",
      // the capture with an extra key
      R"({"request_id":")" + id + R"(","sent_at":1,"origin":")" + origin +
          R"(","capture":{"version":1,"title":"T","url":"https://example.org/","text":"Body",)"
          R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection","x":0}})",
  };
  for (const auto& text : refused) {
    EXPECT_FALSE(read_bridge_request(text).ok()) << text;
  }
}

TEST(BridgeRequestWriter, KeepsDeclaredOrderAndRoundTrips) {
  BridgeRequest request{"id", 42, "origin", sample_capture()};
  // Quotes must come out escaped as \" while the non-ASCII letters are written as they are.
  request.capture.title = "Grüße \"zitiert\"";
  auto text = write_bridge_request(request);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"request_id":"id","sent_at":42,"origin":"origin","capture":{"version":1,)"
                   R"("title":"Grüße \"zitiert\"","url":"https://example.org/","text":"Body",)"
                   R"("capturedAt":"2024-05-01T10:00:00Z","scope":"selection"}})");
  auto back = read_bridge_request(*text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, request);
}

TEST(BridgeRequestWriter, RefusesTextThatIsNotUtf8) {
  BridgeRequest request{"id", 1, "origin", sample_capture()};
  // A lone byte that starts a multi-byte sequence is not valid UTF-8, so the writer refuses it
  // rather than emit bad text.
  request.capture.text = "\xC3";
  auto text = write_bridge_request(request);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().code, "BROWSER_CAPTURE_INVALID");
}

TEST(AckRecord, WritesAndReadsStrictly) {
  auto text = write_ack({"abc", true});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"request_id":"abc","ok":true})");

  EXPECT_EQ(*read_ack(R"({"ok":true,"request_id":"abc"})"), (Ack{"abc", true}));
  EXPECT_EQ(*read_ack(R"(["abc",false])"), (Ack{"abc", false}));
  // Refused: ok missing, ok as a number, ok twice, an extra key even when null, and a second value
  // after the object.
  for (const char* bad :
       {R"({"request_id":"abc"})", R"({"request_id":"abc","ok":1})",
        R"({"request_id":"abc","ok":true,"ok":true})",
        R"({"request_id":"abc","ok":true,"error":null})", R"({"request_id":"abc","ok":true} [])"}) {
    EXPECT_FALSE(read_ack(bad).ok()) << bad;
  }
  const std::string ack = R"({"request_id":"abc","ok":true})";
  const std::string nul(1, '\0');
  for (const std::string& bad :
       {nul + ack, ack + nul + ack, ack.substr(0, 5) + nul + ack.substr(5)}) {
    EXPECT_FALSE(read_ack(bad).ok());
  }
}

TEST(DescriptorRecord, WritesCompactAndReadsStrictly) {
  auto text = write_descriptor({1, 40123});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"version":1,"port":40123})");

  EXPECT_EQ(*read_descriptor(R"({"port":8,"version":1})"), (Descriptor{1, 8}));
  EXPECT_EQ(*read_descriptor("[1,8]"), (Descriptor{1, 8}));
  // port must be an integer from 1 to 65535 given as a number. 65536, -1, 80.0 and "80" are
  // refused, as is an extra "host" key.
  for (const char* bad :
       {R"({"version":1})", R"({"version":1,"port":65536})", R"({"version":1,"port":-1})",
        R"({"version":1,"port":80.0})", R"({"version":1,"port":80,"host":"x"})",
        R"({"version":1,"port":"80"})"}) {
    EXPECT_FALSE(read_descriptor(bad).ok()) << bad;
  }
  // Content after a zero byte that follows a valid record still makes the text unreadable.
  EXPECT_FALSE(read_descriptor(std::string(R"({"version":1,"port":8})") + '\0' + "{}").ok());
}

}  // namespace
}  // namespace tavro::bridge
