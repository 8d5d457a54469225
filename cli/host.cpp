#include "cli/host.h"

#include <winstub.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/texts/picture_notes.h"
#include "cli/texts/short_delays.h"
#include "reader/read_ahead.h"
#include "cli/run/interrupt.h"
#include "cli/texts/export_texts.h"
#include "cli/output/output_plan.h"
#include "cli/output/output_writer.h"
#include "cli/run/progress.h"
#include "cli/texts/report.h"
#include "cli/options/selection.h"
#include "language/translation.h"
#include "reader/input_protocols.h"
#include "reader/video_source.h"
#include "encode/frame_encoder.h"
#include "gif/gif_format.h"
#include "export/export_control.h"
#include "export/export_workers.h"
#include "export/messages.h"
#include "export/output_file.h"
#include "host/settings.h"
#include "plugin/plugin.h"

namespace {

constexpr int kMaxDecoderThreads = 16;
// The threads that make frames of decoded pictures side by side, at most:
// the decoder gives pictures in order faster than one thread converts (and
// scales) them at 1920 x 1080.
constexpr int kFrameMakers = 3;
// Frames read straight from the file, by the system's copy into them, are
// read two at a time.
constexpr int kStraightReaders = 2;

// What the reader holds of the memory budget: the frames it reads ahead of
// the one the export has, besides that one, and its frame makers, each
// with the picture it converts into and, with filters, the pictures they
// take in and give out (none for frames read straight).
struct ReaderShare {
  int ahead = 1;
  int makers = 0;
  int64_t bytes = 0;
};

ReaderShare ShareOfReader(const VideoInfo &info, bool filtered, int64_t budget) {
  const int64_t frame = FrameBytes(info.width, info.height);
  const int64_t picture = FrameBytes(info.picture_width, info.picture_height);
  // A frame read straight from the file takes no picture of its own.
  const int64_t maker = info.read_straight ? 0 : picture * (filtered ? 3 : 1);
  const int64_t export_least = ExportBytes(1, info.width, info.height);
  ReaderShare share;
  for (int makers = info.read_straight ? kStraightReaders : kFrameMakers;; --makers) {
    share.makers = makers;
    share.ahead = std::max(2, makers + 1);
    share.bytes = (share.ahead + 1) * frame + makers * maker;
    if (share.bytes + export_least <= budget || makers == 0) break;
  }
  if (share.bytes + export_least > budget) {
    share.ahead = 1;
    share.bytes = 2 * frame + share.makers * maker;
  }
  return share;
}

// A size in mebibytes, rounded up.
int64_t Mebibytes(int64_t bytes) { return (bytes + (int64_t{1} << 20) - 1) >> 20; }

// The edit the host hands the plug-in as its opaque edit handle.
struct Edit {
  const Options *options = nullptr;
  OutputWriter *output = nullptr;
  VideoInfo video{};  // of the last source opened
  Progress *progress = nullptr;
  bool japanese = false;  // the export's own words only, without English
  int first = 0;
  int last = 0;
  bool completed = false;
  bool warned = false;
  bool write_failure_told = false;
  std::optional<ExportFailure> failure;           // what the warning about to be shown carries
  int unread_frame = -1;                          // the last frame the reader could not deliver
  int unread_error = 0;                           // why, an AVERROR code
  std::vector<std::string> input_files;           // every file the reader opened
  bool open_stopped = false;                      // an interrupt stopped the copy of the input
  ReadAhead *frames = nullptr;                    // the source opened, read ahead
  uint8_t *handed_over = nullptr;                 // the frame the reader handed over last
  std::chrono::steady_clock::time_point started;  // when the run began
};

// The save dialog has no edit handle, so the current edit is known here.
Edit *g_edit = nullptr;

BOOL IsEditing(void *) { return TRUE; }

BOOL GetSysInfo(void *editp, SYS_INFO *sip) {
  Edit *edit = static_cast<Edit *>(editp);
  *sip = SYS_INFO{};
  sip->flag = SYS_INFO_FLAG_EDIT;
  sip->edit_name = const_cast<char *>(edit->options->input.c_str());
  sip->max_w = sip->max_h = INT_MAX;
  return TRUE;
}

// While an input that cannot be read twice is copied: its size so far on
// the progress line, and an interrupt stops it.
bool WatchSpool(void *, int64_t bytes, int64_t bound) {
  g_edit->progress->Read(ShownText(DescribeInput(g_edit->options->input)), bytes, bound);
  return InterruptSignal() == 0;
}

AVI_FILE_HANDLE AviFileOpen(LPSTR file, FILE_INFO *fip, int) {
  const Options &o = *g_edit->options;
  SourceChoice choice;
  choice.video_stream = o.video_stream;
  choice.rate = o.rate;
  choice.scale = o.scale;
  choice.filter.key = o.key;
  choice.filter.width = o.width;
  choice.filter.height = o.height;
  choice.keep_stored_turn = o.no_rotate;
  choice.spool_watch = WatchSpool;
  choice.spool_limit = o.copy_limit;
  choice.allow_network = o.allow_network;
  choice.interrupted = [] { return InterruptSignal() != 0; };
  // Workers encode frames faster than one thread decodes most codecs at
  // 1920 x 1080: the decoder takes as many threads as FFmpeg takes by
  // itself, the cores and one more (the workers asked for and two), at
  // most 16.
  choice.decoder_threads = std::min(ExportWorkers() + 2, kMaxDecoderThreads);
  // They hold a third of the memory budget at most, the frames being read
  // and worked on the rest; three quarters when the frames are scaled to a
  // size, as they are then most often scaled down, and hold little.
  choice.decoder_bytes = o.width || o.height ? FrameBudget() / 4 * 3 : FrameBudget() / 3;
  VideoInfo &info = g_edit->video;
  std::string error;
  VideoSource *video = OpenVideoSource(file, choice, &info, &error);
  g_edit->progress->Clear();
  if (!video) {
    g_edit->open_stopped = error.empty();
    if (!error.empty()) Tell(error);
    return nullptr;
  }
  g_edit->input_files = OpenedFiles(video);
  // The reader takes its share of the memory budget; the export's workers
  // keep to the rest. A frame that cannot be had even one at a time is
  // refused before any is read.
  const int64_t decoding =
      info.decoder_threads > 1
          ? info.decoder_threads * FrameBytes(info.picture_width, info.picture_height)
          : 0;
  const int64_t budget = FrameBudget() - decoding;
  const bool filtered =
      o.key.on || info.width != info.picture_width || info.height != info.picture_height;
  const ReaderShare share = ShareOfReader(info, filtered, budget);
  const int64_t least = share.bytes + ExportBytes(1, info.width, info.height);
  if (least > budget) {
    CloseVideoSource(video);
    Tell(Format(_("frames of %d x %d need at least %lld MiB of memory at once, more than the "
                  "budget of %lld MiB; VANTREL_MEMORY=MIB sets the budget"),
                info.width, info.height, static_cast<long long>(Mebibytes(least + decoding)),
                static_cast<long long>(Mebibytes(FrameBudget()))));
    return nullptr;
  }
  SetFrameBudget(budget - share.bytes);
  ReadAhead *source = new ReadAhead(video, info, share.ahead, share.makers);
  g_edit->frames = source;
  g_edit->handed_over = nullptr;
  // The editor reads only what decodes to 32 bits; vantrel makes every
  // pixel of the rest opaque, which the export then writes as any other.
  // A threshold below the opaque alpha then changes nothing: given, it is
  // most likely another tool's -t, a duration.
  const bool opaque = !info.has_alpha && !o.key.on;
  if (opaque && o.threshold_given && o.threshold >= 0 && o.threshold < 255) {
    Tell(Format(_("warning: %s has no alpha channel (%s), so --threshold (-t) %d changes "
                  "nothing: every pixel is opaque; for a duration in seconds, give --duration %d"),
                DescribeInput(o.input).c_str(), info.pixel_format.c_str(), o.threshold,
                o.threshold));
  } else if (opaque && o.threshold >= 0 && !o.quiet) {
    Tell(Format(_("note: %s has no alpha channel (%s): every pixel is opaque, and so is the "
                  "GIF; --key COLOR makes a colour transparent"),
                DescribeInput(o.input).c_str(), info.pixel_format.c_str()));
  }
  for (const std::string &line : DescribeShownPictures(info, DescribeInput(o.input), o.quiet)) {
    Tell(line);
  }
  // One frame more is the header's rounding of the length.
  if (info.announced_frames > info.frame_count + 1) {
    Tell(Format(_("warning: '%s' ends early: its header announces %d frames, %d could be read"),
                o.input.c_str(), info.announced_frames, info.frame_count));
  }
  WarnOfShortDelays(info.rate, info.scale, info.image_sequence);
  *fip = FILE_INFO{};
  fip->flag = FILE_INFO_FLAG_VIDEO;
  fip->name = file;
  fip->w = info.width;
  fip->h = info.height;
  fip->video_rate = info.rate;
  fip->video_scale = info.scale;
  fip->frame_n = info.frame_count;
  fip->video_decode_bit = 32;
  return source;
}

void AviFileClose(AVI_FILE_HANDLE afh) {
  if (g_edit && g_edit->frames == afh) {
    g_edit->frames = nullptr;
    g_edit->handed_over = nullptr;
  }
  delete static_cast<ReadAhead *>(afh);
}

void *AviFileGetVideoPixelp(AVI_FILE_HANDLE afh, int n) {
  // The export asks for frame n once the frames before it are written, or,
  // choosing the colours first, once it has read them.
  const bool choosing = ChoosingColours();
  SetFramesDone(choosing ? 0 : n - g_edit->first);
  // Once interrupted, no more frames: the export ends as the user's cancel.
  if (InterruptSignal()) {
    CancelExport();
    return nullptr;
  }
  if (g_edit->options->clip_palette) g_edit->progress->Pass(choosing ? 1 : 2, 2);
  g_edit->progress->Update(n - g_edit->first);
  // A frame the export will not look at is not read: the buffer handed
  // over last is valid until the next read.
  if (!choosing && n == FrameNotLookedAt() && g_edit->handed_over) return g_edit->handed_over;
  ReadAhead *source = static_cast<ReadAhead *>(afh);
  uint8_t *frame = source->Get(n);
  g_edit->handed_over = frame;
  if (!frame) {
    g_edit->unread_frame = n;
    g_edit->unread_error = source->error();
  }
  return frame;
}

BOOL DlgGetSaveName(LPSTR name, LPSTR, LPSTR) {
  const Options &o = *g_edit->options;
  // The export truncates its output before reading a frame, so writing over
  // the source would destroy it. Refused as a save dialog would, silently
  // for the plug-in.
  const std::string &output = g_edit->output->plan.path;
  if (IsSameFile(output.c_str(), o.input.c_str())) {
    Tell(InputAsOutput(o.output));
    return FALSE;
  }
  // Nor over any file the reader opened for the source, by whatever name:
  // "file:" names, an image sequence's pictures, the files a list names.
  for (const std::string &file : g_edit->input_files) {
    if (!IsSameFile(output.c_str(), file.c_str())) continue;
    if (file == FileReached(o.input)) {
      Tell(InputAsOutput(o.output));
    } else {
      Tell(Format(_("'%s' is read as part of the input; choose another output"), o.output.c_str()));
    }
    return FALSE;
  }
  // The name as given was checked to fit; the file a link leads to may not.
  const std::string &export_name = g_edit->output->export_name;
  if (export_name.size() >= kSaveNameBytes) {
    Tell(Format(_("'%s' leads to a path longer than %zu bytes"), o.output.c_str(),
                kSaveNameBytes - 1));
    return FALSE;
  }
  const WriteWay way = g_edit->output->plan.way;
  if ((way == WriteWay::kBeside || way == WriteWay::kInPlace) && !HasGifExtension(o.output)) {
    Tell(Format(_("warning: '%s' does not end in .gif; it will hold a GIF"), o.output.c_str()));
  }
  std::snprintf(name, kSaveNameBytes, "%s", export_name.c_str());
  return TRUE;
}

BOOL GetSelectFrame(void *editp, int *s, int *e) {
  Edit *edit = static_cast<Edit *>(editp);
  const Options &o = *edit->options;
  const VideoInfo &video = edit->video;
  if (video.frame_count <= 0) return FALSE;
  // As in the editor, a selection can only lie within the file: one that
  // runs past its end stops at the last frame.
  Selection selection;
  const SelectionFit fit = SelectFrames(o, video.frame_count, video.rate, video.scale, &selection);
  const std::string said =
      DescribeSelectionFit(fit, o, video.frame_count, video.rate, video.scale, selection);
  if (!said.empty()) Tell(said);
  if (fit == SelectionFit::kPastTheEnd || fit == SelectionFit::kNoFrame) return FALSE;
  *s = edit->first = selection.first;
  *e = edit->last = selection.last;
  // Nothing past the selection is read.
  if (edit->frames) edit->frames->ReadUpTo(selection.last);
  edit->progress->Start(*e - *s + 1);
  return TRUE;
}

// What vantrel knows beyond each of the export's warnings, said on the line
// before it, from what the failure carries.

void ExplainFrameFailure(const ExportFailure &failure) {
  const VideoInfo &video = g_edit->video;
  const int frame = static_cast<int>(failure.frame);
  if (frame == g_edit->first && (video.width > gif::kMaxSide || video.height > gif::kMaxSide)) {
    Tell(Format(_("frames of %d x %d cannot be stored in a GIF; at most %d x %d"), video.width,
                video.height, gif::kMaxSide, gif::kMaxSide));
  }
  // Memory that ran out, in the export, its encoder or the reader: said as such.
  const EncodeFailure &encode = failure.detail.encode;
  const bool unread = frame == g_edit->unread_frame;
  if (failure.detail.system_error == ENOMEM || RanOutOfMemory(encode) ||
      (unread && g_edit->unread_error == AVERROR(ENOMEM))) {
    Tell(Format(_("out of memory at frame %d"), frame));
    return;
  }
  // A frame the encoder gave up on: where.
  if (encode.step == EncodeStep::kNone) return;
  const char *step = DescribeEncodeFailure(encode.step);
  Tell(encode.status != 0
           ? Format(_("the frame could not be encoded: %s (status %ld)"), step, encode.status)
           : Format(_("the frame could not be encoded: %s"), step));
}

void ShowWarning(const char *text, const std::optional<ExportFailure> &failure) {
  g_edit->warned = true;
  // An input whose opening an interrupt stopped is no failure of the
  // export: the interruption is told instead.
  if (g_edit->open_stopped && std::strcmp(text, messages::kOpenSourceFailed) == 0) return;
  const int error = failure ? failure->detail.system_error : 0;
  switch (failure ? failure->code : kExportDone) {
    case kExportOpenOutput:
      if (error != 0) Tell(DescribeFailedOpen(*g_edit->output, error));
      break;
    case kExportWriteFailed: {
      g_edit->write_failure_told = true;
      const int reason = WriteError(g_edit->output, error);
      if (reason != 0) Tell(DescribeFailedWrite(*g_edit->output, reason));
      break;
    }
    case kExportFrameFailed: ExplainFrameFailure(*failure); break;
    default: break;
  }
  PrintExportMessage(stderr, "vantrel: ", text, g_edit->japanese);
}

void HearFailure(const ExportFailure &failure) { g_edit->failure = failure; }

// The export keeps frame n's pixels: the reader reads on into its buffer.
bool HandOverFrame(int n, std::vector<uint8_t> *buffer) {
  if (!g_edit->frames || !g_edit->frames->Exchange(n, buffer)) return false;
  g_edit->handed_over = g_edit->frames->Held();
  return true;
}

// What a second signal must not leave behind: a file half written beside
// the output, the private folder of an output written in place.
void CleanUpAbruptly() {
  winstub::RemoveNewFiles();
  if (const Edit *edit = g_edit) RemoveStagedAbruptly(*edit->output);
}

// Brings the GIF the rest of the way to the output, or, for a `cancelled`
// export, what it left wherever the output keeps it. False when it did not
// arrive, said on stderr.
bool FinishWriting(bool cancelled) {
  int error_number = 0;
  std::string error;
  switch (FinishOutput(g_edit->output, cancelled, &error_number, &error)) {
    case FinishResult::kArrived: return true;
    case FinishResult::kWriteFailed:
      // The export could not see it; it ends as the export's write failure.
      if (!g_edit->write_failure_told) {
        ExportFailure failure{kExportWriteFailed, -1, {}};
        failure.detail.system_error = error_number;
        ShowWarning(messages::kWriteFailed, failure);
      }
      return false;
    case FinishResult::kCopyFailed:
      g_edit->warned = true;
      Tell(error);
      return false;
  }
  return false;
}

// The completion message goes to stdout (unless quiet), or to stderr when
// the GIF itself goes to standard output, once the GIF has arrived. An
// interrupted run says so instead.
void ShowCompletion(const char *text) {
  SetFramesDone(g_edit->last - g_edit->first + 1);
  if (!FinishWriting(false)) return;
  g_edit->completed = true;
  const Options &o = *g_edit->options;
  if (o.quiet || InterruptSignal()) return;
  FILE *out = g_edit->output->plan.is_stdout ? stderr : stdout;
  PrintExportMessage(out, "", text, g_edit->japanese);
  const VideoInfo &video = g_edit->video;
  Summary summary;
  summary.name = o.output;
  summary.frames = g_edit->last - g_edit->first + 1;
  summary.width = video.width;
  summary.height = video.height;
  summary.rate = video.rate;
  summary.scale = video.scale;
  summary.bytes = WrittenBytes(g_edit->output);
  summary.times =
      DescribeSelectedTimes(o, video.rate, video.scale, Selection{g_edit->first, g_edit->last});
  summary.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - g_edit->started).count();
  std::fprintf(out, "%s\n", ShownText(CompletionSummary(summary)).c_str());
  std::fflush(out);  // before the hint on stderr, whatever the buffering
  // Neither way of making it smaller was asked for.
  if (!o.optimize && o.width == 0 && o.height == 0) {
    const std::string hint = DescribeLargeOutput(o.output, summary.bytes);
    if (!hint.empty()) Tell(hint);
  }
}

int ShowMessage(HWND, const char *text, const char *, UINT style) {
  g_edit->progress->Clear();
  if (style & MB_ICONEXCLAMATION) {
    ShowWarning(text ? text : "", std::exchange(g_edit->failure, std::nullopt));
  } else {
    ShowCompletion(text ? text : "");
  }
  return IDOK;
}

// What the editor keeps for a plug-in: the table's 140 bytes first, then
// the host's own fields.
struct HostRecord {
  FILTER_DLL table;
  int track[kTrackCount];
  int check[kCheckCount];
  EXFUNC services;
};

}  // namespace

int RunExport(const Options &options) {
  const auto started = std::chrono::steady_clock::now();
  if (options.stable_dither && options.dither == Dither::kNone) {
    Tell(_("warning: --stable-dither changes nothing without --dither"));
  }
  OutputPlan plan;
  std::string error;
  switch (PlanOutput(options, &plan, &error)) {
    case PlanResult::kWrite: break;
    case PlanResult::kUsageError: Tell(Format(_("%s (try --help)"), error.c_str())); return 2;
    case PlanResult::kRefused: Tell(error); return 1;
  }
  OutputWriter output;
  if (!StartOutput(plan, options.output, &output, &error)) {
    if (error.empty()) return ReportInterrupt(ShownText(DescribeInterrupted(output, false, 0)));
    Tell(error);
    return 1;
  }

  Progress progress(stderr, !options.quiet);
  Edit edit;
  edit.options = &options;
  edit.output = &output;
  edit.progress = &progress;
  edit.japanese = JapaneseMessages();
  edit.started = started;
  g_edit = &edit;

  winstub::MessageBoxHandler previous = winstub::SetMessageBoxHandler(ShowMessage);
  // The pause after each frame yields to the editor's window; here there is
  // none, so it costs nothing (and is still taken, as the editor takes it).
  winstub::LetSleepsPass(true);
  ListenForFailures(HearFailure);
  ExchangeFramesWith(HandOverFrame);
  ChooseColoursForSelection(options.clip_palette ? options.colors : 0);
  SetAbruptExitCleanup(CleanUpAbruptly);

  HostRecord host{};
  host.table = *GetFilterTable();
  host.services.is_editing = IsEditing;
  host.services.get_sys_info = GetSysInfo;
  host.services.avi_file_open = AviFileOpen;
  host.services.avi_file_close = AviFileClose;
  host.services.avi_file_get_video_pixelp = AviFileGetVideoPixelp;
  host.services.dlg_get_save_name = DlgGetSaveName;
  host.services.get_select_frame = GetSelectFrame;
  host.track[kTrackThreshold] = options.threshold;
  host.track[kTrackLoopCount] = options.loop_count;
  host.check[kCheckDiffuse] = options.dither != Dither::kNone;
  host.check[kCheckLightKernel] = options.dither == Dither::kLight;
  host.check[kCheckOptimize] = options.optimize;
  host.check[kCheckStableDither] = options.stable_dither;
  host.table.track = host.track;
  host.table.check = host.check;
  host.table.exfunc = &host.services;

  host.table.func_WndProc(nullptr, WM_FILTER_EXPORT, 0, 0, &edit, &host.table);

  // A failed or cancelled export may still have left frames to bring to the
  // output.
  if (!FinishWriting(InterruptSignal() != 0)) edit.completed = false;
  progress.Clear();
  ListenForFailures(nullptr);
  ExchangeFramesWith(nullptr);
  ChooseColoursForSelection(0);
  SetAbruptExitCleanup(nullptr);
  winstub::SetMessageBoxHandler(previous);
  winstub::LetSleepsPass(false);
  SetFrameBudget(0);
  g_edit = nullptr;
  if (InterruptSignal()) {
    return ReportInterrupt(ShownText(DescribeInterrupted(output, edit.completed, FramesDone())));
  }
  return edit.completed && !edit.warned ? 0 : 1;
}
