// The --help text: its paragraphs and one entry per option of the option
// table, each a text of its own for the translators, laid out here in two
// columns.
#include <string>

#include "cli/options/option_table.h"
#include "cli/options/options.h"
#include "language/translation.h"

namespace {

// Where an option's text starts on its line.
constexpr size_t kTextColumn = 22;

// The paragraphs before and after the options, in their order.
constexpr const char *kBefore[] = {
    N_("Usage: vantrel [options] INPUT OUTPUT.gif\n"
       "Writes the frames of a video as one looping, transparent animated GIF,\n"
       "drawn with one fixed 256-colour palette, or with colours chosen for it."),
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
       "the plug-in's own, in Japanese, followed by their English unless vantrel's\n"
       "own lines are Japanese."),
    N_("Examples:\n"
       "  vantrel --width 480 clip.mp4 clip.gif\n"
       "      an MP4 from a phone as an opaque GIF 480 pixels wide\n"
       "  vantrel --key 00b140 --start 1:05 --duration 3 green.mp4 stamp.gif\n"
       "      three seconds of a green-screen clip, the green made transparent"),
    N_("Exit status: 0 when the GIF was written, 1 when the export failed,\n"
       "2 for a usage error, 128 + the signal when interrupted."),
};

}  // namespace

// "  -L, --NAME VALUE    text", the text's further lines under its first;
// names too long for the first column have the text start on the next line.
std::string UsageText() {
  std::string text;
  for (const char *paragraph : kBefore) text += std::string(_(paragraph)) + "\n\n";
  text += _("Options:");
  text += "\n";
  for (const OptionRow &row : OptionRows()) {
    std::string entry = row.letter ? std::string("  -") + row.letter + ", --" : "      --";
    entry += row.name;
    if (row.value) entry += std::string(" ") + row.value;
    entry += entry.size() + 2 > kTextColumn ? "\n" + std::string(kTextColumn, ' ')
                                            : std::string(kTextColumn - entry.size(), ' ');
    const std::string help = Format(_(row.help), row.limits[0], row.limits[1], row.limits[2]);
    for (const char *c = help.c_str(); *c; ++c) {
      entry += *c;
      if (*c == '\n') entry += std::string(kTextColumn, ' ');
    }
    text += entry + "\n";
  }
  for (const char *paragraph : kAfter) text += "\n" + std::string(_(paragraph)) + "\n";
  return text;
}
