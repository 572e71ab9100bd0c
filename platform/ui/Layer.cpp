/*
 * Gives a layer two modes of storage and keeps its sublayer tree and animation records. While
 * view_ is set, geometry and common look go straight to that view and, transform_ apart, the
 * matching fields here lie idle; without a view those fields hold the values. A parent owns its
 * sublayers through shared pointers and they point back through a raw superlayer_, so both sides
 * must change together. An animation goes from addAnimation to animationReachedEnd, by timer, or
 * to stopEarly, on removal or replacement, and its stopped flag lets only the first of the two
 * report.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

namespace platform::ui {

// One animation on the layer: the layer's copy under its key, whether it has
// stopped (so its delegate hears of it once), and the hold on the
// transaction that was open when it was added.
struct Layer::Running {
  std::string key;
  std::shared_ptr<Animation> animation;
  bool stopped = false;
  // Typed as void because only its lifetime matters here; it is let go after the delegate and
  // completion have been told.
  std::shared_ptr<void> transaction;
};

Layer::~Layer() {
  // A sublayer may outlive this layer through another owner, so its raw back pointer must not be
  // left dangling.
  for (auto& layer : sublayers_) layer->superlayer_ = nullptr;
}

// Geometry ----------------------------------------------------------------

Rect Layer::frame() const {
  if (view_) return view_->frame();
  // position_ is the centre: a 20 by 10 layer at (50, 40) gives the box (40, 35, 20, 10). The
  // origin of bounds_ plays no part.
  const Rect box(position_.x - bounds_.size.width / 2, position_.y - bounds_.size.height / 2, bounds_.size.width,
                 bounds_.size.height);
  if (transform_.isIdentity()) return box;
  // The box holding the transformed bounds, turned about the position.
  const AffineTransform about = AffineTransform::makeTranslation(-position_.x, -position_.y)
                                    .concat(transform_.affineTransform())
                                    .concat(AffineTransform::makeTranslation(position_.x, position_.y));
  return about.apply(box);
}

void Layer::setFrame(Rect frame) {
  if (view_) {
    view_->setFrame(frame);
    return;
  }
  // Only the size is replaced, so an origin given to setBounds survives a change of frame.
  bounds_.size = {frame.width(), frame.height()};
  position_ = frame.mid();
}

// The store is picked at the time of the call. bounds_ is not updated while a view is attached, so
// once the view is cleared this returns what the layer held before.
Rect Layer::bounds() const { return view_ ? view_->bounds() : bounds_; }

void Layer::setBounds(Rect bounds) {
  if (view_) {
    view_->setBounds(bounds);
  } else {
    bounds_ = bounds;
  }
}

Point Layer::position() const { return view_ ? view_->center() : position_; }

void Layer::setPosition(Point position) {
  if (view_) {
    view_->setCenter(position);
  } else {
    position_ = position;
  }
}

Transform3D Layer::transform() const {
  // While the stored transform is affine the view's value wins, so a change made directly on the
  // view shows here; a stored turn out of the plane is returned whole.
  if (view_ && transform_.isAffine()) return Transform3D::makeAffineTransform(view_->transform());
  return transform_;
}

void Layer::setTransform(const Transform3D& transform) {
  // Stored even when there is a view, because transform() tests this copy to choose between the
  // two.
  transform_ = transform;
  // The view keeps the plane part; a turn out of the plane stays the layer's.
  if (view_ && transform.isAffine()) view_->setTransform(transform.affineTransform());
}

// Look --------------------------------------------------------------------

double Layer::opacity() const { return view_ ? view_->alpha() : opacity_; }

void Layer::setOpacity(double opacity) {
  if (view_) {
    view_->setAlpha(opacity);
  } else {
    opacity_ = opacity;
  }
}

bool Layer::isHidden() const { return view_ ? view_->isHidden() : hidden_; }

void Layer::setHidden(bool hidden) {
  if (view_) {
    view_->setHidden(hidden);
  } else {
    hidden_ = hidden;
  }
}

std::optional<Color> Layer::backgroundColor() const { return view_ ? view_->backgroundColor() : backgroundColor_; }

void Layer::setBackgroundColor(std::optional<Color> color) {
  if (view_) {
    view_->setBackgroundColor(color);
  } else {
    backgroundColor_ = color;
  }
}

bool Layer::masksToBounds() const { return view_ ? view_->clipsToBounds() : masksToBounds_; }

void Layer::setMasksToBounds(bool masks) {
  if (view_) {
    view_->setClipsToBounds(masks);
  } else {
    masksToBounds_ = masks;
  }
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
  if (mask == mask_) return;
  if (mask && mask.get() == this) return;  // a layer cannot cut itself
  // The parameter holds its own reference, so leaving the old superlayer cannot free the mask
  // before it is stored.
  if (mask) mask->removeFromSuperlayer();
  mask_ = std::move(mask);
}

// Sublayers ---------------------------------------------------------------

void Layer::insertAt(const std::shared_ptr<Layer>& layer, std::size_t index) {
  // Taking a layer into itself or into one of its own sublayers would make a
  // cycle of owners; the platform raises, we keep the tree as it was.
  if (!layer) return;
  // Walks from this layer up to the root, so one loop catches both the layer itself and its
  // ancestors.
  for (const Layer* up = this; up; up = up->superlayer_) {
    if (up == layer.get()) return;
  }
  auto keep = layer;  // the old superlayer may hold the only reference
  if (layer->superlayer_ == this) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
    const auto at = static_cast<std::size_t>(it - sublayers_.begin());
    sublayers_.erase(it);
    // index counts places with the layer still in the list, so taking it out of an earlier place
    // moves the target down by one: in [A, B, C], adding A again asks for 3, becomes 2 and gives
    // [B, C, A].
    if (at < index) --index;
  } else {
    layer->removeFromSuperlayer();
  }
  index = std::min(index, sublayers_.size());
  // Inserts keep rather than layer, since the reference passed in may name an element of a list
  // that was just erased from.
  sublayers_.insert(sublayers_.begin() + static_cast<long>(index), keep);
  keep->superlayer_ = this;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertAt(layer, sublayers_.size()); }

void Layer::insertSublayerAtIndex(const std::shared_ptr<Layer>& layer, long index) {
  insertAt(layer, index < 0 ? 0 : static_cast<std::size_t>(index));
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
  insertAt(layer, it == sublayers_.end() ? 0 : static_cast<std::size_t>(it - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == sibling; });
  // One past the sibling: in [A, B, C], putting A above B asks for 2, which insertAt lowers to 1
  // once A is out, giving [B, A, C].
  insertAt(layer, it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void Layer::replaceSublayer(const Layer* old, const std::shared_ptr<Layer>& replacement) {
  auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](auto& l) { return l.get() == old; });
  if (it == sublayers_.end() || !replacement) return;
  const auto index = static_cast<std::size_t>(it - sublayers_.begin());
  // Holds the old layer past the erase, as the list may have been its only owner and its back
  // pointer is still to be cleared.
  auto gone = *it;
  sublayers_.erase(it);
  gone->superlayer_ = nullptr;
  insertAt(replacement, index);
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  // Cleared before the erase, which may destroy this object.
  superlayer_ = nullptr;
  auto it = std::find_if(parent->sublayers_.begin(), parent->sublayers_.end(), [&](auto& l) { return l.get() == this; });
  if (it != parent->sublayers_.end()) parent->sublayers_.erase(it);  // may free this layer: nothing after
}

// Animations --------------------------------------------------------------

namespace {

// The delegate hears first, then the completion, both with the same flag; either may be absent.
void tellStopped(const Animation& animation, bool finished) {
  if (auto delegate = animation.delegate()) delegate->animationDidStop(animation, finished);
  if (animation.completion()) animation.completion()(finished);
}

}  // namespace

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, std::optional<std::string> key) {
  if (!animation) return;
  auto running = std::make_shared<Running>();
  running->key = key ? *key : "animation-" + std::to_string(++generatedKeys_);
  // A copy, so later changes to the caller's object do not reach the one on the layer.
  running->animation = animation->copy();
  running->transaction = Transaction::retainCurrent();

  // Keeps keys unique. The old entry leaves and the new one is appended, so a replaced key moves
  // to the end of animationKeys().
  auto same = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r->key == running->key; });
  if (same != animations_.end()) {
    auto replaced = *same;
    animations_.erase(same);
    stopEarly(replaced);
  }
  animations_.push_back(running);

  // Weak references, so a queued start or a pending timer does not keep a removed animation or a
  // freed layer alive.
  std::weak_ptr<Layer> weakLayer = weak_from_this();
  std::weak_ptr<Running> weakRunning = running;
  if (running->animation->delegate()) {
    enqueueAnimationCompletion([weakRunning] {
      auto r = weakRunning.lock();
      // An animation stopped before this runs gets no start, though stopEarly still reports its
      // stop.
      if (!r || r->stopped) return;
      if (auto delegate = r->animation->delegate()) delegate->animationDidStart(*r->animation);
    });
  }
  // Without a length no timer is set, and the animation stays until it is removed or replaced.
  if (auto length = running->animation->activeDuration()) {
    dispatch::after(*length, dispatch::main(), [weakLayer, weakRunning] {
      auto layer = weakLayer.lock();
      auto r = weakRunning.lock();
      if (layer && r) layer->animationReachedEnd(r);
    });
  }
}

void Layer::animationReachedEnd(const std::shared_ptr<Running>& running) {
  if (running->stopped) return;
  // Set before the callbacks, so a delegate that removes this animation from inside its stop is
  // not told a second time.
  running->stopped = true;
  auto keep = shared_from_this();
  // Erased before the delegate is told, which lets it add under the same key without replacing
  // this one. An animation kept after its end stays listed with stopped set, so removing it later
  // is silent.
  if (running->animation->isRemovedOnCompletion()) {
    std::erase(animations_, running);
  }
  tellStopped(*running->animation, true);
  // Needed for an animation that stays listed, whose record would otherwise go on holding the
  // transaction.
  running->transaction.reset();
}

void Layer::stopEarly(const std::shared_ptr<Running>& running) {
  if (running->stopped) return;
  running->stopped = true;
  // Told on the next turn, as the platform does, so a delegate that adds an
  // animation again does not run inside the removal.
  enqueueAnimationCompletion([running] {
    // The record is captured strongly because the list has already let go of it; the layer is not
    // needed here and may be gone by then.
    tellStopped(*running->animation, false);
    running->transaction.reset();
  });
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
  for (auto& running : animations_) {
    if (running->key == key) return running->animation;
  }
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  keys.reserve(animations_.size());
  for (auto& running : animations_) keys.push_back(running->key);
  return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
  auto it = std::find_if(animations_.begin(), animations_.end(), [&](auto& r) { return r->key == key; });
  if (it == animations_.end()) return;
  auto running = *it;
  animations_.erase(it);
  stopEarly(running);
}

void Layer::removeAllAnimations() {
  // The list is emptied before the first stop is queued; clear() makes that certain, as a
  // moved-from vector has no promised content.
  auto all = std::move(animations_);
  animations_.clear();
  for (auto& running : all) stopEarly(running);
}

}  // namespace platform::ui
