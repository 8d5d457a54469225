#include "cli/texts/export_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "export/messages.h"

namespace {

struct Rendering {
  const char *text;  // the export's words, code page 932
  const char *english;
};

constexpr Rendering kFixed[] = {
    {messages::kInternalError1, "internal error -1: the host passed no plug-in record or no edit"},
    {messages::kInternalError2, "internal error -2: the host could not describe the edit"},
    {messages::kOpenSourceFailed, "the input file could not be opened"},
    {messages::kNot32Bit,
     "the input does not decode to 32 bits per pixel\nuse RGBA (32-bit) video"},
    {messages::kBadFrameRate, "the input's frame rate is not valid"},
    {messages::kNoSelection, "the first and last frames to export could not be had"},
    {messages::kOpenOutputFailed, "the output file could not be opened"},
    {messages::kOutOfMemory, "out of memory"},
    {messages::kWriteFailed, "writing the output file failed"},
    {messages::kStopped, "the export was cancelled"},
};

// The numbers the completion message was made with, or false when `text` is
// not it.
bool ReadCompletion(const char *text, int *first, int *last) {
  // The format's fixed head, then the two numbers around the wave dash.
  const char *at = std::strstr(text, "\nno.");
  char again[1024];
  return at && std::sscanf(at, "\nno.%d", first) == 1 &&
         std::sscanf(std::strrchr(text, '.') + 1, "%d", last) == 1 &&
         std::snprintf(again, sizeof again, messages::kCompletedFormat, *first, *last) > 0 &&
         std::strcmp(again, text) == 0;
}

// True when `text` is the export's message for a frame it could not write,
// with that frame's number in *frame.
bool ReadFrameFailure(const char *text, int *frame) {
  char again[1024];
  return text && std::sscanf(text, "no.%d", frame) == 1 &&
         std::snprintf(again, sizeof again, messages::kFrameFailedFormat, *frame) > 0 &&
         std::strcmp(again, text) == 0;
}

}  // namespace

std::string EnglishMessage(const char *text) {
  if (!text) return {};
  for (const Rendering &r : kFixed) {
    if (std::strcmp(text, r.text) == 0) return r.english;
  }
  int a = 0;
  int b = 0;
  char english[128];
  if (ReadFrameFailure(text, &a)) {
    std::snprintf(english, sizeof english, "frame %d could not be written", a);
    return english;
  }
  if (ReadCompletion(text, &a, &b)) {
    std::snprintf(english, sizeof english, "exported\nframes %d to %d", a, b);
    return english;
  }
  return {};
}

