#include "sim/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace lumidor::sim {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

void putBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putChunk(std::string& out, const char type[4], const std::string& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  putBigEndian(out, static_cast<std::uint32_t>(crc));
}

// The smallest x with x * height / width (rounded down) at least `row`:
// where the diagonal reaches that row.
std::uint64_t diagonalReaches(std::int64_t row, std::uint32_t width, std::uint32_t height) {
  if (row <= 0) return 0;
  return (static_cast<std::uint64_t>(row) * width + height - 1) / height;
}

std::string drawn(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  const Rgb background{static_cast<std::uint8_t>(40 + (seed & 0x7F)), static_cast<std::uint8_t>(40 + ((seed >> 8) & 0x7F)),
                       static_cast<std::uint8_t>(40 + ((seed >> 16) & 0x7F))};
  auto shade = [&](int delta) {
    Rgb c{};
    for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(std::clamp(background[i] + delta, 0, 255));
    return c;
  };
  const Rgb band = shade(70);
  const Rgb frame = shade(-35);
  const std::int64_t bandWidth = std::max<std::int64_t>(1, std::min(width, height) / 6);

  // Each row: filter byte 0, then RGB pixels: a run of one colour, or the
  // frame's pixel, the background, the band (on the diagonal from the top
  // left to the bottom right), the background and the frame's pixel again.
  const std::size_t rowSize = 1 + std::size_t{width} * 3;
  std::vector<std::uint8_t> raw(rowSize * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = raw.data() + rowSize * y;
    row[0] = 0;
    auto run = [&](std::uint64_t from, std::uint64_t to, const Rgb& colour) {
      for (std::uint64_t x = from; x < to; ++x) std::memcpy(row + 1 + x * 3, colour.data(), 3);
    };
    if (y == 0 || y + 1 == height || width <= 2) {
      run(0, width, frame);
      continue;
    }
    // The band holds the pixels whose point on the diagonal lies less than
    // the band's width above or below the row.
    const std::uint64_t inner = width - 1;
    const std::uint64_t bandFrom =
        std::clamp<std::uint64_t>(diagonalReaches(std::int64_t{y} - bandWidth + 1, width, height), 1, inner);
    const std::uint64_t bandTo =
        std::clamp<std::uint64_t>(diagonalReaches(std::int64_t{y} + bandWidth, width, height), bandFrom, inner);
    run(0, 1, frame);
    run(1, bandFrom, background);
    run(bandFrom, bandTo, band);
    run(bandTo, inner, background);
    run(inner, width, frame);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("could not compress a picture");
  }
  packed.resize(packedSize);

  std::string header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, not interlaced

  std::string png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", "");
  return png;
}

}  // namespace

std::string pictureAsPng(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  // A picture is drawn once and its bytes kept, as a middleware keeps its
  // files; the longest unused go past a bound.
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
  struct Kept {
    std::mutex mutex;
    std::list<std::pair<Key, std::string>> byUse;  // the most recently used first
    std::map<Key, std::list<std::pair<Key, std::string>>::iterator> byKey;
    std::size_t bytes = 0;
  };
  // Never destroyed: a server's worker may still ask while the program ends.
  static Kept& kept = *new Kept;
  constexpr std::size_t kKeptBytes = 32u << 20;
  const Key key{width, height, seed};
  {
    std::lock_guard lock(kept.mutex);
    if (auto it = kept.byKey.find(key); it != kept.byKey.end()) {
      kept.byUse.splice(kept.byUse.begin(), kept.byUse, it->second);
      return it->second->second;
    }
  }
  std::string png = drawn(width, height, seed);
  std::lock_guard lock(kept.mutex);
  if (kept.byKey.count(key)) return png;  // drawn meanwhile for another request
  kept.byUse.emplace_front(key, png);
  kept.byKey[key] = kept.byUse.begin();
  kept.bytes += png.size();
  while (kept.bytes > kKeptBytes && kept.byUse.size() > 1) {
    kept.bytes -= kept.byUse.back().second.size();
    kept.byKey.erase(kept.byUse.back().first);
    kept.byUse.pop_back();
  }
  return png;
}

}  // namespace lumidor::sim
