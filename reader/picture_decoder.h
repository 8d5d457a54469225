// A source's pictures by number: its container and decoder, opened and
// opened again, and picture p decoded by decoding on or by seeking. Pictures
// are numbered by their place in presentation order; each one is found
// again by its timestamp, so reading out of order gives the same pixels as
// reading forward.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "reader/picture_count.h"
#include "reader/input_spool.h"
#include "reader/picture_convert.h"
#include "reader/picture_filter.h"
#include "reader/source_choice.h"
#include "reader/source_timeline.h"

// What an open source holds.
struct VideoSource {
  std::string path;  // what FFmpeg opens
  std::string name;  // how messages name the input
  SpooledInput spool;
  // Every file the demuxer has opened, by the names it opened them with.
  std::set<std::string> opened_files;
  int (*default_open)(AVFormatContext *, AVIOContext **, const char *, int,
                      AVDictionary **) = nullptr;
  SourceChoice choice;
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  int stream_index = -1;
  AVPacket *packet = nullptr;
  AVFrame *held = nullptr;      // the picture numbered `current`
  AVFrame *incoming = nullptr;  // the decoder's output, before it replaces `held`
  PictureConverter converter;
  PictureFilter *filter = nullptr;  // null: pictures go out as they are decoded

  int width = 0;  // of the first picture, which every picture is converted to
  int height = 0;
  // Of the frames handed out: the pictures' upright, at the shape they are
  // shown at, or as filtered.
  int frame_width = 0;
  int frame_height = 0;
  PictureCount count;
  int current = -1;         // number of the picture in `held`, -1 when unknown
  bool at_start = false;    // nothing read since the file was opened
  bool from_start = false;  // decoding on from the start, with no seek since
  bool drained = false;     // the decoder has given up its last picture
  int read_error = 0;       // why the last frame asked for could not be had: an AVERROR code

  bool has_alpha = false;  // the decoded pixel format carries alpha

  SourceTimeline timeline;
  std::vector<uint8_t> pixels;  // GetVideoFrame's buffer, taken on its first call
  // Where each picture's chunk lies, for pictures read straight from the
  // file into frames (-1: decoded); empty when none is.
  std::vector<int64_t> straight;
  bool straight_top_down = false;  // their rows lie top-down
  int straight_fd = -1;            // the file they are read from
};

// Opens the container and a decoder with the chosen threads for the chosen stream
// of s->path. False, with a one-line reason in *error, when it cannot.
bool OpenInput(VideoSource *s, std::string *error);

// Closes the container and the decoder.
void CloseInput(VideoSource *s);

// Starts over from the first picture by opening the file again: the one way
// back that does not depend on the container's index or timestamps.
bool Reopen(VideoSource *s);

// Leaves picture p in `held`. Decodes on from the current picture, or from
// the start of a file just opened, when p is just ahead (or anywhere ahead,
// when pictures can only be counted); seeks otherwise. False when picture p
// does not come out of the decoder.
bool DecodePicture(VideoSource *s, int p);

// True when frames of width x height fit the editor's frame buffers.
bool FitsFrameBuffer(int width, int height);

// True when frames of width x height fit the editor's frame buffers; else
// false, with the reason in *error (`name` naming the input).
bool CheckFrameSize(const std::string &name, int width, int height, std::string *error);
