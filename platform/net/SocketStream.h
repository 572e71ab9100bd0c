#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Error.h"

namespace platform::net {

// Error domains of a socket stream: system errors (errno codes), name
// resolution (getaddrinfo codes) and TLS (-9800 protocol failure, -9807
// untrusted certificate chain, as the platform's secure transport numbers them).
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kStreamErrorDomainNetDB = "kCFStreamErrorDomainNetDB";
inline constexpr const char* kStreamErrorDomainSSL = "kCFStreamErrorDomainSSL";
inline constexpr long kStreamSSLErrorProtocol = -9800;
inline constexpr long kStreamSSLErrorCertChainInvalid = -9807;

// A client byte stream to a host and port: plain TCP, or TLS with the
// peer's certificate checked against the system's trust store (and any
// certificates added with setAdditionalTrustedCertificates) and its name or
// address.
//
// One thread owns the stream: it opens, reads, writes and closes it. Any
// other thread may only call interrupt(), which wakes a blocked open, read or
// write at once; from then on they answer Interrupted or fail, and the owner
// closes the stream. Keeping the close on the owner's thread means the
// socket is never released under a call that still uses it.
class SocketStream {
 public:
  enum class ReadStatus {
    Data,         // `count` bytes were read
    End,          // the peer ended the stream
    Failed,       // an error; `error` says which
    Interrupted,  // interrupt() was called
  };

  SocketStream();
  ~SocketStream();
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // Resolves the host, connects and, when `secure`, runs the TLS handshake.
  // Blocks; false with the error when it fails or was interrupted.
  bool open(const std::string& host, int port, bool secure, base::ErrorPtr* error);
  // Writes every byte; false with the error when it fails or was interrupted.
  bool write(std::string_view bytes, base::ErrorPtr* error);
  // Waits for bytes and reads at most `capacity` of them.
  ReadStatus read(char* buffer, std::size_t capacity, std::size_t* count, base::ErrorPtr* error);
  // Closes the connection (a TLS stream says goodbye first); idempotent.
  void close();
  bool isOpen() const;

  // Any thread: wakes the owner and makes every later call end at once.
  void interrupt();
  bool isInterrupted() const;

  // PEM certificates trusted besides the system's, for every TLS stream
  // opened afterwards (a private middleware's own authority; tests).
  static void setAdditionalTrustedCertificates(std::string pem);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
