// How the pictures stay those of the export written whole:
//
// `shown` is always what a decoder shows. Drawing a frame never makes a
// pixel transparent (index 0 leaves the canvas as it is), and a disposal
// clears only its own frame's rectangle. So when frame n has pixels
// transparent that the canvas shows opaque, frame n - 1, which is still
// held, gets disposal 2 ("restore to background", transparent here) over a
// rectangle that covers them; otherwise it gets disposal 1 and stays on the
// canvas. When its rectangle does not cover them, frame n - 1 is widened to
// the smallest rectangle holding both its changes and those pixels: its own
// picture where it changes the canvas, and around that the canvas as it
// already was, every pixel of it free to be 0. That needs only `shown`,
// which holds frame n - 1's picture until the disposal is applied.
//
// After the disposal, frame n is compared with `shown`: its rectangle is
// the bounding box of the pixels that differ, and inside it the pixels that
// already show the right index are free to be 0. Every pixel frame n has
// transparent is then transparent on the canvas already, so every pixel
// that differs is opaque in frame n and is drawn.
//
// A frame whose picture is that of the frame before it shows nothing new:
// its delay is added to the held frame's, and the file has one frame fewer.
#include "export/frame_plan.h"

#include <algorithm>
#include <cstring>

#include "color/palette.h"
#include "gif/gif_blocks.h"

namespace {

constexpr int64_t kMaxDelay = gif::kMaxDelayCs;

size_t Stride(const FramePlan &plan) { return static_cast<size_t>(plan.width); }

// The job of drawing `next`'s rectangle `r` over `shown`.
FrameJob MakeJob(const FramePlan &plan, const uint8_t *next, const Rect &r) {
  FrameJob job;
  job.rect = r;
  const size_t count = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  job.pixels.resize(count);
  job.free.resize(count);
  const size_t stride = Stride(plan);
  const size_t offset = static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
  for (int y = 0; y < r.height; ++y) {
    const uint8_t *own = next + offset + static_cast<size_t>(y) * stride;
    const uint8_t *canvas = plan.shown.get() + offset + static_cast<size_t>(y) * stride;
    uint8_t *pixels = job.pixels.data() + static_cast<size_t>(y) * r.width;
    uint8_t *free = job.free.data() + static_cast<size_t>(y) * r.width;
    std::memcpy(pixels, own, static_cast<size_t>(r.width));
    for (int x = 0; x < r.width; ++x)
      free[x] = (own[x] == canvas[x]) & (own[x] != kTransparentIndex);
  }
  return job;
}

// A frame that changes nothing: one transparent pixel.
FrameJob NoChange() {
  FrameJob job;
  job.rect = Rect{0, 0, 1, 1};
  job.pixels = {kTransparentIndex};
  job.free = {0};
  return job;
}

bool Inside(const Rect &r, int x, int y) {
  return x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
}

// The held frame over `target`, which holds its changes: its own pixels
// where it changes the canvas, and around them the canvas, which it showed
// there already, free.
void WidenHeld(FramePlan *plan, const Rect &target) {
  const FrameJob &old = plan->held;
  FrameJob widened;
  widened.rect = target;
  widened.delay_cs = old.delay_cs;
  const size_t count = static_cast<size_t>(target.width) * static_cast<size_t>(target.height);
  widened.pixels.resize(count);
  widened.free.resize(count);
  const size_t stride = Stride(*plan);
  for (int y = 0; y < target.height; ++y) {
    for (int x = 0; x < target.width; ++x) {
      const int sx = target.left + x, sy = target.top + y;
      const size_t at = static_cast<size_t>(y) * target.width + x;
      if (Inside(plan->held_changed, sx, sy)) {
        const size_t from = static_cast<size_t>(sy - old.rect.top) * old.rect.width +
                            static_cast<size_t>(sx - old.rect.left);
        widened.pixels[at] = old.pixels[from];
        widened.free[at] = old.free[from];
      } else {
        const uint8_t canvas = plan->shown[static_cast<size_t>(sy) * stride + sx];
        widened.pixels[at] = canvas;
        widened.free[at] = canvas != kTransparentIndex;
      }
    }
  }
  plan->held = std::move(widened);
}

// Hands the held frame over with `disposal`.
void HandOver(FramePlan *plan, uint8_t disposal, FrameJob *job) {
  plan->held.disposal = disposal;
  plan->held.screen_pixels =
      static_cast<uint64_t>(plan->width) * static_cast<uint64_t>(plan->height);
  *job = std::move(plan->held);
  plan->held = FrameJob{};
  plan->holding = false;
  ++plan->planned;
}

// Holds `job`, which changes `changed`.
void Hold(FramePlan *plan, FrameJob job, const Rect &changed, int64_t delay_cs) {
  job.delay_cs = static_cast<uint16_t>(delay_cs);
  plan->held = std::move(job);
  plan->held_changed = changed;
  plan->holding = true;
}

}  // namespace

void StartFramePlan(int width, int height, FramePlan *plan) {
  *plan = FramePlan{};
  plan->width = width;
  plan->height = height;
  plan->shown.reset(new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
}

bool PlanFrame(FramePlan *plan, const uint8_t *next, uint16_t delay_cs, FrameJob *job) {
  const size_t stride = Stride(*plan);
  const size_t bytes = stride * static_cast<size_t>(plan->height);
  uint8_t *shown = plan->shown.get();
  if (plan->holding && std::memcmp(shown, next, bytes) == 0) {
    const int64_t total = int64_t{plan->held.delay_cs} + delay_cs;
    if (total <= kMaxDelay) {
      plan->held.delay_cs = static_cast<uint16_t>(total);
      return false;
    }
    // The longest delay a frame holds, then a frame changing nothing for
    // the rest.
    plan->held.delay_cs = static_cast<uint16_t>(kMaxDelay);
    HandOver(plan, gif::kDisposeKeep, job);
    Hold(plan, NoChange(), Rect{}, total - kMaxDelay);
    return true;
  }

  bool handed_over = false;
  if (plan->holding) {
    uint8_t disposal = gif::kDisposeKeep;
    const Rect cleared = ClearedRect(shown, next, plan->width, plan->height, stride);
    if (!IsEmpty(cleared)) {
      disposal = gif::kDisposeToBackground;
      if (!Contains(plan->held.rect, cleared)) {
        WidenHeld(plan, Union(plan->held_changed, cleared));
      }
      FillRect(shown, stride, plan->held.rect, kTransparentIndex);
    }
    HandOver(plan, disposal, job);
    handed_over = true;
  }
  // The first frame is whole, so the file's screen is covered from the
  // start; every later one is what differs once the disposal is applied.
  const Rect whole{0, 0, plan->width, plan->height};
  const Rect changed =
      plan->planned == 0 ? whole : ChangedRect(shown, next, plan->width, plan->height, stride);
  // What the disposal leaves may already be this frame's picture.
  Hold(plan, IsEmpty(changed) ? NoChange() : MakeJob(*plan, next, changed), changed, delay_cs);
  plan->held.first = plan->planned == 0;
  // Drawn, the canvas shows the frame's picture: where the frame is
  // transparent, the disposal left it transparent already.
  CopyRect(shown, next, stride, changed);
  return handed_over;
}

bool FinishPlan(FramePlan *plan, FrameJob *job) {
  if (!plan->holding) return false;
  // Decoders start from a clear canvas when the animation loops back to its
  // first frame, which is whole, so the last frame's disposal does not
  // change what is shown; it is 2, as every frame of the export written
  // whole has it.
  HandOver(plan, gif::kDisposeToBackground, job);
  return true;
}
