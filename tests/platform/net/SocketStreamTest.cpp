/*
 * Exercises SocketStream against real loopback sockets: a full exchange, a refused connection, an
 * interrupt from another thread and a TLS open against a plain-text server. The peer runs on
 * LoopbackServer's own threads, and its connection is closed when the handler returns, which is
 * what the client sees as End.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/net/LoopbackServer.h"
#include "platform/net/SocketStream.h"

namespace platform::net {
namespace {

using lumidor_test::LoopbackServer;

// A port nothing listens on: bound, then closed.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Joins the bytes of successive reads until one reports a status other than Data, and passes that
// status out so a test can tell End from another outcome.
std::string readAll(SocketStream& stream, SocketStream::ReadStatus* last) {
  std::string out;
  // Smaller than the answer on purpose of the loop: 34 bytes need at least five reads of 7.
  char buffer[7];
  for (;;) {
    std::size_t count = 0;
    const auto status = stream.read(buffer, sizeof buffer, &count, nullptr);
    if (status != SocketStream::ReadStatus::Data) {
      *last = status;
      return out;
    }
    out.append(buffer, count);
  }
}

TEST(SocketStreamTest, WritesAndReadsUntilThePeerEnds) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    c.readRequest();
    c.send("HTTP/1.1 200 OK\r\n\r\nsome body bytes");
  });
  SocketStream stream;
  base::ErrorPtr error;
  ASSERT_TRUE(stream.open("127.0.0.1", server.port(), false, &error)) << (error ? error->localizedDescription() : "");
  EXPECT_TRUE(stream.isOpen());
  ASSERT_TRUE(stream.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &error));
  SocketStream::ReadStatus last{};
  EXPECT_EQ(readAll(stream, &last), "HTTP/1.1 200 OK\r\n\r\nsome body bytes");
  EXPECT_EQ(last, SocketStream::ReadStatus::End);
  // The server records a request before its handler replies, so this is already true here; it
  // guards the [0] below.
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0], "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  stream.close();
  EXPECT_FALSE(stream.isOpen());
}

TEST(SocketStreamTest, RefusedConnectionReportsTheSystemError) {
  SocketStream stream;
  base::ErrorPtr error;
  EXPECT_FALSE(stream.open("127.0.0.1", closedPort(), false, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kPOSIXErrorDomain);
  EXPECT_EQ(error->code(), ECONNREFUSED);
  EXPECT_FALSE(stream.isOpen());
}

TEST(SocketStreamTest, InterruptWakesABlockedReadAndEndsLaterCalls) {
  LoopbackServer server([](LoopbackServer::Connection& c) { c.waitUntilClosed(); });
  SocketStream stream;
  ASSERT_TRUE(stream.open("127.0.0.1", server.port(), false, nullptr));
  // Starts as Data, so Interrupted below can come from nothing but the read.
  SocketStream::ReadStatus status = SocketStream::ReadStatus::Data;
  std::thread reader([&] {
    char buffer[16];
    std::size_t count = 0;
    status = stream.read(buffer, sizeof buffer, &count, nullptr);
  });
  // The reader may not have reached read() yet. Both orders must give Interrupted, since an
  // interrupt also holds for calls made after it.
  stream.interrupt();
  reader.join();
  EXPECT_EQ(status, SocketStream::ReadStatus::Interrupted);
  EXPECT_TRUE(stream.isInterrupted());
  base::ErrorPtr error;
  EXPECT_FALSE(stream.write("x", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), ECANCELED);
  // The owner closes; the server then sees the end.
  stream.close();
}

TEST(SocketStreamTest, TlsHandshakeWithAPlainServerFails) {
  LoopbackServer server([](LoopbackServer::Connection& c) {
    // The TCP connection succeeds, but the client gets HTTP text where it expects a handshake
    // record, so open has to fail as a whole.
    c.send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  });
  SocketStream stream;
  base::ErrorPtr error;
  EXPECT_FALSE(stream.open("127.0.0.1", server.port(), true, &error));
  ASSERT_TRUE(error);
  EXPECT_FALSE(stream.isOpen());
}

}  // namespace
}  // namespace platform::net
