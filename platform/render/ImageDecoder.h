#pragma once
#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::render {

// Image bytes decoded into Cairo surfaces (ARGB32 for PNG, RGB24 for JPEG);
// nullptr for bytes the decoder cannot read. The caller owns the surface.
cairo_surface_t* decodePNG(const std::vector<std::uint8_t>& bytes);
cairo_surface_t* decodeJPEG(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::render
