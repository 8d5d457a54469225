// One progress line on a terminal, redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
 public:
  // Draws on `stream` only when it is a terminal and `enabled`.
  Progress(FILE *stream, bool enabled);

  void Start(int total_frames);
  // Reading the frames for the `pass`-th time of `passes` (two where the
  // colours are chosen first): the line says which, and a new pass starts
  // its clock again.
  void Pass(int pass, int passes);
  // Frames finished so far; redraws at most a few times a second.
  void Update(int done_frames);
  // Bytes of `what` read so far, of at most `bound`, once they are many;
  // redraws at most a few times a second.
  void Read(const std::string &what, int64_t bytes, int64_t bound);
  // Removes the line, so what is printed next starts on a clean line.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  FILE *stream_;
  bool enabled_;
  bool drawn_ = false;
  int total_ = 0;
  int pass_ = 0;  // 0: one pass only
  int passes_ = 0;
  Clock::time_point started_;
  Clock::time_point last_drawn_;
};
