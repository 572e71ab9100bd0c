#include "platform/render/Renderer.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/HugePages.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/URLAsset.h"
#include "platform/render/ImageDecoder.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/components/BlurView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ContentVersion.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/View.h"

namespace platform::render {

using namespace platform::ui;

namespace {

// The platform's stock colours the controls draw in.
const Color kSeparator{0.78, 0.78, 0.8, 1};
// A text field's caret, as wide as the phone draws it.
constexpr double kCaretWidth = 2;
const Color kLightFill{0.9, 0.9, 0.92, 1};
const Color kPlaceholder{0.7, 0.7, 0.72, 1};
const Color kSwitchOn{0.3, 0.85, 0.39, 1};
const Color kSelectedCell{0.85, 0.85, 0.85, 1};
const Color kBarFill{0.97, 0.97, 0.97, 1};
const Color kDestructive{1, 0.23, 0.19, 1};
const Color kPopoverFill{0.97, 0.97, 0.97, 1};
constexpr double kPopoverCornerRadius = 13;

// The root view of a controller presented as a popover (not an alert or a
// sheet, which draw their own box).
bool isPopoverContent(const View& v) {
  auto* controller = dynamic_cast<const ViewController*>(v.viewControllerResponder());
  return controller && !dynamic_cast<const AlertController*>(controller) &&
         controller->modalPresentationStyle() == ModalPresentationStyle::popover &&
         controller->presentingViewController() != nullptr;
}

// Cairo's faces for the font files TextMetrics set glyphs in, made once per
// file for the process.
cairo_font_face_t* faceFor(const TextMetrics::FaceFile& file) {
  static std::mutex mutex;
  static auto* faces = new std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*>();
  std::lock_guard lock(mutex);
  auto key = std::make_tuple(file.path, file.index, file.embolden);
  if (auto it = faces->find(key); it != faces->end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.path.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, file.index);
  FcPatternAddBool(pattern, FC_EMBOLDEN, file.embolden ? FcTrue : FcFalse);
  FcPatternAddBool(pattern, FC_HINTING, FcFalse);
  FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
  FcPatternAddBool(pattern, FC_AUTOHINT, FcFalse);
  FcPatternAddInteger(pattern, FC_HINT_STYLE, FC_HINT_NONE);
  FcPatternAddInteger(pattern, FC_RGBA, FC_RGBA_NONE);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  faces->emplace(key, face);
  return face;
}

void setColor(cairo_t* cr, const Color& c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

void roundedRect(cairo_t* cr, Rect r, double radius) {
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void fillRect(cairo_t* cr, Rect r, const Color& c, double radius = 0) {
  cairo_new_path(cr);
  roundedRect(cr, r, radius);
  setColor(cr, c);
  cairo_fill(cr);
}

cairo_matrix_t matrixOf(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

void addPath(cairo_t* cr, const BezierPath& path) {
  Point current{};
  for (const PathElement& e : path.elements()) {
    switch (e.type) {
      case PathElement::Type::moveToPoint:
        cairo_move_to(cr, e.points[0].x, e.points[0].y);
        current = e.points[0];
        break;
      case PathElement::Type::addLineToPoint:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        current = e.points[0];
        break;
      case PathElement::Type::addQuadCurveToPoint: {
        const Point q = e.points[0], end = e.points[1];
        cairo_curve_to(cr, current.x + 2.0 / 3 * (q.x - current.x), current.y + 2.0 / 3 * (q.y - current.y),
                       end.x + 2.0 / 3 * (q.x - end.x), end.y + 2.0 / 3 * (q.y - end.y), end.x, end.y);
        current = end;
        break;
      }
      case PathElement::Type::addCurveToPoint:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                       e.points[2].y);
        current = e.points[2];
        break;
      case PathElement::Type::closeSubpath:
        cairo_close_path(cr);
        break;
    }
  }
}

cairo_line_cap_t capOf(LineCap cap) {
  switch (cap) {
    case LineCap::round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::square: return CAIRO_LINE_CAP_SQUARE;
    case LineCap::butt: break;
  }
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t joinOf(LineJoin join) {
  switch (join) {
    case LineJoin::round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel: return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::miter: break;
  }
  return CAIRO_LINE_JOIN_MITER;
}

cairo_operator_t operatorOf(BlendMode mode) {
  switch (mode) {
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::sourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::sourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::destinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::normal: break;
  }
  return CAIRO_OPERATOR_OVER;
}

// Three box blurs of one channel of w × h values, in place: close to a
// Gaussian. Past the edges the values are 0, or the edge's own (extended).
void blurChannel(std::vector<int>& values, int w, int h, int radius, bool extendEdges) {
  std::vector<int> tmp(values.size());
  auto index = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
  auto pass = [&](bool horizontal) {
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    for (int o = 0; o < outer; ++o) {
      auto at = [&](int i) {
        if (i < 0 || i >= inner) {
          if (!extendEdges) return 0;
          i = std::clamp(i, 0, inner - 1);
        }
        return horizontal ? values[index(i, o)] : values[index(o, i)];
      };
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += at(i);
      for (int i = 0; i < inner; ++i) {
        (horizontal ? tmp[index(i, o)] : tmp[index(o, i)]) = sum / (2 * radius + 1);
        sum += at(i + radius + 1) - at(i - radius);
      }
    }
    values.swap(tmp);
  };
  for (int k = 0; k < 3; ++k) pass(true), pass(false);
}

// Blurs the channels of an ARGB32 surface that `shifts` name (0 blue, 8
// green, 16 red, 24 alpha); `keepOthers` false clears the rest.
void blurSurface(cairo_surface_t* surface, int radius, std::initializer_list<int> shifts, bool keepOthers,
                 bool extendEdges) {
  if (radius < 1) return;
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
  std::vector<int> channel(std::size_t(w) * std::size_t(h));
  if (!keepOthers) {
    std::uint32_t kept = 0;
    for (int shift : shifts) kept |= 0xFFu << shift;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[y * stride + x] &= kept;
  }
  for (int shift : shifts) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) channel[std::size_t(y) * std::size_t(w) + std::size_t(x)] = int((px[y * stride + x] >> shift) & 0xFF);
    blurChannel(channel, w, h, radius, extendEdges);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint32_t& p = px[y * stride + x];
        p = (p & ~(0xFFu << shift)) | (std::uint32_t(channel[std::size_t(y) * std::size_t(w) + std::size_t(x)]) << shift);
      }
    }
  }
  cairo_surface_mark_dirty(surface);
}

// The alpha of a shape blurred into a shadow's mask.
void blurAlpha(cairo_surface_t* surface, int radius) { blurSurface(surface, radius, {24}, false, false); }

// A picture blurred as a whole (premultiplied, so colours and alpha blur
// alike), its edges extended.
void blurPixels(cairo_surface_t* surface, int radius) { blurSurface(surface, radius, {0, 8, 16, 24}, true, true); }

std::string clockText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const long total = static_cast<long>(seconds);
  char buffer[32];
  if (total >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
  }
  return buffer;
}

Font systemFont(double size) { return Font(Font::kSystemFontName, size, true); }
Font boldSystemFont(double size) { return Font("OpenSans-Bold", size, false); }

// Sets `cr` to draw the part (sx0, sy0)-(sx1, sy1) of an image (in its
// points, `s` its scale) into `dst`, cut to it, and answers the image's
// pattern: how a frame draws a picture, and how a picture filling a frame
// from its corner is scaled ahead of it, call for call, so both sample the
// very same pixels.
cairo_pattern_t* placeImage(cairo_t* cr, cairo_surface_t* surface, Rect dst, double sx0, double sy0, double sx1,
                            double sy1, double s) {
  cairo_new_path(cr);
  cairo_rectangle(cr, dst.minX(), dst.minY(), dst.width(), dst.height());
  cairo_clip(cr);
  cairo_translate(cr, dst.minX(), dst.minY());
  cairo_scale(cr, dst.width() / ((sx1 - sx0) * s), dst.height() / ((sy1 - sy0) * s));
  cairo_translate(cr, -sx0 * s, -sy0 * s);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  return pattern;
}

// Pictures that fill a frame from its corner (a screen's background),
// scaled on a background queue before the frame that first shows them
// (Image::prepareToFill): the biggest picture of a screen, scaled up from a
// small file, would take that frame several milliseconds. A copy is made
// only for an opaque picture at a size of whole pixels, and a frame takes it
// only where it would have drawn the picture itself over the same pixels
// (at the corner of its picture, unturned, uncut, outside any group): the
// copy is those very pixels. Each copy is taken by the first frame that
// draws it; a few are kept waiting, the oldest dropped first.
class FillsAhead {
 public:
  static FillsAhead& shared() {
    static auto* fills = new FillsAhead;
    return *fills;
  }

  void prepare(const std::shared_ptr<const Image>& image, Size points, double scale) {
    const double width = points.width * scale, height = points.height * scale;
    if (width != std::floor(width) || height != std::floor(height) || width * height > 4096.0 * 4096.0) return;
    auto entry = std::make_shared<Entry>();
    entry->image = image;
    entry->key = &image->data();
    entry->points = points;
    entry->scale = scale;
    {
      std::lock_guard lock(mutex_);
      for (const auto& waiting : entries_) {
        if (waiting->key == entry->key && waiting->points == points && waiting->scale == scale) return;
      }
      if (entries_.size() >= kWaiting) {
        drop(*entries_.front());
        entries_.erase(entries_.begin());
      }
      entries_.push_back(entry);
    }
    platform::dispatch::global()->async([this, entry] {
      cairo_surface_t* made = fill(*entry->image, entry->points, entry->scale);
      std::lock_guard lock(mutex_);
      if (entry->dropped) {
        if (made) cairo_surface_destroy(made);
        return;
      }
      entry->surface = made;
      entry->ready = true;
    });
  }

  bool isPrepared(const void* key, Size points, double scale) {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry->key == key && entry->points == points && entry->scale == scale && entry->ready) return true;
    }
    return false;
  }

  void discard(const void* key, Size points, double scale) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& entry) {
      if (entry->key != key || entry->points != points || entry->scale != scale) return false;
      drop(*entry);
      return true;
    });
  }

  // The copy of the picture of `key` filling `points` at `scale`, handed
  // over to the caller (who destroys it); null when none is ready.
  cairo_surface_t* take(const void* key, Size points, double scale) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const Entry& entry = **it;
      if (entry.key != key || entry.points != points || entry.scale != scale || !entry.ready) continue;
      cairo_surface_t* surface = entry.surface;
      entries_.erase(it);
      return surface;
    }
    return nullptr;
  }

 private:
  struct Entry {
    std::shared_ptr<const Image> image;  // keeps the key's bytes alive
    const void* key = nullptr;
    Size points;
    double scale = 1;
    cairo_surface_t* surface = nullptr;  // once ready; null when no copy could be made
    bool ready = false;
    bool dropped = false;
  };
  static constexpr std::size_t kWaiting = 2;

  // With the mutex held.
  static void drop(Entry& entry) {
    entry.dropped = true;
    if (entry.surface) cairo_surface_destroy(entry.surface);
    entry.surface = nullptr;
  }

  // The picture drawn as a frame draws it filling its picture from the
  // corner: the frame's scale, then the image placed into its rectangle.
  static cairo_surface_t* fill(const Image& image, Size points, double scale);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace

struct Renderer::Impl {
  double scale = 1;
  struct CachedImage {
    std::shared_ptr<const Image> keep;  // keeps the key's bytes alive
    cairo_surface_t* surface = nullptr;
  };
  std::unordered_map<const void*, CachedImage> images;
  Picture frame;  // drawFrame's
  std::vector<Renderer::VideoPlacement>* videos = nullptr;  // set while drawFrame leaves pictures out
  // The view a frame leaves out when it can, and where its picture goes then.
  const View* apart = nullptr;
  std::optional<Renderer::ApartPicture>* drawnApart = nullptr;

  // What a rasterising layer's view drew, in pixels, kept while the view
  // says nothing in it changed (its signature) and drawn again only then.
  struct Kept {
    std::weak_ptr<const View> view;
    std::size_t signature = 0;
    double offsetX = 0, offsetY = 0;  // the bounds' origin in the raster's pixels
    int width = 0, height = 0;
    cairo_surface_t* surface = nullptr;  // null: this signature cannot be kept exactly
    unsigned long usedInPaint = 0;
    unsigned long serial = 0;  // changes each time the picture is drawn again
  };
  std::unordered_map<const View*, Kept> kept;
  unsigned long paints = 0;

  // Pixel memory that groups are drawn into, kept from one paint to the
  // next. A surface Cairo makes has its memory zeroed by the allocator,
  // which hands back fresh pages: a fault to the system for each page on
  // first touch, which on a virtual machine made drawing a masked panel
  // of 600 points take tens of milliseconds, nearly all of it faults.
  struct Scratch {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    bool inUse = false;
    unsigned long lastPaint = 0;
  };
  std::vector<std::unique_ptr<Scratch>> scratch;
  // Memory left idle this many paints is given back, and the idle memory
  // kept is bounded.
  static constexpr unsigned long kScratchIdlePaints = 600;
  static constexpr std::size_t kScratchIdleBytes = 64u << 20;
  // A cleared surface over kept memory; its memory is free again once the
  // surface is destroyed.
  cairo_surface_t* scratchSurface(cairo_format_t format, int width, int height);
  void dropIdleScratch();
  long filledAhead = 0;  // pictures copied from one scaled ahead, over the renderer's life
  long keptDrawn = 0;   // rasters drawn, and composited, over the renderer's life
  long keptReused = 0;

  // Pictures shown at a size other than their own, scaled once for that
  // size and for where they fall between pixels: a poster scaled down
  // anew in every frame of a scrolling grid costs milliseconds a cell.
  // Dropped once unused for a while, the longest unused first past a
  // bound; with their images.
  struct ScaledPlace {
    double width, height;  // in pixels
    double phaseX, phaseY;  // of the top-left corner, within its pixel
    auto operator<=>(const ScaledPlace&) const = default;
  };
  struct Scaled {
    cairo_surface_t* surface = nullptr;
    std::size_t bytes = 0;
    unsigned long lastPaint = 0;
  };
  std::map<std::pair<const void*, ScaledPlace>, Scaled> scaled;
  // The paint that last drew a picture so without a copy: a copy is made
  // the second time, as a picture shown once (a screen being filled) is
  // cheaper scaled than copied.
  std::map<std::pair<const void*, ScaledPlace>, unsigned long> seenOnce;
  static constexpr unsigned long kScaledIdlePaints = 120;
  static constexpr std::size_t kScaledBytes = 96u << 20;
  // `source` (the image of `key`) scaled to the place's size with its
  // corner at the place's phase, over the whole pixels it touches, sampled
  // as a frame samples the image itself; null when no surface can be made.
  cairo_surface_t* scaledSurface(const void* key, cairo_surface_t* source, const ScaledPlace& place);
  // Whether a frame draws the picture of `key` itself at the place (no copy
  // kept for it, and not seen in an earlier paint), noting the sight as
  // scaledSurface does.
  bool drawsItself(const void* key, const ScaledPlace& place) {
    const auto name = std::make_pair(key, place);
    if (scaled.count(name) > 0) return false;
    auto [seen, first] = seenOnce.try_emplace(name, paints);
    return first || seen->second == paints;
  }
  void dropIdleScaled();

  ~Impl() {
    clearImages();
    // Every scratch surface lives within one paint, so none still uses its memory.
    for (auto& [view, entry] : kept) {
      if (entry.surface) cairo_surface_destroy(entry.surface);
    }
  }
  void clearImages() {
    // A scaled copy is keyed by its image's bytes, which may be freed now.
    for (auto& [key, copy] : scaled) cairo_surface_destroy(copy.surface);
    scaled.clear();
    seenOnce.clear();
    for (auto& [key, cached] : images) {
      if (cached.surface) cairo_surface_destroy(cached.surface);
    }
    images.clear();
  }
  // Drops the pictures of views that were not drawn in the last paint.
  void dropUnused() {
    for (auto it = kept.begin(); it != kept.end();) {
      if (it->second.usedInPaint == paints) {
        ++it;
        continue;
      }
      if (it->second.surface) cairo_surface_destroy(it->second.surface);
      it = kept.erase(it);
    }
  }
  static const void* keyOf(const Image& image) {
    return image.isDrawn() ? static_cast<const void*>(image.drawing().get()) : static_cast<const void*>(&image.data());
  }
  cairo_surface_t* surfaceOf(const Image& image);
};

namespace {

// Draws one tree onto a Cairo context in points (the context scaled to the
// picture's pixels).
class Painter {
 public:
  Painter(Renderer::Impl& impl, cairo_t* cr, int width, int height)
      : impl_(impl), cr_(cr), target_(cairo_get_target(cr)), width_(width), height_(height) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
  }

  // Paints a frame of `view`: the one painter that may leave a view out of it.
  // A window's frame shows the on-screen keyboard where it stands while up.
  void frame(const View& view) {
    root_ = &view;
    root(view);
    if (dynamic_cast<const Window*>(&view) && Keyboard::isShown()) keyboard(Keyboard::frame());
  }

  // A plain on-screen keyboard: light keys in rows over its grey, the digits
  // first, the space bar last.
  void keyboard(Rect frame) {
    fillRect(cr_, frame, Color::colorWithRed(0.82, 0.83, 0.86, 1));
    static const char* const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const double rowHeight = frame.height() / 5;
    const double keyWidth = frame.width() / 10;
    const Font font = systemFont(std::min(22.0, rowHeight * 0.55));
    for (std::size_t r = 0; r < 4; ++r) {
      const std::string keys = rows[r];
      const double left = frame.minX() + (frame.width() - keyWidth * static_cast<double>(keys.size())) / 2;
      for (std::size_t k = 0; k < keys.size(); ++k) {
        const Rect key(left + keyWidth * static_cast<double>(k) + 3, frame.minY() + rowHeight * static_cast<double>(r) + 4,
                       keyWidth - 6, rowHeight - 8);
        fillRect(cr_, key, Color::whiteColor(), 5);
        centredText(std::string(1, keys[k]), font, key, Color::blackColor());
      }
    }
    const Rect space(frame.minX() + keyWidth * 2.5, frame.minY() + rowHeight * 4 + 4, keyWidth * 5, rowHeight - 8);
    fillRect(cr_, space, Color::whiteColor(), 5);
    centredText("space", systemFont(std::min(16.0, rowHeight * 0.4)), space, Color::grayColor());
  }

  void root(const View& view) {
    cairo_save(cr_);
    cairo_translate(cr_, -view.bounds().minX(), -view.bounds().minY());
    body(view);
    cairo_restore(cr_);
  }

  void drawing(const Drawing& drawing);
  void text(const TextMetrics::Layout& layout, const std::function<Point(std::size_t)>& origin, const Color& color);
  void image(const Image& image, Rect rect, std::optional<Color> tint = std::nullopt, double alpha = 1,
             cairo_operator_t op = CAIRO_OPERATOR_OVER);
  bool scaledCopy(const Image& img, cairo_surface_t* surface, Rect rect, std::optional<Color> tint, double alpha);
  bool filledAhead(const Image& img, cairo_surface_t* surface, Rect rect);
  void showPattern(cairo_pattern_t* pattern, std::optional<Color> tint, double alpha);

 private:
  void view(const View& view);
  bool outOfSight(const View& view);
  void body(const View& view);
  // The view's own look, content and subtree, inside any group its alpha,
  // mask or shadow open.
  void bodyInside(const View& view);
  // Whether the view is drawn as one picture, as its layer rasterises:
  // not when that picture would leave out what it cuts (a stream's picture
  // shows through it) or reads (a blur) beneath it, or a mask cuts it.
  bool rasterised(const View& view);
  // A rasterising view's picture over `reach`, kept from an earlier frame
  // when nothing in it changed, as a source in the current coordinates;
  // null when it is not drawn at whole pixels under a clip of whole pixels.
  // `left` and `top`: where the picture's top-left pixel lands.
  cairo_pattern_t* keptPicture(const View& view, Rect reach, int* left = nullptr, int* top = nullptr);
  // Leaves the view out of the frame and hands its kept picture to the
  // window, when it is the view the frame leaves out and that can be.
  bool drawApart(const View& view, Rect reach);
  // Whether nothing of the frame is drawn after the view: each view from it
  // up to the root is its superview's last shown subview, under no border or
  // cell's accessory.
  bool drawnLast(const View& view) const;
  // Paints a group's content with the view's or layer's shadow and alpha.
  void paintGroup(cairo_pattern_t* content, const Layer* look, Rect bounds, double alpha);
  void content(const View& view);
  void popoverArrow(const View& view);
  void overlay(const View& view);
  void layer(const Layer& layer);
  void layerBody(const Layer& layer);
  // Ends a group opened for alpha, mask or shadow and paints it.
  // `clipped`: the group was pushed inside a clip of its own (saved before
  // it), dropped once the mask is applied so the shadow may reach past it.
  void finishGroup(const Layer* look, Rect bounds, double alpha, bool clipped = false);
  // Paints over `bounds` what was drawn under it so far, blurred by `radius`
  // points; false when nothing could be read back.
  bool blurBeneath(Rect bounds, double radius);

  void label(const Label& label);
  void textField(const TextField& field);
  // Answers where the caret goes after the dots.
  double secureText(const TextField& field, Rect box, bool rtl);
  void pickerSelection(const PickerView& picker);
  void textView(const TextView& view);
  void switchControl(const Switch& control);
  void slider(const Slider& slider);
  void segmented(const SegmentedControl& control);
  void progress(const ProgressView& view);
  void activity(const ActivityIndicatorView& view);
  void pageControl(const PageControl& control);
  void cellAccessory(const TableViewCell& cell);
  void separator(const TableViewCell& cell);
  void alertBox(const View& box, const AlertController& alert);
  void navigationBar(const NavigationBar& bar);
  void tabBar(const TabBar& bar);
  void shape(const ShapeLayer& shape);
  void gradient(const GradientLayer& gradient);
  void player(const media::PlayerLayer& player);
  void centredText(const std::string& text, const Font& font, Rect box, const Color& color, int lines = 1,
                   TextAlignment alignment = TextAlignment::center);

  // A group drawn into the renderer's scratch memory where the clip is
  // rectangles, as cairo_push_group draws it (the same extents, the same
  // clip, the same state); Cairo's own group elsewhere. popGroup gives its
  // content as a source in the current coordinates.
  void pushGroup(cairo_content_t content = CAIRO_CONTENT_COLOR_ALPHA);
  cairo_pattern_t* popGroup();

  Renderer::Impl& impl_;
  cairo_t* cr_;
  cairo_surface_t* target_;  // what the painter draws on, under any group
  int width_, height_;
  std::vector<cairo_t*> groups_;  // the context each open group was pushed from; null for Cairo's own
  const View* root_ = nullptr;    // of a frame's painter, which alone leaves a view out
};

// Whether nothing of the view can show inside the current clip: it is cut
// to its bounds (or draws only inside them) and its frame lies outside.
bool Painter::outOfSight(const View& v) {
  const Layer* look = v.layerIfLoaded().get();
  const bool confined =
      v.clipsToBounds() || (v.subviews().empty() && (!look || (look->sublayers().empty() && look->shadowOpacity() <= 0)) &&
                            !dynamic_cast<const Label*>(&v) && !dynamic_cast<const TextField*>(&v));
  if (!confined) return false;
  double x0, y0, x1, y1;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  const Rect frame = v.frame();
  return frame.maxX() < x0 || frame.minX() > x1 || frame.maxY() < y0 || frame.minY() > y1;
}

namespace {

bool castsShadow(const Layer* look) {
  return look && look->shadowOpacity() > 0 && look->shadowColor() && look->shadowColor()->alpha > 0;
}

// Where a mask layer can let anything through, in its superlayer's
// coordinates: its bounds and, for a shape, its path with the stroke. None
// when that is not plain to see (sublayers, a transform, a view's layer).
std::optional<Rect> maskReach(const Layer& mask) {
  if (mask.delegateView() || !mask.sublayers().empty() || !mask.affineTransform().isIdentity()) return std::nullopt;
  const Rect b = mask.bounds();
  Rect reach = b;
  if (auto* s = dynamic_cast<const ShapeLayer*>(&mask); s && s->path()) {
    const double w = s->lineWidth();
    reach = reach.unionWith(s->path()->bounds().insetBy(-w, -w));
  }
  const Point position = mask.position();
  return reach.offsetBy(position.x - b.midX(), position.y - b.midY());
}

}  // namespace

void Painter::view(const View& v) {
  // The view drawn apart is kept wherever it is: it may move into sight
  // without the frame being drawn again.
  const bool apart = root_ && &v == impl_.apart;
  if (v.isHidden() || v.alpha() <= 0 || (!apart && outOfSight(v))) return;
  cairo_save(cr_);
  cairo_matrix_t m = matrixOf(v.toSuperviewTransform());
  cairo_transform(cr_, &m);
  body(v);
  cairo_restore(cr_);
}

namespace {

// The alpha a view is drawn at: a system button dims its title while pressed.
double drawnAlpha(const View& v) {
  if (auto* button = dynamic_cast<const Button*>(&v);
      button && button->buttonType() != ButtonType::custom && button->isHighlighted()) {
    return v.alpha() * 0.2;
  }
  return v.alpha();
}

void mixInto(std::size_t& hash, std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); }
void mixInto(std::size_t& hash, double value) { mixInto(hash, std::hash<double>{}(value)); }
void mixInto(std::size_t& hash, const std::optional<Color>& c) {
  mixInto(hash, std::size_t(c.has_value()));
  if (c) {
    for (double v : {c->red, c->green, c->blue, c->alpha}) mixInto(hash, v);
  }
}
void mixInto(std::size_t& hash, Rect r) {
  for (double v : {r.minX(), r.minY(), r.width(), r.height()}) mixInto(hash, v);
}

// What a layer shows beyond its view's own properties, its free sublayers
// with it; false when it shows something that changes by itself (a
// player's picture) and cannot be kept.
bool layerLook(const Layer& l, std::size_t& hash) {
  if (dynamic_cast<const media::PlayerLayer*>(&l)) return false;
  mixInto(hash, std::hash<const void*>{}(&l));
  if (!l.delegateView()) {
    mixInto(hash, l.bounds());
    mixInto(hash, l.position().x), mixInto(hash, l.position().y);
    mixInto(hash, l.opacity());
    mixInto(hash, std::size_t(l.isHidden()));
    mixInto(hash, l.backgroundColor());
    mixInto(hash, std::size_t(l.masksToBounds()));
    const AffineTransform t = l.affineTransform();
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) mixInto(hash, v);
  }
  for (double v : {l.cornerRadius(), l.borderWidth(), l.shadowOpacity(), l.shadowRadius(), l.shadowOffset().width,
                   l.shadowOffset().height}) {
    mixInto(hash, v);
  }
  mixInto(hash, l.borderColor());
  mixInto(hash, l.shadowColor());
  if (auto* s = dynamic_cast<const ShapeLayer*>(&l)) {
    if (s->path()) {
      for (const PathElement& e : s->path()->elements()) {
        mixInto(hash, std::size_t(e.type));
        for (const Point& p : e.points) mixInto(hash, p.x), mixInto(hash, p.y);
      }
      mixInto(hash, std::size_t(s->path()->usesEvenOddFillRule()));
    }
    for (const auto& name : {s->fillRule(), s->lineCap(), s->lineJoin()}) mixInto(hash, std::hash<std::string>{}(name));
    mixInto(hash, s->fillColor());
    mixInto(hash, s->strokeColor());
    for (double v : {s->lineWidth(), s->strokeStart(), s->strokeEnd(), s->miterLimit(), s->lineDashPhase()}) {
      mixInto(hash, v);
    }
    for (double v : s->lineDashPattern()) mixInto(hash, v);
  }
  if (auto* g = dynamic_cast<const GradientLayer*>(&l)) {
    for (const Color& c : g->colors()) mixInto(hash, std::optional<Color>(c));
    for (double v : g->locations()) mixInto(hash, v);
    for (double v : {g->startPoint().x, g->startPoint().y, g->endPoint().x, g->endPoint().y}) mixInto(hash, v);
    mixInto(hash, std::hash<std::string>{}(g->type()));
  }
  if (l.mask() && !layerLook(*l.mask(), hash)) return false;
  for (const auto& sublayer : l.sublayers()) {
    if (!layerLook(*sublayer, hash)) return false;
  }
  return true;
}

// What a subtree's layers show (its views' versions bump with every change
// they make), and whether all of it can be kept: nothing that reads what lies
// beneath it (a blur), changes on its own (a stream's picture) or shows items
// that change without telling their bar.
bool subtreeLook(const View& v, std::size_t& hash) {
  if (dynamic_cast<const components::BlurView*>(&v) || dynamic_cast<const NavigationBar*>(&v) ||
      dynamic_cast<const TabBar*>(&v)) {
    return false;
  }
  if (v.viewControllerResponder() && dynamic_cast<const ViewController*>(v.viewControllerResponder()) &&
      (isPopoverContent(v) || dynamic_cast<const AlertController*>(v.viewControllerResponder()))) {
    return false;
  }
  mixInto(hash, std::size_t(v.clipsToBounds()));
  if (const auto& look = v.layerIfLoaded(); look && !layerLook(*look, hash)) return false;
  for (const auto& subview : v.subviews()) {
    if (!subview->isHidden() && !subtreeLook(*subview, hash)) return false;
  }
  return true;
}

}  // namespace

// Where a rasterising view's picture reaches, in its bounds' coordinates:
// its bounds when it cuts to them, else those and its subviews' and layers'
// frames, with the shadows they cast and a point for text that overhangs.
namespace {

void reachOf(const View& root, const View& v, Rect& reach) {
  for (const auto& subview : v.subviews()) {
    if (subview->isHidden()) continue;
    Rect frame = subview->convertRectToView(subview->bounds(), &root);
    if (const auto& look = subview->layerIfLoaded(); look && look->shadowOpacity() > 0) {
      const double spread = 3 * look->shadowRadius() + std::abs(look->shadowOffset().width) +
                            std::abs(look->shadowOffset().height) + 2;
      frame = frame.insetBy(-spread, -spread);
    }
    reach = reach.unionWith(frame);
    if (!subview->clipsToBounds()) reachOf(root, *subview, reach);
  }
}

Rect keptReach(const View& v) {
  Rect reach = v.bounds();
  if (v.clipsToBounds()) return reach;
  if (const auto& look = v.layerIfLoaded()) {
    for (const auto& sublayer : look->sublayers()) reach = reach.unionWith(sublayer->frame());
  }
  reachOf(v, v, reach);
  return reach.insetBy(-1, -1);
}

}  // namespace

bool Painter::rasterised(const View& v) {
  const Layer* look = v.layerIfLoaded().get();
  if (!look || !look->shouldRasterize() || look->mask() || isPopoverContent(v)) return false;
  std::size_t ignored = 0;
  return subtreeLook(v, ignored);
}

cairo_pattern_t* Painter::keptPicture(const View& v, Rect reach, int* left, int* top) {
  // At the picture's scale, not turned: its pixels land on whole pixels.
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  const double scale = impl_.scale;
  if (ctm.xx != scale || ctm.yy != scale || ctm.xy != 0 || ctm.yx != 0) return nullptr;
  const int x0 = int(std::floor(ctm.x0 + scale * reach.minX())), y0 = int(std::floor(ctm.y0 + scale * reach.minY()));
  if (left) *left = x0;
  if (top) *top = y0;
  const int width = int(std::ceil(ctm.x0 + scale * reach.maxX())) - x0;
  const int height = int(std::ceil(ctm.y0 + scale * reach.maxY())) - y0;
  if (width <= 0 || height <= 0 || double(width) * height > 16e6) return nullptr;
  // Under a clip of whole pixels (a scroll view's, the window's), or none: a
  // group drawn under a rounded clip is cut by it twice, its picture once.
  {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr_);
    cairo_restore(cr_);
    bool whole = clips->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clips->num_rectangles; ++i) {
      const cairo_rectangle_t& r = clips->rectangles[i];
      for (double value : {r.x, r.y, r.width, r.height}) whole = whole && value == std::floor(value);
    }
    cairo_rectangle_list_destroy(clips);
    if (!whole) return nullptr;
  }
  std::size_t signature = contentVersion(v);
  mixInto(signature, std::size_t(isLayoutRightToLeft()));
  mixInto(signature, std::hash<const void*>{}(v.superviewPointer()));
  mixInto(signature, std::optional<Color>(v.tintColor()));
  // What each view's class shows (texts, states, selection) bumps its
  // version; its layers' look is read here.
  subtreeLook(v, signature);
  const double offsetX = ctm.x0 - x0, offsetY = ctm.y0 - y0;

  auto& entry = impl_.kept[&v];
  entry.usedInPaint = impl_.paints;
  const bool same = entry.surface && entry.view.lock().get() == &v && entry.signature == signature &&
                    entry.width == width && entry.height == height && entry.offsetX == offsetX &&
                    entry.offsetY == offsetY;
  if (same) {
    ++impl_.keptReused;
  } else {
    // A picture of the same size is drawn again in place: a new one's
    // memory is fresh pages, each a fault to the system on first touch.
    cairo_surface_t* surface = entry.surface;
    const bool reuse = surface && entry.width == width && entry.height == height;
    if (surface && !reuse) cairo_surface_destroy(surface);
    if (!reuse) {
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
      const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(height);
      platform::base::adviseHugePages(cairo_image_surface_get_data(surface), bytes);
      platform::base::populatePages(cairo_image_surface_get_data(surface), bytes);
    }
    entry = Renderer::Impl::Kept{v.weak_from_this(), signature, offsetX, offsetY, width, height, surface, impl_.paints};
    cairo_t* c = cairo_create(entry.surface);
    if (reuse) {
      cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
      cairo_paint(c);
      cairo_set_operator(c, CAIRO_OPERATOR_OVER);
    }
    cairo_matrix_t m = ctm;
    m.x0 = offsetX;
    m.y0 = offsetY;
    cairo_set_matrix(c, &m);
    cairo_new_path(c);
    cairo_rectangle(c, reach.minX(), reach.minY(), reach.width(), reach.height());
    cairo_clip(c);
    {
      Painter painter(impl_, c, width, height);
      painter.bodyInside(v);
    }
    cairo_destroy(c);
    cairo_surface_flush(entry.surface);
    entry.serial = static_cast<unsigned long>(++impl_.keptDrawn);
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(entry.surface);
  cairo_matrix_t toPicture = ctm;
  toPicture.x0 = offsetX;
  toPicture.y0 = offsetY;
  cairo_pattern_set_matrix(pattern, &toPicture);
  return pattern;
}

bool Painter::drawnLast(const View& v) const {
  const View* child = &v;
  for (const View* above = v.superviewPointer(); above; child = above, above = above->superviewPointer()) {
    const Layer* look = above->layerIfLoaded().get();
    if (look && look->borderWidth() > 0 && look->borderColor() && look->borderColor()->alpha > 0) return false;
    if (dynamic_cast<const TableViewCell*>(above)) return false;
    const auto& subviews = above->subviews();
    auto it = std::find_if(subviews.begin(), subviews.end(), [child](const auto& s) { return s.get() == child; });
    if (it == subviews.end()) return false;
    for (++it; it != subviews.end(); ++it) {
      if (!(*it)->isHidden() && (*it)->alpha() > 0) return false;
    }
    if (above == root_) return true;
  }
  return false;
}

bool Painter::drawApart(const View& v, Rect reach) {
  if (!root_ || &v != impl_.apart || !impl_.drawnApart || !groups_.empty() || drawnAlpha(v) < 1 ||
      castsShadow(v.layerIfLoaded().get()) || !drawnLast(v)) {
    return false;
  }
  // The window cuts it to one rectangle: the clip must be one.
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr_);
  cairo_restore(cr_);
  std::optional<Rect> visible;
  if (clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1) {
    const cairo_rectangle_t& r = clips->rectangles[0];
    visible = Rect(r.x, r.y, r.width, r.height).intersection(Rect(0, 0, width_, height_));
  }
  cairo_rectangle_list_destroy(clips);
  if (!visible) return false;
  int left = 0, top = 0;
  cairo_pattern_t* content = keptPicture(v, reach, &left, &top);
  if (!content) return false;
  cairo_pattern_destroy(content);
  const auto& entry = impl_.kept.at(&v);
  *impl_.drawnApart = Renderer::ApartPicture{
      v.weak_from_this(),
      reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(entry.surface)),
      entry.width,
      entry.height,
      cairo_image_surface_get_stride(entry.surface) / 4,
      entry.serial,
      left,
      top,
      visible->isNull() ? Rect() : *visible};
  return true;
}

void Painter::body(const View& v) {
  const Layer* look = v.layerIfLoaded().get();
  const double alpha = drawnAlpha(v);
  if (rasterised(v)) {
    // Drawn as one picture, as the layer's kept raster is composited.
    const Rect reach = keptReach(v);
    if (drawApart(v, reach)) return;
    cairo_pattern_t* content = keptPicture(v, reach);
    if (!content) {
      cairo_save(cr_);
      cairo_new_path(cr_);
      cairo_rectangle(cr_, reach.minX(), reach.minY(), reach.width(), reach.height());
      cairo_clip(cr_);
      pushGroup();
      bodyInside(v);
      content = popGroup();
      cairo_restore(cr_);
    }
    paintGroup(content, look, v.bounds(), alpha);
    return;
  }
  const bool shadow = look && look->shadowOpacity() > 0 && look->shadowColor() && look->shadowColor()->alpha > 0;
  const bool grouped = alpha < 1 || shadow || (look && look->mask());
  // A masked view shows nothing past its mask: its group is cut to where the
  // mask reaches rather than spanning the whole picture.
  const std::optional<Rect> reach = grouped && look && look->mask() ? maskReach(*look->mask()) : std::nullopt;
  if (reach) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, reach->minX(), reach->minY(), reach->width(), reach->height());
    cairo_clip(cr_);
  }
  if (grouped) pushGroup();
  bodyInside(v);
  if (grouped) finishGroup(look, v.bounds(), alpha, reach.has_value());
}

void Painter::bodyInside(const View& v) {
  const Layer* look = v.layerIfLoaded().get();
  const Rect b = v.bounds();
  // A popover shows its content on a rounded panel of its own, cut to it,
  // with an arrow at what it was presented from.
  const bool popover = isPopoverContent(v);
  if (popover) popoverArrow(v);
  const double radius = popover ? kPopoverCornerRadius : look ? look->cornerRadius() : 0;
  cairo_save(cr_);
  if (v.clipsToBounds() || popover) {
    cairo_new_path(cr_);
    roundedRect(cr_, b, radius);
    cairo_clip(cr_);
  }
  std::optional<Color> background = v.backgroundColor();
  // Cells and plain tables are white unless told otherwise, grouped tables
  // the platform's light grey, as on the phone.
  if (!background && dynamic_cast<const TableViewCell*>(&v)) background = Color::whiteColor();
  if (auto* table = dynamic_cast<const TableView*>(&v); table && !background) {
    background = table->style() == TableViewStyle::grouped ? Color::colorWithRed(0.937, 0.937, 0.957, 1)
                                                            : Color::whiteColor();
  }
  // A blur view shows what lies beneath it, blurred, over its background.
  const auto* blur = dynamic_cast<const components::BlurView*>(&v);
  const bool blurred = blur && blur->isBlurEnabled() && blur->blurRadius() > 0 && blurBeneath(b, blur->blurRadius());
  if (!blurred && background && background->alpha > 0) fillRect(cr_, b, *background, radius);
  content(v);
  if (const auto& recorded = v.recordedDrawing()) drawing(*recorded);
  if (look) {
    for (const auto& sublayer : look->sublayers()) layer(*sublayer);
  }
  for (const auto& subview : v.subviews()) view(*subview);
  overlay(v);
  cairo_restore(cr_);
  if (look && look->borderWidth() > 0 && look->borderColor() && look->borderColor()->alpha > 0) {
    const double w = look->borderWidth();
    cairo_new_path(cr_);
    roundedRect(cr_, b.insetBy(w / 2, w / 2), std::max(0.0, radius - w / 2));
    setColor(cr_, *look->borderColor());
    cairo_set_line_width(cr_, w);
    cairo_stroke(cr_);
  }
}

bool Painter::blurBeneath(Rect bounds, double radius) {
  cairo_surface_t* target = target_;
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double x0 = bounds.minX(), y0 = bounds.minY(), x1 = bounds.maxX(), y1 = bounds.maxY();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  const int left = std::max(0, int(std::floor(std::min(x0, x1))));
  const int top = std::max(0, int(std::floor(std::min(y0, y1))));
  const int right = std::min(cairo_image_surface_get_width(target), int(std::ceil(std::max(x0, x1))));
  const int bottom = std::min(cairo_image_surface_get_height(target), int(std::ceil(std::max(y0, y1))));
  if (right <= left || bottom <= top || bounds.width() <= 0) return false;
  cairo_surface_flush(target);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
  cairo_t* c = cairo_create(copy);
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(c, target, -left, -top);
  cairo_paint(c);
  cairo_destroy(c);
  const double pixelsPerPoint = std::abs(x1 - x0) / bounds.width();
  blurPixels(copy, int(std::lround(radius * pixelsPerPoint / 2)));
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_surface(cr_, copy, left, top);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  cairo_fill(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(copy);
  return true;
}

void Painter::pushGroup(cairo_content_t content) {
  cairo_surface_t* target = cairo_get_group_target(cr_);
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  cairo_rectangle_list_t* clips = nullptr;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE && scaleX == 1 && scaleY == 1) {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    clips = cairo_copy_clip_rectangle_list(cr_);
    cairo_restore(cr_);
  }
  // The extents Cairo gives its own group: the clip's, in whole pixels of
  // the target, within it.
  double offsetX = 0, offsetY = 0;
  if (clips) cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  const int left = clips ? std::max(0, int(std::floor(x0 + offsetX))) : 0;
  const int top = clips ? std::max(0, int(std::floor(y0 + offsetY))) : 0;
  const int right = clips ? std::min(cairo_image_surface_get_width(target), int(std::ceil(x1 + offsetX))) : 0;
  const int bottom = clips ? std::min(cairo_image_surface_get_height(target), int(std::ceil(y1 + offsetY))) : 0;
  if (!clips || clips->status != CAIRO_STATUS_SUCCESS || right <= left || bottom <= top) {
    if (clips) cairo_rectangle_list_destroy(clips);
    cairo_push_group_with_content(cr_, content);
    groups_.push_back(nullptr);
    return;
  }
  cairo_surface_t* group = impl_.scratchSurface(content == CAIRO_CONTENT_ALPHA ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
                                                right - left, bottom - top);
  cairo_surface_set_device_offset(group, offsetX - left, offsetY - top);
  cairo_t* c = cairo_create(group);
  cairo_surface_destroy(group);  // the context holds it
  for (int i = 0; i < clips->num_rectangles; ++i) {
    const cairo_rectangle_t& r = clips->rectangles[i];
    cairo_rectangle(c, r.x, r.y, r.width, r.height);
  }
  cairo_rectangle_list_destroy(clips);
  cairo_clip(c);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_set_matrix(c, &m);
  cairo_set_source(c, cairo_get_source(cr_));
  cairo_set_operator(c, cairo_get_operator(cr_));
  cairo_set_antialias(c, cairo_get_antialias(cr_));
  cairo_set_fill_rule(c, cairo_get_fill_rule(cr_));
  cairo_set_tolerance(c, cairo_get_tolerance(cr_));
  cairo_set_line_width(c, cairo_get_line_width(cr_));
  cairo_set_line_cap(c, cairo_get_line_cap(cr_));
  cairo_set_line_join(c, cairo_get_line_join(cr_));
  cairo_set_miter_limit(c, cairo_get_miter_limit(cr_));
  cairo_set_font_face(c, cairo_get_font_face(cr_));
  cairo_matrix_t font;
  cairo_get_font_matrix(cr_, &font);
  cairo_set_font_matrix(c, &font);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr_, options);
  cairo_set_font_options(c, options);
  cairo_font_options_destroy(options);
  groups_.push_back(cr_);
  cr_ = c;
}

cairo_pattern_t* Painter::popGroup() {
  cairo_t* parent = groups_.back();
  groups_.pop_back();
  if (!parent) return cairo_pop_group(cr_);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cairo_get_target(cr_));
  cairo_destroy(cr_);
  cr_ = parent;
  // Source space is the target's, as for Cairo's group.
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_pattern_set_matrix(pattern, &m);
  return pattern;
}

void Painter::finishGroup(const Layer* look, Rect bounds, double alpha, bool clipped) {
  cairo_pattern_t* content = popGroup();
  if (look && look->mask()) {
    // A mask counts by its alpha alone: an alpha-only group, a quarter of
    // the memory of a colour one, which a large view fills anew each time.
    pushGroup(CAIRO_CONTENT_ALPHA);
    layer(*look->mask());
    cairo_pattern_t* mask = popGroup();
    if (alpha >= 1 && !castsShadow(look)) {
      // Masked straight onto the picture: the very pixels of masking into
      // a group of its own and painting that, without the group.
      cairo_set_source(cr_, content);
      cairo_mask(cr_, mask);
      cairo_pattern_destroy(mask);
      cairo_pattern_destroy(content);
      if (clipped) cairo_restore(cr_);
      return;
    }
    pushGroup();
    cairo_set_source(cr_, content);
    cairo_mask(cr_, mask);
    cairo_pattern_destroy(mask);
    cairo_pattern_destroy(content);
    content = popGroup();
  }
  if (clipped) cairo_restore(cr_);
  paintGroup(content, look, bounds, alpha);
}

void Painter::paintGroup(cairo_pattern_t* content, const Layer* look, Rect bounds, double alpha) {
  if (castsShadow(look)) {
    // The shadow is the content's alpha, blurred, offset and coloured,
    // worked out in pixels over the part of the picture it can reach.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    double dx = look->shadowOffset().width, dy = look->shadowOffset().height;
    cairo_matrix_transform_distance(&ctm, &dx, &dy);
    double rx = look->shadowRadius(), ry = 0;
    cairo_matrix_transform_distance(&ctm, &rx, &ry);
    const double blur = std::hypot(rx, ry);
    double x0 = bounds.minX(), y0 = bounds.minY(), x1 = bounds.maxX(), y1 = bounds.maxY();
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    const double margin = 3 * blur + 2;
    const int left = std::max(0, int(std::floor(std::min(x0, x1) - margin)));
    const int top = std::max(0, int(std::floor(std::min(y0, y1) - margin)));
    const int right = std::min(width_, int(std::ceil(std::max(x0, x1) + margin)));
    const int bottom = std::min(height_, int(std::ceil(std::max(y0, y1) + margin)));
    if (right > left && bottom > top) {
      cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, bottom - top);
      cairo_t* s = cairo_create(shape);
      cairo_translate(s, -left, -top);
      cairo_transform(s, &ctm);
      cairo_set_source(s, content);
      cairo_paint(s);
      cairo_destroy(s);
      blurAlpha(shape, int(std::lround(blur / 2)));
      cairo_save(cr_);
      cairo_identity_matrix(cr_);
      setColor(cr_, *look->shadowColor(), look->shadowOpacity() * alpha);
      cairo_mask_surface(cr_, shape, left + dx, top + dy);
      cairo_restore(cr_);
      cairo_surface_destroy(shape);
    }
  }
  cairo_set_source(cr_, content);
  cairo_paint_with_alpha(cr_, alpha);
  cairo_pattern_destroy(content);
}

// The arrow of a popover's panel: on the side its controller chose, at the
// anchor (slid along the side to stay clear of the rounded corners), in
// the panel's colour.
void Painter::popoverArrow(const View& v) {
  auto* controller = dynamic_cast<const ViewController*>(v.viewControllerResponder());
  const auto popover = controller ? controller->popoverPresentationController() : nullptr;
  if (!popover) return;
  const std::uint64_t direction = popover->arrowDirection();
  const bool vertical = direction == PopoverArrowDirectionUp || direction == PopoverArrowDirectionDown;
  if (!vertical && direction != PopoverArrowDirectionLeft && direction != PopoverArrowDirectionRight) return;
  const Rect b = v.bounds();
  const Point tip = v.convertPointFromView(popover->arrowTip(), nullptr);
  constexpr double half = PopoverPresentationController::kArrowLength;
  const double length = PopoverPresentationController::kArrowLength;
  const double low = (vertical ? b.minX() : b.minY()) + kPopoverCornerRadius + half;
  const double high = (vertical ? b.maxX() : b.maxY()) - kPopoverCornerRadius - half;
  if (high < low) return;
  const double along = std::clamp(vertical ? tip.x : tip.y, low, high);
  Point base1, base2, apex;
  switch (direction) {
    case PopoverArrowDirectionUp:
      base1 = Point(along - half, b.minY() + 1), base2 = Point(along + half, b.minY() + 1);
      apex = Point(along, b.minY() - length);
      break;
    case PopoverArrowDirectionDown:
      base1 = Point(along - half, b.maxY() - 1), base2 = Point(along + half, b.maxY() - 1);
      apex = Point(along, b.maxY() + length);
      break;
    case PopoverArrowDirectionLeft:
      base1 = Point(b.minX() + 1, along - half), base2 = Point(b.minX() + 1, along + half);
      apex = Point(b.minX() - length, along);
      break;
    default:
      base1 = Point(b.maxX() - 1, along - half), base2 = Point(b.maxX() - 1, along + half);
      apex = Point(b.maxX() + length, along);
      break;
  }
  const auto fill = v.backgroundColor() && v.backgroundColor()->alpha > 0 ? *v.backgroundColor() : kPopoverFill;
  cairo_new_path(cr_);
  cairo_move_to(cr_, base1.x, base1.y);
  cairo_line_to(cr_, apex.x, apex.y);
  cairo_line_to(cr_, base2.x, base2.y);
  cairo_close_path(cr_);
  setColor(cr_, fill);
  cairo_fill(cr_);
}

// What a view's class shows under its subviews.
void Painter::content(const View& v) {
  if (auto* controller = dynamic_cast<const AlertController*>(v.viewControllerResponder())) {
    // The dimmed screen under an alert or a sheet.
    fillRect(cr_, v.bounds(), Color::colorWithWhite(0, controller->preferredStyle() == AlertControllerStyle::alert ? 0.4 : 0.3));
    return;
  }
  if (isPopoverContent(v) && (!v.backgroundColor() || v.backgroundColor()->alpha <= 0)) {
    // The light panel under a popover's content.
    fillRect(cr_, v.bounds(), kPopoverFill, kPopoverCornerRadius);
  }
  if (const View* parent = v.superviewPointer()) {
    if (auto* alert = dynamic_cast<const AlertController*>(parent->viewControllerResponder());
        alert && !parent->subviews().empty() && parent->subviews().front().get() == &v) {
      alertBox(v, *alert);
      return;
    }
  }
  if (auto* l = dynamic_cast<const Label*>(&v)) return label(*l);
  if (auto* imageView = dynamic_cast<const ImageView*>(&v)) {
    if (auto shown = imageView->currentImage()) image(*shown, imageView->imageRect(), imageView->displayedTintColor());
    return;
  }
  if (auto* button = dynamic_cast<const Button*>(&v)) {
    if (auto back = button->currentBackgroundImage()) image(*back, v.bounds());
    return;
  }
  if (auto* field = dynamic_cast<const TextField*>(&v)) return textField(*field);
  if (auto* textArea = dynamic_cast<const TextView*>(&v)) return textView(*textArea);
  if (auto* control = dynamic_cast<const Switch*>(&v)) return switchControl(*control);
  if (auto* control = dynamic_cast<const Slider*>(&v)) return slider(*control);
  if (auto* control = dynamic_cast<const SegmentedControl*>(&v)) return segmented(*control);
  if (auto* bar = dynamic_cast<const ProgressView*>(&v)) return progress(*bar);
  if (auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&v)) return activity(*spinner);
  if (auto* dots = dynamic_cast<const PageControl*>(&v)) return pageControl(*dots);
  if (auto* bar = dynamic_cast<const NavigationBar*>(&v)) return navigationBar(*bar);
  if (auto* bar = dynamic_cast<const TabBar*>(&v)) return tabBar(*bar);
  if (auto* cell = dynamic_cast<const TableViewCell*>(&v)) {
    if ((cell->isSelected() || cell->isHighlighted()) && cell->selectionStyle() != TableViewCellSelectionStyle::none &&
        !cell->selectedBackgroundView()) {
      fillRect(cr_, v.bounds(), kSelectedCell);
    }
  }
}

// What a view's class shows over its subviews.
void Painter::overlay(const View& v) {
  if (auto* cell = dynamic_cast<const TableViewCell*>(&v)) {
    cellAccessory(*cell);
    separator(*cell);
  }
  if (auto* picker = dynamic_cast<const PickerView*>(&v)) pickerSelection(*picker);
}

// A wheel's chosen row between two hairlines, as the phone marks it: with
// a few rows and no curve, nothing else says which row is chosen.
void Painter::pickerSelection(const PickerView& picker) {
  const Rect b = picker.bounds();
  double x = b.minX();
  for (long c = 0; c < picker.numberOfComponents(); ++c) {
    const Size row = picker.rowSizeForComponent(c);
    for (const double y : {b.midY() - row.height / 2, b.midY() + row.height / 2}) {
      cairo_new_path(cr_);
      cairo_move_to(cr_, x, y);
      cairo_line_to(cr_, x + row.width, y);
      setColor(cr_, kSeparator);
      cairo_set_line_width(cr_, 1);
      cairo_stroke(cr_);
    }
    x += row.width;
  }
}

void Painter::text(const TextMetrics::Layout& layout, const std::function<Point(std::size_t)>& origin,
                   const Color& color) {
  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    const auto& line = layout.lines[n];
    const Point at = origin(n);
    const double baseline = at.y + line.ascent;
    for (const auto& run : line.runs) {
      if (run.backgroundColor && run.backgroundColor->alpha > 0) {
        fillRect(cr_, Rect(at.x + run.x, at.y, run.width, line.height), *run.backgroundColor);
      }
      const Color ink = run.color.value_or(color);
      if (ink.alpha <= 0) continue;
      setColor(cr_, ink);
      std::vector<cairo_glyph_t> glyphs;
      glyphs.reserve(run.glyphs.size());
      for (const auto& g : run.glyphs) {
        if (g.glyph == TextMetrics::kEmptyGlyph) continue;
        if (g.glyph & TextMetrics::kUnknownGlyph) {
          // A character no font has: a box of its width.
          const double h = run.size * 0.7, w = std::max(1.0, g.width - run.size * 0.15);
          cairo_new_path(cr_);
          cairo_rectangle(cr_, at.x + g.x + run.size * 0.08, baseline - h, w, h);
          cairo_set_line_width(cr_, std::max(0.5, run.size / 16));
          cairo_stroke(cr_);
          continue;
        }
        glyphs.push_back({g.glyph, at.x + g.x, baseline + g.y});
      }
      if (!glyphs.empty() && !run.face.path.empty()) {
        cairo_set_font_face(cr_, faceFor(run.face));
        cairo_set_font_size(cr_, run.size);
        cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
      }
      if (run.underline) {
        const double thickness = std::max(0.5, run.size / 15);
        fillRect(cr_, Rect(at.x + run.x, baseline + run.size * 0.1, run.width, thickness), ink);
      }
    }
  }
}

void Painter::centredText(const std::string& value, const Font& font, Rect box, const Color& color, int lines,
                          TextAlignment alignment) {
  auto layout = TextMetrics::layout(value, font, box.width(), lines, LineBreakMode::byTruncatingTail);
  double y = box.minY() + (box.height() - layout.size.height) / 2;
  std::vector<Point> origins;
  for (const auto& line : layout.lines) {
    double x = box.minX();
    if (alignment == TextAlignment::center) x += (box.width() - line.width) / 2;
    if (alignment == TextAlignment::right) x += box.width() - line.width;
    origins.push_back({x, y});
    y += line.height + layout.lineSpacing;
  }
  text(layout, [&](std::size_t n) { return origins[n]; }, color);
}

void Painter::label(const Label& l) {
  const auto& layout = l.textLayout();
  if (layout.lines.empty()) return;
  Color color = l.currentTextColor();
  if (!l.isEnabled()) color = color.colorWithAlphaComponent(color.alpha * 0.45);
  text(layout, [&](std::size_t n) { return l.lineOrigin(n); }, color);
}

// The text wrapped to the view's width less its insets and the line
// fragment's padding of 5 points a side, from the top, scrolled with the
// view's content offset (its bounds' origin).
void Painter::textView(const TextView& t) {
  const auto layout = t.textLayout();
  if (layout.lines.empty()) return;
  text(layout, [&](std::size_t n) { return t.lineOrigin(layout, n); }, t.textColor());
}

void Painter::textField(const TextField& f) {
  const Rect b = f.bounds();
  switch (f.borderStyle()) {
    case TextBorderStyle::roundedRect:
      if (!f.backgroundColor()) fillRect(cr_, b, Color::whiteColor(), 5);
      cairo_new_path(cr_);
      roundedRect(cr_, b.insetBy(0.25, 0.25), 5);
      setColor(cr_, kSeparator);
      cairo_set_line_width(cr_, 0.5);
      cairo_stroke(cr_);
      break;
    case TextBorderStyle::line:
    case TextBorderStyle::bezel:
      cairo_new_path(cr_);
      cairo_rectangle(cr_, b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1);
      setColor(cr_, f.borderStyle() == TextBorderStyle::line ? Color::blackColor() : Color::grayColor());
      cairo_set_line_width(cr_, 1);
      cairo_stroke(cr_);
      break;
    case TextBorderStyle::none:
      break;
  }
  Rect box = f.isEditing() ? f.editingRectForBounds(b) : f.textRectForBounds(b);
  // The clear button stands on the trailing side.
  const bool rtl = isLayoutRightToLeft();
  if (f.isClearButtonShowing()) {
    box.size.width = std::max(0.0, box.size.width - 22);
    if (rtl) box.origin.x += 22;
  }
  TextMetrics::Layout layout;
  Color color = f.textColor();
  // While editing a long text scrolls to the caret; otherwise what does not
  // fit ends in "…", as the phone's field shows it, never cut mid-letter. A
  // placeholder always ends in "…".
  const bool scrolls = f.isEditing() && !f.text().empty();
  const double maxWidth = scrolls ? 0 : std::max(1.0, box.width());
  const LineBreakMode mode = scrolls ? LineBreakMode::byClipping : LineBreakMode::byTruncatingTail;
  // Where typed text goes while the field edits: after the text, or at the
  // leading edge of an empty field.
  std::optional<double> caret;
  if (f.isSecureTextEntry() && !f.text().empty()) {
    caret = secureText(f, box, rtl);
  } else if (!f.text().empty()) {
    if (auto attributed = f.attributedText()) {
      layout = TextMetrics::layout(*attributed, *f.font(), maxWidth, 1, mode);
    } else {
      layout = TextMetrics::layout(f.text(), *f.font(), maxWidth, 1, mode);
    }
  } else if (f.attributedPlaceholder()) {
    layout = TextMetrics::layout(*f.attributedPlaceholder(), *f.font(), maxWidth, 1, mode);
    color = kPlaceholder;
  } else if (f.placeholder()) {
    layout = TextMetrics::layout(*f.placeholder(), *f.font(), maxWidth, 1, mode);
    color = kPlaceholder;
  }
  if (!layout.lines.empty()) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, box.minX(), box.minY(), box.width(), box.height());
    cairo_clip(cr_);
    const double width = layout.lines[0].width;
    double x = box.minX();
    const TextAlignment alignment = resolvedTextAlignment(f.textAlignment());
    if (alignment == TextAlignment::center) x += (box.width() - width) / 2;
    if (alignment == TextAlignment::right) x += box.width() - width;
    // How far into the text its first `count` characters reach.
    const std::u32string shown = TextMetrics::decode(f.text());
    auto reach = [&](std::size_t count) {
      if (count >= shown.size()) return width;
      return std::min(width, TextMetrics::sizeWithFont(TextMetrics::encode(shown.substr(0, count)), *f.font()).width);
    };
    const bool editsText = f.isEditing() && !f.text().empty();
    const double caretAt = editsText ? reach(f.caretPosition()) : width;
    // Text longer than the box shows its end while editing, as a field
    // scrolls to the caret: as far back as the caret needs.
    if (f.isEditing() && width > box.width()) {
      x = rtl ? box.minX() : box.maxX() - width;
      if (x + caretAt < box.minX()) x = box.minX() - caretAt;
    }
    const double y = box.minY() + (box.height() - layout.size.height) / 2;
    // The selection (Ctrl+A, Shift+Home, Shift and the arrows) behind its
    // characters: what typing replaces.
    if (const auto& selected = f.selectedRange(); editsText && selected) {
      const double from = reach(selected->location), to = reach(selected->location + selected->length);
      const Rect highlight(x + from, y, std::max(0.0, to - from), layout.size.height);
      fillRect(cr_, highlight, f.tintColor().colorWithAlphaComponent(0.4));
    }
    text(layout, [&](std::size_t) { return Point{x, y}; }, color);
    cairo_restore(cr_);
    if (!f.text().empty()) {
      caret = rtl && f.isEditing() && width > box.width() && caretAt >= width ? x : x + caretAt;
    } else {
      // An empty field's caret stands at its placeholder's leading edge,
      // never in the middle of a centred placeholder's words.
      caret = rtl ? x + width + 1 : x - kCaretWidth - 1;
    }
  }
  if (f.isEditing() && !(f.selectedRange() && !f.text().empty())) {
    const double height = std::min(box.height(), TextMetrics::lineHeight(*f.font()));
    const TextAlignment alignment = resolvedTextAlignment(f.textAlignment());
    double at = caret.value_or(alignment == TextAlignment::center  ? box.midX()
                               : alignment == TextAlignment::right ? box.maxX() - kCaretWidth
                                                                   : box.minX());
    at = std::clamp(at, box.minX(), std::max(box.minX(), box.maxX() - kCaretWidth));
    fillRect(cr_, Rect(at, box.midY() - height / 2, kCaretWidth, height), f.tintColor());
  }
  if (f.isClearButtonShowing()) {
    const double r = 7, cx = rtl ? box.minX() - 11 : box.maxX() + 11, cy = b.midY();
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, r, 0, 2 * M_PI);
    setColor(cr_, Color::colorWithWhite(0.75, 1));
    cairo_fill(cr_);
    cairo_move_to(cr_, cx - 3, cy - 3), cairo_line_to(cr_, cx + 3, cy + 3);
    cairo_move_to(cr_, cx + 3, cy - 3), cairo_line_to(cr_, cx - 3, cy + 3);
    setColor(cr_, Color::whiteColor());
    cairo_set_line_width(cr_, 1.5);
    cairo_stroke(cr_);
  }
}

// A secure text: a disc per character, placed as its text would be (and,
// too long while editing, showing its end), the selection behind them.
double Painter::secureText(const TextField& f, Rect box, bool rtl) {
  const TextField::SecureDots dots = f.secureDots();
  const std::size_t count = TextMetrics::length(f.text());
  const double width = static_cast<double>(count) * dots.advance;
  double x = box.minX();
  const TextAlignment alignment = resolvedTextAlignment(f.textAlignment());
  if (alignment == TextAlignment::center) x += (box.width() - width) / 2;
  if (alignment == TextAlignment::right) x += box.width() - width;
  if (width > box.width()) x = f.isEditing() != rtl ? box.maxX() - width : box.minX();
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, box.minX(), box.minY(), box.width(), box.height());
  cairo_clip(cr_);
  if (const auto& selected = f.selectedRange(); f.isEditing() && selected) {
    const double before = static_cast<double>(std::min(selected->location, count)) * dots.advance;
    const double length = static_cast<double>(std::min(selected->length, count)) * dots.advance;
    const double height = TextMetrics::lineHeight(*f.font());
    fillRect(cr_, Rect(x + before, box.midY() - height / 2, std::min(length, width - before), height),
             f.tintColor().colorWithAlphaComponent(0.4));
  }
  setColor(cr_, f.textColor());
  for (std::size_t i = 0; i < count; ++i) {
    cairo_new_path(cr_);
    cairo_arc(cr_, x + (static_cast<double>(i) + 0.5) * dots.advance, box.midY(), dots.diameter / 2, 0, 2 * M_PI);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
  return x + (f.isEditing() ? static_cast<double>(std::min(f.caretPosition(), count)) * dots.advance : width);
}

void Painter::switchControl(const Switch& s) {
  const Rect b = s.bounds();
  const Rect track(b.minX(), b.midY() - 15.5, 51, 31);
  const double alpha = s.isEnabled() ? 1 : 0.5;
  cairo_new_path(cr_);
  roundedRect(cr_, track, 15.5);
  if (s.isOn()) {
    setColor(cr_, s.onTintColor().value_or(kSwitchOn), alpha);
    cairo_fill(cr_);
  } else {
    setColor(cr_, Color::whiteColor(), alpha);
    cairo_fill_preserve(cr_);
    setColor(cr_, kLightFill, alpha);
    cairo_set_line_width(cr_, 1.5);
    cairo_stroke(cr_);
  }
  const double cx = s.isOn() ? track.maxX() - 15.5 : track.minX() + 15.5;
  cairo_new_path(cr_);
  cairo_arc(cr_, cx, track.midY(), 13.5, 0, 2 * M_PI);
  setColor(cr_, s.thumbTintColor().value_or(Color::whiteColor()), alpha);
  cairo_fill_preserve(cr_);
  setColor(cr_, Color::colorWithWhite(0, 0.15 * alpha));
  cairo_set_line_width(cr_, 0.5);
  cairo_stroke(cr_);
}

void Painter::slider(const Slider& s) {
  const Rect b = s.bounds();
  const Rect track = s.trackRectForBounds(b);
  const Rect thumb = s.thumbRectForBounds(b, track, s.value());
  const double split = thumb.midX();
  if (auto minimum = s.currentMinimumTrackImage()) {
    image(*minimum, Rect(track.minX(), track.minY(), split - track.minX(), track.height()));
  } else {
    fillRect(cr_, Rect(track.minX(), track.minY(), split - track.minX(), track.height()),
             s.minimumTrackTintColor().value_or(s.tintColor()), track.height() / 2);
  }
  if (auto maximum = s.currentMaximumTrackImage()) {
    image(*maximum, Rect(split, track.minY(), track.maxX() - split, track.height()));
  } else {
    fillRect(cr_, Rect(split, track.minY(), track.maxX() - split, track.height()),
             s.maximumTrackTintColor().value_or(kLightFill), track.height() / 2);
  }
  if (auto thumbImage = s.currentThumbImage()) {
    image(*thumbImage, thumb);
    return;
  }
  cairo_new_path(cr_);
  cairo_arc(cr_, thumb.midX(), thumb.midY(), std::min(thumb.width(), thumb.height()) / 2 - 1, 0, 2 * M_PI);
  setColor(cr_, s.thumbTintColor().value_or(Color::whiteColor()));
  cairo_fill_preserve(cr_);
  setColor(cr_, Color::colorWithWhite(0, 0.2));
  cairo_set_line_width(cr_, 0.5);
  cairo_stroke(cr_);
}

void Painter::segmented(const SegmentedControl& c) {
  const Rect b = c.bounds();
  const Color tint = c.tintColor();
  const double alpha = c.isEnabled() ? 1 : 0.4;
  for (long i = 0; i < c.numberOfSegments(); ++i) {
    const Rect r = c.rectForSegmentAtIndex(i);
    const bool selected = i == c.selectedSegmentIndex() && !c.isMomentary();
    const double segmentAlpha = alpha * (c.isEnabledForSegmentAtIndex(i) ? 1 : 0.4);
    Color ink = tint;
    if (selected) {
      const Color fill = c.selectedSegmentTintColor().value_or(tint);
      cairo_save(cr_);
      cairo_new_path(cr_);
      roundedRect(cr_, b.insetBy(0.5, 0.5), 4);
      cairo_clip(cr_);
      fillRect(cr_, r, fill.colorWithAlphaComponent(fill.alpha * alpha));
      cairo_restore(cr_);
      ink = c.selectedSegmentTintColor() ? Color::blackColor() : Color::whiteColor();
    }
    const Color titleInk = c.titleColorForState(selected ? ControlStateSelected : ControlStateNormal).value_or(ink);
    if (i > 0) fillRect(cr_, Rect(r.minX() - 0.5, b.minY(), 1, b.height()), tint.colorWithAlphaComponent(alpha));
    if (auto shown = c.imageForSegmentAtIndex(i)) {
      const Size size = shown->size();
      image(*shown, Rect(r.midX() - size.width / 2, r.midY() - size.height / 2, size.width, size.height),
            shown->renderingMode() == Image::RenderingMode::alwaysOriginal ? std::nullopt : std::optional(ink),
            segmentAlpha);
    } else if (auto title = c.titleForSegmentAtIndex(i)) {
      centredText(*title, systemFont(13), r.insetBy(4, 0), titleInk.colorWithAlphaComponent(titleInk.alpha * segmentAlpha));
    }
  }
  cairo_new_path(cr_);
  roundedRect(cr_, b.insetBy(0.5, 0.5), 4);
  setColor(cr_, tint, alpha);
  cairo_set_line_width(cr_, 1);
  cairo_stroke(cr_);
}

void Painter::progress(const ProgressView& p) {
  const Rect b = p.bounds();
  if (p.trackImage()) {
    image(*p.trackImage(), b);
  } else {
    fillRect(cr_, b, p.trackTintColor().value_or(kLightFill));
  }
  if (p.progressImage()) {
    image(*p.progressImage(), p.progressRect());
  } else {
    fillRect(cr_, p.progressRect(), p.progressTintColor().value_or(p.tintColor()));
  }
}

void Painter::activity(const ActivityIndicatorView& a) {
  const Rect b = a.bounds();
  const double r = std::min(b.width(), b.height()) / 2;
  const Color color = a.color();
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr_, r * 0.18);
  for (int i = 0; i < 12; ++i) {
    const double angle = -M_PI / 2 + i * M_PI / 6;
    cairo_new_path(cr_);
    cairo_move_to(cr_, b.midX() + std::cos(angle) * r * 0.5, b.midY() + std::sin(angle) * r * 0.5);
    cairo_line_to(cr_, b.midX() + std::cos(angle) * r * 0.9, b.midY() + std::sin(angle) * r * 0.9);
    setColor(cr_, color, 1.0 - i * 0.07);
    cairo_stroke(cr_);
  }
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
}

void Painter::pageControl(const PageControl& p) {
  if (!p.showsDots()) return;
  const Rect b = p.bounds();
  const Size size = p.sizeForNumberOfPages(p.numberOfPages());
  const double first = b.midX() - size.width / 2 + 3.5;
  for (long i = 0; i < p.numberOfPages(); ++i) {
    cairo_new_path(cr_);
    cairo_arc(cr_, first + 16.0 * double(i), b.midY(), 3.5, 0, 2 * M_PI);
    if (i == p.currentPage()) {
      setColor(cr_, p.currentPageIndicatorTintColor().value_or(Color::whiteColor()));
    } else {
      setColor(cr_, p.pageIndicatorTintColor().value_or(Color::colorWithWhite(1, 0.3)));
    }
    cairo_fill(cr_);
  }
}

void Painter::cellAccessory(const TableViewCell& cell) {
  if (cell.accessoryView() || cell.isEditing()) return;
  const Rect r = cell.accessoryRect();
  if (r.isEmpty()) return;
  const Color tint = cell.tintColor();
  auto chevron = [&](double x) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, x, r.midY() - 6.5);
    cairo_line_to(cr_, x + 6.5, r.midY());
    cairo_line_to(cr_, x, r.midY() + 6.5);
    setColor(cr_, Color{0.78, 0.78, 0.8, 1});
    cairo_set_line_width(cr_, 2);
    cairo_stroke(cr_);
  };
  auto detail = [&](double cx) {
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, r.midY(), 10.5, 0, 2 * M_PI);
    setColor(cr_, tint);
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
    centredText("i", systemFont(14), Rect(cx - 10, r.midY() - 10, 20, 20), tint);
  };
  switch (cell.accessoryType()) {
    case TableViewCellAccessoryType::disclosureIndicator: chevron(r.maxX() - 22); break;
    case TableViewCellAccessoryType::detailDisclosureButton:
      detail(r.minX() + 26);
      chevron(r.maxX() - 22);
      break;
    case TableViewCellAccessoryType::detailButton: detail(r.midX()); break;
    case TableViewCellAccessoryType::checkmark:
      cairo_new_path(cr_);
      cairo_move_to(cr_, r.midX() - 7, r.midY());
      cairo_line_to(cr_, r.midX() - 2, r.midY() + 5);
      cairo_line_to(cr_, r.midX() + 7, r.midY() - 6);
      setColor(cr_, tint);
      cairo_set_line_width(cr_, 2);
      cairo_stroke(cr_);
      break;
    case TableViewCellAccessoryType::none: break;
  }
}

void Painter::separator(const TableViewCell& cell) {
  auto* table = dynamic_cast<const TableView*>(cell.superviewPointer());
  if (!table || table->separatorStyle() == TableViewCellSeparatorStyle::none) return;
  const Rect b = cell.bounds();
  EdgeInsets inset = cell.separatorInset();
  // The inset is on the leading side: mirrored in right-to-left.
  if (isLayoutRightToLeft()) std::swap(inset.left, inset.right);
  const double hairline = 1 / impl_.scale;
  fillRect(cr_, Rect(b.minX() + inset.left, b.maxY() - hairline, b.width() - inset.left - inset.right, hairline),
           table->separatorColor().value_or(kSeparator));
}

// The box and its buttons; the title and message are the header's labels.
void Painter::alertBox(const View& box, const AlertController& alert) {
  const Rect b = box.bounds();
  fillRect(cr_, b, Color::colorWithWhite(0.97, 1), 13);
  const Color tint = box.tintColor();
  const auto& actions = alert.actions();
  const auto& frames = alert.actionFrames();
  for (std::size_t i = 0; i < actions.size() && i < frames.size(); ++i) {
    const auto& action = actions[i];
    const Rect f = frames[i];
    fillRect(cr_, Rect(f.minX(), f.minY(), f.width(), 0.5), kSeparator);
    if (f.minX() > b.minX()) fillRect(cr_, Rect(f.minX(), f.minY(), 0.5, f.height()), kSeparator);
    Color ink = action->style() == AlertActionStyle::destructive ? kDestructive : tint;
    if (!action->isEnabled()) ink = Color::lightGrayColor();
    const bool bold = action->style() == AlertActionStyle::cancel || action == alert.preferredAction();
    centredText(action->title().value_or(""), bold ? boldSystemFont(17) : systemFont(17),
                Rect(f.minX() + 8, f.minY(), f.width() - 16, f.height()), ink);
  }
}

void Painter::navigationBar(const NavigationBar& bar) {
  const Rect b = bar.bounds();
  if (!bar.backgroundColor()) fillRect(cr_, b, bar.barTintColor().value_or(kBarFill));
  fillRect(cr_, Rect(b.minX(), b.maxY() - 0.5, b.width(), 0.5), kSeparator);
  const auto top = bar.topItem();
  if (!top) return;
  if (top->title() && !top->titleView()) {
    centredText(*top->title(), boldSystemFont(17), Rect(b.minX() + 90, b.minY(), b.width() - 180, b.height()),
                Color::blackColor());
  }
  const Color tint = bar.tintColor();
  if (auto back = bar.backItem(); back && !top->hidesBackButton() && !top->leftBarButtonItem()) {
    std::string title = back->backBarButtonItem() && back->backBarButtonItem()->title()
                            ? *back->backBarButtonItem()->title()
                            : back->title().value_or("Back");
    centredText("\u2039 " + title, systemFont(17), Rect(b.minX() + 8, b.minY(), 120, b.height()), tint, 1,
                TextAlignment::left);
  }
  auto itemTitle = [](const BarButtonItemPtr& item) { return item && !item->customView() ? item->title() : std::nullopt; };
  if (auto title = itemTitle(top->leftBarButtonItem())) {
    centredText(*title, systemFont(17), Rect(b.minX() + 8, b.minY(), 120, b.height()), tint, 1, TextAlignment::left);
  }
  if (auto title = itemTitle(top->rightBarButtonItem())) {
    centredText(*title, systemFont(17), Rect(b.maxX() - 128, b.minY(), 120, b.height()), tint, 1,
                TextAlignment::right);
  }
}

void Painter::tabBar(const TabBar& bar) {
  const Rect b = bar.bounds();
  if (!bar.backgroundColor()) fillRect(cr_, b, bar.barTintColor().value_or(kBarFill));
  fillRect(cr_, Rect(b.minX(), b.minY(), b.width(), 0.5), kSeparator);
  const auto& items = bar.items();
  if (items.empty()) return;
  const double width = b.width() / double(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool selected = items[i] == bar.selectedItem();
    const Color ink = selected ? bar.tintColor() : bar.unselectedItemTintColor().value_or(Color::grayColor());
    const Rect slot(b.minX() + width * double(i), b.minY(), width, std::min(49.0, b.height()));
    auto picture = selected && items[i]->selectedImage() ? items[i]->selectedImage() : items[i]->image();
    if (picture) {
      const Size size = picture->size();
      image(*picture, Rect(slot.midX() - size.width / 2, slot.minY() + 4, size.width, size.height),
            picture->renderingMode() == Image::RenderingMode::alwaysOriginal ? std::nullopt : std::optional(ink));
    }
    if (items[i]->title()) {
      centredText(*items[i]->title(), systemFont(10), Rect(slot.minX() + 2, slot.maxY() - 16, slot.width() - 4, 14), ink);
    }
  }
}

// Free layers ------------------------------------------------------------------

void Painter::layer(const Layer& l) {
  if (l.isHidden() || l.opacity() <= 0) return;
  if (const View* owner = l.delegateView()) {
    // A view's layer drawn as a layer (render-in-context): the view itself.
    cairo_save(cr_);
    cairo_translate(cr_, -owner->bounds().minX(), -owner->bounds().minY());
    body(*owner);
    cairo_restore(cr_);
    return;
  }
  cairo_save(cr_);
  const Rect b = l.bounds();
  const Point position = l.position();
  const AffineTransform toSuper = AffineTransform::makeTranslation(-b.midX(), -b.midY())
                                      .concat(l.affineTransform())
                                      .concat(AffineTransform::makeTranslation(position.x, position.y));
  cairo_matrix_t m = matrixOf(toSuper);
  cairo_transform(cr_, &m);
  const bool shadow = l.shadowOpacity() > 0 && l.shadowColor() && l.shadowColor()->alpha > 0;
  const bool grouped = l.opacity() < 1 || shadow || l.mask();
  if (grouped) cairo_push_group(cr_);
  layerBody(l);
  if (grouped) finishGroup(&l, b, l.opacity());
  cairo_restore(cr_);
}

void Painter::layerBody(const Layer& l) {
  const Rect b = l.bounds();
  cairo_save(cr_);
  if (l.masksToBounds()) {
    cairo_new_path(cr_);
    roundedRect(cr_, b, l.cornerRadius());
    cairo_clip(cr_);
  }
  if (auto background = l.backgroundColor(); background && background->alpha > 0) {
    fillRect(cr_, b, *background, l.cornerRadius());
  }
  if (auto* s = dynamic_cast<const ShapeLayer*>(&l)) shape(*s);
  if (auto* g = dynamic_cast<const GradientLayer*>(&l)) gradient(*g);
  if (auto* p = dynamic_cast<const media::PlayerLayer*>(&l)) player(*p);
  for (const auto& sublayer : l.sublayers()) layer(*sublayer);
  cairo_restore(cr_);
  if (l.borderWidth() > 0 && l.borderColor() && l.borderColor()->alpha > 0) {
    const double w = l.borderWidth();
    cairo_new_path(cr_);
    roundedRect(cr_, b.insetBy(w / 2, w / 2), std::max(0.0, l.cornerRadius() - w / 2));
    setColor(cr_, *l.borderColor());
    cairo_set_line_width(cr_, w);
    cairo_stroke(cr_);
  }
}

void Painter::shape(const ShapeLayer& s) {
  if (!s.path()) return;
  const BezierPath& path = *s.path();
  if (s.fillColor() && s.fillColor()->alpha > 0) {
    cairo_new_path(cr_);
    addPath(cr_, path);
    cairo_set_fill_rule(cr_, s.fillRule() == kFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setColor(cr_, *s.fillColor());
    cairo_fill(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  }
  if (!s.strokeColor() || s.strokeColor()->alpha <= 0 || s.lineWidth() <= 0) return;
  const double start = std::clamp(s.strokeStart(), 0.0, 1.0), end = std::clamp(s.strokeEnd(), 0.0, 1.0);
  if (end <= start) return;
  cairo_new_path(cr_);
  if (start <= 0 && end >= 1) {
    addPath(cr_, path);
  } else {
    // Part of the outline: the polygons walked from start to end of their length.
    auto polygons = path.flattened();
    double total = 0;
    for (const auto& polygon : polygons)
      for (std::size_t i = 1; i < polygon.size(); ++i)
        total += std::hypot(polygon[i].x - polygon[i - 1].x, polygon[i].y - polygon[i - 1].y);
    const double from = start * total, to = end * total;
    double walked = 0;
    for (const auto& polygon : polygons) {
      bool drawing = false;
      for (std::size_t i = 1; i < polygon.size(); ++i) {
        const Point a = polygon[i - 1], c = polygon[i];
        const double length = std::hypot(c.x - a.x, c.y - a.y);
        const double s0 = std::max(from, walked), s1 = std::min(to, walked + length);
        if (length > 0 && s1 > s0) {
          const double t0 = (s0 - walked) / length, t1 = (s1 - walked) / length;
          if (!drawing) cairo_move_to(cr_, a.x + (c.x - a.x) * t0, a.y + (c.y - a.y) * t0);
          cairo_line_to(cr_, a.x + (c.x - a.x) * t1, a.y + (c.y - a.y) * t1);
          drawing = true;
        } else {
          drawing = false;
        }
        walked += length;
      }
    }
  }
  setColor(cr_, *s.strokeColor());
  cairo_set_line_width(cr_, s.lineWidth());
  cairo_set_line_cap(cr_, s.lineCap() == kLineCapRound    ? CAIRO_LINE_CAP_ROUND
                          : s.lineCap() == kLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, s.lineJoin() == kLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                           : s.lineJoin() == kLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, s.miterLimit());
  if (!s.lineDashPattern().empty()) {
    cairo_set_dash(cr_, s.lineDashPattern().data(), static_cast<int>(s.lineDashPattern().size()), s.lineDashPhase());
  }
  cairo_stroke(cr_);
  cairo_set_dash(cr_, nullptr, 0, 0);
}

void Painter::gradient(const GradientLayer& g) {
  const auto& colors = g.colors();
  if (colors.empty()) return;
  const Rect b = g.bounds();
  auto at = [&](Point unit) { return Point{b.minX() + unit.x * b.width(), b.minY() + unit.y * b.height()}; };
  const Point p0 = at(g.startPoint()), p1 = at(g.endPoint());
  cairo_pattern_t* pattern =
      g.type() == "radial"
          ? cairo_pattern_create_radial(p0.x, p0.y, 0, p0.x, p0.y, std::hypot(p1.x - p0.x, p1.y - p0.y))
          : cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
  const auto& locations = g.locations();
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const double offset = locations.size() >= colors.size()
                              ? locations[i]
                              : (colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1));
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(offset, 0.0, 1.0), colors[i].red, colors[i].green,
                                      colors[i].blue, colors[i].alpha);
  }
  cairo_new_path(cr_);
  roundedRect(cr_, b, g.cornerRadius());
  cairo_set_source(cr_, pattern);
  cairo_fill(cr_);
  cairo_pattern_destroy(pattern);
}

void Painter::player(const media::PlayerLayer& p) {
  const Rect b = p.bounds();
  fillRect(cr_, b, Color::blackColor());
  const auto& player = p.player();
  if (!player || !player->currentItem()) return;
  const Rect video = p.videoRect();
  if (const auto frame = p.currentFrame(); frame && !video.isEmpty() && impl_.videos) {
    // Left out: the window shows the stream's pictures itself, under what
    // is drawn over the layer.
    auto toPixels = [this](Rect r) {
      double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
      cairo_user_to_device(cr_, &x0, &y0);
      cairo_user_to_device(cr_, &x1, &y1);
      return Rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    };
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    const Rect rect = toPixels(video);
    const Rect visible = rect.intersection(toPixels(Rect(cx0, cy0, cx1 - cx0, cy1 - cy0)));
    if (!visible.isNull() && visible.width() > 0 && visible.height() > 0) {
      cairo_save(cr_);
      cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
      cairo_rectangle(cr_, video.minX(), video.minY(), video.width(), video.height());
      cairo_fill(cr_);
      cairo_restore(cr_);
      impl_.videos->push_back({std::static_pointer_cast<const ui::Layer>(p.shared_from_this()), rect, visible});
    }
    return;
  }
  if (const auto frame = p.currentFrame(); frame && !video.isEmpty()) {
    // A real engine's picture: its pixels, scaled into the video rectangle.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(frame->pixels.data()), CAIRO_FORMAT_RGB24, frame->width, frame->height,
        frame->stride);
    cairo_save(cr_);
    cairo_rectangle(cr_, video.minX(), video.minY(), video.width(), video.height());
    cairo_clip(cr_);
    cairo_translate(cr_, video.minX(), video.minY());
    cairo_scale(cr_, video.width() / frame->width, video.height() / frame->height);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(surface);
    return;
  }
  if (!video.isEmpty()) fillRect(cr_, video, Color::colorWithWhite(0.16, 1));
  // What plays, and where: the stream's name and the position.
  const auto& item = player->currentItem();
  std::string name = item->asset() ? item->asset()->url().lastPathComponent() : std::string();
  if (name.empty() && item->asset()) name = item->asset()->url().absoluteString();
  std::string position = clockText(player->currentTime().seconds());
  if (const auto duration = item->duration(); duration.isValid() && !duration.isIndefinite()) {
    position += " / " + clockText(duration.seconds());
  }
  const double size = std::clamp(b.height() / 10, 9.0, 17.0);
  const double lineHeight = TextMetrics::lineHeight(systemFont(size));
  centredText(name, systemFont(size), Rect(b.minX() + 8, b.midY() - lineHeight, b.width() - 16, lineHeight),
              Color::whiteColor());
  centredText(position, systemFont(size), Rect(b.minX() + 8, b.midY(), b.width() - 16, lineHeight),
              Color::colorWithWhite(0.8, 1));
}

// Images and drawings ----------------------------------------------------------

// A picture's pattern painted within the clip, or its alpha used as the
// mask of the tint.
void Painter::showPattern(cairo_pattern_t* pattern, std::optional<Color> tint, double alpha) {
  if (tint) {
    setColor(cr_, *tint, alpha);
    cairo_mask(cr_, pattern);
  } else {
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, alpha);
  }
}

// Draws the whole image into `rect` from a copy scaled for that rectangle
// in pixels (unturned): the very pixels a frame samples from the image
// itself, without scaling it again. Answers whether it drew.
bool Painter::scaledCopy(const Image& img, cairo_surface_t* surface, Rect rect, std::optional<Color> tint,
                         double alpha) {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  double x = rect.minX(), y = rect.minY();
  cairo_user_to_device(cr_, &x, &y);
  const double w = rect.width() * m.xx, h = rect.height() * m.yy;
  // At its own size, at whole pixels, the image is copied as it is; a copy
  // past the size of a large screen is not worth its memory.
  if (w == cairo_image_surface_get_width(surface) && h == cairo_image_surface_get_height(surface) &&
      x == std::floor(x) && y == std::floor(y))
    return false;
  if (!(w > 0 && h > 0) || (w + 2) * (h + 2) > 4096.0 * 4096.0) return false;
  const double left = std::floor(x), top = std::floor(y);
  cairo_surface_t* copy =
      impl_.scaledSurface(Renderer::Impl::keyOf(img), surface, {w, h, x - left, y - top});
  if (!copy) return false;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_clip(cr_);
  cairo_identity_matrix(cr_);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(copy);
  cairo_matrix_t at;
  cairo_matrix_init_translate(&at, -left, -top);
  cairo_pattern_set_matrix(pattern, &at);
  showPattern(pattern, tint, alpha);
  cairo_pattern_destroy(pattern);
  return true;
}

// Copies the picture filling the frame from its corner when a copy was
// scaled ahead (FillsAhead) and the frame would draw the picture itself
// here, over the same pixels as the copy. Answers whether it drew.
bool Painter::filledAhead(const Image& img, cairo_surface_t* surface, Rect rect) {
  if (rect.minX() != 0 || rect.minY() != 0 || img.isDrawn()) return false;
  if (cairo_get_group_target(cr_) != target_ || cairo_surface_get_type(target_) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
  cairo_surface_get_device_offset(target_, &offsetX, &offsetY);
  cairo_surface_get_device_scale(target_, &scaleX, &scaleY);
  if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  const double scale = impl_.scale;
  if (m.xx != scale || m.yy != scale || m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0) return false;
  const double w = rect.width() * m.xx, h = rect.height() * m.yy;
  if (!(w > 0 && h > 0) || w != std::floor(w) || h != std::floor(h)) return false;
  // Cut by nothing within the picture: the copy has the frame's very pixels there.
  {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr_);
    cairo_restore(cr_);
    bool uncut = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1;
    if (uncut) {
      const cairo_rectangle_t& r = clips->rectangles[0];
      uncut = r.x <= 0 && r.y <= 0 && r.x + r.width >= w && r.y + r.height >= h;
    }
    cairo_rectangle_list_destroy(clips);
    if (!uncut) return false;
  }
  // Only where the frame draws the picture itself (as scaledCopy decides),
  // not from a copy it keeps.
  const void* key = Renderer::Impl::keyOf(img);
  const bool ownSize = w == cairo_image_surface_get_width(surface) && h == cairo_image_surface_get_height(surface);
  if (!ownSize && (w + 2) * (h + 2) <= 4096.0 * 4096.0 && !impl_.drawsItself(key, {w, h, 0, 0})) {
    // The frame draws it from a copy of its own from now on: one waiting is
    // no longer wanted.
    FillsAhead::shared().discard(key, rect.size, scale);
    return false;
  }
  cairo_surface_t* copy = FillsAhead::shared().take(key, rect.size, scale);
  if (!copy) return false;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_clip(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, copy, 0, 0);
  cairo_paint(cr_);
  cairo_surface_destroy(copy);
  ++impl_.filledAhead;
  return true;
}

void Painter::image(const Image& img, Rect rect, std::optional<Color> tint, double alpha, cairo_operator_t op) {
  if (rect.isEmpty() || alpha <= 0) return;
  cairo_surface_t* surface = impl_.surfaceOf(img);
  cairo_save(cr_);
  cairo_set_operator(cr_, op);
  if (!surface) {
    // Bytes no decoder reads (a GIF): a crossed box where the picture goes.
    fillRect(cr_, rect, kLightFill);
    cairo_new_path(cr_);
    cairo_move_to(cr_, rect.minX(), rect.minY()), cairo_line_to(cr_, rect.maxX(), rect.maxY());
    cairo_move_to(cr_, rect.maxX(), rect.minY()), cairo_line_to(cr_, rect.minX(), rect.maxY());
    setColor(cr_, kSeparator);
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
    cairo_restore(cr_);
    return;
  }
  const double pw = cairo_image_surface_get_width(surface), ph = cairo_image_surface_get_height(surface);
  const double s = img.scale();
  // A stretchable image keeps its caps and stretches between them.
  const EdgeInsets caps = img.isResizable() ? img.capInsets() : EdgeInsets{};
  const bool capped = img.isResizable() && (caps.left > 0 || caps.right > 0 || caps.top > 0 || caps.bottom > 0);
  if (!capped && !tint && alpha >= 1 && op == CAIRO_OPERATOR_OVER && filledAhead(img, surface, rect)) {
    cairo_restore(cr_);
    return;
  }
  if (!capped && scaledCopy(img, surface, rect, tint, alpha)) {
    cairo_restore(cr_);
    return;
  }
  const double xs[4] = {0, caps.left, img.size().width - caps.right, img.size().width};
  const double ys[4] = {0, caps.top, img.size().height - caps.bottom, img.size().height};
  const double xd[4] = {rect.minX(), rect.minX() + caps.left, rect.maxX() - caps.right, rect.maxX()};
  const double yd[4] = {rect.minY(), rect.minY() + caps.top, rect.maxY() - caps.bottom, rect.maxY()};
  const bool sliced = img.isResizable() && (caps.left > 0 || caps.right > 0 || caps.top > 0 || caps.bottom > 0);
  for (int row = 0; row < (sliced ? 3 : 1); ++row) {
    for (int col = 0; col < (sliced ? 3 : 1); ++col) {
      const double sx0 = sliced ? xs[col] : 0, sx1 = sliced ? xs[col + 1] : pw / s;
      const double sy0 = sliced ? ys[row] : 0, sy1 = sliced ? ys[row + 1] : ph / s;
      const Rect dst = sliced ? Rect(xd[col], yd[row], xd[col + 1] - xd[col], yd[row + 1] - yd[row]) : rect;
      if (sx1 - sx0 <= 0 || sy1 - sy0 <= 0 || dst.isEmpty()) continue;
      cairo_save(cr_);
      cairo_pattern_t* pattern = placeImage(cr_, surface, dst, sx0, sy0, sx1, sy1, s);
      showPattern(pattern, tint, alpha);
      cairo_pattern_destroy(pattern);
      cairo_restore(cr_);
    }
  }
  cairo_restore(cr_);
}

// Replays a recorded drawing in the current coordinates (a view's bounds).
void Painter::drawing(const Drawing& d) {
  cairo_matrix_t base;
  cairo_get_matrix(cr_, &base);
  int saves = 0;
  auto withCTM = [&](const DrawOperation& op) {
    cairo_matrix_t ctm = matrixOf(op.ctm), m;
    cairo_matrix_multiply(&m, &ctm, &base);
    cairo_set_matrix(cr_, &m);
  };
  cairo_save(cr_);
  for (const DrawOperation& op : d.operations) {
    using Kind = DrawOperation::Kind;
    switch (op.kind) {
      case Kind::saveGState:
        cairo_save(cr_);
        ++saves;
        break;
      case Kind::restoreGState:
        if (saves > 0) cairo_restore(cr_), --saves;
        break;
      case Kind::clipToPath:
      case Kind::clipToRect:
        withCTM(op);
        cairo_new_path(cr_);
        if (op.kind == Kind::clipToPath) {
          addPath(cr_, *op.path);
          cairo_set_fill_rule(cr_, op.path->usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        } else {
          cairo_rectangle(cr_, op.rect.minX(), op.rect.minY(), op.rect.width(), op.rect.height());
        }
        cairo_clip(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        break;
      case Kind::fillPath:
      case Kind::fillRect:
      case Kind::strokePath:
      case Kind::strokeRect:
      case Kind::clearRect: {
        cairo_save(cr_);
        withCTM(op);
        cairo_new_path(cr_);
        if (op.path) {
          addPath(cr_, *op.path);
        } else {
          cairo_rectangle(cr_, op.rect.minX(), op.rect.minY(), op.rect.width(), op.rect.height());
        }
        if (op.kind == Kind::clearRect) {
          cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
          cairo_fill(cr_);
        } else if (op.color) {
          cairo_set_operator(cr_, operatorOf(op.blendMode));
          setColor(cr_, *op.color, op.alpha);
          if (op.kind == Kind::fillPath || op.kind == Kind::fillRect) {
            if (op.path && op.path->usesEvenOddFillRule()) cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr_);
          } else {
            cairo_set_line_width(cr_, op.value);
            if (op.path) {
              cairo_set_line_cap(cr_, capOf(op.path->lineCapStyle()));
              cairo_set_line_join(cr_, joinOf(op.path->lineJoinStyle()));
              cairo_set_miter_limit(cr_, op.path->miterLimit());
              const auto& dash = op.path->lineDashPattern();
              if (!dash.empty()) cairo_set_dash(cr_, dash.data(), int(dash.size()), op.path->lineDashPhase());
            }
            cairo_stroke(cr_);
          }
        }
        cairo_restore(cr_);
        break;
      }
      case Kind::drawImage:
        if (op.image) {
          cairo_save(cr_);
          withCTM(op);
          image(*op.image, op.rect, std::nullopt, op.alpha, operatorOf(op.blendMode));
          cairo_restore(cr_);
        }
        break;
      case Kind::renderLayer:
        if (op.layer) {
          cairo_save(cr_);
          withCTM(op);
          cairo_push_group(cr_);
          layer(*op.layer);
          cairo_pop_group_to_source(cr_);
          cairo_paint_with_alpha(cr_, op.alpha);
          cairo_restore(cr_);
        }
        break;
      default:
        break;  // state changes: each drawing operation carries the state it ran under
    }
  }
  while (saves-- > 0) cairo_restore(cr_);
  cairo_restore(cr_);
}

}  // namespace

cairo_surface_t* Renderer::Impl::scratchSurface(cairo_format_t format, int width, int height) {
  const int stride = cairo_format_stride_for_width(format, width);
  const std::size_t size = std::size_t(stride) * std::size_t(height);
  Scratch* best = nullptr;
  for (auto& s : scratch) {
    if (!s->inUse && s->size >= size && (!best || s->size < best->size)) best = s.get();
  }
  if (!best) {
    scratch.push_back(std::make_unique<Scratch>());
    best = scratch.back().get();
    best->bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
    best->size = size;
    platform::base::adviseHugePages(best->bytes.get(), size);
    platform::base::populatePages(best->bytes.get(), size);
  }
  best->inUse = true;
  best->lastPaint = paints;
  std::memset(best->bytes.get(), 0, size);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(best->bytes.get(), format, width, height, stride);
  static cairo_user_data_key_t key;
  cairo_surface_set_user_data(surface, &key, best, [](void* s) { static_cast<Scratch*>(s)->inUse = false; });
  return surface;
}

void Renderer::Impl::dropIdleScratch() {
  // The most recently used first: what is dropped past the bound is the longest idle.
  std::sort(scratch.begin(), scratch.end(), [](const auto& a, const auto& b) { return a->lastPaint > b->lastPaint; });
  std::size_t idle = 0;
  scratch.erase(std::remove_if(scratch.begin(), scratch.end(),
                               [&](const auto& s) {
                                 if (s->inUse) return false;
                                 idle += s->size;
                                 return paints - s->lastPaint > kScratchIdlePaints || idle > kScratchIdleBytes;
                               }),
                scratch.end());
}

cairo_surface_t* Renderer::Impl::scaledSurface(const void* key, cairo_surface_t* source, const ScaledPlace& place) {
  const auto name = std::make_pair(key, place);
  if (auto it = scaled.find(name); it != scaled.end()) {
    it->second.lastPaint = paints;
    return it->second.surface;
  }
  if (auto [seen, first] = seenOnce.try_emplace(name, paints); first || seen->second == paints) return nullptr;
  seenOnce.erase(name);
  const int width = static_cast<int>(std::ceil(place.phaseX + place.width));
  const int height = static_cast<int>(std::ceil(place.phaseY + place.height));
  // An opaque picture stays opaque: it is then copied over what is below,
  // not blended pixel by pixel.
  cairo_surface_t* surface = cairo_image_surface_create(cairo_image_surface_get_format(source), width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  platform::base::populatePages(cairo_image_surface_get_data(surface),
                                std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(height));
  // As a frame draws the image itself: the same filter, the edges extended.
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, place.phaseX, place.phaseY);
  cairo_scale(cr, place.width / cairo_image_surface_get_width(source),
              place.height / cairo_image_surface_get_height(source));
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_set_source(cr, pattern);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * height;
  scaled[name] = {surface, bytes, paints};
  return surface;
}

void Renderer::Impl::dropIdleScaled() {
  std::erase_if(seenOnce, [this](const auto& seen) { return paints - seen.second > kScaledIdlePaints; });
  std::vector<decltype(scaled)::iterator> byUse;
  byUse.reserve(scaled.size());
  for (auto it = scaled.begin(); it != scaled.end(); ++it) byUse.push_back(it);
  // The most recently used first: what is dropped past the bound is the longest unused.
  std::sort(byUse.begin(), byUse.end(), [](auto a, auto b) { return a->second.lastPaint > b->second.lastPaint; });
  std::size_t total = 0;
  for (auto it : byUse) {
    total += it->second.bytes;
    if (paints - it->second.lastPaint <= kScaledIdlePaints && (total <= kScaledBytes || it->second.lastPaint == paints))
      continue;
    cairo_surface_destroy(it->second.surface);
    scaled.erase(it);
  }
}

cairo_surface_t* Renderer::Impl::surfaceOf(const Image& image) {
  const void* key = keyOf(image);
  if (auto it = images.find(key); it != images.end()) return it->second.surface;
  if (images.size() > 512) clearImages();
  cairo_surface_t* surface = nullptr;
  if (image.isDrawn()) {
    const int w = static_cast<int>(image.pixelWidth()), h = static_cast<int>(image.pixelHeight());
    if (w > 0 && h > 0) {
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(surface);
      cairo_scale(cr, image.scale(), image.scale());
      if (image.drawing()->opaque) {
        setColor(cr, Color::blackColor());
        cairo_paint(cr);
      }
      Painter painter(*this, cr, w, h);
      painter.drawing(*image.drawing());
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    }
  } else if (const auto& prepared = image.preparedPixels()) {
    // Decoded where it was loaded. The pixels are only read from now on; a
    // surface of this renderer's own over them (the cache holds the image,
    // and the image its pixels) shares no object with another renderer's.
    auto* decoded = static_cast<cairo_surface_t*>(prepared.get());
    surface = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(decoded), cairo_image_surface_get_format(decoded),
        cairo_image_surface_get_width(decoded), cairo_image_surface_get_height(decoded),
        cairo_image_surface_get_stride(decoded));
  } else if (image.format() == Image::Format::PNG) {
    surface = decodePNG(image.data());
  } else if (image.format() == Image::Format::JPEG) {
    surface = decodeJPEG(image.data());
  }
  images[key] = {image.shared_from_this(), surface};
  return surface;
}

cairo_surface_t* FillsAhead::fill(const Image& image, Size points, double scale) {
  cairo_surface_t* source = nullptr;
  if (const auto& prepared = image.preparedPixels()) {
    // A surface of this thread's own over the decoded pixels, only read.
    auto* decoded = static_cast<cairo_surface_t*>(prepared.get());
    source = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(decoded), cairo_image_surface_get_format(decoded),
        cairo_image_surface_get_width(decoded), cairo_image_surface_get_height(decoded),
        cairo_image_surface_get_stride(decoded));
  } else if (image.format() == Image::Format::PNG) {
    source = decodePNG(image.data());
  } else if (image.format() == Image::Format::JPEG) {
    source = decodeJPEG(image.data());
  }
  if (!source) return nullptr;
  const int width = static_cast<int>(points.width * scale), height = static_cast<int>(points.height * scale);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    cairo_surface_destroy(source);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  const double s = image.scale();
  const double pw = cairo_image_surface_get_width(source), ph = cairo_image_surface_get_height(source);
  cairo_save(cr);
  cairo_pattern_t* pattern = placeImage(cr, source, Rect(0, 0, points.width, points.height), 0, 0, pw / s, ph / s, s);
  cairo_set_source(cr, pattern);
  cairo_paint_with_alpha(cr, 1);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(source);
  // A frame draws a picture over what lies beneath it: a copy stands for
  // it only where the picture covers every pixel.
  const auto* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      if ((row[x] >> 24) != 0xff) {
        cairo_surface_destroy(surface);
        return nullptr;
      }
    }
  }
  return surface;
}

namespace {

// Decodes a loaded image's bytes on the loading thread (Image::preparingForDisplay).
std::shared_ptr<void> preparedPixelsOf(const Image& image) {
  cairo_surface_t* surface = nullptr;
  if (image.format() == Image::Format::PNG) surface = decodePNG(image.data());
  else if (image.format() == Image::Format::JPEG) surface = decodeJPEG(image.data());
  if (!surface) return nullptr;
  return std::shared_ptr<void>(surface, [](void* s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); });
}

}  // namespace

Renderer::Renderer(double scale) : impl_(std::make_unique<Impl>()) {
  Image::setDisplayPreparer(preparedPixelsOf);
  Image::setFillPreparer([](const std::shared_ptr<const Image>& image, Size points, double scale) {
    FillsAhead::shared().prepare(image, points, scale);
  });
  impl_->scale = scale > 0 ? scale : Screen::mainScreen().scale();
}

Renderer::~Renderer() = default;

namespace {

// Draws the tree into `picture`'s pixels, resized to the root's bounds at the scale.
void paint(Renderer::Impl& impl, const View& root, std::vector<std::uint32_t>& pixels, int& width, int& height) {
  const double scale = impl.scale;
  const Size size = root.bounds().size;
  width = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
  height = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
  // An opaque root covers every pixel, and the black under any other is
  // painted over every pixel: the last frame's need not be cleared.
  const bool opaque = root.backgroundColor() && root.backgroundColor()->alpha >= 1 && root.alpha() >= 1;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels.capacity() < count) {
    // A larger picture than before: its memory taken whole before it is cleared.
    std::vector<std::uint32_t>().swap(pixels);
    pixels.reserve(count);
    platform::base::populatePages(pixels.data(), count * sizeof(std::uint32_t));
  }
  pixels.resize(count);
  // ARGB32 rows of width × 4 bytes are aligned as Cairo wants them.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_t* cr = cairo_create(surface);
  // A window shows black where nothing opaque covers it, as a screen does.
  if (!opaque) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_scale(cr, scale, scale);
  ++impl.paints;
  {
    Painter painter(impl, cr, width, height);
    painter.frame(root);
  }
  impl.dropUnused();
  impl.dropIdleScratch();
  impl.dropIdleScaled();
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

}  // namespace

Picture Renderer::render(const View& root) {
  Picture picture;
  paint(*impl_, root, picture.pixels_, picture.width_, picture.height_);
  picture.scale_ = impl_->scale;
  return picture;
}

const Picture& Renderer::drawFrame(const View& root) {
  Picture& frame = impl_->frame;
  paint(*impl_, root, frame.pixels_, frame.width_, frame.height_);
  frame.scale_ = impl_->scale;
  return frame;
}

const Picture& Renderer::drawFrame(const View& root, std::vector<VideoPlacement>& videos) {
  videos.clear();
  impl_->videos = &videos;
  const Picture& frame = drawFrame(root);
  impl_->videos = nullptr;
  return frame;
}

const Picture& Renderer::drawFrame(const View& root, std::vector<VideoPlacement>& videos, const View* apart,
                                   std::optional<ApartPicture>& drawnApart) {
  drawnApart.reset();
  impl_->apart = apart;
  impl_->drawnApart = &drawnApart;
  const Picture& frame = drawFrame(root, videos);
  impl_->apart = nullptr;
  impl_->drawnApart = nullptr;
  return frame;
}

std::optional<Renderer::ApartPicture> Renderer::drawApart(const View& root, const View& apart) {
  // The tree is walked as a frame draws it, into a recording of the frame's
  // size that is thrown away: the view gets the very place, clip and state
  // the frame would give it, its picture drawn only if it changed.
  const Size size = root.bounds().size;
  const cairo_rectangle_t extents{0, 0, std::max(1.0, std::ceil(size.width * impl_->scale - 1e-9)),
                                  std::max(1.0, std::ceil(size.height * impl_->scale - 1e-9))};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, impl_->scale, impl_->scale);
  std::vector<VideoPlacement> videos;  // left out, as a frame leaves them
  std::optional<ApartPicture> drawn;
  impl_->videos = &videos;
  impl_->apart = &apart;
  impl_->drawnApart = &drawn;
  ++impl_->paints;
  {
    Painter painter(*impl_, cr, static_cast<int>(extents.width), static_cast<int>(extents.height));
    painter.frame(root);
  }
  impl_->videos = nullptr;
  impl_->apart = nullptr;
  impl_->drawnApart = nullptr;
  impl_->dropUnused();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return drawn;
}

Renderer::KeptPictures Renderer::keptPictures() const { return {impl_->keptDrawn, impl_->keptReused}; }

long Renderer::picturesFilledAhead() const { return impl_->filledAhead; }

bool Renderer::isFillPrepared(const Image& image, Size points, double scale) {
  return FillsAhead::shared().isPrepared(Renderer::Impl::keyOf(image), points, scale);
}

void Renderer::install() {
  UIDriver::setSnapshotWriter([](const View& root, const std::string& path, std::string* error) {
    Renderer renderer;
    return renderer.render(root).writePNG(path, error);
  });
}

}  // namespace platform::render
