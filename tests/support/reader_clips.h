// Clips made with the ffmpeg tool, read through the program's reader and
// compared with the ffmpeg tool's own pictures of them (Linux only).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reader/video_source.h"

// This program's own folder for clips, removed when the program ends. (The
// program's FFmpeg libraries say nothing of the damage they meet.)
const std::filesystem::path &ClipsFolder();

// Runs the ffmpeg tool with `arguments`, quiet but for errors; a test
// failure when it fails.
void RunFfmpeg(const std::string &arguments);

std::string ReadFileBytes(const std::filesystem::path &path);

struct SourceCloser {
  void operator()(VideoSource *s) const { CloseVideoSource(s); }
};
using Source = std::unique_ptr<VideoSource, SourceCloser>;

// Opens `path` with `choice`; a test failure, and null, when it cannot.
Source OpenSource(const std::string &path, const SourceChoice &choice, VideoInfo *info);

// The pictures the ffmpeg tool makes of `file` with `options` (before the
// output) and `input_options` (before the input), as B, G, R, A pictures of
// width x height, rows top-down.
std::vector<std::string> FfmpegPictures(const std::string &file, const std::string &options,
                                        int width, int height,
                                        const std::string &input_options = "");

// A frame as the reader hands it out (rows bottom-up) holds the picture
// `top_down` (rows top-down) of width x height, pixel for pixel.
testing::AssertionResult SamePicture(const uint8_t *frame, const std::string &top_down, int width,
                                     int height);
