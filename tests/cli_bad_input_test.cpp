// The vantrel program on bad inputs, outputs and command lines: what the user
// is told, the exit status, and what is left on disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/avi_patch.h"
#include "support/cli_harness.h"
#include "support/export_messages.h"

namespace {

// The plug-in's own warnings, as the program prints them.
const char *const kOpenFailed = expected::kOpenSourceFailed.text;
const char *const kNoSelection = expected::kNoSelection.text;
const char *const kOutputOpenFailed = expected::kOpenOutputFailed.text;
const char *const kWriteFailed = expected::kWriteFailed.text;
const char *const kOutOfMemory = expected::kOutOfMemory.text;
const std::string kFrame0Text = expected::FrameFailed(0);
const std::string kFrame12Text = expected::FrameFailed(12);
const char *const kFrame0Failed = kFrame0Text.c_str();
const char *const kFrame12Failed = kFrame12Text.c_str();

std::string BgraClip() { return MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra"); }
std::string PngClip() { return MakeClip("png.avi", "-c:v png -pix_fmt rgba"); }

// A copy of `clip` named `file` with 32-bit fields overwritten: each edit
// names a chunk by its four-character tag and a field by its offset in the
// chunk's data (after the tag and the chunk's length).
struct FieldEdit {
  const char *tag;
  int offset;
  int32_t value;
};

std::string PatchedCopy(const std::string &clip, const std::string &file,
                        const std::vector<FieldEdit> &edits) {
  std::string bytes = ReadBytes(clip);
  for (const FieldEdit &e : edits) {
    const size_t at = bytes.find(e.tag);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no " << e.tag << " chunk in " << clip;
      continue;
    }
    std::memcpy(&bytes[at + 8 + e.offset], &e.value, 4);
  }
  const fs::path path = ScratchFolder() / file;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Fields of the AVI headers: the main header "avih", the stream header
// "strh", the stream's bitmap header "strf" and the extended header "dmlh".
constexpr int kMainMicrosecondsPerFrame = 0;
constexpr int kMainTotalFrames = 16;
constexpr int kStreamRate = 24;
constexpr int kStreamLength = 32;
constexpr int kBitmapWidth = 4;
constexpr int kBitmapHeight = 8;
constexpr int kExtendedTotalFrames = 0;

std::string MissingInput() { return (ScratchFolder() / "missing.avi").string(); }

std::string EmptyInput() {
  const fs::path path = ScratchFolder() / "empty.avi";
  std::ofstream(path).close();
  return path.string();
}

std::string TextInput() {
  const fs::path path = ScratchFolder() / "notes.txt";
  std::ofstream(path) << "Frames to export: 10 to 20.\nLoop forever.\n";
  return path.string();
}

// Cut off at two thirds, inside a frame; the headers and the index at the
// end still speak of 30 frames.
std::string TruncatedInput() {
  const fs::path path = ScratchFolder() / "cut.avi";
  if (!fs::exists(path)) {
    fs::copy_file(BgraClip(), path);
    fs::resize_file(path, fs::file_size(path) * 2 / 3);
  }
  return path.string();
}

// A clip of its own, to be named as the output too.
std::string OwnOutputInput() {
  const fs::path path = ScratchFolder() / "own_output.avi";
  fs::copy_file(BgraClip(), path, fs::copy_options::overwrite_existing);
  return path.string();
}

std::string NoAlphaInput() { return MakeClip("bgr24.avi", "-c:v rawvideo -pix_fmt bgr24"); }

std::string MoreFramesInput() {
  return PatchedCopy(BgraClip(), "more_frames.avi",
                     {{"avih", kMainTotalFrames, 1000},
                      {"strh", kStreamLength, 1000},
                      {"dmlh", kExtendedTotalFrames, 1000}});
}

std::string ZeroSizeInput() {
  return PatchedCopy(BgraClip(), "zero_size.avi",
                     {{"strf", kBitmapWidth, 0}, {"strf", kBitmapHeight, 0}});
}

std::string HugeSizeInput() {
  return PatchedCopy(BgraClip(), "huge_size.avi",
                     {{"strf", kBitmapWidth, 60000}, {"strf", kBitmapHeight, -60000}});
}

// No rate in the stream header, 10 frames per second in the main header.
std::string RateZeroInput() {
  return PatchedCopy(BgraClip(), "rate_zero.avi",
                     {{"strh", kStreamRate, 0}, {"avih", kMainMicrosecondsPerFrame, 100000}});
}

// No rate in either header.
std::string NoRateInput() {
  return PatchedCopy(BgraClip(), "no_rate.avi",
                     {{"strh", kStreamRate, 0}, {"avih", kMainMicrosecondsPerFrame, 0}});
}

// Frame `frame` of the PNG clip with the width and height of its picture
// header overwritten, so its decoder refuses it.
std::string DamagedFrameInput(int frame, const std::string &file) {
  std::string bytes = ReadBytes(PngClip());
  const std::string signature = "\x89PNG\r\n\x1a\n";
  size_t at = bytes.find(signature);
  for (int k = 0; k < frame && at != std::string::npos; ++k) at = bytes.find(signature, at + 1);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no frame " << frame << " in " << PngClip();
    return {};
  }
  // The signature, the header's length and its type "IHDR", then the width.
  std::memset(&bytes[at + 16], 0xFF, 8);
  const fs::path path = ScratchFolder() / file;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}
std::string DamagedFrame0Input() { return DamagedFrameInput(0, "damaged_0.avi"); }
std::string DamagedFrame12Input() { return DamagedFrameInput(12, "damaged_12.avi"); }

// Chunk `chunk` of the BGRA clip with its tag overwritten: the demuxer
// passes over it, its index still lists it.
std::string UnreadableChunkInput(int chunk, const std::string &file) {
  std::string bytes = ReadBytes(BgraClip());
  EXPECT_TRUE(DamageAviChunk(&bytes, chunk));
  const fs::path path = ScratchFolder() / file;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}
std::string UnreadableChunk0Input() { return UnreadableChunkInput(0, "unreadable_0.avi"); }
std::string UnreadableChunk12Input() { return UnreadableChunkInput(12, "unreadable_12.avi"); }

// The clip named the way FFmpeg also reads it, "file:" first.
std::string FileProtocolInput() { return "file:" + OwnOutputInput(); }

// member001.png to member005.png, read as a sequence and through a list.
std::string SequenceInput() {
  return MakeClip("member%03d.png", "-frames:v 5 -c:v png -pix_fmt rgba");
}
std::string MemberOfTheInput() { return (ScratchFolder() / "member003.png").string(); }
std::string ConcatListInput() {
  SequenceInput();
  const fs::path list = ScratchFolder() / "members.ffconcat";
  std::ofstream out(list);
  out << "ffconcat version 1.0\n";
  for (int k = 1; k <= 5; ++k) out << "file 'member00" << k << ".png'\nduration 0.1\n";
  return list.string();
}

// One frame of 8192 x 4096 pixels: 128 MiB once decoded.
constexpr int64_t kBigFrameBytes = int64_t{8192} * 4096 * 4;
std::string BigFrameInput() {
  return MakeClip("big.avi",
                  "-frames:v 1 -vf scale=8192:4096:flags=neighbor -c:v png -compression_level 1 "
                  "-pix_fmt rgba");
}

// Three such frames, for workers that each hold one.
std::string BigFramesInput() {
  return MakeClip("big3.avi",
                  "-frames:v 3 -vf scale=8192:4096:flags=neighbor -c:v png -compression_level 1 "
                  "-pix_fmt rgba");
}

// Two frames of 70000 x 2 pixels: wider than a GIF's 16-bit width.
std::string WideFrameInput() {
  const fs::path path = ScratchFolder() / "wide.mkv";
  if (!fs::exists(path)) {
    EXPECT_TRUE(
        RunFfmpeg("-f lavfi -i color=c=red@0.5:s=70000x2:r=30,format=rgba -frames:v 2 "
                  "-c:v ffv1 -pix_fmt bgra '" +
                  path.string() + "'"));
  }
  return path.string();
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// What is left in the row's output folder.
enum class Left {
  kNothing,    // the folder holds what was prepared, as it was
  kGif,        // out.gif, a valid animation of the frames written (through
               // the link, when out.gif was prepared as one)
  kGifFrames,  // out.gif, an animation of `count` frames of any size
};

// What the row makes in its output folder before the run.
enum class Prepared {
  kNothing,
  kLockedFolder,    // "locked", mode 0555; the output goes into it
  kFolderAsOutput,  // "out.gif" is a folder
  kOldGif,          // "out.gif" holds an earlier export's bytes
  kLinkToText,      // "out.gif" is a symbolic link to "important.txt"
};

struct BadInputRow {
  const char *name;
  std::string (*input)();
  std::vector<std::string> options;
  std::string output;  // in the row's folder, unless absolute; "{input}": the input
  Prepared prepared;
  int exit_status;
  // Part of the host's or reader's line: before the warning, or on its own
  // when there is none; or null.
  const char *detail;
  const char *warning;  // the plug-in's warning, exactly, or null for none
  // stdout exactly; "{last}" stands for the last frame the reader counts.
  std::string completion;
  Left left;
  // For Left::kGif: the GIF is frames first, first + 1, ... of the intact
  // clip `reference`, `count` of them (-1: as many as the reader counts in
  // the input), with delays repeating `delays_cs`.
  std::string (*reference)() = nullptr;
  int first = 0;
  int count = 0;
  std::vector<int> delays_cs = {};
  rlim_t data_limit_bytes = 0;  // caps the program's memory when nonzero
  rlim_t file_limit_bytes = 0;  // caps the size of the files it writes when nonzero
  int detail_lines = 1;         // the lines on stderr where the detail is one of them
  // The memory budget (VANTREL_MEMORY) where memory is capped: by default
  // room for these frames of 128 MiB one at a time, with one decoder thread.
  const char *memory_budget = "400";
};

void PrintTo(const BadInputRow &row, std::ostream *out) { *out << row.name; }

const std::vector<BadInputRow> &Rows() {
  // clang-format off
  static const std::vector<BadInputRow> rows = {
      {"missing_input", MissingInput, {}, "out.gif", Prepared::kNothing, 1,
       "No such file or directory", kOpenFailed, "", Left::kNothing},
      {"empty_input", EmptyInput, {}, "out.gif", Prepared::kNothing, 1,
       "Invalid data found when processing input", kOpenFailed, "", Left::kNothing},
      {"text_input", TextInput, {}, "out.gif", Prepared::kNothing, 1,
       "Invalid data found when processing input", kOpenFailed, "", Left::kNothing},
      // The reader counts only the frames that come out whole, and says the
      // file ends before its header says.
      {"truncated_input", TruncatedInput, {}, "out.gif", Prepared::kNothing, 0,
       "ends early: its header announces 30 frames, ", nullptr,
       expected::CompletedWithEnglish("0", "{last}") + "\n", Left::kGif, BgraClip, 0, -1, {3, 3, 4}},
      // ... and a selection past the cut stops at the last frame there is.
      {"truncated_input_frames_past_the_cut", TruncatedInput, {"--frames", "0-29"}, "out.gif",
       Prepared::kNothing, 0, "asked, but the input holds frames 0-", nullptr,
       expected::CompletedWithEnglish("0", "{last}") + "\n", Left::kGif, BgraClip, 0, -1, {3, 3, 4}, 0, 0,
       2},
      // Without alpha every pixel is opaque, and one line says so.
      {"no_alpha", NoAlphaInput, {}, "out.gif", Prepared::kNothing, 0,
       "bgr24.avi' has no alpha channel (bgr24): every pixel is opaque", nullptr,
       expected::CompletedWithEnglish(0, 29) + "\n", Left::kGif, NoAlphaInput, 0, 30, {3, 3, 4}},
      // The reader counts the frames there are, not those the headers claim.
      {"header_claims_more_frames", MoreFramesInput, {}, "out.gif", Prepared::kNothing, 0,
       "its header announces 1000 frames, 30 could be read", nullptr,
       expected::CompletedWithEnglish(0, 29) + "\n", Left::kGif, BgraClip, 0, 30, {3, 3, 4}},
      {"zero_frame_size", ZeroSizeInput, {}, "out.gif", Prepared::kNothing, 1,
       "cannot decode the video", kOpenFailed, "", Left::kNothing},
      {"huge_frame_size", HugeSizeInput, {}, "out.gif", Prepared::kNothing, 1,
       "cannot decode the video", kOpenFailed, "", Left::kNothing},
      // With no rate in the stream header FFmpeg takes the main header's
      // frame period, and with none there either, 25 frames per second.
      {"rate_zero_in_stream_header", RateZeroInput, {"--frames", "0-9"}, "out.gif",
       Prepared::kNothing, 0, nullptr, nullptr, expected::CompletedWithEnglish(0, 9) + "\n", Left::kGif,
       BgraClip, 0, 10, {10}},
      {"no_rate_in_any_header", NoRateInput, {"--frames", "0-9"}, "out.gif", Prepared::kNothing,
       0, nullptr, nullptr, expected::CompletedWithEnglish(0, 9) + "\n", Left::kGif, BgraClip, 0, 10, {4}},
      // A selection past the end stops at the last frame; one that starts
      // after it is refused.
      {"selection_past_the_end", BgraClip, {"--frames", "25-40"}, "out.gif", Prepared::kNothing,
       0, "warning: frames 25-40 asked, but the input holds frames 0-29: writing frames 25-29",
       nullptr, expected::CompletedWithEnglish(25, 29) + "\n", Left::kGif, BgraClip, 25, 5, {3, 3, 4}},
      {"selection_one_past_the_end", BgraClip, {"--frames", "29-30"}, "out.gif",
       Prepared::kNothing, 0, "writing frames 29-29", nullptr, expected::CompletedWithEnglish(29, 29) + "\n",
       Left::kGif, BgraClip, 29, 1, {3}},
      {"selection_after_the_end", BgraClip, {"--frames", "30-40"}, "out.gif", Prepared::kNothing,
       1, "frames 30-40 asked, but the input holds frames 0-29", kNoSelection, "",
       Left::kNothing},
      // A frame the decoder refuses ends the export; the frames before it stay.
      {"damaged_frame_mid_way", DamagedFrame12Input, {}, "out.gif", Prepared::kNothing, 1,
       nullptr, kFrame12Failed, "", Left::kGif, PngClip, 0, 12, {3, 3, 4}},
      {"damaged_first_selected_frame", DamagedFrame12Input, {"--frames", "12-15"}, "out.gif",
       Prepared::kNothing, 1, nullptr, kFrame12Failed, "", Left::kNothing},
      {"damaged_first_selected_frame_over_an_old_gif", DamagedFrame12Input, {"--frames", "12-15"},
       "out.gif", Prepared::kOldGif, 1, nullptr, kFrame12Failed, "", Left::kNothing},
      {"damaged_frame_mid_way_over_an_old_gif", DamagedFrame12Input, {}, "out.gif",
       Prepared::kOldGif, 1, nullptr, kFrame12Failed, "", Left::kGif, PngClip, 0, 12, {3, 3, 4}},
      // A link is followed: its target is replaced, the link stays.
      {"output_is_a_link", BgraClip, {"--frames", "0-5"}, "out.gif", Prepared::kLinkToText, 0,
       nullptr, nullptr, expected::CompletedWithEnglish(0, 5) + "\n", Left::kGif, BgraClip, 0, 6, {3, 3, 4}},
      {"output_is_a_link_first_frame_fails", DamagedFrame0Input, {}, "out.gif",
       Prepared::kLinkToText, 1, nullptr, kFrame0Failed, "", Left::kNothing},
      // A GIF's width and height are 16-bit.
      {"frames_wider_than_a_gif_holds", WideFrameInput, {}, "out.gif", Prepared::kNothing, 1,
       "frames of 70000 x 2 cannot be stored in a GIF; at most 65535 x 65535", kFrame0Failed, "",
       Left::kNothing},
      {"frames_wider_than_a_gif_holds_over_an_old_gif", WideFrameInput, {}, "out.gif",
       Prepared::kOldGif, 1, "cannot be stored in a GIF", kFrame0Failed, "", Left::kNothing},
      // A file-size limit is a failed write, not a killed program.
      {"file_size_limit", BgraClip, {}, "out.gif", Prepared::kNothing, 1, nullptr, kWriteFailed,
       "", Left::kNothing, nullptr, 0, 0, {}, 0, 4000},
      {"file_size_limit_over_an_old_gif", BgraClip, {}, "out.gif", Prepared::kOldGif, 1, nullptr,
       kWriteFailed, "", Left::kNothing, nullptr, 0, 0, {}, 0, 4000},
      {"file_size_limit_on_8_workers", BgraClip, {"--threads", "8"}, "out.gif", Prepared::kNothing,
       1, "/out.gif': File too large", kWriteFailed, "", Left::kNothing, nullptr, 0, 0, {}, 0,
       4000},
      // A chunk the demuxer cannot read fails its own frame, not the last.
      {"unreadable_chunk_mid_way", UnreadableChunk12Input, {}, "out.gif", Prepared::kNothing, 1,
       nullptr, kFrame12Failed, "", Left::kGif, BgraClip, 0, 12, {3, 3, 4}},
      {"unreadable_first_chunk", UnreadableChunk0Input, {}, "out.gif", Prepared::kNothing, 1,
       nullptr, kFrame0Failed, "", Left::kNothing},
      // The frames after a damaged first frame keep their own numbers.
      {"damaged_first_frame_of_the_file", DamagedFrame0Input, {}, "out.gif", Prepared::kNothing,
       1, nullptr, kFrame0Failed, "", Left::kNothing},
      {"damaged_first_frame_left_out", DamagedFrame0Input, {"--frames", "1-5"}, "out.gif",
       Prepared::kNothing, 0, nullptr, nullptr, expected::CompletedWithEnglish(1, 5) + "\n", Left::kGif,
       PngClip, 1, 5, {3, 3, 4}},
      {"output_folder_missing", BgraClip, {}, "missing/out.gif", Prepared::kNothing, 1, nullptr,
       kOutputOpenFailed, "", Left::kNothing},
      {"output_folder_not_writable", BgraClip, {}, "locked/out.gif", Prepared::kLockedFolder, 1,
       nullptr, kOutputOpenFailed, "", Left::kNothing},
      // Not writable even for root.
      {"output_under_proc", BgraClip, {}, "/proc/vantrel_cli_test.gif", Prepared::kNothing, 1,
       nullptr, kOutputOpenFailed, "", Left::kNothing},
      {"output_is_a_folder", BgraClip, {}, "out.gif", Prepared::kFolderAsOutput, 1,
       "' is a folder", nullptr, "", Left::kNothing},
      // The reason of the failed call, whichever thread made it.
      {"output_on_a_full_device", BgraClip, {"--threads", "1"}, "/dev/full", Prepared::kNothing,
       1, "cannot write '/dev/full': No space left on device", kWriteFailed, "", Left::kNothing},
      {"output_on_a_full_device_on_8_workers", BgraClip, {"--threads", "8"}, "/dev/full",
       Prepared::kNothing, 1, "cannot write '/dev/full': No space left on device", kWriteFailed,
       "", Left::kNothing},
      // Writing it would destroy the frames still to be read.
      {"output_is_the_input", OwnOutputInput, {}, "{input}", Prepared::kNothing, 1,
       "is the input file", nullptr, "", Left::kNothing},
      // ... by whatever name FFmpeg reads it, or the file it is read from,
      // even where --force lets a file that is not a GIF be replaced.
      {"output_is_the_input_by_its_file_name", FileProtocolInput, {"--force"}, "{input}",
       Prepared::kNothing, 1, "is the input file", nullptr, "", Left::kNothing},
      {"output_is_a_picture_of_the_input_sequence", SequenceInput, {"--force"},
       MemberOfTheInput(), Prepared::kNothing, 1, "member003.png' is read as part of the input",
       nullptr, "", Left::kNothing},
      {"output_is_named_by_the_input_list", ConcatListInput, {"--force"}, MemberOfTheInput(),
       Prepared::kNothing, 1, "is read as part of the input", nullptr, "", Left::kNothing},
      // Room for 1.75 frames: the reader's decoded frame fits, the export's
      // scratch block of a second frame does not.
      {"out_of_memory_at_the_start", BigFrameInput, {}, "out.gif", Prepared::kNothing, 1,
       nullptr, kOutOfMemory, "", Left::kNothing, nullptr, 0, 0, {},
       static_cast<rlim_t>(kBigFrameBytes * 7 / 4)},
      {"out_of_memory_at_the_start_over_an_old_gif", BigFrameInput, {}, "out.gif",
       Prepared::kOldGif, 1, nullptr, kOutOfMemory, "", Left::kNothing, nullptr, 0, 0, {},
       static_cast<rlim_t>(kBigFrameBytes * 7 / 4)},
      // Room for a frame or two in flight, not eight, with a memory budget
      // that holds the eight: out of memory is said as such (that one
      // worker is tried where it fits is the workers' test's).
      {"out_of_memory_at_frame_0_on_8_workers", BigFramesInput, {"--threads", "8"}, "out.gif",
       Prepared::kNothing, 1, "out of memory at frame 0", kFrame0Failed, "", Left::kNothing,
       nullptr, 0, 0, {}, static_cast<rlim_t>(kBigFrameBytes * 10), 0, 1, "8192"},
      // Frames of 128 MiB, more than the default memory budget holds even
      // one at a time: refused before any frame is read.
      {"frame_beyond_the_memory_budget", BigFrameInput, {}, "out.gif", Prepared::kOldGif, 1,
       "frames of 8192 x 4096 need at least", kOpenFailed, "", Left::kNothing},
  };
  // clang-format on
  return rows;
}

class CliBadInputTest : public testing::TestWithParam<BadInputRow> {};

TEST_P(CliBadInputTest, TellsTheUserAndLeavesOnlyWhatIsSound) {
  const BadInputRow &row = GetParam();
  if (row.data_limit_bytes && Sanitized()) {
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a data limit";
  }
  const fs::path folder = NewFolder(row.name);
  std::vector<std::string> left_names;
  if (row.prepared == Prepared::kLockedFolder) {
    fs::create_directory(folder / "locked");
    fs::permissions(folder / "locked", fs::perms(0555));
    left_names.push_back("locked");
  }
  if (row.prepared == Prepared::kFolderAsOutput) {
    fs::create_directory(folder / "out.gif");
    left_names.push_back("out.gif");
  }
  const std::string old_bytes = "GIF89a, an earlier export\n";
  if (row.prepared == Prepared::kOldGif) {
    std::ofstream(folder / "out.gif", std::ios::binary) << old_bytes;
    left_names.push_back("out.gif");
  }
  if (row.prepared == Prepared::kLinkToText) {
    std::ofstream(folder / "important.txt", std::ios::binary) << old_bytes;
    fs::create_symlink("important.txt", folder / "out.gif");
    left_names.push_back("important.txt");
    left_names.push_back("out.gif");
  }
  const std::string input = row.input();
  const std::string input_file = input.rfind("file:", 0) == 0 ? input.substr(5) : input;
  const fs::path output = row.output == "{input}"              ? fs::path(input_file)
                          : fs::path(row.output).is_absolute() ? fs::path(row.output)
                                                               : folder / row.output;
  const bool input_exists = fs::exists(input_file);
  const std::string input_bytes = ReadBytes(input_file);
  const bool output_was_file = fs::is_regular_file(output);
  const std::string output_bytes = output_was_file ? ReadBytes(output) : "";
  std::vector<std::string> args = row.options;
  args.push_back(input);
  args.push_back(output.string());

  ChildSetup setup;
  setup.data_limit_bytes = row.data_limit_bytes;
  if (row.data_limit_bytes) {
    setup.environment.push_back(std::string("VANTREL_MEMORY=") + row.memory_budget);
  }
  setup.file_limit_bytes = row.file_limit_bytes;
  // Root writes into any folder, whatever its permissions.
  setup.ordinary_user = row.prepared == Prepared::kLockedFolder;
  const RunResult run = RunVantrel(args, setup);

  ASSERT_EQ(run.signal, 0) << Describe(run);
  EXPECT_EQ(run.exit_status, row.exit_status) << Describe(run);
  if (row.warning) {
    EXPECT_TRUE(WarnedWith(run, row.warning, row.detail));
  } else if (row.detail) {
    EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(row.detail), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), row.detail_lines) << run.err;
    EXPECT_EQ(run.err.back(), '\n') << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(fs::exists(input_file), input_exists);
  EXPECT_TRUE(ReadBytes(input_file) == input_bytes) << "the input changed";
  int count = row.count;
  if (count < 0) {
    count = ReaderFrameCount(input);
    // Cut at two thirds of 30 frames.
    EXPECT_GE(count, 15);
    EXPECT_LT(count, 21);
  }
  std::string completion = row.completion;
  completion = expected::Fill(completion, {{"last", std::to_string(count - 1)}});
  if (!completion.empty() && fs::exists(output)) {
    completion +=
        WroteLine(output.string(), RepeatDelays(row.delays_cs, count), fs::file_size(output));
  }
  EXPECT_EQ(WithoutTimeTaken(run.out), completion);

  if ((row.left == Left::kGif || row.left == Left::kGifFrames) &&
      row.prepared == Prepared::kNothing) {
    left_names.push_back("out.gif");
  }
  std::sort(left_names.begin(), left_names.end());
  EXPECT_EQ(FolderNames(folder), left_names) << "a temporary file was left, or the output lost";
  if (row.prepared == Prepared::kLinkToText) {
    EXPECT_TRUE(fs::is_symlink(folder / "out.gif")) << "the link was replaced";
  }
  switch (row.left) {
    case Left::kNothing:
      if (row.prepared == Prepared::kOldGif || row.prepared == Prepared::kLinkToText) {
        EXPECT_EQ(ReadBytes(output), old_bytes) << "the old file changed";
      }
      if (output_was_file) {
        EXPECT_TRUE(ReadBytes(output) == output_bytes) << "the output changed";
      }
      break;
    case Left::kGifFrames:
      EXPECT_EQ(DecodeGifFile(output).frames.size(), static_cast<size_t>(count));
      break;
    case Left::kGif: {
      const IndexFrames want =
          ExpectedIndices(row.reference(), row.first, row.first + count - 1, 127, Dither::kNone);
      EXPECT_TRUE(HoldsAnimation(output, want, RepeatDelays(row.delays_cs, count), 0));
      break;
    }
  }
  if (row.prepared == Prepared::kLockedFolder) {
    EXPECT_TRUE(fs::is_empty(folder / "locked"));
  }
  if (row.prepared == Prepared::kFolderAsOutput) {
    EXPECT_TRUE(fs::is_directory(output));
    EXPECT_TRUE(fs::is_empty(output));
  }
  if (row.output == "/dev/full") {
    struct stat status;
    ASSERT_EQ(stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/full is no longer a device";
  }
  if (row.output.rfind("/proc/", 0) == 0) {
    EXPECT_FALSE(fs::exists(output));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliBadInputTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<BadInputRow> &info) {
                           return std::string(info.param.name);
                         });

// Under a process limit that lets no thread start, the decoder, the reader
// and the workers all make do with the program's own thread: the GIF is the
// same.
TEST(CliThreadsTest, NoThreadToBeHadIsNoFailure) {
  const fs::path folder = NewFolder("no_threads");
  GiveToOrdinaryUser(folder);
  const fs::path gif = folder / "out.gif";
  ChildSetup setup;
  setup.ordinary_user = true;
  setup.wrapper = {"bash", "-c", "ulimit -u 1 && exec \"$@\"", "bash"};
  // The leak checker of a sanitized build needs a thread of its own at the end.
  const char *asan = std::getenv("ASAN_OPTIONS");
  setup.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan + std::string(":") : "") +
                              "detect_leaks=0");
  const RunResult run = RunVantrel({"-q", "--threads", "4", PngClip(), gif.string()}, setup);
  EXPECT_EQ(run.exit_status, 0) << Describe(run);
  EXPECT_TRUE(HoldsAnimation(gif,
                             ExpectedIndices(PngClip(), 0, kClipFrames - 1, 127, Dither::kNone),
                             RepeatDelays({3, 3, 4}, kClipFrames), 0));
}

// Each usage error is one line on stderr that ends in a pointer to --help,
// exit status 2, nothing on stdout and no file.
TEST(CliUsageTest, OptionErrorsAreOneLineAndWriteNothing) {
  const std::string clip = BgraClip();
  const fs::path folder = NewFolder("usage");
  const std::string gif = (folder / "out.gif").string();
  const std::string long_output = (folder / std::string(1024, 'x')).string().substr(0, 1024);
  struct Row {
    std::vector<std::string> args;
    const char *key;  // part of the line
  };
  const Row rows[] = {
      {{"--threshold", "257", clip, gif}, "--threshold"},
      {{"--threshold", "-2", clip, gif}, "--threshold"},
      {{"-t", "12x", clip, gif}, "--threshold"},
      {{"--loop", "-1", clip, gif}, "--loop"},
      {{"--loop", "257", clip, gif}, "--loop"},
      {{"--dither", "medium", clip, gif}, "--dither"},
      {{"--frames", "20-10", clip, gif}, "--frames"},
      {{"--frames", "a-b", clip, gif}, "--frames"},
      {{clip, gif, "--loop"}, "--loop needs a value"},
      {{clip, gif, "-f"}, "--frames needs a value"},
      {{"--speed", "2", clip, gif}, "unknown option --speed"},
      {{"-x", clip, gif}, "unknown option -x"},
      {{clip}, "expected INPUT and OUTPUT.gif"},
      {{clip, gif, gif}, "too many arguments"},
      {{clip, long_output}, "longer than 1023 bytes"},
      {{"--rate", "70000", clip, gif}, "--rate wants at most 65535 frames per second"},
      {{"--key", "green", clip, gif}, "--key wants COLOR"},
      {{"--frames", "1-2", "--end", "1", clip, gif}, "exclude each other"},
  };
  ASSERT_EQ(long_output.size(), 1024u);
  for (const Row &r : rows) {
    std::string line;
    for (const std::string &a : r.args) line += " " + a.substr(0, 40);
    SCOPED_TRACE(line);
    const RunResult run = RunVantrel(r.args);
    EXPECT_EQ(run.exit_status, 2) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(r.key), std::string::npos) << run.err;
    const std::string tail = " (try --help)\n";
    ASSERT_GE(run.err.size(), tail.size());
    EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

}  // namespace
