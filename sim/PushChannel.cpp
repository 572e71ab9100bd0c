/*
 * Runs an HTTP or TLS listener on its own thread and keeps each accepted request open as a chunked
 * answer. An open answer has a Stream with a queue: the sending methods append operations under
 * Impl::mutex, and the content provider in serve takes them off one by one and turns each into a
 * chunk, a finished body or a broken connection. One condition variable wakes both the providers
 * and the waiting tests. Starting and stopping hold a second mutex, lifecycle, which is taken
 * before the first where both are needed. Nothing listens until address() is called, and stop()
 * joins the thread before it clears the streams.
 */
#include "sim/PushChannel.h"

#include "sim/HttpLibrary.h"
#include "sim/OAuth.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lumidor::sim {

namespace {

constexpr const char* kStreamPath = "/sub";

// What a stream is asked to do next.
struct Op {
  // Chunk carries data, while End and Drop leave it empty. End finishes the body with the last
  // chunk, Drop breaks it off without one.
  enum class Kind { Chunk, End, Drop };
  Kind kind = Kind::Chunk;
  std::string data;
};

// The queue is guarded by Impl::mutex. Senders push at the back and the content provider pops at
// the front, so a stream plays its operations in the order they were sent.
struct Stream {
  std::string channel;
  std::deque<Op> ops;
};

// The HTTP library puts these four among the request's headers itself. serve leaves them out, so
// that a record shows what the client sent.
bool addedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The first match wins. A missing header and an empty one both give an empty string, which
// authorise treats as missing.
std::string headerOf(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return {};
}

void answerError(httplib::Response& res, int status, int code, const std::string& message,
                 const std::string& detail) {
  res.status = status;
  res.set_content(errorBody(code, message, detail).dump(), "application/json;charset=UTF-8");
}

std::unique_ptr<httplib::Server> makeTlsServer(const TlsIdentity& identity) {
  // A memory BIO reads the PEM text in place, so identity must outlive both BIOs; they are freed
  // before this function returns.
  BIO* certBio = BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
  BIO* keyBio = BIO_new_mem_buf(identity.privateKeyPem.data(), static_cast<int>(identity.privateKeyPem.size()));
  X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!cert || !key) {
    // Either pointer may be null here, when just one of the two could be read. OpenSSL's free
    // functions accept null, so both can be called without a test.
    X509_free(cert);
    EVP_PKEY_free(key);
    throw std::runtime_error("push channel: unreadable TLS identity");
  }
  // The server's context takes its own references.
  auto server = std::make_unique<httplib::SSLServer>(cert, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!server->is_valid()) throw std::runtime_error("push channel: TLS identity refused");
  return server;
}

}  // namespace

struct PushChannel::Impl {
  Impl(Catalogue& c, std::string h) : catalogue(c), host(std::move(h)) {}

  Catalogue& catalogue;
  const std::string host;

  mutable std::mutex mutex;  // everything below but the lifecycle
  // Signalled when a queue, the list of streams, the records or the stopping flag changes. Waiters
  // with different conditions share it, hence notify_all throughout: notify_one could wake one
  // whose condition still fails.
  mutable std::condition_variable changed;
  // Shared with the two callbacks of each answer, so a Stream lives until its answer is over even
  // if it has left this list.
  std::vector<std::shared_ptr<Stream>> streams;
  // Kept over stop() and a change of TLS, so the counts waitForRequests sees don't shrink.
  std::vector<StreamRequest> records;
  std::optional<nlohmann::json> modes;
  std::optional<TlsIdentity> tls;
  bool stopping = false;

  // Guards server, thread, port and secure. It is held for a whole start or stop, so two calls of
  // address() cannot start two listeners. Handlers read port and secure without it: both are set
  // before the listening thread starts.
  std::mutex lifecycle;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool secure = false;

  void serve(const httplib::Request& req, httplib::Response& res);
  // An error text, or nothing when the request is signed by a valid access token.
  std::optional<std::pair<int, std::string>> authorise(const StreamRequest& request, std::string* tokenKey);
  // Gives each stream a copy. With no stream open the operation is lost, since a later stream
  // starts with an empty queue, so a test waits for its streams before it sends.
  void enqueue(const Op& op) {
    {
      std::lock_guard lock(mutex);
      for (auto& stream : streams) stream->ops.push_back(op);
    }
    changed.notify_all();
  }
};

// Runs the checks from cheap to costly and returns the first that fails as an error code and text.
// tokenKey is written when all have passed and is left alone otherwise.
std::optional<std::pair<int, std::string>> PushChannel::Impl::authorise(const StreamRequest& request,
                                                                       std::string* tokenKey) {
  const std::string header = headerOf(request.headers, "Authorization");
  if (header.empty()) return std::make_pair(ErrorCode::NotAuthorized, std::string("Missing OAuth Authorization header"));
  const auto params = parseOAuthHeader(header);
  if (!params) return std::make_pair(ErrorCode::NotAuthorized, std::string("Malformed OAuth Authorization header"));
  if (oauthParam(*params, "oauth_signature_method") != "HMAC-SHA1") {
    return std::make_pair(ErrorCode::NotAuthorized, std::string("Signature method must be HMAC-SHA1"));
  }
  const auto consumer = catalogue.consumer(oauthParam(*params, "oauth_consumer_key").value_or(""));
  if (!consumer) return std::make_pair(ErrorCode::UnknownConsumer, std::string("Unknown consumer key"));
  const auto key = oauthParam(*params, "oauth_token");
  if (!key) return std::make_pair(ErrorCode::NotAuthorized, std::string("Missing access token"));
  const auto access = catalogue.accessToken(*key);
  if (!access) return std::make_pair(ErrorCode::NotAuthorized, std::string("Unknown access token"));
  if (access->expired) return std::make_pair(ErrorCode::TokenExpired, std::string("Access token expired"));
  std::string hostHeader = headerOf(request.headers, "Host");
  // The signature covers the full address, so it must be rebuilt as the client saw it. The Host
  // header carries the port too; the listener's own host and port stand in when it is absent.
  if (hostHeader.empty()) hostHeader = host + ":" + std::to_string(port);
  const SignatureInput input{request.method, std::string(secure ? "https://" : "http://") + hostHeader + request.path,
                             request.query, "", *params, consumer->secret, access->secret};
  if (!verifySignature(input)) return std::make_pair(ErrorCode::NotAuthorized, std::string("Invalid OAuth signature"));
  if (!timestampIsCurrent(*params)) {
    return std::make_pair(ErrorCode::NotAuthorized, std::string("OAuth timestamp out of range"));
  }
  // Comes last because it uses the nonce up: a request refused for its signature or its timestamp
  // has not spent one.
  if (!catalogue.useNonce(consumer->key, *key, oauthParam(*params, "oauth_timestamp").value_or(""),
                          oauthParam(*params, "oauth_nonce").value_or(""))) {
    return std::make_pair(ErrorCode::NotAuthorized, std::string("OAuth nonce already used"));
  }
  *tokenKey = *key;
  return std::nullopt;
}

void PushChannel::Impl::serve(const httplib::Request& req, httplib::Response& res) {
  StreamRequest request;
  request.method = req.method;
  const std::string& target = req.target.empty() ? req.path : req.target;
  // "/sub?type=nginxstream&channel=abc" splits into the path "/sub" and the query
  // "type=nginxstream&channel=abc". The query is kept as it came, since the signature is checked
  // against it.
  const std::size_t mark = target.find('?');
  request.path = target.substr(0, mark);
  request.query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
  for (const auto& [name, value] : req.headers) {
    if (!addedByServer(name)) request.headers.emplace_back(name, value);
  }
  for (const auto& [name, value] : parseFormPairs(request.query)) {
    // When channel is repeated, the last one counts.
    if (name == "channel") request.channel = value;
  }
  request.secure = secure;

  // Takes the request by value, so the caller's copy stays usable. It locks the mutex itself and
  // must be called without it.
  auto record = [this](StreamRequest r, int status) {
    r.status = status;
    {
      std::lock_guard lock(mutex);
      records.push_back(std::move(r));
    }
    changed.notify_all();
  };

  if (request.path != kStreamPath) {
    answerError(res, 404, ErrorCode::NotFound, "Not found", "No stream at " + request.path);
    record(request, 404);
    return;
  }
  std::string tokenKey;
  if (auto denied = authorise(request, &tokenKey)) {
    answerError(res, 401, denied->first, "Unauthorized", denied->second);
    record(request, 401);
    return;
  }
  if (request.channel != tokenKey) {
    answerError(res, 403, ErrorCode::Forbidden, "Forbidden", "The channel is not the signing token's");
    record(request, 403);
    return;
  }

  auto stream = std::make_shared<Stream>();
  stream->channel = request.channel;
  {
    std::lock_guard lock(mutex);
    // takeover=true: the newest subscriber of a channel is its only one.
    for (auto& other : streams) {
      // The drop goes behind what the older stream still has queued, so those chunks are written
      // first. The old stream leaves the list when its answer is released, and until then
      // openStreams counts both.
      if (other->channel == stream->channel) other->ops.push_back({Op::Kind::Drop, {}});
    }
    streams.push_back(stream);
  }
  // Recorded after the stream has joined the list, so once waitForRequests has seen this request a
  // send reaches its stream.
  record(request, 200);

  res.status = 200;
  res.set_header("Cache-Control", "no-cache");
  // The library calls the provider again as long as it returns true. Returning false breaks the
  // connection off without the last chunk; sink.done() writes that chunk and ends the body.
  res.set_chunked_content_provider(
      "application/json",
      [this, stream](size_t, httplib::DataSink& sink) {
        Op op;
        {
          std::unique_lock lock(mutex);
          // A short wait, so the server's own stop is noticed between turns.
          changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping || !stream->ops.empty(); });
          if (stopping) return false;
          // True with nothing written hands the turn back to the library, which calls again while
          // the connection stands.
          if (stream->ops.empty()) return true;
          op = std::move(stream->ops.front());
          // The operation is taken out under the lock but written after it is released, so a slow
          // client doesn't hold up senders or other streams.
          stream->ops.pop_front();
        }
        switch (op.kind) {
          case Op::Kind::Chunk:
            return op.data.empty() || sink.write(op.data.data(), op.data.size());
          case Op::Kind::End:
            sink.done();
            return true;
          case Op::Kind::Drop:
            return false;
        }
        return false;
      },
      [this, stream](bool) {
        {
          std::lock_guard lock(mutex);
          // Runs when the answer is over, whichever way it ended, and wakes waitForStreams.
          std::erase(streams, stream);
        }
        changed.notify_all();
      });
}

PushChannel::PushChannel(Catalogue& catalogue, std::string host)
    : impl_(std::make_unique<Impl>(catalogue, std::move(host))) {}

// The handlers hold a plain pointer to Impl, so the listener must be gone before impl_ is
// destroyed.
PushChannel::~PushChannel() { stop(); }

std::string PushChannel::address() {
  std::lock_guard lifecycle(impl_->lifecycle);
  if (!impl_->server) {
    std::optional<TlsIdentity> tls;
    {
      std::lock_guard lock(impl_->mutex);
      tls = impl_->tls;
      impl_->stopping = false;
    }
    warmUpHttpLibrary();
    auto server = tls ? makeTlsServer(*tls) : std::make_unique<httplib::Server>();
    server->set_tcp_nodelay(true);
    // One request per connection: a stream's connection ends with its body.
    server->set_keep_alive_max_count(1);
    // The pattern takes every GET, so that serve can answer a wrong path with the middleware's
    // error body and record it.
    server->Get(".*", [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); });
    const int bound = server->bind_to_any_port(impl_->host);
    // impl_->server is still unset at this point, so the next address() tries again from the
    // start.
    if (bound <= 0) throw std::runtime_error("push channel: cannot listen on " + impl_->host);
    impl_->port = bound;
    impl_->secure = tls.has_value();
    // Lets the wait below end if listening fails at once, when is_running() would not become true.
    // It is shared because the thread may write it after this call has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    impl_->thread = std::thread([s = server.get(), ended] {
      s->listen_after_bind();
      *ended = true;
    });
    while (!server->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Moving the pointer leaves the server object where it is, so the thread's raw pointer stays
    // good. A set server is what marks the channel as started.
    impl_->server = std::move(server);
  }
  return std::string(impl_->secure ? "https://" : "http://") + impl_->host + ":" + std::to_string(impl_->port) +
         kStreamPath;
}

void PushChannel::useTls(TlsIdentity identity) {
  stop();
  std::lock_guard lock(impl_->mutex);
  impl_->tls = std::move(identity);
}

void PushChannel::stop() {
  std::lock_guard lifecycle(impl_->lifecycle);
  if (!impl_->server) return;
  {
    std::lock_guard lock(impl_->mutex);
    // Set before the server stops, so a waiting provider returns at once and ends its stream. The
    // mutex is let go again before the join, because the release callbacks need it on their way
    // out.
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
  std::lock_guard lock(impl_->mutex);
  impl_->streams.clear();
  // Cleared after the join, when no provider is left that still has to see it.
  impl_->stopping = false;
}

void PushChannel::setModes(std::optional<nlohmann::json> modes) {
  std::lock_guard lock(impl_->mutex);
  impl_->modes = std::move(modes);
}

nlohmann::json PushChannel::modes(const std::string& server) {
  {
    std::lock_guard lock(impl_->mutex);
    // The lock ends with this block, before address() below takes lifecycle and then this mutex
    // again; holding it there would deadlock. The default answer therefore starts the listener, a
    // set one doesn't.
    if (impl_->modes) return *impl_->modes;
  }
  return nlohmann::json::array({{{"type", "poll"}, {"address", server + "/restapi/rest/messaging/poll"}},
                                {{"type", "nginxstream"}, {"address", address()}}});
}

std::size_t PushChannel::openStreams() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->streams.size();
}

bool PushChannel::waitForStreams(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->streams.size() == count; });
}

std::vector<StreamRequest> PushChannel::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

bool PushChannel::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->records.size() >= count; });
}

void PushChannel::send(const nlohmann::json& messages) { impl_->enqueue({Op::Kind::Chunk, messages.dump()}); }

// All pieces are queued under one lock, so no other operation gets in between them.
void PushChannel::sendChunks(const std::vector<std::string>& pieces) {
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& stream : impl_->streams) {
      // An empty chunk would read as the last one.
      for (const auto& piece : pieces) {
        if (!piece.empty()) stream->ops.push_back({Op::Kind::Chunk, piece});
      }
    }
  }
  impl_->changed.notify_all();
}

void PushChannel::endStreams() { impl_->enqueue({Op::Kind::End, {}}); }

void PushChannel::dropStreams() { impl_->enqueue({Op::Kind::Drop, {}}); }

// The operations are built before any queue is touched, so an unsupported kind throws with the
// streams unchanged.
void PushChannel::playFault(const Fault& fault) {
  std::vector<Op> ops;
  switch (fault.kind) {
    case Fault::Kind::Truncated: {
      const std::string text = nlohmann::json::array({generic("Cut short in the middle")}).dump();
      ops.push_back({Op::Kind::Chunk, text.substr(0, text.size() / 2)});
      ops.push_back({Op::Kind::Drop, {}});
      break;
    }
    case Fault::Kind::Oversized: {
      // A command rather than a Generic message: its text is never shown.
      const std::string empty =
          nlohmann::json::array({commandInvoke("live-channel-change", nlohmann::json::array({""}))}).dump();
      const std::string mark = "\"arguments\":[\"";
      std::string text = empty;
      // The padding goes inside the empty argument string, which keeps the JSON valid. With an
      // unpadded text of 200 bytes and a size of 1000, 800 letters are inserted; a size of 200 or
      // less sends it unpadded.
      if (fault.size > empty.size()) text.insert(empty.find(mark) + mark.size(), fault.size - empty.size(), 'x');
      constexpr std::size_t kChunk = 64 * 1024;
      // A text of 150000 bytes goes out as chunks of 65536, 65536 and 18928 bytes.
      for (std::size_t at = 0; at < text.size(); at += kChunk) ops.push_back({Op::Kind::Chunk, text.substr(at, kChunk)});
      break;
    }
    default:
      throw std::invalid_argument("push channel: this fault has no meaning on a stream");
  }
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& stream : impl_->streams) stream->ops.insert(stream->ops.end(), ops.begin(), ops.end());
  }
  impl_->changed.notify_all();
}

nlohmann::json PushChannel::message(const std::string& type, const nlohmann::json& body) {
  // Shared by all channels of the process, and atomic because messages may be built on several
  // threads at once.
  static std::atomic<int> next{1};
  return {{"id", "msg-" + std::to_string(next++)}, {"senderId", "middleware"}, {"type", type}, {"body", body}};
}

nlohmann::json PushChannel::commandInvoke(const std::string& command, const nlohmann::json& arguments) {
  return message("CommandInvoke", {{"command", command}, {"arguments", arguments}});
}

nlohmann::json PushChannel::generic(const std::string& text) { return message("Generic", {{"bodyString", text}}); }

nlohmann::json PushChannel::resourceChanged(const std::string& resource) {
  return message("ResourceChanged", {{"resource", resource}});
}

}  // namespace lumidor::sim
