// The Linux side of the plug-in's end-to-end test.
//
//   native_reference export RAW W H RATE SCALE OUTPUT.gif FIRST LAST THRESHOLD
//                           LOOP DIFFUSE LIGHT OPTIMIZE STABLE REPORT
//     Runs the very same export as the plug-in under Wine, through the same
//     host and the platform stand-in, over raw frames: W x H pixels of B, G,
//     R, A bytes, rows top-down, frame after frame (what the ffmpeg tool
//     writes with `-f rawvideo -pix_fmt bgra`), at RATE / SCALE frames per
//     second. The report has the same lines as the Windows host's.
//
//   native_reference dump FILE.gif
//     Decodes a GIF with giflib, each image on its own (no compositing), and
//     prints its structure and every image's indices as JSON on stdout.
//
//   native_reference compose FILE.gif
//     Composes the GIF's frames as a decoder shows them (tests/support's
//     compositor) and prints, as JSON on stdout, each frame's delay and its
//     whole canvas: eight hex digits per pixel, 00000000 where transparent,
//     otherwise ff and the colour.
#include <gif_lib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor_host.h"
#include "plugin/plugin.h"
#include "support/gif_compose.h"
#include "support/giflib_util.h"
#include "winstub.h"

namespace {

// --- The host's video reader over raw frames -------------------------------

struct RawClip {
  int width;
  int height;
  int rate;
  int scale;
};
RawClip clip;

struct RawSource {
  std::vector<uint8_t> frames;  // as stored: rows top-down
  int frame_count;
  std::vector<uint8_t> buffer;  // the frame handed to the plug-in
};

AVI_FILE_HANDLE OpenRaw(const char *path, FILE_INFO *fip) {
  FILE *file = std::fopen(path, "rb");
  if (!file) return nullptr;
  RawSource *source = new RawSource;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    source->frames.insert(source->frames.end(), chunk, chunk + n);
  }
  std::fclose(file);
  const size_t frame_bytes = static_cast<size_t>(clip.width) * clip.height * 4;
  if (frame_bytes == 0 || source->frames.size() % frame_bytes != 0) {
    std::fprintf(stderr, "native_reference: %s is not whole %dx%d frames\n", path, clip.width,
                 clip.height);
    delete source;
    return nullptr;
  }
  source->frame_count = static_cast<int>(source->frames.size() / frame_bytes);
  source->buffer.resize(frame_bytes);
  fip->flag = FILE_INFO_FLAG_VIDEO;
  fip->w = clip.width;
  fip->h = clip.height;
  fip->video_rate = clip.rate;
  fip->video_scale = clip.scale;
  fip->frame_n = source->frame_count;
  fip->video_decode_bit = 32;
  return source;
}

void *GetRawFrame(AVI_FILE_HANDLE handle, int n) {
  RawSource *source = static_cast<RawSource *>(handle);
  if (n < 0 || n >= source->frame_count) return nullptr;
  const size_t row_bytes = static_cast<size_t>(clip.width) * 4;
  const uint8_t *frame = &source->frames[n * row_bytes * clip.height];
  for (int row = 0; row < clip.height; ++row) {
    std::memcpy(&source->buffer[row * row_bytes], frame + (clip.height - 1 - row) * row_bytes,
                row_bytes);
  }
  return source->buffer.data();
}

void CloseRaw(AVI_FILE_HANDLE handle) { delete static_cast<RawSource *>(handle); }

int CaptureMessageBox(HWND owner, const char *text, const char *caption, UINT style) {
  ReportMessageBox(owner, text, caption, style);
  return IDOK;
}

int Export(char **args) {
  ExportRequest request = {};
  request.source = args[0];
  request.output = args[5];
  if (!ParseInt(args[1], &clip.width) || !ParseInt(args[2], &clip.height) ||
      !ParseInt(args[3], &clip.rate) || !ParseInt(args[4], &clip.scale) ||
      !ParseInt(args[6], &request.first_frame) || !ParseInt(args[7], &request.last_frame) ||
      !ParseInt(args[8], &request.threshold) || !ParseInt(args[9], &request.loop_count) ||
      !ParseInt(args[10], &request.diffuse) || !ParseInt(args[11], &request.light_kernel) ||
      !ParseInt(args[12], &request.optimize) || !ParseInt(args[13], &request.stable_dither)) {
    std::fprintf(stderr, "native_reference: sizes, rates, frames and settings are integers\n");
    return 2;
  }
  FILE *report = std::fopen(args[14], "wb");
  if (!report) {
    std::fprintf(stderr, "native_reference: cannot write %s\n", args[14]);
    return 2;
  }
  winstub::SetMessageBoxHandler(CaptureMessageBox);
  const VideoReader reader = {OpenRaw, GetRawFrame, CloseRaw};
  const bool delivered = RunExportCommand(GetFilterTable(), reader, request, report);
  const bool reported = std::fclose(report) == 0;
  return delivered && reported ? 0 : 4;
}

// --- Decoding a GIF image by image -----------------------------------------

std::string Hex(const uint8_t *bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::string TableJson(const ColorMapObject *map) {
  if (!map) return "null";
  std::vector<uint8_t> rgb;
  for (int i = 0; i < map->ColorCount; ++i) {
    rgb.push_back(map->Colors[i].Red);
    rgb.push_back(map->Colors[i].Green);
    rgb.push_back(map->Colors[i].Blue);
  }
  return "\"" + Hex(rgb.data(), rgb.size()) + "\"";
}

int Dump(const char *path) {
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path, &error);
  if (!gif) {
    std::fprintf(stderr, "native_reference: %s: %s\n", path, GifErrorString(error));
    return 3;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    std::fprintf(stderr, "native_reference: %s: %s\n", path, GifErrorString(gif->Error));
    DGifCloseFile(gif, &error);
    return 3;
  }
  std::printf("{\"screen\": [%d, %d], \"global_table\": %s, \"loop\": %d, \"images\": [",
              gif->SWidth, gif->SHeight, TableJson(gif->SColorMap).c_str(),
              gif->ImageCount > 0 ? GifLoopCount(gif->SavedImages[0].ExtensionBlocks,
                                                 gif->SavedImages[0].ExtensionBlockCount)
                                  : -1);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    const GifImageDesc &d = image.ImageDesc;
    int controls = 0;
    for (int b = 0; b < image.ExtensionBlockCount; ++b) {
      controls += image.ExtensionBlocks[b].Function == GRAPHICS_EXT_FUNC_CODE;
    }
    GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    std::printf(
        "%s\n {\"rect\": [%d, %d, %d, %d], \"interlace\": %s, \"local_table\": %s, "
        "\"controls\": %d, \"disposal\": %d, \"user_input\": %s, \"delay\": %d, "
        "\"transparent\": %d, \"indices\": \"%s\"}",
        i ? "," : "", d.Left, d.Top, d.Width, d.Height, d.Interlace ? "true" : "false",
        TableJson(d.ColorMap).c_str(), controls, control.DisposalMode,
        control.UserInputFlag ? "true" : "false", control.DelayTime, control.TransparentColor,
        Hex(image.RasterBits, static_cast<size_t>(d.Width) * d.Height).c_str());
  }
  std::printf("],\n \"trailing_comments\": [");
  int comments = 0;
  for (int b = 0; b < gif->ExtensionBlockCount; ++b) {
    const ExtensionBlock &block = gif->ExtensionBlocks[b];
    if (block.Function != COMMENT_EXT_FUNC_CODE) continue;
    std::printf("%s\"%s\"", comments++ ? ", " : "",
                Hex(block.Bytes, static_cast<size_t>(block.ByteCount)).c_str());
  }
  std::printf("]}\n");
  DGifCloseFile(gif, &error);
  return 0;
}

int Compose(const char *path) {
  std::vector<uint8_t> bytes;
  if (FILE *in = std::fopen(path, "rb")) {
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(in);
  }
  ComposedAnimation animation;
  std::string error;
  if (!ComposeAnimation(bytes.data(), bytes.size(), &animation, &error)) {
    std::fprintf(stderr, "native_reference: %s: %s\n", path, error.c_str());
    return 3;
  }
  std::printf("{\"screen\": [%d, %d], \"loop\": %d, \"frames\": [", animation.width,
              animation.height, animation.loop_count);
  for (size_t k = 0; k < animation.frames.size(); ++k) {
    const ComposedFrame &frame = animation.frames[k];
    std::printf(
        "%s\n {\"delay\": %d, \"disposal\": %d, \"rect\": [%d, %d, %d, %d], "
        "\"pixels\": \"",
        k ? "," : "", frame.delay_cs, frame.disposal, frame.left, frame.top, frame.width,
        frame.height);
    for (uint32_t pixel : frame.pixels) std::printf("%08x", static_cast<unsigned>(pixel));
    std::printf("\"}");
  }
  std::printf("]}\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 17 && std::strcmp(argv[1], "export") == 0) return Export(argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "compose") == 0) return Compose(argv[2]);
  std::fprintf(stderr,
               "usage: native_reference export RAW W H RATE SCALE OUTPUT.gif FIRST LAST "
               "THRESHOLD LOOP DIFFUSE LIGHT OPTIMIZE STABLE REPORT\n"
               "       native_reference dump FILE.gif\n"
               "       native_reference compose FILE.gif\n");
  return 2;
}
