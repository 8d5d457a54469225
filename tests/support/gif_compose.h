// What a decoder shows, frame by frame, of an animated GIF (Linux only):
// giflib reads the file, and each frame is drawn onto one canvas by the
// GIF89a rules, independently of how the file was written. Two files that
// compose to the same frames show the same animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ComposedFrame {
  // The whole canvas once the frame is drawn, rows top-down: 0 where it is
  // transparent, otherwise 0xFF000000 | 0xRRGGBB from the frame's colour table.
  std::vector<uint32_t> pixels;
  int delay_cs = -1;
  int disposal = -1;     // of the frame's graphic control block; -1 without one
  int transparent = -1;  // the index it names transparent; -1 for none
  int left = 0, top = 0, width = 0, height = 0;  // the frame's image on the screen
};

struct ComposedAnimation {
  int width = 0;
  int height = 0;
  int loop_count = -1;  // -1: no loop block
  std::vector<ComposedFrame> frames;
};

// Composes every frame: the canvas starts transparent; each image is drawn
// within its rectangle, leaving the canvas as it is where a pixel has the
// frame's transparent index; the canvas is then what the frame shows; last
// the frame's disposal applies before the next frame: 0 (none) and 1 keep
// the canvas, 2 clears the frame's rectangle to transparent (the background
// of a transparent animation), 3 restores the canvas the frame was drawn
// on. False with a reason in *error when giflib cannot read the file or an
// index lies outside its colour table.
bool ComposeAnimation(const uint8_t *data, size_t size, ComposedAnimation *animation,
                      std::string *error);

// Empty when both show the same: screen, loop count, frame count, delays and
// every pixel of every composed frame. Otherwise the first difference, in
// words.
std::string FirstDifference(const ComposedAnimation &a, const ComposedAnimation &b);

// Empty when both show the same at every hundredth of a second: screen,
// loop count, length in hundredths and the composed picture on screen at
// each hundredth (a frame is on screen from the sum of the delays before it
// for its own delay), whatever the frames they are made of. Otherwise the
// first difference, in words.
std::string TimelineDifference(const ComposedAnimation &a, const ComposedAnimation &b);
