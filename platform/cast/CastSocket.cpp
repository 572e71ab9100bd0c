/*
 * Runs one TLS connection on a thread of its own. Other threads append encoded frames to outgoing_
 * under the mutex and wake the thread through an eventfd; the thread moves them to its private
 * buffer, writes them, reads what has arrived and hands envelopes to the handlers. The closing_
 * flag silences the handlers and lets the loop end after a limited flush. The socket must be
 * started once, and close joins the thread before the eventfd goes away.
 */
#include "platform/cast/CastSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "platform/dispatch/Dispatch.h"

namespace platform::cast {

base::ErrorPtr castError(long code, const std::string& description) {
  return base::Error::make(kCastErrorDomain, code, description);
}

namespace {

using SteadyClock = std::chrono::steady_clock;
// Raised in start before the thread exists and lowered when run returns, so a thread still
// starting up is counted too.
std::atomic<int> ioThreads{0};

// Tries the resolved addresses in order and returns the first non-blocking socket that connects,
// or -1 with the reason of a failed attempt in failure.
int connectTcp(const std::string& host, int port, const int wakeFd, std::string* failure) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    *failure = std::string("no address for ") + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    if (errno == EINPROGRESS) {
      pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
      // The limit of ten seconds applies to one address, so a host with several may take longer.
      // The wake descriptor is polled too, so that a close need not wait this out.
      int rc = ::poll(p, 2, 10000);
      int soError = 0;
      socklen_t len = sizeof soError;
      // A finished attempt makes the socket writable whether it worked or not; SO_ERROR tells
      // which.
      if (rc > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) &&
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
        break;
      *failure = rc == 0 ? "connection timed out" : std::strerror(soError ? soError : ECONNREFUSED);
    } else {
      *failure = std::strerror(errno);
    }
    ::close(fd);
    // Marks this address as failed, so that running out of addresses returns -1 and not a closed
    // descriptor.
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    // Sends small frames such as heartbeats at once instead of holding them back to be merged with
    // later data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// Heartbeats use the default sender id, not the session's own, because they concern the connection
// as a whole.
std::string heartbeatFrame(const char* type) {
  CastEnvelope ping{kDefaultSenderId, kReceiverId, kNamespaceHeartbeat, false, std::string("{\"type\":\"") + type + "\"}"};
  return encodeFrame(ping);
}

}  // namespace

// Nothing is connected yet; only the eventfd is made, so that wake has a target before start.
CastSocket::CastSocket(std::string host, int port, Handlers handlers, double heartbeatInterval)
    : host_(std::move(host)), port_(port), handlers_(std::move(handlers)), heartbeatInterval_(heartbeatInterval) {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CastSocket::~CastSocket() {
  close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void CastSocket::start() {
  ++ioThreads;
  thread_ = std::thread([this] {
    run();
    --ioThreads;
  });
}

int CastSocket::runningThreads() { return ioThreads.load(); }

void CastSocket::closeLater(std::unique_ptr<CastSocket> socket) {
  if (!socket) return;
  socket->requestClose();
  // A receiver that stopped reading holds the flush for a while: never the
  // caller's thread (the main one) meanwhile.
  std::shared_ptr<CastSocket> held(std::move(socket));
  // The captured pointer keeps the socket alive until the thread is joined. The destructor calls
  // close again, which then finds nothing left to join.
  dispatch::global()->async([held] { held->close(); });
}

// Encoding happens outside the lock; the whole frame is appended under it, so frames from
// different threads cannot mix. Frames queued before the handshake wait in outgoing_.
void CastSocket::send(const CastEnvelope& envelope) {
  std::string frame = encodeFrame(envelope);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outgoing_ += frame;
  }
  wake();
}

void CastSocket::setHeartbeatInterval(double seconds) {
  heartbeatInterval_ = seconds;
  wake();
}

// The eventfd adds up its writes, so several wakes before the thread looks count as one, and a
// wake sent before the poll is not lost.
void CastSocket::wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void CastSocket::requestClose() {
  // The flag is set before the wake, so the thread finds it when it comes round.
  closing_ = true;
  wake();
}

void CastSocket::close() {
  requestClose();
  // Joining is skipped for a socket that was not started or is already joined, and on the I/O
  // thread itself, which would wait for its own end.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CastSocket::run() {
  // A write to a receiver that vanished fails with EPIPE on this thread instead of ending the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::string failure;
  int fd = connectTcp(host_, port_, wakeFd_, &failure);
  if (fd < 0) {
    // No TLS objects exist at this point, so the early return has nothing to free.
    if (!closing_ && handlers_.closed) handlers_.closed(castError(kCastErrorNetwork, failure));
    return;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // What waits to be written grows while a write waits for room: a retry
  // may come from a moved, longer buffer, and a part written counts.
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set_connect_state(ssl);

  base::ErrorPtr error;
  bool handshaken = false;
  bool peerClosed = false;
  FrameReader reader;
  // Private to this thread, so heartbeats can be added without the lock. Frames are appended whole
  // at the end, which keeps a half-written one intact.
  std::string pending;  // bytes taken from outgoing_ not yet written
  auto lastHeard = SteadyClock::now();
  auto lastPing = SteadyClock::now();
  const auto handshakeDeadline = SteadyClock::now() + std::chrono::seconds(10);
  std::optional<SteadyClock::time_point> flushDeadline;
  bool wantWrite = false;

  while (!error && !peerClosed) {
    if (closing_) {
      // Set on the first turn that sees the close, so later turns do not extend the flush.
      if (!flushDeadline)
        flushDeadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(kCloseFlushSeconds));
      std::lock_guard<std::mutex> lock(mutex_);
      // The lock is released at the end of this block; the write step below takes the same mutex
      // again.
      if (outgoing_.empty() && pending.empty()) break;
      if (!handshaken || SteadyClock::now() > *flushDeadline) break;
    }
    if (!handshaken) {
      int rc = SSL_do_handshake(ssl);
      if (rc == 1) {
        handshaken = true;
        // Silence and pings are counted from here, so a slow handshake does not use up the
        // receiver's three intervals.
        lastHeard = lastPing = SteadyClock::now();
        if (handlers_.opened) handlers_.opened();
        continue;
      }
      int e = SSL_get_error(ssl, rc);
      if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
        error = castError(kCastErrorNetwork, "TLS handshake failed");
        break;
      }
      if (SteadyClock::now() > handshakeDeadline) {
        error = castError(kCastErrorTimeout, "TLS handshake timed out");
        break;
      }
      wantWrite = e == SSL_ERROR_WANT_WRITE;
    } else {
      // Heartbeat: ping on time, and give up on a silent receiver.
      const auto interval = std::chrono::duration<double>(heartbeatInterval_.load());
      auto now = SteadyClock::now();
      // With an interval of 5 seconds, more than 15 seconds without a byte ends the connection.
      // Any data counts as a sign of life, not just a PONG.
      if (now - lastHeard > 3 * interval) {
        error = castError(kCastErrorTimeout, "the receiver stopped answering");
        break;
      }
      if (now - lastPing >= interval) {
        pending += heartbeatFrame("PING");
        lastPing = now;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pending += outgoing_;
        outgoing_.clear();
      }
      wantWrite = false;
      while (!pending.empty()) {
        int n = SSL_write(ssl, pending.data(), static_cast<int>(pending.size()));
        if (n > 0) {
          // A write may take just part of the data; the rest stays at the front for the next try.
          pending.erase(0, static_cast<std::size_t>(n));
          continue;
        }
        int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
          wantWrite = e == SSL_ERROR_WANT_WRITE;
          break;
        }
        error = castError(kCastErrorNetwork, "the connection to the receiver was lost");
        break;
      }
      if (error) break;
      // Read what is there, a chunk at a time, cutting frames as they come:
      // a receiver that sends faster than it is read fills its own socket,
      // not this buffer.
      char buffer[16384];
      bool refused = false;
      // A turn reads at most a megabyte, so pings, writes and a close are
      // seen to even while a receiver streams.
      for (int chunks = 0; chunks < 64; ++chunks) {
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n > 0) {
          lastHeard = SteadyClock::now();
          reader.append(std::string_view(buffer, static_cast<std::size_t>(n)));
          while (auto envelope = reader.next()) {
            if (envelope->nameSpace == kNamespaceHeartbeat && envelope->payload.find("\"PING\"") != std::string::npos) {
              // The reply waits in the buffer until the next turn writes it; the check at the end
              // of this turn skips the poll for it.
              pending += heartbeatFrame("PONG");
              continue;
            }
            // While closing, envelopes are still cut from the stream but dropped here.
            if (!closing_ && handlers_.message && !handlers_.message(std::move(*envelope))) {
              refused = true;
              break;
            }
          }
          if (refused || reader.failed()) break;
          continue;
        }
        int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) break;
        if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) peerClosed = true;
        else error = castError(kCastErrorNetwork, "the connection to the receiver was lost");
        break;
      }
      if (refused) error = castError(kCastErrorProtocol, "the receiver sent more than the app can take in");
      if (!error && reader.failed()) error = castError(kCastErrorProtocol, "the receiver sent " + reader.failure());
      if (error || peerClosed) break;
      // Bytes that TLS has already decrypted do not show on the descriptor, so polling now could
      // sleep although there is something to read.
      if ((!pending.empty() && !wantWrite) || SSL_pending(ssl) > 0) continue;
    }
    // SSL_get_error also looks at this thread's error queue, where a leftover entry would make a
    // later harmless result look like a failure.
    ERR_clear_error();
    pollfd p[2] = {{fd, static_cast<short>(POLLIN | (wantWrite || !pending.empty() ? POLLOUT : 0)), 0},
                   {wakeFd_, POLLIN, 0}};
    // Nothing wakes the poll when time runs out, so these limits set how late a ping, a silent
    // receiver or a handshake deadline may be noticed.
    int timeoutMs = handshaken ? 250 : 100;
    ::poll(p, 2, timeoutMs);
    if (p[1].revents & POLLIN) {
      // Reading resets the counter to zero; otherwise the next polls would return at once.
      std::uint64_t count;
      [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
    }
  }
  if (peerClosed && !error) error = castError(kCastErrorNetwork, "the receiver closed the connection");
  // The closing notice is sent just for a session that still works; after an error or the peer's
  // own close it is left out.
  if (handshaken && !peerClosed && !error) SSL_shutdown(ssl);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  ERR_clear_error();
  if (!closing_ && handlers_.closed) handlers_.closed(error ? error : castError(kCastErrorNetwork, "closed"));
}

}  // namespace platform::cast
