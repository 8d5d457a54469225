// The in-order part of writing only what changed: from each frame's index
// image it decides everything about the file's frames (which pictures are one
// frame with their delays summed, each frame's rectangle, the disposal the
// frame after it needs, which of its pixels may be transparent) and hands
// each frame over as a job once nothing can change it any more. Frames are
// held one at a time, since a frame's disposal and delay are only known when
// a different picture follows it.
#pragma once

#include <cstdint>
#include <memory>

#include "export/frame_job.h"
#include "export/canvas_rect.h"

struct FramePlan {
  int width = 0;
  int height = 0;
  // What a decoder shows once the held frame is drawn: its picture.
  std::unique_ptr<uint8_t[]> shown;
  bool holding = false;
  FrameJob held;        // delay and disposal not yet final
  Rect held_changed;    // the pixels it changes; empty for a frame changing none
  int64_t planned = 0;  // jobs handed over
};

// An empty plan for frames of w x h (both 1..65535), the canvas clear.
// Throws std::bad_alloc when memory runs out.
void StartFramePlan(int width, int height, FramePlan *plan);

// Takes the next frame's index image (w x h, rows together, index 0
// transparent) shown for `delay_cs`. A frame showing the picture of the
// frame before it adds its delay to that one instead; a frame's delay above
// 65535 is carried by a frame changing nothing after it. When the frame
// held before this one is final, it is moved to *job and true is returned.
// The first frame is whole. Throws std::bad_alloc when memory runs out.
bool PlanFrame(FramePlan *plan, const uint8_t *next, uint16_t delay_cs, FrameJob *job);

// Hands over the held frame, if any, as the file's last: disposed to the
// background as the export written whole disposes every frame. Throws
// std::bad_alloc when memory runs out.
bool FinishPlan(FramePlan *plan, FrameJob *job);
