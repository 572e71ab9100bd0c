// Pictures the catalogue links to ("{server}/images/…", one or two path
// segments deep). Each answer is a real PNG drawn for its name: 8 × 8 pixels
// when no size is asked for; with the client's size query ("?h384" a
// picture 384 pixels high, "?w320" 320 wide, the last query part when the
// address carries its own query) a picture of that size in the shape of its
// kind: square avatars and channel logos, 2:3 posters, 10:1 and 5:1 promotion
// banners (wide and narrow), 16:9 otherwise. The
// HTTP server library refuses a request line with a second "?" (400) before
// any route sees it.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/Middleware.h"
#include "sim/PngWriter.h"
#include "sim/Routes.h"

namespace lumidor::sim {

namespace {

constexpr std::uint32_t kLargestSide = 2048;

struct SizeQuery {
  char side = 'w';  // 'h' or 'w'
  std::uint32_t pixels = 0;
};

// The size part of a query: its last part after "?" or "&", "h" or "w" and
// a decimal number; nothing when the query asks for no size; pixels 0 when
// the number is out of range.
std::optional<SizeQuery> sizeQueryOf(const std::string& query) {
  const std::size_t cut = query.find_last_of("?&");
  const std::string part = cut == std::string::npos ? query : query.substr(cut + 1);
  if (part.size() < 2 || (part[0] != 'h' && part[0] != 'w')) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 1; i < part.size(); ++i) {
    if (part[i] < '0' || part[i] > '9') return std::nullopt;
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(part[i] - '0'), kLargestSide + 1);
  }
  SizeQuery size{part[0], static_cast<std::uint32_t>(value)};
  if (value == 0 || value > kLargestSide) size.pixels = 0;
  return size;
}

// Width over height of the pictures of a path.
double aspectOf(const std::string& path) {
  auto has = [&](const char* text) { return path.find(text) != std::string::npos; };
  const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  if (has("/avatars/") || (has("/channels/") && png)) return 1.0;
  // Promotion banners: a long strip for the wide slot, a shorter one for the narrow slots.
  if (has("-banner-wide")) return 10.0;
  if (has("-banner-narrow")) return 5.0;
  if (has("/posters/") || has("/covers/") || has("/products/") || has("/subscriptions/") || has("/poster-")) {
    return 2.0 / 3.0;
  }
  return 16.0 / 9.0;
}

std::uint32_t seedOf(const std::string& path) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
  return hash;
}

Response picture(const Request& r) {
  std::uint32_t width = 8, height = 8;
  if (auto size = sizeQueryOf(r.query)) {
    if (size->pixels == 0) {
      return Response::error(400, ErrorCode::BadRequest, "Bad request",
                             "Picture sizes go from 1 to " + std::to_string(kLargestSide));
    }
    const double aspect = aspectOf(r.path);
    auto other = [](double value) { return static_cast<std::uint32_t>(std::max(1.0, value + 0.5)); };
    if (size->side == 'h') {
      height = size->pixels;
      width = other(height * aspect);
    } else {
      width = size->pixels;
      height = other(width / aspect);
    }
  }
  Response response = Response::text(pictureAsPng(width, height, seedOf(r.path)), "image/png");
  response.headers.emplace_back("Cache-Control", "max-age=86400");
  return response;
}

}  // namespace

void installImageRoutes(Middleware& sim) {
  const RouteOptions open{Auth::None, false};
  for (const char* pattern : {"/images/{name}", "/images/{folder}/{name}"}) {
    sim.addRoute("GET", pattern, picture, open);
  }
}

}  // namespace lumidor::sim
