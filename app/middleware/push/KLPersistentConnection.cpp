/*
 * Runs one streaming HTTP GET on the thread that calls connect(), from opening the socket to
 * closing it. Body bytes go through the decoder to deliver(), while the opening, the end and
 * failures go through stream() to report(). The mutex guards the socket pointer, the delegate and
 * the state flags, and is released before any socket or delegate call, so a delegate may call back
 * into the connection. The atomic disconnect flag is the other shared state: once set, it silences
 * both report() and deliver().
 */
#include "middleware/push/KLPersistentConnection.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/KLLogger.h"
#include "platform/base/Format.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/SocketStream.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;
namespace net = platform::net;

namespace {

std::string lowered(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool isSecure(const net::URL& url) { return lowered(url.scheme()) == "https"; }

}  // namespace

std::shared_ptr<KLPersistentConnection> KLPersistentConnection::initWithUrl(const std::string& url,
                                                                           const platform::base::Dictionary& requestHeaders) {
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<KLPersistentConnection>(new KLPersistentConnection(net::URL::parse(url), requestHeaders));
}

KLPersistentConnection::KLPersistentConnection(std::optional<net::URL> url, platform::base::Dictionary headers)
    : url_(std::move(url)), headers_(std::move(headers)) {}

KLPersistentConnection::~KLPersistentConnection() = default;

int KLPersistentConnection::portOf(const net::URL& url) {
  // An address without a port is reached on its scheme's own port, and the
  // Host field names that port.
  if (url.port()) return *url.port();
  return isSecure(url) ? 443 : 80;
}

std::string KLPersistentConnection::requestMessage() const {
  if (!url_) return {};
  net::HTTPRequestMessage message("GET", *url_);
  for (const auto& [name, value] : headers_) message.setHeaderField(name, value.stringValue());
  message.setHeaderField("Connection", "keep-alive");
  // The port is written even when the URL has none: an https URL gives host:443, an http one
  // host:80.
  message.setHeaderField("Host", platform::base::format("%@:%@", url_->host(), std::to_string(portOf(*url_))));
  return message.serialized();
}

bool KLPersistentConnection::isRunLoop() const {
  std::lock_guard lock(mutex_);
  return isRunLoop_;
}

bool KLPersistentConnection::hasStreams() const {
  std::lock_guard lock(mutex_);
  return stream_ != nullptr;
}

std::weak_ptr<KLPersistentConnectionProtocol> KLPersistentConnection::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void KLPersistentConnection::setDelegate(std::weak_ptr<KLPersistentConnectionProtocol> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void KLPersistentConnection::connect() {
  std::shared_ptr<net::SocketStream> socket;
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    stream_ = std::make_shared<net::SocketStream>();
    socket = stream_;
    isRunLoop_ = true;
  }
  // A disconnect that came before the socket existed still counts.
  if (disconnectRequested_) socket->interrupt();

  // An unusable address fails through the delegate like any other error, so the caller needs no
  // separate check.
  if (!url_ || url_->host().empty()) {
    stream(StreamEvent::ErrorOccurred, EINVAL);
    return;
  }
  ErrorPtr error;
  if (!socket->open(url_->host(), portOf(*url_), isSecure(*url_), &error)) {
    // An interrupted open or write was asked for, so it closes without a status; other failures
    // are reported.
    if (socket->isInterrupted()) {
      closeStreams();
    } else {
      stream(StreamEvent::ErrorOccurred, error ? error->code() : 0);
    }
    return;
  }
  stream(StreamEvent::OpenCompleted);
  if (!socket->write(requestMessage(), &error)) {
    if (socket->isInterrupted()) {
      closeStreams();
    } else {
      stream(StreamEvent::ErrorOccurred, error ? error->code() : 0);
    }
    return;
  }

  net::HTTPResponseDecoder decoder;
  bool headChecked = false;
  char buffer[kReadSize];
  for (;;) {
    std::size_t count = 0;
    // Each read starts without an error, so a failure cannot carry the code of an earlier one.
    error.reset();
    switch (socket->read(buffer, sizeof buffer, &count, &error)) {
      case net::SocketStream::ReadStatus::Data: {
        std::string body;
        if (!decoder.feed(std::string_view(buffer, count), body)) {
          KLLog(3, "Push stream answer is malformed: %@", decoder.failureReason());
          stream(StreamEvent::ErrorOccurred, kStreamErrorHTTPParseFailure);
          return;
        }
        // The status is checked once, as soon as the head is whole and before this block's body is
        // delivered. With a 503, the delegate gets error code 503 and no body bytes.
        if (decoder.headReceived() && !headChecked) {
          headChecked = true;
          if (decoder.statusCode() < 200 || decoder.statusCode() > 299) {
            KLLog(3, "Push stream answered with status %ld.", static_cast<long>(decoder.statusCode()));
            stream(StreamEvent::ErrorOccurred, decoder.statusCode());
            return;
          }
        }
        // Delivery comes before the completion check, so a last chunk that arrives together with
        // the end still reaches the delegate ahead of status 1.
        if (!body.empty()) deliver(body);
        if (decoder.isComplete()) {
          stream(StreamEvent::EndEncountered);
          return;
        }
        break;
      }
      case net::SocketStream::ReadStatus::End:
        decoder.finish();
        stream(StreamEvent::EndEncountered);
        return;
      case net::SocketStream::ReadStatus::Failed:
        stream(StreamEvent::ErrorOccurred, error ? error->code() : 0);
        return;
      case net::SocketStream::ReadStatus::Interrupted:
        closeStreams();
        return;
    }
    // A listener may have asked for the close while handling the data.
    if (disconnectRequested_) {
      closeStreams();
      return;
    }
  }
}

void KLPersistentConnection::disconnect() {
  // The flag is set before the pointer is read, while connect() publishes the pointer before it
  // reads the flag. Whichever thread comes second therefore sees the other's write, and the socket
  // is interrupted in either order.
  disconnectRequested_ = true;
  std::shared_ptr<net::SocketStream> socket;
  {
    std::lock_guard lock(mutex_);
    socket = stream_;
  }
  if (socket) socket->interrupt();
}

void KLPersistentConnection::stream(StreamEvent handleEvent, long errorCode) {
  switch (handleEvent) {
    case StreamEvent::OpenCompleted:
      report(KLPersistentConnectionStatusOpened, nullptr);
      break;
    case StreamEvent::EndEncountered:
      // Closing first means the delegate finds hasStreams() and isRunLoop() already false when it
      // hears the status.
      closeStreams();
      report(KLPersistentConnectionStatusEnded, nullptr);
      break;
    case StreamEvent::ErrorOccurred:
      closeStreams();
      report(KLPersistentConnectionStatusFailed, platform::base::Error::make(kKolStreamErrorDomain, errorCode));
      break;
  }
}

void KLPersistentConnection::closeStreams() {
  std::shared_ptr<net::SocketStream> socket;
  {
    std::lock_guard lock(mutex_);
    // The pointer is taken out under the lock and closed outside it, so a second call finds null
    // and closes nothing.
    socket = std::move(stream_);
    stream_.reset();
    isRunLoop_ = false;
  }
  if (socket) socket->close();
  KLLog(1, "Persistent connection disconnected.");
}

void KLPersistentConnection::report(std::uint64_t status, ErrorPtr error) {
  if (disconnectRequested_) return;
  // The locked pointer keeps the delegate alive during the call; if it is already gone, the report
  // is dropped.
  if (auto delegate = this->delegate().lock()) delegate->connectionStatus(*this, status, std::move(error));
}

void KLPersistentConnection::deliver(const std::string& body) {
  if (disconnectRequested_) return;
  if (auto delegate = this->delegate().lock()) {
    delegate->didReceiveResponseData(*this, Any::Data(body.begin(), body.end()));
  }
}

}  // namespace lumidor
