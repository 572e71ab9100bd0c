#include "platform/window/DesktopWindow.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/dispatch/Timer.h"
#include "platform/media/PlayerLayer.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::window {

namespace {

constexpr double kTick = 1.0 / 60;
constexpr int kOutlineEveryTicks = 6;  // the tree is compared ten times a second
constexpr double kWheelStep = 40;      // points a wheel notch scrolls

// Every picture a playing stream shows, as a number that changes with each.
std::uint64_t frameSerials(const ui::Layer& layer) {
  std::uint64_t sum = 0;
  if (auto* player = dynamic_cast<const media::PlayerLayer*>(&layer)) {
    if (auto frame = player->currentFrame()) sum += frame->serial;
  }
  for (const auto& sublayer : layer.sublayers()) sum += frameSerials(*sublayer);
  return sum;
}

}  // namespace

struct DesktopWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  double scale = 1;
  render::Renderer renderer{0};
  std::shared_ptr<dispatch::Timer> timer;
  std::function<void()> onClose;
  ui::TouchPtr touch;
  std::size_t outlineHash = 0;
  std::uint64_t serials = 0;
  long ticks = 0;
  long frames = 0;
  bool dirty = true;

  ~Impl() {
    if (timer) timer->invalidate();
    if (texture) SDL_DestroyTexture(texture);
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  std::shared_ptr<ui::Window> keyWindow() const { return ui::Application::sharedApplication().keyWindow(); }

  ui::Point pointOf(int x, int y) const { return ui::Point(x / scale, y / scale); }

  void tick() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      handle(event);
      if (!timer) return;  // closed
    }
    auto key = keyWindow();
    if (!key) return;
    // A new picture of a stream, or a changed tree, is drawn.
    const std::uint64_t now = frameSerials(*key->layer());
    if (now != serials) {
      serials = now;
      dirty = true;
    }
    if (++ticks % kOutlineEveryTicks == 0 || dirty) {
      const std::size_t hash = std::hash<std::string>{}(key->outline());
      if (hash != outlineHash) {
        outlineHash = hash;
        dirty = true;
      }
    }
    if (dirty) draw(*key);
  }

  void draw(ui::Window& key) {
    dirty = false;
    const render::Picture& picture = renderer.drawFrame(key);
    if (picture.width() <= 0 || picture.height() <= 0) return;
    if (!texture || picture.width() != textureWidth || picture.height() != textureHeight) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  picture.width(), picture.height());
      textureWidth = picture.width();
      textureHeight = picture.height();
      SDL_SetWindowSize(window, textureWidth, textureHeight);
    }
    SDL_UpdateTexture(texture, nullptr, picture.pixels().data(), picture.width() * 4);
    SDL_RenderClear(sdlRenderer);
    SDL_RenderCopy(sdlRenderer, texture, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer);
    ++frames;
  }

  void handle(const SDL_Event& event) {
    auto key = keyWindow();
    switch (event.type) {
      case SDL_QUIT:
        close();
        return;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) close();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) dirty = true;
        return;
      default:
        break;
    }
    if (!key) return;
    ui::UIDriver driver(key);
    switch (event.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && !touch) {
          touch = driver.touchDown(pointOf(event.button.x, event.button.y), std::nullopt, event.button.clicks);
        }
        break;
      case SDL_MOUSEMOTION:
        if (touch && (event.motion.state & SDL_BUTTON_LMASK)) driver.touchMove(touch, pointOf(event.motion.x, event.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && touch) {
          driver.touchMove(touch, pointOf(event.button.x, event.button.y));
          driver.touchUp(touch);
          touch.reset();
        }
        break;
      case SDL_MOUSEWHEEL: {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        scroll(*key, pointOf(x, y), -event.wheel.x * kWheelStep, -event.wheel.y * kWheelStep);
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
            driver.pressReturn();
            break;
          case SDLK_BACKSPACE: {
            auto* responder = ui::Responder::currentFirstResponder();
            if (auto* field = dynamic_cast<ui::TextField*>(responder)) field->deleteBackward();
            break;
          }
          case SDLK_ESCAPE:
            goBack(*key);
            break;
          default:
            break;
        }
        break;
      default:
        return;
    }
    dirty = true;
  }

  // The wheel moves the innermost scroll view under the pointer, within its content.
  static void scroll(ui::Window& key, ui::Point point, double dx, double dy) {
    for (auto view = key.hitTest(point, nullptr); view; view = view->superview()) {
      auto* scrollView = dynamic_cast<ui::ScrollView*>(view.get());
      if (!scrollView) continue;
      const ui::Size content = scrollView->contentSize();
      const ui::Size visible = scrollView->bounds().size;
      const ui::EdgeInsets inset = scrollView->contentInset();
      auto clamp = [](double value, double low, double high) { return std::max(low, std::min(value, high)); };
      const ui::Point offset = scrollView->contentOffset();
      const ui::Point target(
          clamp(offset.x + dx, -inset.left, std::max(-inset.left, content.width - visible.width + inset.right)),
          clamp(offset.y + dy, -inset.top, std::max(-inset.top, content.height - visible.height + inset.bottom)));
      if (target.x == offset.x && target.y == offset.y) continue;  // the next one out may scroll that way
      scrollView->setContentOffset(target, false);
      return;
    }
  }

  static void goBack(ui::Window& key) {
    auto top = key.topViewController();
    if (!top) return;
    if (auto navigation = top->navigationController(); navigation && navigation->viewControllers().size() > 1) {
      navigation->popViewControllerAnimated(true);
    } else if (top->presentingViewController()) {
      top->presentingViewController()->dismissViewControllerAnimated(true);
    }
  }

  void close() {
    if (timer) timer->invalidate();
    timer.reset();
    SDL_HideWindow(window);
    if (auto done = std::move(onClose)) done();
  }
};

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopWindow::~DesktopWindow() = default;

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, std::string* problem) {
  // SDL would otherwise fall back on a screen of its own (the console's,
  // or none at all) where nobody sees the window.
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    if (problem) *problem = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (problem) *problem = SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  const ui::Screen& screen = ui::Screen::mainScreen();
  impl->scale = screen.scale() > 0 ? screen.scale() : 1;
  const int width = static_cast<int>(std::lround(screen.boundsSize().width * impl->scale));
  const int height = static_cast<int>(std::lround(screen.boundsSize().height * impl->scale));
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_SHOWN);
  if (impl->window) impl->sdlRenderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (!impl->window || !impl->sdlRenderer) {
    if (problem) *problem = SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
}

void DesktopWindow::start(std::function<void()> onClose) {
  impl_->onClose = std::move(onClose);
  SDL_StartTextInput();
  Impl* impl = impl_.get();
  impl_->timer = dispatch::Timer::scheduled(kTick, true, [impl](dispatch::Timer&) { impl->tick(); });
}

long DesktopWindow::framesShown() const { return impl_->frames; }

}  // namespace platform::window
