#include "export/export_gif.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "color/diffuse.h"
#include "color/palette.h"
#include "encode/frame_encoder.h"
#include "export/compact_frames.h"
#include "export/gif_format.h"
#include "export/gif_splice.h"
#include "export/gif_timing.h"
#include "export/messages.h"
#include "export/output_file.h"
#include "host/settings.h"

namespace {

constexpr char kCaption[] = "Vantrel";
constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;

// Four NUL-terminated strings and one more NUL, as the save dialog wants.
constexpr char kFileFilter[] = "GIF File (*.gif)\0*.gif\0AllFile (*.*)\0*.*\0";

void Show(const FILTER *fp, const char *text, UINT style) {
  HWND owner = fp ? fp->hwnd : nullptr;
  const char *caption = fp && fp->name ? fp->name : kCaption;
  MessageBoxA(owner, text, caption, style);
}

// The host's source handle, closed on every way out.
class Source {
 public:
  Source(EXFUNC *host, AVI_FILE_HANDLE handle) : host_(host), handle_(handle) {}
  ~Source() { Close(); }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  AVI_FILE_HANDLE get() const { return handle_; }
  void Close() {
    if (handle_) host_->avi_file_close(handle_);
    handle_ = nullptr;
  }

 private:
  EXFUNC *host_;
  AVI_FILE_HANDLE handle_;
};

// Abandons the output file on every way out that did not commit it.
struct OutputAbandoner {
  void operator()(OutputFile *out) const { AbandonOutputFile(out); }
};

struct ScratchFreer {
  void operator()(void *block) const { ::operator delete[](block); }
};
using Scratch = std::unique_ptr<void, ScratchFreer>;

// Reserves w x h x 4 bytes; null when that size does not fit or memory is
// out. The allocation function is called directly: the block is never read,
// and a new-expression whose result goes unused may be optimised away,
// which would lose the out-of-memory check.
Scratch ReserveScratch(int w, int h) {
  // Unsigned 64 bits hold 4 x INT_MAX x INT_MAX; signed ones do not.
  const uint64_t bytes =
      4 * static_cast<uint64_t>(w < 0 ? 0 : w) * static_cast<uint64_t>(h < 0 ? 0 : h);
  if (bytes > SIZE_MAX) return nullptr;
  return Scratch(::operator new[](static_cast<size_t>(bytes), std::nothrow));
}

}  // namespace

int ExportGif(FILTER *fp, void *editp) {
  if (!fp || !editp || !fp->exfunc || !fp->track || !fp->check) {
    Show(fp, messages::kInternalError1, kWarningStyle);
    return kExportNoRecord;
  }
  EXFUNC *host = fp->exfunc;

  SYS_INFO system_info = {};
  if (!host->get_sys_info(editp, &system_info)) {
    Show(fp, messages::kInternalError2, kWarningStyle);
    return kExportNoSysInfo;
  }

  // A missing or empty name is no file at all.
  FILE_INFO file_info = {};
  const bool named = system_info.edit_name && system_info.edit_name[0];
  Source source(host, named ? host->avi_file_open(system_info.edit_name, &file_info,
                                                  AVI_FILE_OPEN_FLAG_VIDEO_ONLY)
                            : nullptr);
  if (!source.get()) {
    Show(fp, messages::kOpenSourceFailed, kWarningStyle);
    return kExportOpenSource;
  }
  // From here on the source is closed before any message is shown.
  auto fail = [&](int code, const char *message) {
    source.Close();
    Show(fp, message, kWarningStyle);
    return code;
  };

  if (file_info.video_decode_bit != 32) return fail(kExportNot32Bit, messages::kNot32Bit);
  // The timing divides by the rate.
  if (file_info.video_rate <= 0 || file_info.video_scale <= 0) {
    return fail(kExportBadFrameRate, messages::kBadFrameRate);
  }

  char output_name[kSaveNameBytes] = {};
  char file_filter[sizeof kFileFilter];
  std::memcpy(file_filter, kFileFilter, sizeof kFileFilter);
  if (!host->dlg_get_save_name(output_name, file_filter, nullptr)) {
    source.Close();
    return kExportCancelled;
  }
  output_name[sizeof output_name - 1] = '\0';

  int s = 0;
  int e = 0;
  if (!host->get_select_frame(editp, &s, &e) || s > e) {
    return fail(kExportNoSelection, messages::kNoSelection);
  }

  auto fail_frame = [&](int64_t f) {
    char text[1024];
    std::snprintf(text, sizeof text, messages::kFrameFailedFormat, static_cast<int>(f));
    return fail(kExportFrameFailed, text);
  };
  // No frame of this size can be written, so nothing is, and the output is
  // not touched.
  if (file_info.w > gif::kMaxSide || file_info.h > gif::kMaxSide) return fail_frame(s);
  // Writing over the edited file would destroy the frames still to be read.
  if (IsSameFile(output_name, system_info.edit_name)) {
    return fail(kExportOpenOutput, messages::kOpenOutputFailed);
  }

  FixedPalette palette;
  BuildPalette(&palette);
  OutputFile output;
  std::unique_ptr<OutputFile, OutputAbandoner> out(&output);
  if (!OpenOutputFile(output_name, &output)) {
    out.release();
    return fail(kExportOpenOutput, messages::kOpenOutputFailed);
  }

  const GifTiming timing = NormaliseTiming(file_info.video_rate, file_info.video_scale);
  Scratch scratch = ReserveScratch(file_info.w, file_info.h);
  if (!scratch) {
    out.reset();  // nothing is left of it
    return fail(kExportOutOfMemory, messages::kOutOfMemory);
  }

  // The loop count and the choice of writing only what changed shape the
  // whole file, so they are read once, before the first frame; the other
  // settings are read for every frame.
  const int loop_count = fp->track[kTrackLoopCount];
  const bool compact = fp->check[kCheckOptimize] != 0;
  const int w = file_info.w;
  const int h = file_info.h;
  CompactFrames compact_frames;
  if (compact && !StartCompactFrames(w, h, loop_count, &compact_frames)) {
    scratch.reset();
    out.reset();
    return fail(kExportOutOfMemory, messages::kOutOfMemory);
  }

  // Ends the file after the frames written so far and puts it in place.
  // False when it did not reach the disk whole: the output is then as it was.
  auto finish = [&]() {
    if (compact) FlushCompactFrames(&compact_frames, output.file);
    WriteClosingBlocks(output.file);
    out.release();
    return CommitOutputFile(&output);
  };

  for (int64_t f = s; f <= e; ++f) {
    const int64_t k = f - s;
    uint8_t *pixels =
        static_cast<uint8_t *>(host->avi_file_get_video_pixelp(source.get(), static_cast<int>(f)));
    bool added = false;
    if (pixels) {
      if (fp->check[kCheckDiffuse]) DiffuseError(pixels, w, h, fp->check[kCheckLightKernel]);
      const uint16_t delay_cs = ClampDelay(FrameDelay(timing, k));
      const int threshold = fp->track[kTrackThreshold];
      if (compact) {
        added = AddCompactFrame(&compact_frames, &palette, pixels, threshold, delay_cs,
                                output.file);
      } else {
        DWORD length = 0;
        GlobalBlock block(EncodeFrame(&palette, pixels, w, h, &length, threshold));
        added = block && SpliceFrame(output.file, block.get(), length, k == 0, delay_cs,
                                     loop_count);
      }
    }
    if (!added) {
      scratch.reset();
      // The frames before it make a whole GIF; without any, nothing changes.
      if (k > 0 && !finish()) return fail(kExportWriteFailed, messages::kWriteFailed);
      out.reset();
      return fail_frame(f);
    }
    // Stop at the first failed write instead of encoding into a broken file.
    if (std::ferror(output.file)) {
      scratch.reset();
      out.reset();
      return fail(kExportWriteFailed, messages::kWriteFailed);
    }
    Sleep(1);
  }

  scratch.reset();
  source.Close();
  if (!finish()) return fail(kExportWriteFailed, messages::kWriteFailed);

  char text[1024];
  std::snprintf(text, sizeof text, messages::kCompletedFormat, s, e);
  Show(fp, text, MB_OK);
  return kExportDone;
}
