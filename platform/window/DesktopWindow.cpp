#include "platform/window/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/HugePages.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Timer.h"
#include "platform/media/PlayerLayer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/window/XWindowWatch.h"

namespace platform::window {

namespace {

constexpr double kTick = 1.0 / 60;
constexpr int kOutlineEveryTicks = 6;  // the tree is compared ten times a second

// The player layers a tree of views shows: in each view's layer and its
// sublayers (a view's layer does not hold its subviews' layers).
void playerLayers(const ui::Layer& layer, std::vector<const media::PlayerLayer*>& out) {
  if (auto* player = dynamic_cast<const media::PlayerLayer*>(&layer)) out.push_back(player);
  for (const auto& sublayer : layer.sublayers()) playerLayers(*sublayer, out);
}

void playerLayers(const ui::View& view, std::vector<const media::PlayerLayer*>& out) {
  if (view.isHidden()) return;
  if (auto layer = view.layer()) playerLayers(*layer, out);
  for (const auto& subview : view.subviews()) playerLayers(*subview, out);
}

// Sizes a buffer of pixels about to be filled; grown, it asks for huge
// pages first (a tablet's picture is megabytes of fresh memory).
void sizePixels(std::vector<std::uint32_t>& pixels, std::size_t count) {
  if (pixels.capacity() < count) {
    std::vector<std::uint32_t> grown;
    platform::base::reserveInHugePages(grown, count);
    pixels.swap(grown);
  }
  pixels.resize(count);
}

// Cairo keeps alpha premultiplied; SDL blends straight alpha. Only the
// pixels between clear and opaque (edges and shades over a picture) differ.
void unpremultiply(const std::vector<std::uint32_t>& in, std::vector<std::uint32_t>& out) {
  sizePixels(out, in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint32_t p = in[i];
    const std::uint32_t a = p >> 24;
    if (a == 0xff || a == 0) {
      out[i] = p;
      continue;
    }
    auto channel = [&](int shift) { return std::min<std::uint32_t>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a); };
    out[i] = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
  }
}

// Where a picture (premultiplied, `width` pixels a row) shows anything
// within `area`: its tiles that are not wholly clear, those side by side in
// a band joined into one rectangle.
std::vector<SDL_Rect> shownParts(const std::vector<std::uint32_t>& pixels, int width, SDL_Rect area) {
  constexpr int kTile = 64;
  const int height = width > 0 ? static_cast<int>(pixels.size() / static_cast<std::size_t>(width)) : 0;
  const int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
  const int x1 = std::min(width, area.x + area.w), y1 = std::min(height, area.y + area.h);
  std::vector<SDL_Rect> parts;
  for (int top = y0; top < y1; top += kTile) {
    const int bottom = std::min(y1, top + kTile);
    int run = -1;  // where the band's current rectangle begins
    for (int left = x0;; left += kTile) {
      const bool end = left >= x1;
      const int right = std::min(x1, left + kTile);
      bool shows = false;
      for (int y = top; !end && !shows && y < bottom; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint32_t alphas = 0;  // a row's alphas at once: no branch a pixel
        for (int x = left; x < right; ++x) alphas |= row[x];
        shows = (alphas >> 24) != 0;
      }
      if (shows && run < 0) run = left;
      if (!shows && run >= 0) {
        parts.push_back(SDL_Rect{run, top, std::min(left, x1) - run, bottom - top});
        run = -1;
      }
      if (end) break;
    }
  }
  return parts;
}

SDL_Rect pixelRect(const ui::Rect& r) {
  if (r.isNull()) return SDL_Rect{0, 0, 0, 0};
  const int x0 = static_cast<int>(std::lround(r.minX())), y0 = static_cast<int>(std::lround(r.minY()));
  const int x1 = static_cast<int>(std::lround(r.maxX())), y1 = static_cast<int>(std::lround(r.maxY()));
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SDL_Rect intersection(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect both{0, 0, 0, 0};
  return SDL_IntersectRect(&a, &b, &both) ? both : SDL_Rect{0, 0, 0, 0};
}

// The view the window may keep apart: the first whose layer rasterises down
// the line of last shown subviews from the root, which is drawn after
// everything else (the renderer tells whether it can be).
const ui::View* apartCandidate(const ui::View& root) {
  for (const ui::View* view = &root;;) {
    const ui::View* last = nullptr;
    for (const auto& subview : view->subviews()) {
      if (!subview->isHidden() && subview->alpha() > 0) last = subview.get();
    }
    if (!last) return nullptr;
    if (const auto& layer = last->layerIfLoaded(); layer && layer->shouldRasterize()) return last;
    view = last;
  }
}

// The window's outline in two: what lies outside the view kept apart, and
// that view's own lines without its place (it moves without the views being
// drawn again; a change inside it draws it alone). Its lines are those from
// its place in the outline's order (every view, depth first), one for it
// and each view under it.
struct OutlineKey {
  std::size_t outside = 0;
  std::size_t apart = 0;
};

OutlineKey outlineKey(const ui::View& root, const ui::View* apart) {
  const std::string text = root.outline();
  std::size_t line = 0, lines = 0;
  bool found = false;
  std::function<void(const ui::View&)> count = [&](const ui::View& view) {
    if (&view == apart) {
      found = true;
      std::function<void(const ui::View&)> under = [&](const ui::View& v) {
        ++lines;
        for (const auto& subview : v.subviews()) under(*subview);
      };
      under(view);
    }
    if (found) return;
    ++line;
    for (const auto& subview : view.subviews()) {
      count(*subview);
      if (found) return;
    }
  };
  if (apart) count(root);
  auto lineStart = [&text](std::size_t from, std::size_t n) {
    for (; n > 0 && from < text.size(); --n) {
      const std::size_t end = text.find('\n', from);
      from = end == std::string::npos ? text.size() : end + 1;
    }
    return std::min(from, text.size());
  };
  const std::size_t begin = found ? lineStart(0, line) : text.size();
  const std::size_t end = found ? lineStart(begin, lines) : text.size();
  std::string own = text.substr(begin, end - begin);
  // "Class (x,y,width,height)": the x and y go.
  const std::size_t open = own.find('(');
  const std::size_t first = open == std::string::npos ? open : own.find(',', open);
  const std::size_t second = first == std::string::npos ? first : own.find(',', first + 1);
  if (second != std::string::npos) own.erase(open + 1, second - open);
  return {std::hash<std::string>{}(text.substr(0, begin) + "\n--\n" + text.substr(end)), std::hash<std::string>{}(own)};
}

}  // namespace

struct DesktopWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  double scale = 1;
  render::Renderer renderer{0};
  std::shared_ptr<dispatch::Timer> timer;
  std::function<void()> onClose;
  ui::TouchPtr touch;
  // The X server's time of the pointer event SDL hands over next, and the
  // app's clock less the server's. A touch is timed by when the person
  // moved, not by when a turn got to it: moves and a release read together
  // after a slow frame keep the flick's speed, and a release read late is no
  // stop.
  std::optional<PointerEventTime> serverTime;
  std::optional<double> serverToClock;

  // The views, drawn when they change.
  SDL_Texture* views = nullptr;
  int viewsWidth = 0;
  int viewsHeight = 0;
  std::vector<std::uint32_t> straight;  // the views' pixels with straight alpha
  OutlineKey outlineHash;
  std::size_t videoHash = 0;
  bool viewsChanged = true;
  // Until the whole window is presented again: what it keeps of the last
  // picture presented is no longer all there (it was resized or uncovered).
  bool wholeWindowOwed = true;

  // The streams' pictures, each where the views left it out.
  struct Video {
    render::Renderer::VideoPlacement placement;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t serial = 0;  // of the picture in the texture; 0: to upload again
    std::uint64_t shown = 0;   // of the picture last presented, kept across uploads
    // The part of the visible rectangle the views draw anything over: a new
    // picture alone blends only that part of them over itself.
    std::vector<SDL_Rect> under;
  };
  std::vector<Video> videos;

  // The view kept apart (Renderer::ApartPicture): its picture in a texture
  // of its own, shown over the views and the streams wherever the view
  // moved to since they were drawn.
  struct Apart {
    std::weak_ptr<const ui::View> view;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    unsigned long serial = 0;  // of the picture in the texture
    ui::Rect drawnAt;          // the view's bounds in the window when the views were drawn
    int drawnX = 0, drawnY = 0;  // and where its picture went then, in pixels
    SDL_Rect rect{0, 0, 0, 0};   // where it shows now
    SDL_Rect visible{0, 0, 0, 0};
    bool shown = false;
  };
  Apart apart;
  std::vector<std::uint32_t> apartPixels;

  const render::Picture* lastDrawn = nullptr;
  long drawnViews = 0;
  long ticks = 0;
  long frames = 0;
  long videoFrames = 0;
  std::uint64_t lastVideoSerial = 0;  // of the picture presented last

  ~Impl() {
    if (timer) timer->invalidate();
    dropVideos();
    if (apart.texture) SDL_DestroyTexture(apart.texture);
    if (views) SDL_DestroyTexture(views);
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    // A window destroyed under the app is left to the process's end: SDL's
    // quit would destroy it again and close the display with the error of
    // that still on its way, after Xlib's own handler (which ends the
    // process) is back.
    if (xWindowGone()) return;
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unwatchXWindow();
  }

  std::shared_ptr<ui::Window> keyWindow() const { return ui::Application::sharedApplication().keyWindow(); }

  ui::Point pointOf(int x, int y) const { return ui::Point(x / scale, y / scale); }

  void dropVideos() {
    for (auto& video : videos) {
      if (video.texture) SDL_DestroyTexture(video.texture);
    }
    videos.clear();
  }

  void takeInput() {
    struct Taken {
      SDL_Event event;
      std::optional<PointerEventTime> server;
    };
    std::vector<Taken> taken;
    // What comes while these are handled is taken in the same turn.
    while (timer) {
      taken.clear();
      for (SDL_Event event; SDL_PollEvent(&event);) {
        // SDL keeps a raw X event only until the next poll: read at once.
        if (event.type == SDL_SYSWMEVENT) noteXEvent(event);
        taken.push_back({event, pointerEventTime(event)});
      }
      if (taken.empty()) return;
      // The latest pointer event waiting, read now, tells how far the
      // server's clock stands from the app's for those before it.
      for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        if (it->server) {
          syncServerClock(*it->server);
          break;
        }
      }
      for (const auto& t : taken) {
        if (!timer) return;
        if (t.server) serverTime = t.server;
        handle(t.event);
      }
    }
  }

  // The app's clock less the server's: the least seen, the event read
  // soonest after it happened. A lag a minute longer than the least is no
  // lag: the server's clock wrapped or the app's was set; timing starts
  // again from this one.
  void syncServerClock(const PointerEventTime& server) {
    const double lag = base::Clock::currentDate().timeIntervalSince1970() - serverSeconds(server);
    if (!serverToClock || lag < *serverToClock || lag > *serverToClock + 60) serverToClock = lag;
  }
  static double serverSeconds(const PointerEventTime& server) { return static_cast<double>(server.milliseconds) / 1000; }

  void tick() {
    takeInput();
    if (xWindowGone() && timer) close();
    if (!timer) return;  // closed
    auto key = keyWindow();
    if (!key) return;
    // What changed since the last layout pass is laid out before it is drawn,
    // as the platform commits a frame only after its layout: a button added
    // this turn never shows its title where it stood before its layout. Only
    // a window with a pass queued has anything to lay out.
    if (key->isLayoutPassScheduled()) key->layoutIfNeeded();
    // The views change with their outline, or where a player's picture goes.
    std::vector<const media::PlayerLayer*> players;
    playerLayers(static_cast<const ui::View&>(*key), players);
    std::size_t hash = players.size();
    auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    for (auto* player : players) {
      const ui::Rect rect = player->videoRect();
      mix(std::hash<const void*>{}(player));
      mix(player->currentFrame() != nullptr);
      mix(player->isHidden());
      for (double value : {rect.minX(), rect.minY(), rect.width(), rect.height()}) mix(std::hash<double>{}(value));
    }
    if (hash != videoHash) {
      videoHash = hash;
      viewsChanged = true;
    }
    // Where the view kept apart was shown before it moved.
    std::optional<SDL_Rect> moved = viewsChanged ? std::nullopt : moveApart(*key);
    bool apartChanged = false;
    if (++ticks % kOutlineEveryTicks == 0 || viewsChanged) {
      const OutlineKey outline = outlineKey(*key, apart.shown ? apart.view.lock().get() : nullptr);
      if (outline.outside != outlineHash.outside) viewsChanged = true;
      apartChanged = outline.apart != outlineHash.apart;
      outlineHash = outline;
    }
    bool present = false;
    if (!viewsChanged && apartChanged) {
      // Only what the view kept apart shows changed: its picture alone is drawn.
      const SDL_Rect was = moved.value_or(apart.rect);
      if (auto view = apart.view.lock(); view && redrawApart(*key, *view)) {
        moved = was;
      } else {
        viewsChanged = true;
      }
    }
    if (viewsChanged) {
      // A stream's new picture is shown first, over the views as they were:
      // drawing them can outlast a picture's time (a panel shown for the
      // first time), and the picture after it would otherwise take its
      // place unseen. Not over a window owed whole (resized, uncovered).
      if (views && !wholeWindowOwed) {
        bool waiting = false;
        if (takePictures(waiting)) ++videoFrames;
        if (waiting) presentParts(true, std::nullopt);
      }
      drawViews(*key);
      present = true;
    }
    // Each new picture of a stream: only its own texture is uploaded.
    // (The picture uploaded again after the views were drawn is no new one.)
    bool uploaded = false;
    const bool newPicture = takePictures(uploaded);
    if (present) {
      presentAll();
    } else if (uploaded || moved) {
      presentParts(uploaded, moved);
    }
    if ((present || uploaded) && newPicture) ++videoFrames;
    // What came while the frame was drawn is taken in this turn, before the
    // run loop's other timers: a frame that outlasts a long press's half
    // second (a busy machine) would otherwise make a click whose release
    // waited behind it a long press.
    takeInput();
  }

  // Where the view kept apart shows now that it moved, or nothing when it
  // stayed; the views are to be drawn again when it can no longer be moved
  // as it is (hidden, gone, resized, or not at whole pixels of its picture).
  std::optional<SDL_Rect> moveApart(ui::Window& key) {
    if (!apart.shown) return std::nullopt;
    auto view = apart.view.lock();
    const ui::View* above = view.get();
    while (above && above != &key && !above->isHidden() && above->alpha() > 0) above = above->superviewPointer();
    if (above != &key) {
      viewsChanged = true;
      return std::nullopt;
    }
    const ui::Rect now = view->convertRectToView(view->bounds(), &key);
    const double dx = (now.minX() - apart.drawnAt.minX()) * scale, dy = (now.minY() - apart.drawnAt.minY()) * scale;
    if (now.width() != apart.drawnAt.width() || now.height() != apart.drawnAt.height() ||
        std::abs(dx - std::round(dx)) > 1e-6 || std::abs(dy - std::round(dy)) > 1e-6) {
      viewsChanged = true;
      return std::nullopt;
    }
    const SDL_Rect rect{apart.drawnX + static_cast<int>(std::lround(dx)), apart.drawnY + static_cast<int>(std::lround(dy)),
                        apart.width, apart.height};
    if (SDL_RectEquals(&rect, &apart.rect)) return std::nullopt;
    return std::exchange(apart.rect, rect);
  }

  void drawViews(ui::Window& key) {
    viewsChanged = false;
    ++drawnViews;
    std::vector<render::Renderer::VideoPlacement> placements;
    const ui::View* wasApart = apart.shown ? apart.view.lock().get() : nullptr;
    std::optional<render::Renderer::ApartPicture> drawnApart;
    const render::Picture& picture = renderer.drawFrame(key, placements, apartCandidate(key), drawnApart);
    lastDrawn = &picture;
    keepApart(key, drawnApart);
    // The outline compared from now on leaves out the place of the view now kept apart.
    if (const ui::View* isApart = apart.shown ? apart.view.lock().get() : nullptr; isApart != wasApart) {
      outlineHash = outlineKey(key, isApart);
    }
    if (picture.width() <= 0 || picture.height() <= 0) return;
    if (!views || picture.width() != viewsWidth || picture.height() != viewsHeight) {
      if (views) SDL_DestroyTexture(views);
      views = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture.width(),
                                picture.height());
      viewsWidth = picture.width();
      viewsHeight = picture.height();
    }
    if (!views) return;
    if (placements.empty()) {
      SDL_SetTextureBlendMode(views, SDL_BLENDMODE_NONE);
      SDL_UpdateTexture(views, nullptr, picture.pixels().data(), picture.width() * 4);
    } else {
      SDL_SetTextureBlendMode(views, SDL_BLENDMODE_BLEND);
      unpremultiply(picture.pixels(), straight);
      SDL_UpdateTexture(views, nullptr, straight.data(), picture.width() * 4);
    }
    // The pictures keep their textures while their layers stay.
    std::vector<Video> kept;
    for (auto& placement : placements) {
      auto layer = placement.layer.lock();
      auto same = std::find_if(videos.begin(), videos.end(), [&](const Video& v) {
        return v.texture && v.placement.layer.lock() == layer;
      });
      Video video;
      if (same != videos.end()) {
        video = *same;
        same->texture = nullptr;
        video.serial = 0;  // shown again where it now goes
      }
      video.placement = placement;
      video.under = shownParts(picture.pixels(), picture.width(), pixelRect(placement.visible));
      kept.push_back(video);
    }
    dropVideos();
    videos = std::move(kept);
  }

  // Makes `texture` again when it is missing or not `width` × `height`;
  // answers whether it was made again (it may then be null).
  bool sizeTexture(SDL_Texture*& texture, int& texWidth, int& texHeight, std::uint32_t format, int width, int height) {
    if (texture && texWidth == width && texHeight == height) return false;
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(sdlRenderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    texWidth = width;
    texHeight = height;
    return true;
  }

  bool redrawApart(ui::Window& key, const ui::View& view) {
    const auto drawn = renderer.drawApart(key, view);
    if (!drawn || drawn->view.lock().get() != &view) return false;
    keepApart(key, drawn);
    return apart.shown;
  }

  void keepApart(ui::Window& key, const std::optional<render::Renderer::ApartPicture>& drawn) {
    auto view = drawn ? drawn->view.lock() : nullptr;
    apart.shown = view && drawn->width > 0 && drawn->height > 0;
    if (!apart.shown) return;
    if (sizeTexture(apart.texture, apart.width, apart.height, SDL_PIXELFORMAT_ARGB8888, drawn->width, drawn->height)) {
      apart.serial = 0;
      if (!apart.texture) {
        apart.shown = false;
        return;
      }
      SDL_SetTextureBlendMode(apart.texture, SDL_BLENDMODE_BLEND);
    }
    if (apart.serial != drawn->serial) {
      sizePixels(apartPixels, static_cast<std::size_t>(drawn->width) * static_cast<std::size_t>(drawn->height));
      for (int y = 0; y < drawn->height; ++y) {
        const std::uint32_t* row = drawn->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(drawn->stride);
        std::copy(row, row + drawn->width, apartPixels.begin() + static_cast<std::ptrdiff_t>(y) * drawn->width);
      }
      unpremultiply(apartPixels, straight);
      SDL_UpdateTexture(apart.texture, nullptr, straight.data(), drawn->width * 4);
      apart.serial = drawn->serial;
    }
    apart.view = view;
    apart.drawnAt = view->convertRectToView(view->bounds(), &key);
    apart.drawnX = drawn->x;
    apart.drawnY = drawn->y;
    apart.rect = SDL_Rect{drawn->x, drawn->y, drawn->width, drawn->height};
    apart.visible = pixelRect(drawn->visible);
  }

  // The view kept apart where it shows now, within `area`.
  void showApart(const SDL_Rect& area) {
    if (!apart.shown) return;
    const SDL_Rect clip = intersection(area, apart.visible);
    if (clip.w <= 0 || clip.h <= 0) return;
    SDL_RenderSetClipRect(sdlRenderer, &clip);
    SDL_RenderCopy(sdlRenderer, apart.texture, nullptr, &apart.rect);
    SDL_RenderSetClipRect(sdlRenderer, nullptr);
  }

  // Uploads each stream's picture that changed (`uploaded`); answers
  // whether one of them is a picture not shown before.
  bool takePictures(bool& uploaded) {
    bool newPicture = false;
    for (auto& video : videos) {
      if (!uploadVideo(video)) continue;
      uploaded = true;
      if (video.serial == video.shown) continue;
      newPicture = true;
      video.shown = lastVideoSerial = video.serial;
    }
    return newPicture;
  }

  bool uploadVideo(Video& video) {
    auto layer = std::dynamic_pointer_cast<const media::PlayerLayer>(video.placement.layer.lock());
    if (!layer) return false;
    // In turn: a picture made while a frame was late shows one frame late
    // rather than never.
    auto frame = layer->frameAfter(video.shown);
    if (!frame || frame->serial == video.serial || frame->width <= 0 || frame->height <= 0) return false;
    sizeTexture(video.texture, video.width, video.height, SDL_PIXELFORMAT_RGB888, frame->width, frame->height);
    if (!video.texture) return false;
    SDL_UpdateTexture(video.texture, nullptr, frame->pixels.data(), frame->stride);
    video.serial = frame->serial;
    return true;
  }

  // Only what changed, over what the window presented last (the software
  // renderer keeps it): the streams' new pictures (`pictures`), and where
  // the view kept apart was and is now (`before`: it moved). A picture
  // covers its visible rectangle (which lies within its own), and the views
  // leave it as it is where they are clear, so only the part they draw over
  // is blended: a stream plays on the main thread's time, a new picture each
  // 40 ms. The view kept apart moves by its picture alone.
  void presentParts(bool pictures, std::optional<SDL_Rect> before) {
    for (auto& video : videos) {
      if (!pictures || !video.texture || video.serial == 0) continue;
      const SDL_Rect clip = pixelRect(video.placement.visible);
      const SDL_Rect rect = pixelRect(video.placement.rect);
      SDL_RenderSetClipRect(sdlRenderer, &clip);
      SDL_Rect covered;
      if (!SDL_IntersectRect(&clip, &rect, &covered) || !SDL_RectEquals(&covered, &clip)) {
        SDL_SetRenderDrawColor(sdlRenderer, 0, 0, 0, 255);
        SDL_RenderFillRect(sdlRenderer, &clip);
      }
      SDL_RenderCopy(sdlRenderer, video.texture, nullptr, &rect);
      if (views) {
        for (const SDL_Rect& part : video.under) SDL_RenderCopy(sdlRenderer, views, &part, &part);
      }
      SDL_RenderSetClipRect(sdlRenderer, nullptr);
      showApart(clip);
    }
    if (before) {
      // Where it was and where it is, as the whole window is drawn.
      SDL_Rect area;
      const SDL_Rect was = intersection(*before, apart.visible), is = intersection(apart.rect, apart.visible);
      SDL_UnionRect(&was, &is, &area);
      if (area.w > 0 && area.h > 0) {
        drawUnderApart(area);
        showApart(area);
      }
    }
    SDL_RenderPresent(sdlRenderer);
    ++frames;
  }

  void presentAll() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(sdlRenderer, &width, &height);
    drawUnderApart(SDL_Rect{0, 0, std::max(width, viewsWidth), std::max(height, viewsHeight)});
    showApart(SDL_Rect{0, 0, std::max(width, viewsWidth), std::max(height, viewsHeight)});
    SDL_RenderPresent(sdlRenderer);
    ++frames;
    wholeWindowOwed = false;
  }

  // Black, the streams' pictures and the views over them, within `area`.
  void drawUnderApart(const SDL_Rect& area) {
    SDL_RenderSetClipRect(sdlRenderer, &area);
    SDL_SetRenderDrawColor(sdlRenderer, 0, 0, 0, 255);
    SDL_RenderFillRect(sdlRenderer, &area);
    for (auto& video : videos) {
      if (!video.texture || video.serial == 0) continue;
      const SDL_Rect clip = intersection(pixelRect(video.placement.visible), area);
      if (clip.w <= 0 || clip.h <= 0) continue;
      const SDL_Rect rect = pixelRect(video.placement.rect);
      SDL_RenderSetClipRect(sdlRenderer, &clip);
      SDL_RenderCopy(sdlRenderer, video.texture, nullptr, &rect);
    }
    SDL_RenderSetClipRect(sdlRenderer, &area);
    if (views) {
      // At its own size: a point of the views is where a click lands.
      const SDL_Rect part = intersection(area, SDL_Rect{0, 0, viewsWidth, viewsHeight});
      if (part.w > 0 && part.h > 0) SDL_RenderCopy(sdlRenderer, views, &part, &part);
    }
    SDL_RenderSetClipRect(sdlRenderer, nullptr);
  }

  // When the pointer event of `type` SDL hands over happened, on the app's
  // clock: from the server's time of it, when one came just before it.
  std::optional<double> touchTime(Uint32 type) {
    const auto server = std::exchange(serverTime, std::nullopt);
    if (!server || server->type != type) return std::nullopt;
    syncServerClock(*server);
    return serverSeconds(*server) + *serverToClock;
  }

  // The window's new size is the screen's: the screens lay out again.
  void resized(int width, int height) {
    const double w = std::clamp(width / scale, kMinimumWidth, kMaximumWidth);
    const double h = std::clamp(height / scale, kMinimumHeight, kMaximumHeight);
    ui::Screen& screen = ui::Screen::mainScreen();
    if (screen.boundsSize().width == w && screen.boundsSize().height == h) return;
    if (touch) {
      ui::UIDriver(keyWindow()).touchCancel(touch);
      touch.reset();
    }
    ui::Window::resizeScreen(ui::Size(w, h));
    viewsChanged = true;
    char line[96];
    std::snprintf(line, sizeof line, "The window is now %g x %g points", w, h);
    base::SystemLog::write(line);
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        close();
        return;
      case SDL_SYSWMEVENT:
        if (xWindowGone()) close();
        return;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            close();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            resized(event.window.data1, event.window.data2);
            viewsChanged = wholeWindowOwed = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            viewsChanged = wholeWindowOwed = true;
            break;
          default:
            break;
        }
        return;
      default:
        break;
    }
    auto key = keyWindow();
    if (!key) return;
    ui::UIDriver driver(key);
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (const auto time = touchTime(event.type); event.button.button == SDL_BUTTON_LEFT && !touch) {
          touch = driver.touchDown(pointOf(event.button.x, event.button.y), time, event.button.clicks);
        }
        break;
      case SDL_MOUSEMOTION:
        if (const auto time = touchTime(event.type); touch && (event.motion.state & SDL_BUTTON_LMASK)) {
          driver.touchMove(touch, pointOf(event.motion.x, event.motion.y), time);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (const auto time = touchTime(event.type); event.button.button == SDL_BUTTON_LEFT && touch) {
          // Only a release away from the last motion moves the finger: a move
          // to where it already is would read as a stop and lose a flick.
          const ui::Point at = pointOf(event.button.x, event.button.y);
          if (at != touch->locationInView(nullptr)) driver.touchMove(touch, at, time);
          driver.touchUp(touch, time);
          touch.reset();
        }
        break;
      case SDL_MOUSEWHEEL: {
        // Where the pointer was when the wheel turned: the mouse's state is
        // already past motions queued behind the turn.
        const int flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        key->turnWheel(pointOf(event.wheel.mouseX, event.wheel.mouseY), flip * event.wheel.x, flip * event.wheel.y);
        break;
      }
      case SDL_TEXTINPUT: {
        auto* responder = ui::Responder::currentFirstResponder();
        if (auto* field = dynamic_cast<ui::TextField*>(responder)) field->insertText(event.text.text);
        if (auto* text = dynamic_cast<ui::TextView*>(responder)) text->insertText(event.text.text);
        break;
      }
      case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            key->pressReturnKey();
            break;
          case SDLK_ESCAPE:
            key->pressEscapeKey();
            break;
          default:
            if (ui::Window::EditingKey editing{}; editingKey(event.key.keysym, &editing)) key->pressEditingKey(editing);
            break;
        }
        break;
      default:
        return;
    }
    viewsChanged = true;
  }

  // A desktop field's editing keys: Backspace and Delete, Ctrl+A (select
  // all), Home and End (the caret to the start or the end; Shift+Home and
  // Shift+End select to there), Ctrl+U (clear to the start), Ctrl+Backspace
  // (a word back), Left and Right (the caret; with Shift the selection).
  static bool editingKey(const SDL_Keysym& keysym, ui::Window::EditingKey* key) {
    using Key = ui::Window::EditingKey;
    const bool control = keysym.mod & KMOD_CTRL;
    const bool shift = keysym.mod & KMOD_SHIFT;
    switch (keysym.sym) {
      case SDLK_BACKSPACE: *key = control ? Key::deleteWord : Key::backspace; return true;
      case SDLK_DELETE: *key = Key::deleteForward; return true;
      case SDLK_HOME: *key = shift ? Key::selectToBeginning : Key::caretToBeginning; return true;
      case SDLK_END: *key = shift ? Key::selectToEnd : Key::caretToEnd; return true;
      case SDLK_a: *key = Key::selectAll; return control;
      case SDLK_u: *key = Key::deleteToBeginning; return control;
      case SDLK_LEFT: *key = shift ? Key::selectLeft : Key::caretLeft; return true;
      case SDLK_RIGHT: *key = shift ? Key::selectRight : Key::caretRight; return true;
      default: return false;
    }
  }

  void close() {
    if (timer) timer->invalidate();
    timer.reset();
    if (!xWindowGone()) SDL_HideWindow(window);
    if (auto done = std::move(onClose)) done();
  }
};

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopWindow::~DesktopWindow() = default;

namespace {

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> DesktopWindow::displayProblem() {
  if (environmentValue("SDL_VIDEODRIVER")) return std::nullopt;
  if (auto display = environmentValue("DISPLAY")) {
    if (!xServerAnswers(*display)) return "No X server answers at DISPLAY=" + *display;
    return std::nullopt;
  }
  if (environmentValue("WAYLAND_DISPLAY")) return std::nullopt;
  return std::string("Neither DISPLAY nor WAYLAND_DISPLAY is set");
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, std::string* problem) {
  // The server is held until SDL has its own connection (see holdXServer),
  // from before the check, which then hangs up on a server still held.
  std::shared_ptr<void> held;
  if (auto display = environmentValue("DISPLAY"); display && !environmentValue("SDL_VIDEODRIVER")) {
    held = holdXServer(*display);
  }
  if (auto why = displayProblem()) {
    if (problem) *problem = *why;
    return nullptr;
  }
  // SDL would otherwise fall back on a screen of its own (the console's,
  // or none at all) where nobody sees the window: the display named is the
  // one used, or none.
  if (!environmentValue("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, environmentValue("DISPLAY") ? "x11" : "wayland");
  }
  // A stream's picture scaled smoothly into its rectangle.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // What the software renderer draws goes to the window as it is: through
  // a texture of its own it would be copied again, and drawn once more by
  // OpenGL (in software too, on a display without one) at every present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (problem) *problem = SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  const ui::Screen& screen = ui::Screen::mainScreen();
  impl->scale = screen.scale() > 0 ? screen.scale() : 1;
  const int width = static_cast<int>(std::lround(screen.boundsSize().width * impl->scale));
  const int height = static_cast<int>(std::lround(screen.boundsSize().height * impl->scale));
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (impl->window) impl->sdlRenderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (!impl->window || !impl->sdlRenderer) {
    if (problem) *problem = SDL_GetError();
    return nullptr;
  }
  auto pixels = [&](double points) { return static_cast<int>(std::lround(points * impl->scale)); };
  SDL_SetWindowMinimumSize(impl->window, pixels(kMinimumWidth), pixels(kMinimumHeight));
  SDL_SetWindowMaximumSize(impl->window, pixels(kMaximumWidth), pixels(kMaximumHeight));
  watchXWindow(impl->window);
  return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
}

void DesktopWindow::start(std::function<void()> onClose) {
  impl_->onClose = std::move(onClose);
  SDL_StartTextInput();
  // Typed on the computer's keyboard: no screen makes room for an on-screen one.
  ui::Keyboard::setOnScreenKeyboardAvailable(false);
  Impl* impl = impl_.get();
  impl_->timer = dispatch::Timer::scheduled(kTick, true, [impl](dispatch::Timer&) { impl->tick(); });
}

long DesktopWindow::framesShown() const { return impl_->frames; }

long DesktopWindow::videoFramesShown() const { return impl_->videoFrames; }
long DesktopWindow::viewsDrawn() const { return impl_->drawnViews; }
std::uint64_t DesktopWindow::lastVideoSerialShown() const { return impl_->lastVideoSerial; }

void DesktopWindow::tickNow() { impl_->tick(); }

const render::Picture& DesktopWindow::lastDrawnViews() const {
  static const render::Picture none;
  return impl_->lastDrawn ? *impl_->lastDrawn : none;
}

}  // namespace platform::window
