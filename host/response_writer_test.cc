/*
 * Drives ResponseWriter through a RecordingSink that keeps each Send as a separate string. Tests
 * can therefore check both the exact bytes a client would read and how many socket writes carried
 * them. The cases cover coalescing small writes, merging host and default headers, framing per
 * status, version and length, refusing bad heads, large writes that skip the buffer, the early
 * first flush, a vanished client, timer flushes and buffer pooling.
 */
#include "host/response_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "host/flush_timer.h"
#include "host/wire_buffer_pool.h"

namespace sdx::host {
namespace {

// Records every send; can play a client that has gone away.
class RecordingSink : public ResponseSink {
 public:
  bool Send(const char* data, size_t size) override {
    std::scoped_lock lock(mutex_);
    // The bytes are recorded even when the sink plays a gone client, so a failed attempt still
    // shows in sends().
    sends_.emplace_back(data, size);
    // Wakes WaitForSends, which timer flushes need because those sends come from the timer's
    // thread.
    changed_.notify_all();
    return !gone_;
  }
  std::vector<std::string> sends() {
    std::scoped_lock lock(mutex_);
    return sends_;
  }
  // The concatenation of all sends is the byte stream the client would read.
  std::string all() {
    std::string text;
    for (const std::string& send : sends()) text += send;
    return text;
  }
  bool WaitForSends(size_t count) {
    std::unique_lock lock(mutex_);
    // Returns false after 30 seconds, so a timer that never flushes fails the test instead of
    // hanging it.
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return sends_.size() >= count; });
  }
  void set_gone() { gone_ = true; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> sends_;
  bool gone_ = false;
};

bool WriteText(ResponseWriter* writer, const std::string& text) {
  return writer->Write(text.data(), text.size());
}

TEST(ResponseWriterTest, SmallWritesBecomeOneChunkAndOneSend) {
  RecordingSink sink;
  // Without a timer, nothing leaves before a threshold is reached or Finish is called.
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(writer.SendHead("200 OK", "Content-Type: text/html\r\n\r\n"));
  // An empty piece must not end the chunked body early.
  for (const char* piece : {"", "<p>", "row", "", "</p>"}) ASSERT_TRUE(WriteText(&writer, piece));
  // The 10 body bytes are far below the 8 KiB first threshold, so all of it is still buffered.
  EXPECT_TRUE(sink.sends().empty());
  ASSERT_TRUE(writer.Finish());
  ASSERT_EQ(sink.sends().size(), 1u);
  // "a" is hex for the 10 payload bytes. The extension's closing empty line was stripped before
  // the writer added its own framing lines.
  EXPECT_EQ(sink.all(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
            "a\r\n<p>row</p>\r\n0\r\n\r\n");
  EXPECT_TRUE(writer.keep_alive());
  EXPECT_EQ(writer.status_code(), 200);
}

TEST(ResponseWriterTest, HostLinesGoOnEveryHeadAndDefaultsYieldToTheExtensions) {
  ResponseWriter writer(nullptr, "X-Host: 1\r\n", "Cache-Control: no-store\r\nX-Other: d\r\n");
  struct Case {
    const char* headers;
    const char* expected;
  };
  // In the second case the lowercase "cache-control" matches the default's name, because the
  // default's name is lowered and FindHeader folds case. The default is then dropped while X-Other
  // stays. Content-Length: 0 keeps the heads free of chunking.
  const Case kCases[] = {
      {"Content-Length: 0\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Host: 1\r\nCache-Control: no-store\r\n"
       "X-Other: d\r\n\r\n"},
      {"cache-control: max-age=60\r\nContent-Length: 0\r\n",
       "HTTP/1.1 200 OK\r\ncache-control: max-age=60\r\nContent-Length: 0\r\nX-Host: 1\r\n"
       "X-Other: d\r\n\r\n"},
  };
  for (const Case& c : kCases) {
    RecordingSink sink;
    writer.Begin(&sink, true, true);
    ASSERT_TRUE(writer.SendHead("200 OK", c.headers));
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(sink.all(), c.expected) << c.headers;
  }
}

TEST(ResponseWriterTest, FramesEachKindOfResponse) {
  struct Case {
    const char* name;
    bool http11;
    bool keep_alive;
    const char* status;
    const char* headers;
    const char* expected;
    bool keeps_connection;
  };
  // For "bytes beyond the length", "abc" fits in 4 and "def" is cut to "d". That trim turns
  // keep-alive off. 204 makes both writes succeed while their bytes are dropped.
  const Case kCases[] = {
      {"http/1.0 ends by closing", false, false, "200 OK", "Content-Type: text/plain\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nabcdef", false},
      {"client asked to close", true, false, "200 OK", "",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "6\r\nabcdef\r\n0\r\n\r\n",
       false},
      {"204 drops the body", true, true, "204 No Content", "Content-Type: text/html\r\n\r\n",
       "HTTP/1.1 204 No Content\r\nContent-Type: text/html\r\n\r\n", true},
      {"extension's length is kept", true, true, "200 OK", "Content-Length: 6\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef", true},
      {"bytes beyond the length are dropped", true, true, "200 OK", "content-length: 4\r\n",
       "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nabcd", false},
  };
  for (const Case& c : kCases) {
    RecordingSink sink;
    ResponseWriter writer(nullptr);
    writer.Begin(&sink, c.http11, c.keep_alive);
    ASSERT_TRUE(writer.SendHead(c.status, c.headers)) << c.name;
    EXPECT_TRUE(WriteText(&writer, "abc")) << c.name;
    EXPECT_TRUE(WriteText(&writer, "def")) << c.name;
    EXPECT_TRUE(writer.Finish()) << c.name;
    EXPECT_EQ(sink.all(), c.expected) << c.name;
    // keep_alive() is false after a close-framed body, a client's close request or trimmed bytes.
    EXPECT_EQ(writer.keep_alive(), c.keeps_connection) << c.name;
  }
}

TEST(ResponseWriterTest, ShortBodyForAnnouncedLengthClosesTheConnection) {
  RecordingSink sink;
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(writer.SendHead("200 OK", "Content-Length: 10\r\n"));
  ASSERT_TRUE(WriteText(&writer, "abc"));
  // Only 3 of the 10 announced bytes were written, so 7 remain at Finish and the connection must
  // close.
  writer.Finish();
  EXPECT_FALSE(writer.keep_alive());
}

TEST(ResponseWriterTest, RefusesBadStatusAndSecondHead) {
  RecordingSink sink;
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  // "20 OK" fails on its third character, "200OK" on the missing space, "099 Low" parses to 99,
  // below 100. No refusal writes anything, so the later head is still the first on the wire.
  for (const char* bad : {"", "OK", "20 OK", "200OK", "200 OK\r\nX-Injected: 1", "099 Low"}) {
    EXPECT_FALSE(writer.SendHead(bad, "")) << bad;
  }
  EXPECT_TRUE(writer.SendHead("501 Not Implemented", ""));
  // Refused because a head was already sent.
  EXPECT_FALSE(writer.SendHead("200 OK", ""));
  writer.Finish();
  // rfind(..., 0) == 0 checks that the wire starts with the 501 line.
  EXPECT_EQ(sink.all().rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u);
}

TEST(ResponseWriterTest, WriteWithoutHeadSendsDefaultHead) {
  RecordingSink sink;
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(WriteText(&writer, "x"));
  writer.Finish();
  EXPECT_EQ(sink.all(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
            "1\r\nx\r\n0\r\n\r\n");
}

TEST(ResponseWriterTest, LargeWritesGoOutAsTheyComeAndFramingHolds) {
  RecordingSink sink;
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(writer.SendHead("200 OK", ""));
  // Twice kFlushThreshold takes the direct path: the pending small chunk is closed, the buffer
  // with the size line is flushed, and then `big` is sent straight from the caller's memory.
  std::string big(ResponseWriter::kFlushThreshold * 2, 'b');
  std::string small(100, 's');
  std::string expected_body;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(WriteText(&writer, small));
    ASSERT_TRUE(WriteText(&writer, big));
    expected_body += small + big;
    EXPECT_GE(sink.sends().size(), static_cast<size_t>(i + 1));
  }
  // Many small writes pass the threshold and go out without waiting for the end.
  size_t before = sink.sends().size();
  // With something already sent, the threshold is kFlushThreshold, so these 100-byte pieces flush
  // part-way through the loop.
  for (size_t i = 0; i < ResponseWriter::kFlushThreshold; i += small.size()) {
    ASSERT_TRUE(WriteText(&writer, small));
    expected_body += small;
  }
  EXPECT_GT(sink.sends().size(), before);
  ASSERT_TRUE(writer.Finish());

  // Undo the chunking and compare.
  std::string wire = sink.all();
  // Decodes the chunked body after the head, requiring CRLF after each chunk. This checks that the
  // size lines CloseChunkLocked wrote in place are right.
  size_t at = wire.find("\r\n\r\n") + 4;
  std::string body;
  for (;;) {
    size_t line_end = wire.find("\r\n", at);
    size_t size = std::stoul(wire.substr(at, line_end - at), nullptr, 16);
    at = line_end + 2;
    if (size == 0) break;
    body += wire.substr(at, size);
    ASSERT_EQ(wire.substr(at + size, 2), "\r\n");
    at += size + 2;
  }
  EXPECT_EQ(body, expected_body);
  // After the zero chunk's size line, only the final empty line remains.
  EXPECT_EQ(wire.substr(at), "\r\n");
}

TEST(ResponseWriterTest, LargePiecesPassUnframedWhenTheBodyIsNotChunked) {
  // One byte over the threshold, so it takes the direct path.
  std::string big(ResponseWriter::kFlushThreshold + 1, 'b');
  for (bool http11 : {false, true}) {
    RecordingSink sink;
    ResponseWriter writer(nullptr);
    // HTTP/1.0 with no length gets close framing, and HTTP/1.1 with Content-Length gets length
    // framing. Neither is chunked, so no size lines may appear, and "a" must be flushed before
    // `big`.
    writer.Begin(&sink, http11, http11);
    std::string length = "Content-Length: " + std::to_string(big.size() + 1) + "\r\n";
    ASSERT_TRUE(writer.SendHead("200 OK", http11 ? length : ""));
    ASSERT_TRUE(WriteText(&writer, "a"));
    ASSERT_TRUE(WriteText(&writer, big));
    ASSERT_TRUE(writer.Finish());
    std::string wire = sink.all();
    EXPECT_EQ(wire.substr(wire.find("\r\n\r\n") + 4), "a" + big) << http11;
    // For HTTP/1.1, the announced length is big.size() + 1, and exactly that many bytes were
    // written, so the connection may stay open.
    EXPECT_EQ(writer.keep_alive(), http11);
  }
}

TEST(ResponseWriterTest, FirstSendComesEarlyLaterOnesGatherMore) {
  RecordingSink sink;
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(writer.SendHead("200 OK", ""));
  std::string row(100, 'r');
  size_t written = 0;
  // Before the first send the threshold is kFirstFlushThreshold, counted over the whole buffer,
  // head and chunk room included.
  while (sink.sends().empty()) {
    ASSERT_TRUE(WriteText(&writer, row));
    written += row.size();
  }
  EXPECT_LT(written, ResponseWriter::kFirstFlushThreshold + row.size());
  // After the first send the threshold is kFlushThreshold. Less than that gathers here, so no
  // second send happens.
  while (written < ResponseWriter::kFlushThreshold - 2 * row.size()) {
    ASSERT_TRUE(WriteText(&writer, row));
    written += row.size();
  }
  EXPECT_EQ(sink.sends().size(), 1u);
  writer.Finish();
}

TEST(ResponseWriterTest, GoneClientFailsLaterWrites) {
  RecordingSink sink;
  ResponseWriter writer(nullptr);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(writer.SendHead("200 OK", ""));
  sink.set_gone();
  // Exactly kFlushThreshold takes the direct path. The flush of the buffered head fails there,
  // which marks the writer failed.
  std::string big(ResponseWriter::kFlushThreshold, 'b');
  EXPECT_FALSE(WriteText(&writer, big));
  // Refused at once, because the failure lasts until the next Begin.
  EXPECT_FALSE(WriteText(&writer, "x"));
  EXPECT_FALSE(writer.Finish());
  EXPECT_FALSE(writer.keep_alive());
}

TEST(ResponseWriterTest, TimerSendsWhatWaitsWithoutTheEnd) {
  RecordingSink sink;
  FlushTimer timer(std::chrono::milliseconds(1));
  ResponseWriter writer(&timer);
  writer.Begin(&sink, true, true);
  ASSERT_TRUE(writer.SendHead("200 OK", ""));
  // Write arms the timer with the current generation, and the timed flush sends the head with this
  // chunk.
  ASSERT_TRUE(WriteText(&writer, "first"));
  ASSERT_TRUE(sink.WaitForSends(1));
  EXPECT_NE(sink.all().find("5\r\nfirst\r\n"), std::string::npos);
  ASSERT_TRUE(WriteText(&writer, "second"));
  ASSERT_TRUE(sink.WaitForSends(2));
  // The flush cleared the buffer, so this send holds only the new chunk.
  EXPECT_EQ(sink.sends()[1], "6\r\nsecond\r\n");
  ASSERT_TRUE(writer.Finish());
  // The timer already sent "second", so Finish sends only the terminating chunk.
  EXPECT_EQ(sink.sends().back(), "0\r\n\r\n");
}

// Writers that take turns, as idle workers do, share one buffer; each holds it only while it
// writes, and a buffer an outsized head grew is not kept.
TEST(ResponseWriterTest, PooledWritersBorrowOneBufferPerResponseInFlight) {
  WireBufferPool pool(ResponseWriter::kBufferRoom);
  ResponseWriter first(nullptr, {}, {}, &pool);
  ResponseWriter second(nullptr, {}, {}, &pool);
  RecordingSink sink;
  // Begin borrows a buffer and Finish returns it, so one idle buffer serves the writers in turn.
  for (ResponseWriter* writer : {&first, &second, &first}) {
    writer->Begin(&sink, true, true);
    EXPECT_EQ(pool.idle(), 0u);
    ASSERT_TRUE(WriteText(writer, "page"));
    ASSERT_TRUE(writer->Finish());
    EXPECT_EQ(pool.idle(), 1u);
  }
  first.Begin(&sink, true, true);
  second.Begin(&sink, true, true);
  // Both writers hold a buffer at once, so none is idle.
  EXPECT_EQ(pool.idle(), 0u);
  ASSERT_TRUE(first.Finish());
  ASSERT_TRUE(
      second.SendHead("200 OK", std::string(8 * ResponseWriter::kBufferRoom, 'h') + ": x\r\n"));
  ASSERT_TRUE(second.Finish());
  EXPECT_EQ(pool.idle(), 1u);
  EXPECT_NE(sink.all().find("HTTP/1.1 200 OK\r\nhhh"), std::string::npos);
}

TEST(WireBufferPoolTest, KeepsAtMostItsIdleCap) {
  WireBufferPool pool(1024);
  std::vector<std::string> lent;
  // Takes more buffers than the pool will keep, and each has at least the room the pool was given.
  for (size_t i = 0; i < WireBufferPool::kMaxIdle + 5; ++i) lent.push_back(pool.Take());
  for (const std::string& buffer : lent) EXPECT_GE(buffer.capacity(), 1024u);
  for (std::string& buffer : lent) pool.Give(std::move(buffer));
  // Giving them all back leaves only kMaxIdle idle.
  EXPECT_EQ(pool.idle(), WireBufferPool::kMaxIdle);
}

}  // namespace
}  // namespace sdx::host
