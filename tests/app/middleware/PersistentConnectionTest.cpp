/*
 * Runs a persistent HTTP connection against a loopback server that writes raw bytes, and checks
 * the request sent and what the delegate receives. `connect` blocks its thread until the stream is
 * over, so most cases read the recorder right after it returns; the case that disconnects from
 * outside runs it on a second thread and waits for body text first. The statuses seen are 0 once
 * the connection is open, then 1 when the server ends the answer or 2 on failure. A disconnect
 * asked for by the client adds none.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "middleware/push/KLPersistentConnection.h"
#include "platform/net/LoopbackServer.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::LoopbackServer;
using platform::base::ErrorPtr;

// Records what a connection reports, from its thread.
class Recorder : public KLPersistentConnectionProtocol {
 public:
  // Called on the connection's thread for each piece of body; set it before `connect`, since no
  // lock guards it.
  std::function<void(KLPersistentConnection&, const std::string&)> onData;

  // Stores an entry in both lists on each call, null errors included, so the last error belongs to
  // the last status.
  void connectionStatus(KLPersistentConnection&, std::uint64_t status, ErrorPtr error) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
    errors_.push_back(std::move(error));
    changed_.notify_all();
  }
  void didReceiveResponseData(KLPersistentConnection& connection, const platform::base::Any::Data& data) override {
    const std::string text(data.begin(), data.end());
    {
      // The lock covers this block only. `onData` runs after its release, so a callback may use
      // the recorder's getters without deadlocking on the non-recursive mutex.
      std::lock_guard lock(mutex_);
      EXPECT_LE(data.size(), KLPersistentConnection::kReadSize);
      body_ += text;
      changed_.notify_all();
    }
    if (onData) onData(connection, text);
  }

  // The getters return copies taken under the lock, so a test never reads a list while the
  // connection's thread appends to it.
  std::vector<std::uint64_t> statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  ErrorPtr lastError() const {
    std::lock_guard lock(mutex_);
    return errors_.empty() ? nullptr : errors_.back();
  }
  std::string body() const {
    std::lock_guard lock(mutex_);
    return body_;
  }
  // Searches the whole body gathered so far, so text split over several pieces is found and text
  // already there returns at once. False after 20 seconds without it.
  bool waitForBody(const std::string& text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return body_.find(text) != std::string::npos; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint64_t> statuses_;
  std::vector<ErrorPtr> errors_;
  std::string body_;
};

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

// Frames data as one HTTP chunk with its size in hexadecimal: 10000 bytes get the header 2710.
// Empty data would give size 0, which is the chunk that ends a body.
std::string chunk(const std::string& data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + data + "\r\n";
}

struct Fixture {
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  std::shared_ptr<KLPersistentConnection> make(const std::string& url) {
    // Each connection carries this one header, which the exact request text below expects.
    auto connection = KLPersistentConnection::initWithUrl(url, platform::base::Dictionary{{"Authorization", "OAuth k=\"v\""}});
    connection->setDelegate(recorder);
    return connection;
  }
};

TEST(PersistentConnectionTest, SendsExactlyTheRequestAndReadsTheChunkedBody) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    c.readRequest();
    c.send(kChunkedHead + chunk("[{\"a\":1}]") + "0\r\n\r\n");
  });
  Fixture f;
  // The escaped plus sign must reach the server as %2B; decoding the address on the way would
  // change the token.
  const std::string url = server.url("/sub?type=nginxstream&takeover=true&channel=tok%2B1");
  auto connection = f.make(url);
  const std::string expected =
      "GET /sub?type=nginxstream&takeover=true&channel=tok%2B1 HTTP/1.1\r\n"
      "Authorization: OAuth k=\"v\"\r\n"
      "Connection: keep-alive\r\n"
      "Host: " + server.hostField() + "\r\n"
      "\r\n";
  EXPECT_EQ(connection->requestMessage(), expected);

  // Created before `connect`, so that the disconnect line is captured.
  platform::testing::LogCapture log;
  connection->connect();
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0], expected);
  EXPECT_EQ(f.recorder->statuses(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(f.recorder->body(), "[{\"a\":1}]");
  EXPECT_FALSE(connection->isRunLoop());
  EXPECT_FALSE(connection->hasStreams());
  EXPECT_EQ(log.count("Persistent connection disconnected."), 1u);
}

TEST(PersistentConnectionTest, HostFieldNamesTheSchemesPortWhenTheAddressHasNone) {
  Fixture f;
  // Neither address is contacted: the request text is available without connecting.
  EXPECT_NE(f.make("http://push.example/sub")->requestMessage().find("\r\nHost: push.example:80\r\n"), std::string::npos);
  EXPECT_NE(f.make("https://push.example/sub")->requestMessage().find("\r\nHost: push.example:443\r\n"),
            std::string::npos);
}

struct WireCase {
  const char* name;
  std::vector<std::string> writes;  // what the server writes, one send each
  bool close;                       // the server closes after its writes
  std::string body;                 // what the delegate must receive
  std::vector<std::uint64_t> statuses;
  long errorCode;                   // of the last status when it is 2
};

// Test names and failures show the case's name.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class PersistentConnectionWireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(PersistentConnectionWireTest, DecodesTheAnswerWhateverItsWrites) {
  const WireCase& c = GetParam();
  LoopbackServer server([&c](LoopbackServer::Connection& conn) {
    conn.readRequest();
    // Separate sends vary the cuts, but TCP may still join them, so a row must hold for whatever
    // reads result.
    for (const auto& piece : c.writes) conn.send(piece);
    // With `close` false the server keeps its end open until the client closes. The failing rows
    // therefore show that the client gives up by itself; one that waited for more bytes would
    // never return from `connect`.
    if (!c.close) conn.waitUntilClosed();
  });
  Fixture f;
  auto connection = f.make(server.url("/sub"));
  connection->connect();
  EXPECT_EQ(f.recorder->body(), c.body);
  EXPECT_EQ(f.recorder->statuses(), c.statuses);
  if (c.statuses.back() == KLPersistentConnectionStatusFailed) {
    ASSERT_TRUE(f.recorder->lastError());
    EXPECT_EQ(f.recorder->lastError()->domain(), KLPersistentConnection::kKolStreamErrorDomain);
    EXPECT_EQ(f.recorder->lastError()->code(), c.errorCode);
    EXPECT_TRUE(f.recorder->lastError()->userInfo().empty());
  }
}

const std::string kTwo = "[{\"type\":\"Generic\",\"body\":{\"bodyString\":\"Hello\"}}]";
const std::string kBig(10000, 'x');  // more than two reads' worth

// In the first row even the chunk size is cut: "1" and "4" join to hexadecimal 14, the 20 bytes of
// the body. A drop without the last chunk still ends with status 1, and keeps what arrived. The
// 401 row delivers no body, only its code, while "zz" is no hexadecimal size and the SSH banner no
// status line, so both give -1. Without a length or chunking, the body runs until the server
// closes.
INSTANTIATE_TEST_SUITE_P(
    Answers, PersistentConnectionWireTest,
    ::testing::Values(
        WireCase{"HeadAndChunkHeadersCutAnywhere",
                 {"HTTP/1.1 20", "0 OK\r\nTransfer-Enc", "oding: chunked\r\n\r", "\n1", "4\r\n[{\"type\":\"Gen",
                  "eric\"}]\r", "\n", "0\r\n\r\n"},
                 true, "[{\"type\":\"Generic\"}]", {0, 1}, 0},
        WireCase{"SeveralChunksInOneWrite", {kChunkedHead + chunk(kTwo) + chunk(kTwo) + chunk("\n") + "0\r\n\r\n"},
                 true, kTwo + kTwo + "\n", {0, 1}, 0},
        WireCase{"ChunkLargerThanOneRead", {kChunkedHead + chunk(kBig), "0\r\n\r\n"}, true, kBig, {0, 1}, 0},
        WireCase{"ServerDropsWithoutTheLastChunk", {kChunkedHead + chunk("[1]")}, true, "[1]", {0, 1}, 0},
        WireCase{"ErrorStatusFailsWithItsCode",
                 {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 13\r\n\r\n{\"errors\":[]}"}, false, "", {0, 2}, 401},
        WireCase{"BrokenChunkFailsAsUnparsable", {kChunkedHead + "zz\r\nabc\r\n"}, false, "", {0, 2}, -1},
        WireCase{"NotHttpFailsAsUnparsable", {"SSH-2.0-OpenSSH_9\r\n"}, false, "", {0, 2}, -1},
        WireCase{"BodyUntilClose", {"HTTP/1.1 200 OK\r\n\r\n[2]", "[3]"}, true, "[2][3]", {0, 1}, 0}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST(PersistentConnectionTest, RefusedConnectionFailsWithTheSocketsCode) {
  // Finds a port where nothing listens: binding to port 0 lets the system pick a free one,
  // `getsockname` reads it back, and closing the socket without ever listening leaves connections
  // to it refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);

  Fixture f;
  platform::testing::LogCapture log;
  f.make("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/sub")->connect();
  // No 0 comes first, because the connection was never open.
  EXPECT_EQ(f.recorder->statuses(), (std::vector<std::uint64_t>{2}));
  ASSERT_TRUE(f.recorder->lastError());
  EXPECT_EQ(f.recorder->lastError()->code(), ECONNREFUSED);
  EXPECT_TRUE(log.contains("Persistent connection disconnected."));
}

TEST(PersistentConnectionTest, DisconnectFromAnotherThreadEndsTheReadAtOnceWithoutAReport) {
  // Set by the server's handler once it sees the client close; declared before the server, so it
  // is destroyed after it.
  std::promise<void> clientClosed;
  auto closedSeen = clientClosed.get_future();
  LoopbackServer server([&](LoopbackServer::Connection& c) {
    c.readRequest();
    c.send(kChunkedHead + chunk("[1]"));
    c.waitUntilClosed();
    clientClosed.set_value();
  });
  Fixture f;
  auto connection = f.make(server.url("/sub"));
  platform::testing::LogCapture log;
  std::thread owner([&] { connection->connect(); });
  // Once the text has arrived the connection is open and the server sends nothing more, so the
  // disconnect has to end a stream that would otherwise stay idle.
  ASSERT_TRUE(f.recorder->waitForBody("[1]"));
  EXPECT_TRUE(connection->isRunLoop());
  EXPECT_TRUE(connection->hasStreams());
  connection->disconnect();
  // `connect` must have returned before the final state is read.
  owner.join();
  EXPECT_EQ(f.recorder->statuses(), (std::vector<std::uint64_t>{0}));
  EXPECT_FALSE(connection->isRunLoop());
  EXPECT_FALSE(connection->hasStreams());
  EXPECT_EQ(log.count("Persistent connection disconnected."), 1u);
  // The server sees the close while it is still running.
  EXPECT_EQ(closedSeen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(PersistentConnectionTest, DisconnectFromADelegateCallStopsBeforeTheNextRead) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    c.readRequest();
    c.send(kChunkedHead + chunk("[1]"));
    c.waitUntilClosed();
  });
  Fixture f;
  // Runs on the thread that is inside `connect`, so `disconnect` must not wait here for the read
  // loop to finish: it would wait for itself.
  f.recorder->onData = [](KLPersistentConnection& connection, const std::string&) { connection.disconnect(); };
  auto connection = f.make(server.url("/sub"));
  connection->connect();  // returns: the close asked for from its own thread
  EXPECT_EQ(f.recorder->statuses(), (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(connection->isDisconnectRequested());
  EXPECT_FALSE(connection->isRunLoop());
}

TEST(PersistentConnectionTest, DisconnectBeforeConnectOpensNothing) {
  LoopbackServer server([](LoopbackServer::Connection& c) { c.readRequest(); });
  Fixture f;
  auto connection = f.make(server.url("/sub"));
  // The request to disconnect is remembered: the later `connect` returns without opening a socket
  // or reporting a status.
  connection->disconnect();
  connection->connect();
  EXPECT_TRUE(f.recorder->statuses().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(connection->isRunLoop());
}

}  // namespace
}  // namespace lumidor
