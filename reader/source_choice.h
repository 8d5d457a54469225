// What a caller asks of a video source, and what it learns of it on opening.
#pragma once

#include <cstdint>
#include <string>

#include "reader/input_spool.h"
#include "reader/picture_filter.h"

// Which stream of a file to show, and at what rate.
struct SourceChoice {
  int video_stream = 0;  // among the file's video streams, attached pictures left out
  // Timeline frames per second = rate / scale; 0: the stream's own rate. For
  // an image sequence, which has no timing of its own, the rate of its pictures.
  int rate = 0;
  int scale = 0;
  // Keying and scaling; none by default, and then the decoded pictures go
  // out as they are.
  FilterChoice filter;
  // The pictures as they are stored, not turned as the stream's display
  // matrix says they are shown.
  bool keep_stored_turn = false;
  bool count_by_reading = false;  // never count from the index (to compare the two)
  // FFmpeg's decoder threads, for a codec that has them; 1: none but the
  // reader's own.
  int decoder_threads = 1;
  // The memory the decoder's threads may hold, each about a picture of four
  // bytes a pixel: fewer threads for larger pictures. 0: no limit.
  int64_t decoder_bytes = 0;
  // Asked now and then while an input that cannot be read twice is copied;
  // null: copy it whole.
  SpoolWatch spool_watch = nullptr;
  void *spool_context = nullptr;
  int64_t spool_limit = kDefaultSpoolLimit;  // see SpoolInput
  // The network's protocols as well as files (see AllowedProtocols).
  bool allow_network = false;
  // Asked while any open or read waits (on the network, on a pipe): true
  // ends it, and the source fails as stopped. Null: never.
  bool (*interrupted)() = nullptr;
};

struct VideoInfo {
  int width;  // of the frames: upright, at the shape they are shown at, or as filtered
  int height;
  int rate;  // the timeline's frames per second = rate / scale
  int scale;
  int frame_count;           // timeline frames
  bool has_alpha;            // the decoded pixel format carries alpha (before any key)
  std::string pixel_format;  // FFmpeg's name of the decoded pixel format
  bool counted_from_index;   // pictures counted from the container's index, none read
  bool read_straight;        // pictures read straight from the file into the frames
  int decoder_threads;       // the decoder's own threads, each holding pictures; 1: none
  // Timeline frames the file's headers announce, at the timeline's rate; 0
  // when they do not say. A frame more than frame_count may be the header's
  // rounding; more than that, a file cut short.
  int announced_frames;
  bool image_sequence;  // pictures of their own files, timed by --rate alone
  // Pictures at the start that could not be decoded, as in a stream that
  // starts mid-way: left out, the timeline starts after them.
  int skipped_pictures;
  // How the pictures were turned upright: clockwise by turn_degrees (0, 90,
  // 180, 270) after a mirror left to right when `mirrored`.
  int turn_degrees;
  bool mirrored;
  // The upright pictures' own size, before any scaling.
  int picture_width;
  int picture_height;
  // The upright pixels' shape, width to height, in lowest terms; 1:1 square.
  int pixel_aspect_num;
  int pixel_aspect_den;
  bool shaped_by_aspect;  // not square, and the frames are at the shape they are shown at
};
