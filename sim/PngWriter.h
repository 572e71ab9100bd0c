// Small real pictures for the simulated middleware: an RGB PNG of any size,
// drawn from a seed, so every address answers a decodable picture of the
// size it asked for.
#pragma once

#include <cstdint>
#include <string>

namespace lumidor::sim {

// A PNG of width × height pixels (both at least 1): a background colour
// chosen by the seed, a lighter diagonal band and a darker one-pixel frame.
std::string pictureAsPng(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

}  // namespace lumidor::sim
