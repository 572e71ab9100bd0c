#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/net/URL.h"

namespace platform::net {
class SocketStream;
}

namespace lumidor {

class KLPersistentConnection;

// Connection status codes reported to the delegate.
enum KLPersistentConnectionStatus : std::uint64_t {
  KLPersistentConnectionStatusOpened = 0,
  KLPersistentConnectionStatusEnded = 1,
  KLPersistentConnectionStatusFailed = 2,
};

// What a persistent connection tells its delegate, on the connection's own
// thread. Each call names the connection, so a delegate that has already
// replaced or dropped it can tell a late report from a current one.
class KLPersistentConnectionProtocol {
 public:
  virtual ~KLPersistentConnectionProtocol() = default;
  // 0 the stream opened, 1 it ended, 2 it failed (with the error).
  virtual void connectionStatus(KLPersistentConnection& connection, std::uint64_t status,
                                platform::base::ErrorPtr error) = 0;
  // Body bytes of the answer as they arrive (transfer coding undone).
  virtual void didReceiveResponseData(KLPersistentConnection& connection, const platform::base::Any::Data& data) = 0;
};

// One long-lived HTTP/1.1 GET over a socket of its own (TLS when the URL's
// scheme is "https"). connect() holds the calling thread for the whole life
// of the connection: it opens the stream, writes the request, and reads in
// pieces of at most 4096 bytes, decoding the answer's head and its chunked
// (or plain) body and handing the body to the delegate as it comes.
//
// The answer must have a 2xx status; any other fails the connection with
// that status as the error code. The end of the body (the last chunk) or of
// the connection reports status 1; a transport error or a malformed answer
// reports status 2 with a "KolStreamError" error.
//
// disconnect() may come from any thread, also from within a delegate call:
// it only asks the connection's own thread to close the stream (which it
// does at once, even while blocked reading) and no status is reported for
// a close that was asked for.
class KLPersistentConnection {
 public:
  static constexpr std::size_t kReadSize = 4096;
  static constexpr const char* kKolStreamErrorDomain = "KolStreamError";
  // Error code of an answer that is not HTTP or breaks the chunked coding.
  static constexpr long kStreamErrorHTTPParseFailure = -1;

  // The URL made from the string (nothing when it is not one) and the header fields.
  static std::shared_ptr<KLPersistentConnection> initWithUrl(const std::string& url,
                                                             const platform::base::Dictionary& requestHeaders);
  ~KLPersistentConnection();
  KLPersistentConnection(const KLPersistentConnection&) = delete;
  KLPersistentConnection& operator=(const KLPersistentConnection&) = delete;

  // Sends the request and runs the connection on the calling thread until
  // it ends, fails or is disconnected. A connection connects once.
  void connect();
  // Asks the connection to close; any thread.
  void disconnect();

  // The exact request message connect() writes: the request line, then
  // the given header fields, "Connection: keep-alive" and "Host: host:port".
  std::string requestMessage() const;

  bool isRunLoop() const;
  // True once disconnect() was asked for.
  bool isDisconnectRequested() const { return disconnectRequested_; }
  // True while the socket is open (the role of the stream pair).
  bool hasStreams() const;

  std::weak_ptr<KLPersistentConnectionProtocol> delegate() const;
  void setDelegate(std::weak_ptr<KLPersistentConnectionProtocol> delegate);
  const std::optional<platform::net::URL>& url() const { return url_; }
  const platform::base::Dictionary& headers() const { return headers_; }

 private:
  KLPersistentConnection(std::optional<platform::net::URL> url, platform::base::Dictionary headers);

  enum class StreamEvent { OpenCompleted, EndEncountered, ErrorOccurred };
  // The stream's events: the status to report, after closing for an end or
  // an error; nothing when a close was asked for.
  void stream(StreamEvent handleEvent, long errorCode = 0);
  // Closes the socket on this connection's thread and logs it.
  void closeStreams();
  void report(std::uint64_t status, platform::base::ErrorPtr error);
  void deliver(const std::string& body);
  static int portOf(const platform::net::URL& url);

  const std::optional<platform::net::URL> url_;
  const platform::base::Dictionary headers_;

  mutable std::mutex mutex_;
  std::weak_ptr<KLPersistentConnectionProtocol> delegate_;
  std::shared_ptr<platform::net::SocketStream> stream_;
  bool started_ = false;
  bool isRunLoop_ = false;
  std::atomic<bool> disconnectRequested_{false};
};

using KLPersistentConnectionPtr = std::shared_ptr<KLPersistentConnection>;

}  // namespace lumidor
