#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/CollectedBody.h"
#include "platform/net/URLProtocol.h"
#include "platform/net/URLSession.h"

namespace platform::records {
class ManagedObjectContext;
}

namespace lumidor {

class CachedURLResponse;

// The caching URL protocol: registered at launch and named by every session
// of both request layers, it keeps an HTTP cache of the middleware's GET
// answers in the record database, one CachedURLResponse per URL digest.
//
// - A fresh stored answer is served without network traffic: status 304,
//   the stored body, and "Cache-Control: max-age=N" with what is left of
//   its lifetime.
// - Otherwise the request goes out on a session of its own, marked with
//   "KolURLProtocolHandledKey" so it is not taken again, with
//   If-Modified-Since or If-None-Match when an expired answer is stored. A
//   304 from the middleware serves the stored body and renews its expiry.
// - Afterwards a 200 answer carrying "Cache-Control" (exactly so named,
//   without no-store) is stored, unless it carries a PIN or a person's data
//   (carriesPrivateData): secrets live in the keychain store alone, and a
//   store written before loses such answers on the next start.
//
// An index of the stored answers in memory stands in front of the record
// store (see StoredAnswers in the .cpp): a fresh answer whose body it keeps
// is served without reading the store, and a URL it knows has no stored
// answer goes out without a lookup.
//
// The request's cache policy plays no part: the newer road builds every
// request with the reload-ignoring policy, and its reads are served and
// revalidated like the older road's. Only a request that carries
// "KolURLProtocolRefetchKey" (a guide day the database lost) skips the
// stored answer; its answer still replaces it.
//
// Only GET is taken: a PUT or POST to a URL whose list is cached must reach
// the middleware. The OAuth sign-in steps and image requests are never taken.
// Both request layers tell the protocol of each write they send
// (forgetAnswersChangedBy), so a list it changed is asked for again.
// Concurrent first loads of one URL leave one record: saves of the protocol
// run one at a time and refill the record another load stored meanwhile.
class KolURLProtocol : public platform::net::URLProtocol {
 public:
  static constexpr const char* kHandledKey = "KolURLProtocolHandledKey";
  // Set (true) on a read that must reach the middleware whatever is stored.
  static constexpr const char* kRefetchKey = "KolURLProtocolRefetchKey";

  KolURLProtocol(platform::net::URLRequest request,
                 std::shared_ptr<const platform::net::CachedURLResponse> cachedResponse,
                 std::shared_ptr<platform::net::URLProtocolClient> client);
  ~KolURLProtocol() override;

  static bool canInitWithRequest(const platform::net::URLRequest& request);
  static platform::net::URLRequest canonicalRequestForRequest(const platform::net::URLRequest& request) {
    return request;
  }
  // The class object the URL loading system and sessions are given.
  static std::shared_ptr<platform::net::URLProtocolClass> protocolClass();

  void startLoading() override;
  void stopLoading() override;

  // The prefix of the URLs taken: MIDDLEWARE_ADDRESS and "/restapi/rest"
  // with port "80", MIDDLEWARE_ADDRESS alone without a port, else
  // MIDDLEWARE_ADDRESS, ":" and the port; nothing without an address.
  static std::optional<std::string> middlewareAddress();

  // The body a load of the request through this protocol would be served
  // now without reading the store or the network (a fresh stored answer
  // whose body the index keeps), or null. Kept bodies are never changed:
  // the same pointer is the same bytes, so a caller that keeps what it
  // made of one can tell an unchanged answer without comparing them.
  static std::shared_ptr<const platform::net::Data> keptBodyServedFor(const platform::net::URLRequest& request);

  // A write (any method but GET and HEAD) to a middleware URL changes what
  // the middleware answers at its path and at the paths above it (a
  // favourite added at ".../favorite-products", one removed at
  // ".../favorite-products/{id}", a subscription's status at
  // ".../subscriptions/{id}"): the stored answers of those paths, whatever
  // their query, are dropped, so the next read asks the middleware and a
  // person's change shows at once however long the list's max-age. The
  // layers call it before sending a write and again once it has ended
  // (a read answered while the write was on its way is dropped too). Reads
  // and writes the store; never on the main thread.
  static void forgetAnswersChangedBy(const platform::net::URLRequest& write);

  // Tests sharing a process: the next load opens the record store of the
  // home current then, as the first load after a launch does, instead of
  // the one a test before opened in its own home.
  static void resetForTesting();

  // Whether a body carries a PIN or a person's data (a member such as
  // "authPin", "email", "address" or "birthDate" with a value): never stored.
  static bool carriesPrivateData(std::string_view body);

 private:
  class Delegate;
  std::shared_ptr<CachedURLResponse> storedResponse();
  // `revalidated`: the middleware has just confirmed the record with this
  // 304, so the served head carries its cache lifetime (see the .cpp).
  void serveStoredResponse(const CachedURLResponse& record, const platform::net::Data& body,
                           platform::net::HTTPURLResponsePtr revalidated = nullptr);
  void serveBody(const platform::net::Data& body, const std::string& url, platform::net::HTTPHeaderFields fields);
  void startNetworkLoad(platform::net::URLRequest request);
  void extendStoredResponse();
  void saveResponse();

  void didReceiveResponse(platform::net::HTTPURLResponsePtr response,
                          std::function<void(platform::net::URLSessionResponseDisposition)> handler);
  void didReceiveData(platform::net::Data&& data);
  void didComplete(platform::ErrorPtr error);

  // This load's own context over the protocol's shared record store, made
  // when the load first reads or writes the store: an answer served from
  // memory needs none.
  platform::records::ManagedObjectContext& context();
  std::once_flag contextMade_;
  std::shared_ptr<platform::records::ManagedObjectContext> context_;

  std::mutex mutex_;  // the fields below
  platform::net::URLSessionPtr session_;
  platform::net::URLSessionDataTaskPtr sessionTask_;
  std::shared_ptr<Delegate> delegate_;
  platform::net::HTTPURLResponsePtr response_;
  // The body, collected for the store; only while its head lets it be
  // stored (the caller's task collects its own copy).
  platform::net::CollectedBody incomingData_;
  bool keepsBody_ = true;
  bool servedStored_ = false;  // a 304 was answered from the record
  bool stopped_ = false;
};

}  // namespace lumidor
