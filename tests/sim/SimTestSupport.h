// A small OAuth 1.0 client for the simulated middleware's tests: signs with
// liboauth and writes the Authorization header in the app's order.
#pragma once

#include "sim/Middleware.h"

#include <cstddef>
#include <oauth.h>

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace lumidor::sim::testing {

// Tests fill this by position, as in {key, secret, token, token secret}, so the order of the
// fields must not change. An empty tokenKey makes authorization() leave the token out of both
// signature and header.
struct Credentials {
  std::string consumerKey;
  std::string consumerSecret;
  std::string tokenKey;     // "" for consumer-only requests
  std::string tokenSecret;
};

// The escaped text is allocated by liboauth and belongs to the caller, so it is copied before it
// is freed; free accepts null.
inline std::string escaped(const std::string& value) {
  char* e = oauth_url_escape(value.c_str());
  std::string out = e ? e : "";
  std::free(e);
  return out;
}

// The Authorization header for `method` on `url` (with its query), signing
// the form `body` too when it is not empty.
inline std::string authorization(const std::string& method, const std::string& url, const std::string& body,
                                 const Credentials& c) {
  // OAuth 1.0 signs form parameters together with those of the query, so the body is appended as
  // if it were query text: /a?x=1 with y=2 is signed as /a?x=1&y=2.
  const std::string all = body.empty() ? url : url + (url.find('?') == std::string::npos ? "?" : "&") + body;
  char** argv = nullptr;
  int argc = oauth_split_url_parameters(all.c_str(), &argv);
  // Adds the nonce, timestamp and other protocol parameters, then the signature, to the array. It
  // may reallocate the array, hence the pointers to argc and argv.
  oauth_sign_array2_process(&argc, &argv, nullptr, OA_HMAC, method.c_str(), c.consumerKey.c_str(),
                            c.consumerSecret.c_str(), c.tokenKey.empty() ? nullptr : c.tokenKey.c_str(),
                            c.tokenSecret.c_str());
  auto value = [&](const char* name) {
    const size_t n = std::strlen(name);
    for (int i = 0; i < argc; ++i) {
      // Asking for = right after the name keeps oauth_signature from matching
      // oauth_signature_method. The index n is in bounds because the first n characters have
      // already matched.
      if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return std::string(argv[i] + n + 1);
    }
    return std::string();
  };
  std::string header = "OAuth realm=\"tv.lumidor.example\", oauth_consumer_key=\"" + escaped(c.consumerKey) + "\"";
  if (!c.tokenKey.empty()) header += ", oauth_token=\"" + escaped(c.tokenKey) + "\"";
  // The signature is base64 and can contain +, / and =, so it needs escaping; the timestamp is
  // digits and does not.
  header += ", oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"" + escaped(value("oauth_signature")) +
            "\", oauth_timestamp=\"" + value("oauth_timestamp") + "\", oauth_nonce=\"" +
            escaped(value("oauth_nonce")) + "\", oauth_version=\"1.0\"";
  oauth_free_array(&argc, &argv);
  return header;
}

// A started middleware, a client for it and the app's consumer.
class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = sim_.start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Paths arrive here already escaped and are signed in that form, so the client must send them
    // unchanged.
    client_->set_url_encode(false);
    client_->set_read_timeout(30, 0);
    const auto consumer = sim_.catalogue().consumers().front();
    consumer_ = {consumer.key, consumer.secret, "", ""};
  }

  // The signature covers host and port, so this must name the same address the client connects to.
  std::string url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
  }

  Credentials as(const AccessToken& token) const {
    return {consumer_.consumerKey, consumer_.consumerSecret, token.key, token.secret};
  }

  // A signed request; `accept` empty sends no Accept header.
  httplib::Result send(const std::string& method, const std::string& pathAndQuery, const Credentials& c,
                       const std::string& accept, const std::string& formBody = {}) {
    httplib::Headers headers{{"Authorization", authorization(method, url(pathAndQuery), formBody, c)}};
    if (!accept.empty()) headers.emplace("Accept", accept);
    const char* form = "application/x-www-form-urlencoded";
    // GET and DELETE send no body, yet the header above signs formBody whatever the method. Pass
    // one with PUT or POST only; other methods fall through to POST.
    if (method == "GET") return client_->Get(pathAndQuery.c_str(), headers);
    if (method == "DELETE") return client_->Delete(pathAndQuery.c_str(), headers);
    if (method == "PUT") return client_->Put(pathAndQuery.c_str(), headers, formBody, form);
    return client_->Post(pathAndQuery.c_str(), headers, formBody, form);
  }

  httplib::Result get(const std::string& pathAndQuery, const Credentials& c) {
    return send("GET", pathAndQuery, c, sim_.mediaType());
  }

  // The path of configuration key `key` with {regionId} and {userId} filled.
  std::string path(const std::string& key, long long regionId, long long userId) const {
    // value() throws if the key has no template, which ends the test at once.
    std::string p = sim_.pathTemplate(key).value();
    auto fill = [&p](const std::string& name, const std::string& value) {
      // Searches again after each replacement until the name is gone, which ends because the
      // values are plain numbers. A template without the name is left as it is.
      for (size_t at = p.find(name); at != std::string::npos; at = p.find(name)) p.replace(at, name.size(), value);
    };
    fill("{regionId}", std::to_string(regionId));
    fill("{userId}", std::to_string(userId));
    return p;
  }

  // Needs a result that arrived, as it is dereferenced unchecked, and throws if the body is not
  // JSON.
  static nlohmann::json body(const httplib::Result& result) { return nlohmann::json::parse(result->body); }

  // Declared before client_, so that the client is destroyed first, while the middleware still
  // exists.
  Middleware sim_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
  Credentials consumer_;
};

}  // namespace lumidor::sim::testing
