/*
 * Writes an HTTP/1.1 request as text and decodes a response with a state machine fed from a byte
 * stream. Incoming bytes collect in one buffer, from which the feed loop takes lines or body data
 * as the current state asks; partial input waits there for the next call. The end of the header
 * fields decides how the body is framed: by chunks, by length or by the close of the connection.
 * In the last case the caller must report the close before the response counts as complete.
 * Malformed input leads to a final failed state.
 */
#include "platform/net/HTTPMessage.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

std::string trimmed(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(start, end - start));
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---- request ----

HTTPRequestMessage::HTTPRequestMessage(std::string method, URL url) : method_(std::move(method)), url_(std::move(url)) {}

void HTTPRequestMessage::setHeaderField(std::string_view name, std::string_view value) { headers_.set(name, value); }

// Writes just the fields that were set, so Host, and Content-Length when there is a body, must
// come from the caller.
std::string HTTPRequestMessage::serialized() const {
  // The request line needs a target even when the path is empty: an empty path with the query a=1
  // gives "/?a=1".
  std::string target = url_.percentEncodedPath().empty() ? "/" : url_.percentEncodedPath();
  if (url_.query()) target += "?" + *url_.query();
  std::string out = method_ + " " + target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers_) out += name + ": " + value + "\r\n";
  out += "\r\n";
  out += body_;
  return out;
}

// ---- response ----

bool HTTPResponseDecoder::fail(std::string reason) {
  // This state is final, since feed refuses bytes from here on. The false result lets callers
  // record the reason and stop in one statement.
  state_ = State::Failed;
  failure_ = std::move(reason);
  buffer_.clear();
  return false;
}

// False has two meanings, no whole line yet or a line over the limit, so the caller must look at
// state_ to tell them apart.
bool HTTPResponseDecoder::takeLine(std::string& line) {
  const std::size_t end = buffer_.find("\r\n");
  if (end == std::string::npos) {
    if (buffer_.size() > kMaxLineSize) return fail("line too long");
    return false;
  }
  if (end > kMaxLineSize) return fail("line too long");
  line.assign(buffer_, 0, end);
  buffer_.erase(0, end + 2);
  return true;
}

bool HTTPResponseDecoder::headLine(const std::string& line) {
  // The 2 counts the CRLF that takeLine removed.
  headSize_ += line.size() + 2;
  if (headSize_ > kMaxHeadSize) return fail("response head too large");
  if (state_ == State::StatusLine) {
    // "HTTP/1.1 200 OK"
    if (line.rfind("HTTP/", 0) != 0) return fail("not an HTTP response");
    const std::size_t space = line.find(' ');
    // In "HTTP/1.1 200 OK" the space is at index 8, so the code is at 9 to 11, index 12 must be a
    // space and the reason starts at 13. "HTTP/1.1 200" passes too, with an empty reason.
    if (space == std::string::npos || line.size() < space + 4) return fail("malformed status line");
    int status = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return fail("malformed status line");
      status = status * 10 + (line[i] - '0');
    }
    if (line.size() > space + 4 && line[space + 4] != ' ') return fail("malformed status line");
    status_ = status;
    reason_ = line.size() > space + 5 ? line.substr(space + 5) : std::string();
    state_ = State::Headers;
    return true;
  }
  if (line.empty()) return startBody();
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return fail("malformed header field");
  headers_.add(trimmed(std::string_view(line).substr(0, colon)), trimmed(std::string_view(line).substr(colon + 1)));
  return true;
}

// The order of the checks matters: a transfer coding overrides Content-Length, and a status
// without a body overrides a stated length. Status 101 is not treated as interim, because no
// further HTTP answer follows it.
bool HTTPResponseDecoder::startBody() {
  if (status_ >= 100 && status_ < 200 && status_ != 101) {
    // An interim answer: the real one follows.
    headers_.clear();
    status_ = 0;
    reason_.clear();
    // The next head gets the full size limit for itself.
    headSize_ = 0;
    state_ = State::StatusLine;
    return true;
  }
  const auto coding = headers_.get("Transfer-Encoding");
  const auto length = headers_.get("Content-Length");
  if (coding && lowered(*coding) != "identity") {
    // Chunked must be the last coding; nothing else is understood here.
    const std::string codings = lowered(*coding);
    const std::size_t last = codings.rfind(',');
    if (trimmed(last == std::string::npos ? codings : std::string_view(codings).substr(last + 1)) != "chunked") {
      return fail("unsupported transfer coding");
    }
    chunked_ = true;
    state_ = State::ChunkSize;
    return true;
  }
  // A 304 may state the length of a body it does not carry; waiting for those bytes would stall
  // the response.
  if (status_ == 204 || status_ == 304) {
    state_ = State::Complete;
    return true;
  }
  if (length) {
    std::uint64_t value = 0;
    if (length->empty()) return fail("malformed Content-Length");
    for (char c : *length) {
      // The bound is tested before multiplying, so value * 10 + 9 cannot wrap. Repeated fields
      // joined as "5, 5" fail at the comma.
      if (!std::isdigit(static_cast<unsigned char>(c)) || value > (UINT64_MAX - 9) / 10) {
        return fail("malformed Content-Length");
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    remaining_ = value;
    state_ = value == 0 ? State::Complete : State::LengthBody;
    return true;
  }
  // With neither framing given, the body runs to the close, and finish() is what completes it.
  state_ = State::CloseBody;
  return true;
}

bool HTTPResponseDecoder::feed(std::string_view bytes, std::string& body) {
  if (state_ == State::Failed) return false;
  if (state_ == State::Complete) return true;
  buffer_.append(bytes);
  std::string line;
  // Each pass handles one state, so a single call can go through many. For "5", "hello", "0" and
  // an empty line, each ended by CRLF, the states run ChunkSize, ChunkData, ChunkDataEnd,
  // ChunkSize, Trailers, Complete.
  for (;;) {
    switch (state_) {
      case State::StatusLine:
      case State::Headers:
        if (!takeLine(line)) return state_ != State::Failed;
        if (!headLine(line)) return false;
        break;
      case State::ChunkSize: {
        if (!takeLine(line)) return state_ != State::Failed;
        // "1a;name=value": the size in hex, then optional extensions.
        const std::string size = trimmed(std::string_view(line).substr(0, line.find(';')));
        // Fifteen hex digits hold at most 60 bits, so the sum below cannot overflow. "1a" gives 1
        // * 16 + 10 = 26.
        if (size.empty() || size.size() > 15) return fail("malformed chunk size");
        std::uint64_t value = 0;
        for (char c : size) {
          const int digit = hexDigit(c);
          if (digit < 0) return fail("malformed chunk size");
          value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        remaining_ = value;
        state_ = value == 0 ? State::Trailers : State::ChunkData;
        break;
      }
      case State::ChunkData: {
        if (buffer_.empty()) return true;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
        body.append(buffer_, 0, n);
        buffer_.erase(0, n);
        remaining_ -= n;
        if (remaining_ == 0) state_ = State::ChunkDataEnd;
        break;
      }
      case State::ChunkDataEnd:
        // The CRLF may be split between two calls; a lone CR waits in the buffer.
        if (buffer_.size() < 2) return true;
        if (buffer_.compare(0, 2, "\r\n") != 0) return fail("chunk not followed by CRLF");
        buffer_.erase(0, 2);
        state_ = State::ChunkSize;
        break;
      case State::Trailers:
        if (!takeLine(line)) return state_ != State::Failed;
        // Trailers add to the size already counted for the head, so both share one limit. Their
        // contents are not kept.
        headSize_ += line.size() + 2;
        if (headSize_ > kMaxHeadSize) return fail("trailer fields too large");
        if (line.empty()) {
          state_ = State::Complete;
          buffer_.clear();
          return true;
        }
        break;
      case State::LengthBody: {
        if (buffer_.empty()) return true;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
        body.append(buffer_, 0, n);
        buffer_.erase(0, n);
        remaining_ -= n;
        if (remaining_ == 0) {
          state_ = State::Complete;
          buffer_.clear();
        }
        return true;
      }
      case State::CloseBody:
        body.append(buffer_);
        buffer_.clear();
        return true;
      // Reached within the same call when startBody finds that no body follows; leftover bytes are
      // dropped.
      case State::Complete:
        buffer_.clear();
        return true;
      case State::Failed:
        return false;
    }
  }
}

bool HTTPResponseDecoder::finish() {
  // A close in any other unfinished state means the response was cut short: the state stays and
  // the result is false.
  if (state_ == State::CloseBody) state_ = State::Complete;
  return state_ == State::Complete;
}

}  // namespace platform::net
