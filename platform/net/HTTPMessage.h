#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URL.h"

namespace platform::net {

// An HTTP/1.1 request message written by hand, for streams that do not go
// through a URL session: the request line names the URL's path and query,
// then the header fields in the order they were set, an empty line and the
// body.
class HTTPRequestMessage {
 public:
  HTTPRequestMessage(std::string method, URL url);

  const std::string& method() const { return method_; }
  const URL& url() const { return url_; }
  const HTTPHeaderFields& headerFields() const { return headers_; }
  // Replaces a field of that name in its place, or appends one.
  void setHeaderField(std::string_view name, std::string_view value);
  void setBody(std::string body) { body_ = std::move(body); }

  // "GET /path?query HTTP/1.1\r\nName: value\r\n...\r\n\r\n" and the body.
  std::string serialized() const;

 private:
  std::string method_;
  URL url_;
  HTTPHeaderFields headers_;
  std::string body_;
};

// Reads an HTTP/1.1 response from a byte stream that arrives in pieces of
// any size: the status line and header fields, then the body, undoing
// chunked transfer coding (chunk extensions and trailer fields allowed), or
// up to Content-Length, or up to the end of the connection. Interim 1xx
// answers are skipped. Body bytes are handed out as soon as they arrive, so
// a stream that never ends is read as it goes.
class HTTPResponseDecoder {
 public:
  // Limits that keep a faulty peer from growing the buffers without end.
  static constexpr std::size_t kMaxHeadSize = 64 * 1024;
  static constexpr std::size_t kMaxLineSize = 8 * 1024;

  // Adds bytes; decoded body bytes are appended to `body`. False once the
  // response is malformed (see failureReason); further bytes are ignored.
  // Bytes after a complete response are ignored as well.
  bool feed(std::string_view bytes, std::string& body);
  // The connection ended. True when that is a proper end of the response
  // (a body that runs to the close, or a response already complete).
  bool finish();

  bool headReceived() const { return state_ != State::StatusLine && state_ != State::Headers; }
  int statusCode() const { return status_; }
  const std::string& reasonPhrase() const { return reason_; }
  const HTTPHeaderFields& headerFields() const { return headers_; }
  bool isChunked() const { return chunked_; }
  // The whole body has arrived (last chunk and trailers, or Content-Length).
  bool isComplete() const { return state_ == State::Complete; }
  bool hasFailed() const { return state_ == State::Failed; }
  const std::string& failureReason() const { return failure_; }

 private:
  enum class State { StatusLine, Headers, ChunkSize, ChunkData, ChunkDataEnd, Trailers, LengthBody, CloseBody,
                     Complete, Failed };

  bool fail(std::string reason);
  // Takes one CRLF-ended line from the buffer; false when none is whole yet.
  bool takeLine(std::string& line);
  bool headLine(const std::string& line);
  bool startBody();

  State state_ = State::StatusLine;
  std::string buffer_;
  std::size_t headSize_ = 0;
  int status_ = 0;
  std::string reason_;
  HTTPHeaderFields headers_;
  bool chunked_ = false;
  std::uint64_t remaining_ = 0;
  std::string failure_;
};

}  // namespace platform::net
