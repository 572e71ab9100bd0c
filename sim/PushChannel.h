// The middleware's push stream, as its messaging server serves it: a
// listener of its own (plain HTTP, or TLS once useTls is called) that
// answers a signed GET on /sub?type=nginxstream&takeover=true&channel=TOKEN
// with a chunked HTTP/1.1 answer that stays open. Tests push messages into
// every open stream, as one chunk or cut over several, end the body with
// the last chunk, or drop the connection.
//
// A stream is refused (401, the middleware's error body) without a valid
// access-token signature, and (403) when its channel is not the signing
// token's key. A new stream on a channel takes the channel over: the older
// streams of that channel are dropped.
//
//   auto& push = sim.push();
//   std::string address = push.address();          // what the modes answer names
//   push.waitForStreams(1, 5s);
//   push.send(nlohmann::json::array({PushChannel::generic("Hello")}));
//   push.endStreams();
//
// Served by the HTTP server library's chunked content provider: each
// sendChunks piece goes out as one chunk in one write. Byte-level cuts (a
// chunk header split over two reads) are the client decoder's own tests.
#pragma once

#include "sim/Catalogue.h"
#include "sim/Fault.h"
#include "sim/Http.h"
#include "sim/TlsIdentity.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::sim {

struct StreamRequest {
  std::string method;
  std::string path;
  std::string query;
  HeaderList headers;  // as the server library keeps them
  std::string channel;
  int status = 0;      // 200 for a stream that was opened
  bool secure = false;
};

class PushChannel {
 public:
  PushChannel(Catalogue& catalogue, std::string host);
  ~PushChannel();
  PushChannel(const PushChannel&) = delete;
  PushChannel& operator=(const PushChannel&) = delete;

  // The stream's address for the modes answer, "http://HOST:PORT/sub" or
  // "https://…" with TLS. Starts listening on first use.
  std::string address();
  // Serves TLS with this identity from now on (a running listener is
  // stopped; the next address() starts the new one on another port).
  void useTls(TlsIdentity identity);
  // Drops every stream and stops listening; address() starts again.
  void stop();

  // --- the modes answer -----------------------------------------------------
  // The default answer is a "poll" mode followed by the "nginxstream" mode
  // at address(); a test may answer anything else instead (nullopt: default).
  void setModes(std::optional<nlohmann::json> modes);
  nlohmann::json modes(const std::string& server);

  // --- streams -------------------------------------------------------------
  std::size_t openStreams() const;
  // Waits until exactly `count` streams are open; false after `timeout`.
  bool waitForStreams(std::size_t count, std::chrono::milliseconds timeout) const;
  // Every stream request received, refused ones included.
  std::vector<StreamRequest> requests() const;
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // One chunk holding the text of `messages` (usually an array of messages).
  void send(const nlohmann::json& messages);
  // Each piece as a chunk of its own, in order, into every open stream.
  void sendChunks(const std::vector<std::string>& pieces);
  // The last chunk: the body ends and the server closes the connection.
  void endStreams();
  // Closes the connections without the last chunk.
  void dropStreams();
  // A fault played into every open stream: Truncated sends the first half
  // of a Generic message as a chunk and closes the connection without the
  // last chunk; Oversized sends one CommandInvoke message of `size` bytes
  // (valid JSON, its argument padded) in chunks of 64 KiB, after which the
  // stream goes on. Other kinds have no meaning on a stream: std::invalid_argument.
  void playFault(const Fault& fault);

  // --- messages as the middleware writes them --------------------------------
  static nlohmann::json message(const std::string& type, const nlohmann::json& body);
  static nlohmann::json commandInvoke(const std::string& command, const nlohmann::json& arguments);
  static nlohmann::json generic(const std::string& text);
  static nlohmann::json resourceChanged(const std::string& resource);
  // When the running middleware's first operator message goes, in seconds
  // from its start, for messages every `every` seconds: at `after` when one
  // is given, else a period in.
  static double firstAnnouncementAt(double after, double every) { return after > 0 ? after : every; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumidor::sim
