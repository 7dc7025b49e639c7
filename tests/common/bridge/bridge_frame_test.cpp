/*
 * Tests the bridge frame: a four-byte little-endian length followed by that many body bytes.
 * Frames are sent over a Unix socket pair made inside the test process, so one end can receive
 * hand-written bytes while frames are read from the other. The reader takes a body-size limit and
 * an optional deadline. It refuses zero or over-limit lengths with BROWSER_CAPTURE_INVALID before
 * reading any body. It never consumes bytes past the frame.
 */
#include "tavro/common/bridge/bridge_frame.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tavro/common/bridge/unique_fd.hpp"

namespace tavro::bridge {
namespace {

struct SocketPair {
  UniqueFd a;
  UniqueFd b;
};

// Both ends are owned by UniqueFd; resetting one closes it, and the other end then reads
// end-of-file.
SocketPair make_pair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void send_raw(int fd, const std::vector<std::uint8_t>& bytes) { ASSERT_TRUE(write_all(fd, bytes)); }

TEST(FrameLength, IsLittleEndianByteForByte) {
  // 0x01020304 is sent as 4, 3, 2, 1: lowest byte first.
  EXPECT_EQ(encode_frame_length(0x01020304), (std::array<std::uint8_t, 4>{4, 3, 2, 1}));
  EXPECT_EQ(encode_frame_length(11), (std::array<std::uint8_t, 4>{11, 0, 0, 0}));
  const std::array<std::uint8_t, 4> max{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(decode_frame_length(max), 0xFFFFFFFFu);
  // 0x10 in the third byte is 0x10 << 16 = 1,048,576.
  const std::array<std::uint8_t, 4> mib{0x00, 0x00, 0x10, 0x00};
  EXPECT_EQ(decode_frame_length(mib), 1'048'576u);
}

TEST(Frame, RoundTripsOnASocket) {
  auto pair = make_pair();
  const std::vector<std::uint8_t> body{'a', 'b', 'c'};
  ASSERT_TRUE(write_bridge_frame(pair.a.get(), body).ok());
  auto read = read_bridge_frame(pair.b.get(), 16);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, body);
}

TEST(Frame, ReaderRefusesBadLengthsWithoutReadingTheBody) {
  struct Case {
    std::uint32_t length;
    std::size_t max;
    bool accepted;
  };
  // Zero is refused, while 1 and exactly the limit are accepted. One past the limit is refused,
  // and the limit passed to each call applies, as 2,049 against 2,048 shows.
  for (const Case c :
       {Case{0, 1'048'576, false}, Case{1, 1'048'576, true}, Case{1'048'576, 1'048'576, true},
        Case{1'048'577, 1'048'576, false}, Case{2'049, 2'048, false}}) {
    auto pair = make_pair();
    const auto header = encode_frame_length(c.length);
    send_raw(pair.a.get(), {header.begin(), header.end()});
    // Only when accepted is the body there to read; a refusal must not wait for it.
    std::thread writer;
    // The body goes out from a second thread, since a 1 MiB body may not fit in the socket buffer
    // while nobody is reading.
    if (c.accepted) {
      writer = std::thread([fd = pair.a.get(), n = c.length] {
        std::vector<std::uint8_t> body(n, 'x');
        write_all(fd, body);
      });
    }
    // The five-second deadline keeps the test from hanging if a refused length still waited for a
    // body.
    auto read = read_bridge_frame(pair.b.get(), c.max,
                                  std::chrono::steady_clock::now() + std::chrono::seconds(5));
    if (writer.joinable()) writer.join();
    EXPECT_EQ(read.ok(), c.accepted) << c.length;
    if (read) {
      EXPECT_EQ(read->size(), c.length);
    } else {
      EXPECT_EQ(read.error().code, "BROWSER_CAPTURE_INVALID");
    }
  }
}

TEST(Frame, ShortBodyOrHeaderFails) {
  {
    auto pair = make_pair();
    send_raw(pair.a.get(), {10, 0, 0, 0, 'a', 'b'});
    // Closing the sender gives end-of-file: a body of 2 bytes where 10 were announced fails, as
    // does a 2-byte header.
    pair.a.reset();
    EXPECT_FALSE(read_bridge_frame(pair.b.get(), 100).ok());
  }
  {
    auto pair = make_pair();
    send_raw(pair.a.get(), {10, 0});
    pair.a.reset();
    EXPECT_FALSE(read_bridge_frame(pair.b.get(), 100).ok());
  }
}

TEST(Frame, ReaderReadsNoMoreThanTheFrame) {
  auto pair = make_pair();
  // After the 2-byte frame, "XY" must still be waiting in the socket.
  send_raw(pair.a.get(), {2, 0, 0, 0, 'h', 'i', 'X', 'Y'});
  auto read = read_bridge_frame(pair.b.get(), 100);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, (std::vector<std::uint8_t>{'h', 'i'}));
  char rest[2];
  ASSERT_EQ(::read(pair.b.get(), rest, 2), 2);
  EXPECT_EQ(std::string(rest, 2), "XY");
}

TEST(Frame, DeadlineBoundsASilentPeer) {
  auto pair = make_pair();
  // Announces 5 bytes, sends 1, then stays open and silent; only the 200 ms deadline can end the
  // read, and the 2 s bound shows it did.
  send_raw(pair.a.get(), {5, 0, 0, 0, 'a'});
  const auto start = std::chrono::steady_clock::now();
  auto read = read_bridge_frame(pair.b.get(), 100, start + std::chrono::milliseconds(200));
  EXPECT_FALSE(read.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Frame, WriterRefusesOversizedBodyBeforeSending) {
  auto pair = make_pair();
  // One byte over 1 MiB is refused.
  const std::vector<std::uint8_t> body(1'048'577, 0);
  auto status = write_bridge_frame(pair.a.get(), body);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, "BROWSER_CAPTURE_INVALID");
  pair.a.reset();
  char byte;
  // A read of 0 is end-of-file with no data, so not even the length header went out.
  EXPECT_EQ(::read(pair.b.get(), &byte, 1), 0);  // nothing was sent
}

TEST(Frame, WriterToAClosedPeerFailsWithoutSignal) {
  auto pair = make_pair();
  pair.b.reset();
  const std::vector<std::uint8_t> body(1000, 1);
  // Would end the test process with SIGPIPE if the send were not guarded.
  EXPECT_FALSE(write_bridge_frame(pair.a.get(), body).ok());
}

}  // namespace
}  // namespace tavro::bridge
