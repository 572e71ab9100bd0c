// A failure the simulated middleware plays on a route instead of (or before)
// its normal answer. One-shot unless made sticky with everyTime().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumidor::sim {

// Where a Held answer waits until the test opens it: an answer held past a
// step the client takes meanwhile, whatever the time it takes.
class FaultGate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
  }
  // True once open; false after `slice` still shut (the middleware looks
  // whether it is stopping in between).
  bool waitFor(std::chrono::milliseconds slice) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, slice, [this] { return open_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = false;
};

struct Fault {
  enum class Kind {
    Status,           // answer `status` with `body` (an error body when none is given and status >= 400)
    ErrorBody,        // answer `status` with the middleware's error body
    Delay,            // wait `delay`, then answer normally
    Malformed,        // 200 with a JSON body cut off in the middle
    Truncated,        // the normal answer, announced in full but only half sent, then the connection closes
    Overlong,         // the normal answer sent whole, its Content-Length announcing only half of it
    Oversized,        // 200 with a valid JSON body of `size` bytes
    CloseConnection,  // close the connection without any answer (after `delay`, or once `gate` opens, when set)
    Endless,          // 200 with a chunked JSON body (no length) that never ends
    Held,             // wait until `gate` is opened, then answer normally
    Drip,             // the normal answer, announced in full, its body sent `dripBytes` every `dripEvery`
    Redirect,         // 302 to the request's own address (path and query): a redirect loop
    InvalidUtf8,      // the normal answer, each "title" text starting with bytes that are no UTF-8
  };

  Kind kind = Kind::Status;
  int status = 0;
  std::string body;
  std::string contentType;
  int errorCode = 0;
  std::string errorMessage;
  std::string exceptionMessage;
  std::chrono::milliseconds delay{0};  // a Delay's wait; set on another kind, its answer waits as long
  std::size_t size = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // sent with a Status answer
  bool sticky = false;
  bool carryOut = false;  // the route acts on the request first; only its answer is lost
  std::shared_ptr<FaultGate> gate;  // a Held answer's
  std::size_t dripBytes = 0;          // a Drip's bytes a step
  std::chrono::milliseconds dripEvery{0};  // a Drip's pause before each step

  static Fault withStatus(int status) {
    Fault f;
    f.status = status;
    return f;
  }
  static Fault withStatus(int status, std::string body, std::string contentType) {
    Fault f = withStatus(status);
    f.body = std::move(body);
    f.contentType = std::move(contentType);
    return f;
  }
  static Fault withErrorBody(int status, int errorCode, std::string errorMessage,
                             std::string exceptionMessage = {}) {
    Fault f = withStatus(status);
    f.kind = Kind::ErrorBody;
    f.errorCode = errorCode;
    f.errorMessage = std::move(errorMessage);
    f.exceptionMessage = std::move(exceptionMessage);
    return f;
  }
  static Fault delayed(std::chrono::milliseconds by) {
    Fault f;
    f.kind = Kind::Delay;
    f.delay = by;
    return f;
  }
  // The answer waits at the gate until the test opens it (a stopping
  // middleware drops it unanswered).
  static Fault heldAt(std::shared_ptr<FaultGate> gate) {
    Fault f;
    f.kind = Kind::Held;
    f.gate = std::move(gate);
    return f;
  }
  static Fault malformedBody() { return of(Kind::Malformed); }
  static Fault truncatedBody() { return of(Kind::Truncated); }
  static Fault overlongBody() { return of(Kind::Overlong); }
  static Fault oversizedBody(std::size_t bytes = std::size_t{16} << 20) {
    Fault f = of(Kind::Oversized);
    f.size = bytes;
    return f;
  }
  static Fault closedConnection() { return of(Kind::CloseConnection); }
  // A stall that fails when the test says: the connection is held without
  // a byte until the gate opens, then closed unanswered (a time-out's end,
  // without waiting for one).
  static Fault closedConnectionAt(std::shared_ptr<FaultGate> gate) {
    Fault f = of(Kind::CloseConnection);
    f.gate = std::move(gate);
    return f;
  }
  static Fault endlessBody() { return of(Kind::Endless); }
  // The route's own answer, its head at once and its body `bytes` at a time
  // with `every` between: a slow link that never falls silent for long.
  static Fault drip(std::size_t bytes, std::chrono::milliseconds every) {
    Fault f = of(Kind::Drip);
    f.dripBytes = bytes == 0 ? 1 : bytes;
    f.dripEvery = every;
    return f;
  }

  // A redirect to the very address asked for, every time it is asked: a
  // client that follows redirects goes round until it gives up.
  static Fault redirectToItself() { return of(Kind::Redirect); }
  // The route's own answer, its titles made unreadable (invalid UTF-8).
  static Fault invalidUtf8() { return of(Kind::InvalidUtf8); }

  // The same fault, its answer carrying one more header field.
  Fault withHeader(std::string name, std::string value) const {
    Fault f = *this;
    f.headers.emplace_back(std::move(name), std::move(value));
    return f;
  }

  // The same fault played after the middleware carried the request out: a
  // purchase made, its answer then replaced by the fault (a 500, a dropped
  // connection, a late answer).
  Fault afterCarryingOut() const {
    Fault f = *this;
    f.carryOut = true;
    return f;
  }

  // The same fault, applied to every matching request until cleared.
  Fault everyTime() const {
    Fault f = *this;
    f.sticky = true;
    return f;
  }

 private:
  static Fault of(Kind kind) {
    Fault f;
    f.kind = kind;
    return f;
  }
};

}  // namespace lumidor::sim
