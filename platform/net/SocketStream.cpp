/*
 * Runs a blocking client stream over a non-blocking socket, plain or through OpenSSL. Reads,
 * writes and the TLS handshake share one pattern: try the call, and if it would block, let
 * Impl::waitFor poll the socket together with an eventfd, then try again. tlsRetry turns OpenSSL's
 * result codes into that wait or into a final status. interrupt() sets an atomic flag and signals
 * the eventfd, which ends a poll in progress. The flag is not cleared again, so after an interrupt
 * a stream can only be closed. Extra trusted certificates are process-wide and are read at each
 * handshake.
 */
#include "platform/net/SocketStream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform::net {

namespace {

// Guards gAdditionalTrust, which handshakes read on their streams' threads while
// setAdditionalTrustedCertificates may replace it from another.
std::mutex gTrustMutex;
std::string gAdditionalTrust;

base::ErrorPtr posixError(int code) { return base::Error::make(kPOSIXErrorDomain, code); }
base::ErrorPtr sslError(long code) { return base::Error::make(kStreamErrorDomainSSL, code); }

// TLS writes go through write(2), which raises SIGPIPE on a connection the
// peer has closed. The signal is held back on this thread for the call and
// a pending one is taken away, so the failure shows up as EPIPE only.
class SigPipeGuard {
 public:
  // Notes whether a SIGPIPE was already pending before blocking it. The destructor must leave such
  // a signal alone, because it was not raised by the guarded call.
  SigPipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigPipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        // A zero timeout makes sigtimedwait collect the signal without waiting. This has to happen
        // before the old mask comes back, since unblocking a pending SIGPIPE would deliver it.
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigPipeGuard(const SigPipeGuard&) = delete;
  SigPipeGuard& operator=(const SigPipeGuard&) = delete;

 private:
  sigset_t pipe_{}, old_{};
  bool wasPending_ = false;
};

bool isAddressLiteral(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// Reads certificates one after another until the PEM reader finds no more. The store is borrowed
// from the context and is not freed here, while each certificate is freed because the store holds
// its own reference. The BIO reads `pem` in place, so the text must stay unchanged until BIO_free.
// True for empty text or when at least one certificate was read.
bool addTrustedCertificates(SSL_CTX* ctx, const std::string& pem) {
  if (pem.empty()) return true;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  bool any = false;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
    any = true;
  }
  ERR_clear_error();  // the end of the PEM text reads as an error
  BIO_free(bio);
  return any;
}

}  // namespace

// Outcome of Impl::waitFor. Failed means poll itself failed; a socket error counts as Ready, so
// that the next call on the socket reports it.
enum class Wait { Ready, Interrupted, Failed };

// State behind the stream. A negative `fd` means closed, and `ssl` is set only for a TLS stream,
// which is how read and write choose their path. Apart from `interrupted` and `wake`, everything
// here belongs to the owner's thread.
struct SocketStream::Impl {
  int fd = -1;
  int wake = -1;
  std::atomic<bool> interrupted{false};
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;

  // Waits until the socket is ready for `events`, or interrupt() is called.
  Wait waitFor(short events, int* failure) {
    for (;;) {
      // Checking the flag first catches an interrupt made before the wait. One that arrives
      // between this check and poll has the eventfd to rely on: it is not drained, so it stays
      // readable and poll returns at once.
      if (interrupted) return Wait::Interrupted;
      pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
      const int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        *failure = errno;
        return Wait::Failed;
      }
      if (interrupted || (fds[1].revents & POLLIN)) return Wait::Interrupted;
      // Errors and hang-ups are reported by the call that follows.
      if (fds[0].revents) return Wait::Ready;
    }
  }

  // Interprets a TLS call's failure: answers the event to wait for, or
  // fills `status`/`error` and answers 0.
  short tlsRetry(int result, bool reading, ReadStatus* status, base::ErrorPtr* error) {
    // Must directly follow the TLS call on the same thread, because SSL_get_error also looks at
    // that thread's error queue. Callers clear the queue before each call so that an old entry is
    // not taken for this one's failure.
    const int code = SSL_get_error(ssl, result);
    switch (code) {
      // The event need not match the direction of the call: SSL_write may have to read a protocol
      // message first, and SSL_read may have to write one. Callers therefore wait for the event
      // answered here.
      case SSL_ERROR_WANT_READ:
        return POLLIN;
      case SSL_ERROR_WANT_WRITE:
        return POLLOUT;
      case SSL_ERROR_ZERO_RETURN:
        *status = ReadStatus::End;
        return 0;
      case SSL_ERROR_SYSCALL: {
        const int saved = errno;
        if (reading && saved == 0) {
          // The peer closed the connection without the TLS goodbye.
          *status = ReadStatus::End;
          return 0;
        }
        *status = ReadStatus::Failed;
        // EIO stands in when errno is 0, so a failure does not carry the code for success.
        base::setError(error, posixError(saved != 0 ? saved : EIO));
        return 0;
      }
      default: {
        // Where the library defines this reason code, a connection closed without the TLS goodbye
        // arrives as a queued error and not as a system call failure. Both forms end as End when
        // reading.
        const unsigned long queued = ERR_peek_error();
#ifdef SSL_R_UNEXPECTED_EOF_WHILE_READING
        if (reading && ERR_GET_LIB(queued) == ERR_LIB_SSL &&
            ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
          ERR_clear_error();
          *status = ReadStatus::End;
          return 0;
        }
#endif
        (void)queued;
        ERR_clear_error();
        *status = ReadStatus::Failed;
        base::setError(error, sslError(kStreamSSLErrorProtocol));
        return 0;
      }
    }
  }

  // Builds a context and session for the connected `fd` and drives SSL_connect to its end. On
  // failure `ctx` and `ssl` may be left set; open() then calls close(), which frees them.
  bool handshake(const std::string& host, base::ErrorPtr* error) {
    ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
      base::setError(error, sslError(kStreamSSLErrorProtocol));
      return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    {
      // The lock covers the whole parse, since the certificates are read straight from the shared
      // string.
      std::lock_guard lock(gTrustMutex);
      addTrustedCertificates(ctx, gAdditionalTrust);
    }
    // A client context does not verify by default; with SSL_VERIFY_PEER an untrusted chain or a
    // wrong name makes SSL_connect fail.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    ssl = SSL_new(ctx);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
      base::setError(error, sslError(kStreamSSLErrorProtocol));
      return false;
    }
    // Lets a repeated SSL_write pass its data at a different address, as long as the content is
    // the same.
    SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A literal address is matched against the certificate's IP entries. Server name indication
    // carries DNS names only, so it is sent just for the other case.
    if (isAddressLiteral(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl, host.c_str());
      SSL_set1_host(ssl, host.c_str());
    }
    for (;;) {
      ERR_clear_error();
      int result;
      {
        SigPipeGuard guard;
        result = SSL_connect(ssl);
      }
      if (result == 1) return true;
      // Looked at before tlsRetry, which would report a rejected certificate as a general protocol
      // failure. While the handshake merely waits for data the result is still X509_V_OK and the
      // loop goes on.
      if (SSL_get_verify_result(ssl) != X509_V_OK) {
        ERR_clear_error();
        base::setError(error, sslError(kStreamSSLErrorCertChainInvalid));
        return false;
      }
      ReadStatus status = ReadStatus::Failed;
      const short event = tlsRetry(result, false, &status, error);
      if (event == 0) return false;
      int failure = 0;
      const Wait w = waitFor(event, &failure);
      if (w == Wait::Interrupted) {
        base::setError(error, posixError(ECANCELED));
        return false;
      }
      if (w == Wait::Failed) {
        base::setError(error, posixError(failure));
        return false;
      }
    }
  }
};

SocketStream::SocketStream() : impl_(std::make_unique<Impl>()) {
  // Created once and kept across close() and open(), so interrupt() can use it whether or not a
  // connection exists.
  impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// interrupt() must not run at the same time as destruction, as it uses the eventfd closed here.
SocketStream::~SocketStream() {
  close();
  if (impl_->wake >= 0) ::close(impl_->wake);
}

// Tries the resolved addresses in order until one connects, then adds TLS if asked. A connection
// that is still open is closed first.
bool SocketStream::open(const std::string& host, int port, bool secure, base::ErrorPtr* error) {
  close();
  if (impl_->interrupted) {
    base::setError(error, posixError(ECANCELED));
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
    // getaddrinfo codes are not errno values, hence their own domain.
    base::setError(error, base::Error::make(kStreamErrorDomainNetDB, r));
    return false;
  }
  // Each failed address overwrites this, so the caller sees the error of the last one tried.
  int lastError = ECONNREFUSED;
  for (addrinfo* a = found; a && impl_->fd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    int r;
    do {
      r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && errno == EINPROGRESS) {
      // waitFor polls impl_->fd, so the candidate is lent to it for the wait. Resetting it to -1
      // afterwards keeps the loop going if this address fails.
      impl_->fd = fd;
      int failure = 0;
      const Wait w = impl_->waitFor(POLLOUT, &failure);
      impl_->fd = -1;
      if (w == Wait::Interrupted) {
        ::close(fd);
        ::freeaddrinfo(found);
        base::setError(error, posixError(ECANCELED));
        return false;
      }
      // Writability only says that the connection attempt has finished; SO_ERROR holds its
      // outcome. Starting from `failure` lets a failed poll take the same path: a refused
      // connection gives ECONNREFUSED, r becomes -1 and the next address is tried.
      int soError = failure;
      socklen_t length = sizeof soError;
      if (w == Wait::Ready) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
      r = soError == 0 ? 0 : -1;
      if (r < 0) errno = soError;
    }
    if (r < 0) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    impl_->fd = fd;
  }
  ::freeaddrinfo(found);
  if (impl_->fd < 0) {
    base::setError(error, posixError(lastError));
    return false;
  }
  // Sends small writes at once instead of holding them back until earlier data is acknowledged.
  const int on = 1;
  ::setsockopt(impl_->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (secure && !impl_->handshake(host, error)) {
    close();
    return false;
  }
  return true;
}

bool SocketStream::write(std::string_view bytes, base::ErrorPtr* error) {
  if (impl_->fd < 0) {
    base::setError(error, posixError(ENOTCONN));
    return false;
  }
  // Counts the bytes accepted so far. If send takes 4 of 10 bytes, the next round offers the
  // remaining 6. After a failure some bytes may already have gone out, and the caller is not told
  // how many.
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (impl_->interrupted) {
      base::setError(error, posixError(ECANCELED));
      return false;
    }
    short event = 0;
    if (impl_->ssl) {
      ERR_clear_error();
      int result;
      {
        SigPipeGuard guard;
        result = SSL_write(impl_->ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
      }
      if (result > 0) {
        done += static_cast<std::size_t>(result);
        continue;
      }
      ReadStatus status = ReadStatus::Failed;
      event = impl_->tlsRetry(result, false, &status, error);
      if (event == 0) {
        // tlsRetry sets no error for End, so a peer that has ended the TLS session is reported as
        // EPIPE, like a closed plain connection.
        if (status == ReadStatus::End) base::setError(error, posixError(EPIPE));
        return false;
      }
    } else {
      // MSG_NOSIGNAL suppresses SIGPIPE for this call, so the plain path needs no SigPipeGuard.
      const ssize_t n = ::send(impl_->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        base::setError(error, posixError(errno));
        return false;
      }
      event = POLLOUT;
    }
    int failure = 0;
    const Wait w = impl_->waitFor(event, &failure);
    if (w != Wait::Ready) {
      base::setError(error, posixError(w == Wait::Interrupted ? ECANCELED : failure));
      return false;
    }
  }
  return true;
}

// Answers with the first bytes available, which may be fewer than `capacity`. Pass a capacity
// above zero: recv answers 0 for an empty buffer, which reads as End. Interrupted leaves `error`
// untouched.
SocketStream::ReadStatus SocketStream::read(char* buffer, std::size_t capacity, std::size_t* count,
                                            base::ErrorPtr* error) {
  *count = 0;
  if (impl_->fd < 0) {
    base::setError(error, posixError(ENOTCONN));
    return ReadStatus::Failed;
  }
  for (;;) {
    if (impl_->interrupted) return ReadStatus::Interrupted;
    short event = POLLIN;
    if (impl_->ssl) {
      ERR_clear_error();
      int result;
      {
        SigPipeGuard guard;
        // Tried before any wait, because OpenSSL may hold bytes it has already taken off the
        // socket, and poll cannot see those.
        result = SSL_read(impl_->ssl, buffer, static_cast<int>(capacity));
      }
      if (result > 0) {
        *count = static_cast<std::size_t>(result);
        return ReadStatus::Data;
      }
      ReadStatus status = ReadStatus::Failed;
      event = impl_->tlsRetry(result, true, &status, error);
      if (event == 0) return status;
    } else {
      const ssize_t n = ::recv(impl_->fd, buffer, capacity, 0);
      if (n > 0) {
        *count = static_cast<std::size_t>(n);
        return ReadStatus::Data;
      }
      if (n == 0) return ReadStatus::End;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        base::setError(error, posixError(errno));
        return ReadStatus::Failed;
      }
    }
    int failure = 0;
    const Wait w = impl_->waitFor(event, &failure);
    if (w == Wait::Interrupted) return ReadStatus::Interrupted;
    if (w == Wait::Failed) {
      base::setError(error, posixError(failure));
      return ReadStatus::Failed;
    }
  }
}

// The goodbye needs the socket, so TLS is taken down before the descriptor is closed. Each handle
// is reset once released, which makes a second call do nothing. The interrupt flag is kept.
void SocketStream::close() {
  if (impl_->ssl) {
    {
      SigPipeGuard guard;
      // One attempt at the goodbye; a peer that is gone is not waited for.
      if (impl_->fd >= 0) SSL_shutdown(impl_->ssl);
    }
    ERR_clear_error();
    SSL_free(impl_->ssl);
    impl_->ssl = nullptr;
  }
  if (impl_->ctx) {
    SSL_CTX_free(impl_->ctx);
    impl_->ctx = nullptr;
  }
  if (impl_->fd >= 0) {
    ::shutdown(impl_->fd, SHUT_RDWR);
    ::close(impl_->fd);
    impl_->fd = -1;
  }
}

bool SocketStream::isOpen() const { return impl_->fd >= 0; }

void SocketStream::interrupt() {
  // Set before the eventfd is signalled, so a thread woken by it also finds the flag set.
  impl_->interrupted = true;
  if (impl_->wake >= 0) {
    const std::uint64_t one = 1;
    // The result can be ignored: a non-blocking eventfd refuses the write only when its counter is
    // full, and then it is readable already.
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake, &one, sizeof one);
  }
}

bool SocketStream::isInterrupted() const { return impl_->interrupted; }

// Replaces the earlier text instead of adding to it. Streams already connected keep the trust
// store built at their handshake.
void SocketStream::setAdditionalTrustedCertificates(std::string pem) {
  std::lock_guard lock(gTrustMutex);
  gAdditionalTrust = std::move(pem);
}

}  // namespace platform::net
