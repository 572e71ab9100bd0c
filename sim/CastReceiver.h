// A cast receiver on loopback: the other side of the app's cast layer. It
// speaks the receivers' protocol over TLS (a certificate made on the spot):
// connection, heartbeat, receiver (launch of its one application, status,
// stop, volume) and media (load, seek, status) namespaces, and sends the
// position as text on the application's own namespace while media plays.
// A load is played only when its content id is a signed stream address the
// simulated middleware serves (fetched and checked) and libmpv opens it and
// starts playing. Tests can make it vanish (every connection dropped, no
// more listening) and come back on the same port, its application still
// running, or stop reading for a while.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumidor::sim {

class CastReceiver {
 public:
  struct Options {
    std::string friendlyName = "Lumidor Living Room";
    std::string applicationId;      // the one application it runs
    std::string applicationName = "Lumidor TV";
    std::string applicationNamespace;  // the application's own namespace (progress)
    // Whether a content id may play; the default fetches it and wants a
    // signed HLS playlist. `why` says what was wrong.
    std::function<bool(const std::string& contentId, std::string* why)> contentCheck;
    bool openWithMpv = true;        // prove the stream plays with libmpv
    double progressInterval = 1.0;  // seconds between position texts
    bool echo = false;              // copy the log lines to standard error
  };
  struct Received {
    std::string sourceId;
    std::string destinationId;
    std::string nameSpace;
    std::string type;  // the payload's "type", when it has one
    std::string payload;
  };

  explicit CastReceiver(Options options);
  ~CastReceiver();
  CastReceiver(const CastReceiver&) = delete;
  CastReceiver& operator=(const CastReceiver&) = delete;

  // Listens on 127.0.0.1 (an ephemeral port for 0); answers the port.
  int start(int port = 0);
  void stop();
  int port() const;

  void vanish();
  void comeBack();

  std::vector<std::string> log() const;
  bool waitForLog(const std::string& needle, double timeoutSeconds) const;
  std::vector<Received> received() const;
  int connectionCount() const;
  float volume() const;
  bool applicationRunning() const;
  std::string playerState() const;  // "" without media
  double currentTime() const;
  // Any text on the application's namespace to every joined sender.
  void sendApplicationText(const std::string& text);
  // Bytes as they are, no frame around them, on every open connection: a
  // receiver gone wrong (garbage, a length claim no message has).
  void sendRaw(const std::string& bytes);
  // Stops reading what senders send (it waits in their sockets) and goes on.
  // Each connection's end is logged as "connection closed".
  void setReading(bool reading);
  // Answers nothing at all while stalled: reads nothing, sends nothing and
  // finishes no handshake, on every connection, present or new (a receiver
  // that stopped answering, its connections still open).
  void setStalled(bool stalled);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lumidor::sim
