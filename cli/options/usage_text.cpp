// The --help text: its paragraphs and one entry per option, each a text of
// its own for the translators, laid out here in two columns.
#include <string>

#include "cli/options/options.h"
#include "language/translation.h"

namespace {

// Where an option's text starts on its line.
constexpr size_t kTextColumn = 22;

// An option's names as the first column shows them, and what it does, in
// lines of at most 56 columns (a translation breaks its own lines).
struct OptionHelp {
  const char *names;
  const char *text;
};

constexpr OptionHelp kOptions[] = {
    {"-t, --threshold N", N_("alpha above N is opaque, -1..256 (default 127)")},
    {"-l, --loop N", N_("repeat N times after the first play, 0..256, so the\n"
                        "animation plays N + 1 times; 0 = endlessly (default 0)")},
    {"-d, --dither MODE", N_("error diffusion onto the colour cube before matching:\n"
                             "none (default); light (fs), Floyd-Steinberg, the error\n"
                             "shared among 4 neighbours; full (jjn),\n"
                             "Jarvis-Judice-Ninke, among 12, smoother and slower")},
    {"-f, --frames RANGE", N_("S-E: frames S to E, both included, from 0; S: that\n"
                              "frame; S-: from S to the end; -E: from 0 to E\n"
                              "(default: every frame)")},
    {"    --start T", N_("from the first frame that starts at or after T:\n"
                         "seconds with a fraction (1.5) or [HH:]MM:SS[.frac]\n"
                         "(1:05.5), as the ffmpeg tool writes times")},
    {"    --duration D", N_("the frames that start within D seconds of --start\n"
                            "(or of 0)")},
    {"    --end T", N_("the frames that start before T; --duration and --end\n"
                       "exclude each other, and these three --frames")},
    {"-r, --rate R", N_("show the input at R frames per second, at most 65535:\n"
                        "N, N/D or a decimal (29.97 is 30000/1001); for an image\n"
                        "sequence, the rate of its pictures (default: the\n"
                        "input's own, 25 for an image sequence; see below)")},
    {"    --stream N", N_("video stream N of the input, counting video streams\n"
                          "only, from 0 (default 0: the first)")},
    {"    --key COLOR[:SIMILARITY[:BLEND]]",
     N_("make the pixels near COLOR (#RRGGBB, 0xRRGGBB or RRGGBB)\n"
        "transparent: those within SIMILARITY (0.01..1, default\n"
        "0.15) wholly, those up to BLEND further (0..1, default\n"
        "0.1) partly, for a soft edge; elsewhere a pixel keeps\n"
        "the alpha it has")},
    {"    --width W", N_("scale the frames to W pixels wide, at most 65535;\n"
                         "without --height, the height keeps the aspect")},
    {"    --height H", N_("scale the frames to H pixels high, at most 65535;\n"
                          "without --width, the width keeps the aspect")},
    {"    --size WxH", N_("scale the frames to W x H pixels")},
    {"-O, --optimize", N_("write each frame after the first as only what\n"
                          "changed: the same pictures, a smaller file")},
    {"    --stable-dither", N_("with --dither, a pixel whose colour and alpha are\n"
                               "those of the frame before keeps its dithered colour:\n"
                               "still areas do not shimmer, and --optimize writes\n"
                               "far less of them")},
    {"    --threads N", N_("work on N frames at once, from 1 to 64; 1 works on\n"
                           "one frame after another (default: the processor's\n"
                           "cores less one, at most 8)")},
    {"-y, --force", N_("replace an existing OUTPUT.gif that is not a GIF")},
    {"-q, --quiet", N_("no progress line and no completion message; warnings\n"
                       "still show")},
    {"-h, --help", N_("show this help")},
    {"-V, --version", N_("show the version")},
};

// The paragraphs before and after the options, in their order.
constexpr const char *kBefore[] = {
    N_("Usage: vantrel [options] INPUT OUTPUT.gif\n"
       "Writes the frames of a video as one looping, transparent animated GIF,\n"
       "drawn with one fixed 256-colour palette."),
    N_("INPUT is any video FFmpeg reads. Its alpha makes pixels transparent:\n"
       "uncompressed BGRA AVI, UtVideo with alpha, PNG in AVI, QuickTime Animation,\n"
       "WebM with alpha. A video without alpha, such as an MP4 from a phone, gives\n"
       "an opaque GIF unless --key makes a colour transparent. - is standard input,\n"
       "and a pipe or FIFO is read once into a temporary file. OUTPUT.gif may be -\n"
       "for standard output (not a terminal), or /dev/fd/N: the open descriptor is\n"
       "written, appending where it appends. A file is replaced only by a whole\n"
       "GIF, put in its place in one step; a link is followed and stays. An\n"
       "existing file that is not a GIF is kept unless --force is given; a\n"
       "read-only one is kept."),
};

constexpr const char *kAfter[] = {
    N_("Keying and scaling are FFmpeg's own filters, in one filter graph. The\n"
       "frames are scaled in premultiplied alpha, so no colour hidden under\n"
       "transparent pixels bleeds into the edges: with the area filter to shrink\n"
       "(each pixel the average of those it covers: no halos) and bicubic to\n"
       "enlarge."),
    N_("Timing comes from the input: it is shown as the editor shows it, at a\n"
       "constant rate R (its nominal rate unless --rate is given): frame n is the\n"
       "picture on screen n/R seconds after the first, so a picture shown for 0.4 s\n"
       "fills 4 frames at 10 per second; --frames counts these frames, and --start,\n"
       "--duration and --end choose them by their times. A range past the end of\n"
       "the input is cut at its last frame, with a warning. Where the nominal rate\n"
       "would skip a picture shown for 20 ms or more, is above 65535, or is above\n"
       "50 for pictures of varying length, R is the lowest of 10, 20, 25 and 50\n"
       "that skips none of those. Each delay is the difference of the frames' start\n"
       "times rounded down to hundredths of a second, so the delays never drift\n"
       "(3, 3, 4, ... at 29.97). Above 50 frames per second some delays are under 2\n"
       "hundredths, which browsers stretch to about 0.1 s; vantrel warns and names\n"
       "a --rate."),
    N_("vantrel's own lines are in the user's language, Japanese or English, as\n"
       "LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose it. The export's messages are\n"
       "the plug-in's own, in Japanese, followed by English unless the locale is\n"
       "Japanese (LC_ALL, LC_MESSAGES or LANG starting with ja)."),
    N_("Examples:\n"
       "  vantrel --width 480 clip.mp4 clip.gif\n"
       "      an MP4 from a phone as an opaque GIF 480 pixels wide\n"
       "  vantrel --key 00b140 --start 1:05 --duration 3 green.mp4 stamp.gif\n"
       "      three seconds of a green-screen clip, the green made transparent"),
    N_("Exit status: 0 when the GIF was written, 1 when the export failed,\n"
       "2 for a usage error, 128 + the signal when interrupted."),
};

}  // namespace

// "  NAMES    text", the text's further lines under its first; names too
// long for the first column have the text start on the next line.
std::string UsageText() {
  std::string text;
  for (const char *paragraph : kBefore) text += std::string(_(paragraph)) + "\n\n";
  text += _("Options:");
  text += "\n";
  for (const OptionHelp &option : kOptions) {
    std::string entry = "  " + std::string(option.names);
    entry += entry.size() + 2 > kTextColumn ? "\n" + std::string(kTextColumn, ' ')
                                            : std::string(kTextColumn - entry.size(), ' ');
    for (const char *c = _(option.text); *c; ++c) {
      entry += *c;
      if (*c == '\n') entry += std::string(kTextColumn, ' ');
    }
    text += entry + "\n";
  }
  for (const char *paragraph : kAfter) text += "\n" + std::string(_(paragraph)) + "\n";
  return text;
}
