// Video files read through FFmpeg's libraries, delivered the way the editor's
// AVI reader delivers frames to a plug-in: as a constant-rate timeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/source_choice.h"

struct AVFrame;
struct VideoSource;

// Opens video stream `choice.video_stream` of `path` ("-" for standard
// input; it and a FIFO are read once, into a temporary file). Null, with a
// one-line reason in *error, when the file cannot be opened or holds no such
// decodable video (text, which FFmpeg would render as text art, is none), or
// a protocol not allowed names it (see MayOpen); or with *error empty when
// `choice.spool_watch` stopped the copy or `choice.interrupted` the opening.
//
// The timeline runs at the stream's nominal rate (FFmpeg's r_frame_rate;
// 25 for an image sequence) unless the choice names one. Its frame n is the
// picture on screen n ticks after the first picture: the last one whose
// presentation time is at or before the tick's, so a picture shown for 0.4 s
// fills 4 frames at 10 per second, and one shown for less than a tick may be
// skipped. The frame count is the duration in ticks, rounded up. Pictures
// are counted from the container's index where it lists every packet and
// that gives what reading them all would; otherwise every packet is read.
// Pictures at the start that are predicted from pictures before it (a
// stream that starts mid-way) are left out: the first picture is the first
// whole one.
VideoSource *OpenVideoSource(const char *path, const SourceChoice &choice, VideoInfo *info,
                             std::string *error);
VideoSource *OpenVideoSource(const char *path, VideoInfo *info, std::string *error);

// Writes timeline frame n (from 0) into `pixels`: width x height pixels of
// B, G, R, A bytes, rows bottom-up, stride width x 4; alpha 255 for a source
// without alpha, unless keyed. The picture is upright, as the stream's
// display matrix turns it (unless the choice keeps it as stored), and at the
// shape its pixels give it unless the choice names a size. Reading forward
// decodes on; any other order seeks. False, with `pixels` unspecified, when
// there is no frame n or it cannot be decoded.
bool ReadVideoFrame(VideoSource *source, int n, uint8_t *pixels);

// Why the last ReadVideoFrame or GetVideoFrame call on the source failed:
// the AVERROR code of what failed (AVERROR(ENOMEM) where memory ran out), or
// 0 when nothing said.
int FrameReadError(const VideoSource *source);

// Frame n in two steps, so that one thread reads the frames in order while
// others make frames of the pictures: TakeVideoFrame decodes the picture
// frame n shows and puts a reference to it in `picture` (kPicture), for
// MakeVideoFrame; or, for a picture read straight from the file, names it in
// *straight (kStraight), for ReadStraightFrame, which any thread may call
// while the source reads on. kNone when there is no frame n or it cannot be
// decoded (FrameReadError then says why). Each way gives what ReadVideoFrame
// gives; ReadStraightFrame and MakeVideoFrame put what FrameReadError would
// say of a failure in *error.
enum class TakenFrame { kNone, kPicture, kStraight };
TakenFrame TakeVideoFrame(VideoSource *source, int n, AVFrame *picture, int *straight);
bool ReadStraightFrame(const VideoSource *source, int straight, uint8_t *pixels, int *error);

// What makes frames of a source's pictures, as the source does, on a thread
// of its own: a converter and filters of its own. Null when they cannot be
// set up. Closed before its source.
struct FrameMaker;
FrameMaker *OpenFrameMaker(const VideoSource *source);
// Writes the frame of `picture` into `pixels` as ReadVideoFrame writes it.
bool MakeVideoFrame(FrameMaker *maker, const AVFrame *picture, uint8_t *pixels, int *error);
void CloseFrameMaker(FrameMaker *maker);

// Frame n as ReadVideoFrame writes it, in the source's own buffer: writable,
// valid until the next call on the source. Null when there is no frame n or
// it cannot be decoded.
uint8_t *GetVideoFrame(VideoSource *source, int n);

// The names of every file the source has opened so far (the input itself,
// an image sequence's pictures, what a protocol reached: see FileReached) and
// the files a concat list names, as the file system takes them (a name may be
// relative).
std::vector<std::string> OpenedFiles(const VideoSource *source);

void CloseVideoSource(VideoSource *source);
