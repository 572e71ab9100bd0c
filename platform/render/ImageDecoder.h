#pragma once
#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::render {

// Image bytes decoded into Cairo surfaces (ARGB32 for PNG, RGB24 for JPEG);
// nullptr for bytes the decoder cannot read. The caller owns the surface.
//
// A picture comes from the middleware, so its header's size is not trusted:
// one larger than kMaxDecodedSide on a side or kMaxDecodedPixels in all is
// refused before anything is allocated (a few bytes of header would
// otherwise ask for gigabytes, or for a surface Cairo cannot make).
constexpr unsigned kMaxDecodedSide = 16384;
constexpr unsigned long long kMaxDecodedPixels = 8192ull * 8192ull;

cairo_surface_t* decodePNG(const std::vector<std::uint8_t>& bytes);
cairo_surface_t* decodeJPEG(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::render
