#include "platform/security/Digest.h"

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string_view>

namespace platform::security {
namespace {

// OpenSSL sets up its algorithm tables lazily on first use; doing that once
// under our own once-flag keeps concurrent first digests (signing on several
// request threads) from racing in that set-up.
void ensureCryptoReady() {
  static std::once_flag once;
  std::call_once(once, [] { OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_LOAD_CONFIG, nullptr); });
}

// Each algorithm is looked up once: handing OpenSSL a built-in digest asks
// its providers for an implementation by name on every use, which costs more
// than digesting a request's worth of bytes. A looked-up digest may be used
// by any number of threads at once.
const EVP_MD* fetched(const char* name) {
  ensureCryptoReady();
  return EVP_MD_fetch(nullptr, name, nullptr);
}
const EVP_MD* md5Algorithm() {
  static const EVP_MD* md = fetched("MD5");
  return md;
}
const EVP_MD* sha1Algorithm() {
  static const EVP_MD* md = fetched("SHA1");
  return md;
}

// A digest context per thread, made once: signing and cache keys are taken
// on every request.
EVP_MD_CTX* threadDigestContext() {
  struct Owned {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Owned() { EVP_MD_CTX_free(context); }
  };
  thread_local Owned owned;
  return owned.context;
}

// Digests the pieces one after another into `out`; the digest's length, 0
// when it failed.
unsigned int digestInto(const EVP_MD* md, std::initializer_list<std::string_view> pieces, std::uint8_t* out) {
  EVP_MD_CTX* context = threadDigestContext();
  if (!md || !context || EVP_DigestInit_ex(context, md, nullptr) != 1) return 0;
  for (std::string_view piece : pieces) {
    if (EVP_DigestUpdate(context, piece.data(), piece.size()) != 1) return 0;
  }
  unsigned int len = 0;
  return EVP_DigestFinal_ex(context, out, &len) == 1 ? len : 0;
}

Bytes digest(const EVP_MD* md, const void* data, std::size_t size) {
  Bytes out(EVP_MAX_MD_SIZE);
  out.resize(digestInto(md, {std::string_view(static_cast<const char*>(data), size)}, out.data()));
  return out;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode64(const std::uint8_t* p, std::size_t n) {
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (std::size_t rest = n - i) {
    std::uint32_t v = p[i] << 16;
    if (rest == 2) v |= p[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

int value64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

const std::uint8_t* bytesOf(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

Bytes md5(std::string_view data) { return digest(md5Algorithm(), data.data(), data.size()); }
Bytes md5(const Bytes& data) { return digest(md5Algorithm(), data.data(), data.size()); }
Bytes sha1(std::string_view data) { return digest(sha1Algorithm(), data.data(), data.size()); }
Bytes sha1(const Bytes& data) { return digest(sha1Algorithm(), data.data(), data.size()); }

std::string md5Hex(std::string_view data) { return hexString(md5(data)); }
std::string md5Hex(const Bytes& data) { return hexString(md5(data)); }
std::string sha1Hex(std::string_view data) { return hexString(sha1(data)); }
std::string sha1Hex(const Bytes& data) { return hexString(sha1(data)); }

// HMAC (RFC 2104) over the looked-up SHA-1: H((K ^ opad) || H((K ^ ipad) || data)),
// with a key longer than the block replaced by its digest. OpenSSL's own
// HMAC() looks SHA-1 up by name on each call, which cost a request's
// signature twice its hashing.
Bytes hmacSha1(std::string_view key, std::string_view data) {
  constexpr std::size_t kBlock = 64;
  std::array<std::uint8_t, kBlock> padded{};
  if (key.size() > kBlock) {
    if (digestInto(sha1Algorithm(), {key}, padded.data()) == 0) return {};
  } else {
    std::copy(key.begin(), key.end(), padded.begin());
  }
  std::array<char, kBlock> inner, outer;
  for (std::size_t i = 0; i < kBlock; ++i) {
    inner[i] = static_cast<char>(padded[i] ^ 0x36);
    outer[i] = static_cast<char>(padded[i] ^ 0x5c);
  }
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> innerDigest;
  const unsigned int innerLen =
      digestInto(sha1Algorithm(), {std::string_view(inner.data(), kBlock), data}, innerDigest.data());
  if (innerLen == 0) return {};
  Bytes out(EVP_MAX_MD_SIZE);
  out.resize(digestInto(sha1Algorithm(),
                        {std::string_view(outer.data(), kBlock),
                         std::string_view(reinterpret_cast<const char*>(innerDigest.data()), innerLen)},
                        out.data()));
  return out;
}

std::string hexString(std::string_view bytes, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string hexString(const Bytes& bytes, bool upperCase) {
  return hexString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), upperCase);
}

std::string base64Encode(std::string_view data) { return encode64(bytesOf(data), data.size()); }
std::string base64Encode(const Bytes& data) { return encode64(data.data(), data.size()); }

std::optional<Bytes> base64Decode(std::string_view text) {
  // Padding may be left out, but when present it must complete the last group.
  std::size_t end = text.size();
  std::size_t pad = 0;
  while (end > 0 && text[end - 1] == '=' && pad < 2) {
    --end;
    ++pad;
  }
  if (pad && text.size() % 4 != 0) return std::nullopt;
  std::string_view body = text.substr(0, end);
  if (body.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(body.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : body) {
    int v = value64(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

Bytes secureRandomBytes(std::size_t count) {
  Bytes out(count);
  if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    // Without a working random source nonces and keys would be guessable.
    std::fputs("secureRandomBytes: the random source failed\n", stderr);
    std::abort();
  }
  return out;
}

std::uint32_t secureRandomUInt32() {
  Bytes b = secureRandomBytes(4);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

std::uint32_t secureRandomUniform(std::uint32_t upperBound) {
  if (upperBound < 2) return 0;
  // Reject the low values that would make some results more likely.
  std::uint32_t min = static_cast<std::uint32_t>(-upperBound) % upperBound;
  for (;;) {
    std::uint32_t r = secureRandomUInt32();
    if (r >= min) return r % upperBound;
  }
}

}  // namespace platform::security
