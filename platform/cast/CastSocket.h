#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Error.h"
#include "platform/cast/CastFrame.h"

namespace platform::cast {

// The TLS connection to one receiver and its own I/O thread, which owns the
// TLS session: it connects, says hello, reads and cuts frames, writes what
// was queued, pings every `heartbeatInterval` seconds and gives up on a
// receiver that sends nothing for three intervals. Receivers present
// self-signed certificates, so the sender does not verify them, as senders
// of this protocol do not.
//
// The handlers run on the I/O thread; `opened` first (or `closed` when the
// connection never came up), then `message` for each envelope, and
// `closed` once at the end unless close() was called first. A `message`
// handler that answers false can take no more: the connection is dropped
// with a protocol error. Frames are cut as they are read, so what the
// socket holds of a receiver is one chunk and one unfinished frame.
class CastSocket {
 public:
  struct Handlers {
    std::function<void()> opened;
    std::function<bool(CastEnvelope)> message;
    std::function<void(base::ErrorPtr)> closed;
  };

  CastSocket(std::string host, int port, Handlers handlers, double heartbeatInterval = 5.0);
  ~CastSocket();  // close()s
  CastSocket(const CastSocket&) = delete;
  CastSocket& operator=(const CastSocket&) = delete;

  void start();
  // Any thread: queues one envelope for the I/O thread.
  void send(const CastEnvelope& envelope);
  // Any thread: the interval from the next turn of the I/O thread on.
  void setHeartbeatInterval(double seconds);
  // Any thread but the I/O thread's handlers: ends the connection (a queued
  // message still goes out first, for at most `kCloseFlushSeconds`) and
  // joins the thread; no handler runs afterwards. It may wait that long:
  // the main thread hands the socket to a worker to close (closeLater).
  void close();
  // Stops the handlers at once and closes on a worker; the socket goes
  // with it.
  static void closeLater(std::unique_ptr<CastSocket> socket);
  // I/O threads still running, in the whole process.
  static int runningThreads();

  static constexpr double kCloseFlushSeconds = 5.0;

 private:
  void run();
  void wake();
  // Stops the handlers and wakes the I/O thread to end the connection.
  void requestClose();

  std::string host_;
  int port_;
  Handlers handlers_;
  std::atomic<double> heartbeatInterval_;
  std::mutex mutex_;
  std::string outgoing_;
  std::atomic<bool> closing_{false};
  int wakeFd_ = -1;
  std::thread thread_;
};

// The error domain of the cast layer's own transport errors.
inline constexpr const char* kCastErrorDomain = "CastErrorDomain";
enum CastErrorCode : long {
  kCastErrorNetwork = 2,
  kCastErrorTimeout = 3,
  kCastErrorProtocol = 5,
  kCastErrorApplicationNotRunning = 6,
  kCastErrorLaunchFailed = 7,
  kCastErrorLoadFailed = 8,
  kCastErrorNotConnected = 9,
};
base::ErrorPtr castError(long code, const std::string& description);

}  // namespace platform::cast
