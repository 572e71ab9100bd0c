#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

// The HTTP transport behind URL sessions: libcurl's multi interface driven by
// one network thread, which a thread starting a load may stand in for while
// it sends the request. Used by URLSession only.
namespace platform::net::detail {

// Receives one load's events in order, on the network thread or on the
// thread that sent its request (CurlTransport::send), never two at once: at
// most one response head (the final one, after redirects and interim answers), data,
// then exactly one finish (error null on success) unless cancelled first.
class TransportSink {
 public:
  virtual ~TransportSink() = default;
  virtual void transportDidReceiveResponse(HTTPURLResponsePtr response) = 0;
  // False when the sink holds too much not yet handed on: the bytes are not
  // taken, the load pauses and hears them again after resume().
  virtual bool transportDidReceiveData(const char* bytes, std::size_t size) = 0;
  virtual void transportDidFinish(ErrorPtr error) = 0;
};

// The failure of a load whose body passed `limit` bytes:
// kURLErrorDataLengthExceedsMaximum with the limit in its debug description.
ErrorPtr bodyTooLargeError(const URL& url, std::int64_t limit);

class CurlTransport {
 public:
  // The most body bytes all loads under way take together: one answer of
  // the largest size a session takes, however many loads run at once.
  static constexpr std::int64_t kMaxBodyBytesTogether = std::int64_t{64} << 20;
  // The most body bytes the loads under way held together since the last
  // call (tests).
  static std::int64_t takePeakBodyBytesTogether();

  static CurlTransport& shared();

  // Starts loading `request` (http or https). The load fails with a time-out
  // when no byte moves either way for `idleTimeout` seconds, or when it has
  // not finished `deadline` seconds after its start (0 or less: never; a
  // server that sends a byte now and then passes every idle bound),
  // and with bodyTooLargeError as soon as the answer's Content-Length announces
  // more than `maxBodySize` body bytes or more arrive (0 or less: no limit);
  // the connection is dropped then. A request other than GET or HEAD goes out
  // on a new connection and is sent once: a connection lost before its answer
  // fails the load. Answers an id for cancel().
  //
  // The network thread sends the request, woken for it; with `sendLater`
  // nothing wakes it, and the caller must call send() soon, once it holds no
  // lock a sink's callback takes.
  std::uint64_t start(const URLRequest& request, base::TimeInterval idleTimeout, base::TimeInterval deadline,
                      std::int64_t maxBodySize, std::shared_ptr<TransportSink> sink, bool sendLater = false);
  // Hands the loads started meanwhile to curl on the calling thread, which
  // sends their requests, unless the network thread is busy with its loads
  // or this is the main thread: then the network thread is woken for them.
  // Sinks may hear their loads' first events here, on this thread (a
  // connection refused at once). A request sent here wakes no other thread
  // until its answer comes.
  void send();
  // Stops a load soon; the sink may still hear events already under way, and
  // no finish is sent for it.
  void cancel(std::uint64_t id);
  // Goes on with a load its sink paused.
  void resume(std::uint64_t id);

  // Whether the calling thread is within one pass over the loads (the
  // network thread's or a send()'s; the sinks' callbacks run there). There
  // runAfterPass holds `work` until the pass has ended, so what a sink hands
  // on during one pass can go out together.
  static bool inPass();
  static void runAfterPass(std::function<void()> work);

 private:
  CurlTransport();
  struct State;
  State* state_;
};

}  // namespace platform::net::detail
