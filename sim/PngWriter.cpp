#include "sim/PngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace lumidor::sim {

namespace {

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

}  // namespace

std::string pictureAsPng(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  const std::array<std::uint8_t, 3> background{static_cast<std::uint8_t>(40 + (seed & 0x7F)),
                                               static_cast<std::uint8_t>(40 + ((seed >> 8) & 0x7F)),
                                               static_cast<std::uint8_t>(40 + ((seed >> 16) & 0x7F))};
  auto shade = [&](int delta) {
    std::array<std::uint8_t, 3> c{};
    for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(std::clamp(background[i] + delta, 0, 255));
    return c;
  };
  const auto band = shade(70);
  const auto frame = shade(-35);
  const std::uint64_t bandWidth = std::max<std::uint64_t>(1, std::min(width, height) / 6);

  // Each row: filter byte 0, then RGB pixels.
  const std::size_t rowSize = 1 + std::size_t{width} * 3;
  std::vector<std::uint8_t> raw(rowSize * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = raw.data() + rowSize * y;
    row[0] = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool onFrame = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
      // The band follows the diagonal from the top left to the bottom right.
      const std::uint64_t onDiagonal = std::uint64_t{x} * height / width;
      const std::uint64_t distance = onDiagonal > y ? onDiagonal - y : y - onDiagonal;
      const auto& colour = onFrame ? frame : distance < bandWidth ? band : background;
      std::copy(colour.begin(), colour.end(), row + 1 + std::size_t{x} * 3);
    }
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

}  // namespace lumidor::sim
