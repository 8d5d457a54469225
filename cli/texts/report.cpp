#include "cli/texts/report.h"

#include <winstub.h>

#include <cctype>

#include "cli/texts/export_texts.h"
#include "language/translation.h"
#include "export/gif_timing.h"

void Tell(const std::string &line) {
  std::fprintf(stderr, "vantrel: %s\n", ShownText(line).c_str());
}

namespace {

// `byte` as an escape, as ls writes one.
std::string Escaped(unsigned char byte) {
  switch (byte) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: return Format("\\%03o", byte);
  }
}

// How many bytes the character at `at` of UTF-8 `text` takes; 0 when no
// whole character starts there.
size_t Utf8Length(const std::string &text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string ShownText(const std::string &text) {
  const std::string charset = OutputCharset();
  const bool utf8 = charset == "UTF-8";
  // EUC's single shifts, 0x8E and 0x8F, lead characters of their own.
  const bool euc = charset.find("EUC") != std::string::npos;
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool ascii_control = byte < 0x20 || byte == 0x7F;
    if (utf8) {
      const size_t length = Utf8Length(text, i);
      // U+0080 to U+009F, the controls of Unicode, are C2 80 to C2 9F.
      const bool control = length == 1 ? ascii_control
                                       : length == 2 && byte == 0xC2 &&
                                             static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (length > 0 && !control) {
        shown.append(text, i, length);
        i += length;
        continue;
      }
      for (const size_t end = i + (length > 0 ? length : 1); i < end; ++i) {
        shown += Escaped(static_cast<unsigned char>(text[i]));
      }
      continue;
    }
    const bool shift = euc && (byte == 0x8E || byte == 0x8F) && i + 1 < text.size() &&
                       static_cast<unsigned char>(text[i + 1]) >= 0xA1;
    const bool control = ascii_control || (byte >= 0x80 && byte < 0xA0 && !shift &&
                                           (euc || charset.find("8859") != std::string::npos));
    shown += control ? Escaped(byte) : std::string(1, static_cast<char>(byte));
    ++i;
  }
  return shown;
}

void PrintExportMessage(FILE *out, const char *prefix, const char *text, bool japanese) {
  const std::string said = winstub::Cp932To(OutputCharset(), text ? text : "");
  const std::string english = japanese ? std::string() : EnglishMessage(text);
  // Each line of the message, followed by its own English.
  std::string lines = prefix;
  size_t at = 0;
  size_t from = 0;
  for (;;) {
    const size_t end = said.find('\n', at);
    lines += said.substr(at, end - at);
    if (from < english.size()) {
      const size_t english_end = english.find('\n', from);
      lines += " (" + english.substr(from, english_end - from) + ")";
      from = english_end == std::string::npos ? english.size() : english_end + 1;
    }
    if (end == std::string::npos) break;
    lines += '\n';
    at = end + 1;
  }
  std::fprintf(out, "%s\n", lines.c_str());
}

std::string CompletionSummary(const Summary &s) {
  // The delays as the export writes them, so the sum is the GIF's own length.
  const GifTiming timing = NormaliseTiming(s.rate, s.scale);
  int64_t total_cs = 0;
  for (int k = 0; k < s.frames; ++k) total_cs += ClampDelay(FrameDelay(timing, k));
  const std::string length = Format("%lld.%02lld", static_cast<long long>(total_cs / 100),
                                    static_cast<long long>(total_cs % 100));
  // TRANSLATORS: the GIF's name, its frames and their size in pixels.
  std::string summary = Format(ngettext("wrote %s: %d frame of %d x %d, %s s",
                                        "wrote %s: %d frames of %d x %d, %s s", s.frames),
                               s.name.c_str(), s.frames, s.width, s.height, length.c_str());
  // TRANSLATORS: the input's times the GIF covers, after its length.
  if (!s.times.empty()) summary += Format(_(" (%s)"), s.times.c_str());
  // TRANSLATORS: the GIF's size, after its length.
  if (s.bytes >= 0) summary += Format(_(", %s"), FileSizeText(s.bytes).c_str());
  // TRANSLATORS: the time the export took, at the end of the line, with
  // two decimals below a second and one above.
  if (s.seconds >= 0) summary += Format(_(", in %.*f s"), s.seconds < 1 ? 2 : 1, s.seconds);
  return summary;
}

std::string DescribeLargeOutput(const std::string &name, int64_t bytes) {
  if (bytes < kLargeOutputBytes) return {};
  return Format(_("hint: '%s' is large (%s): --optimize (-O) writes each frame after the first "
                  "as only what changed, and --width W scales the frames down"),
                name.c_str(), FileSizeText(bytes).c_str());
}

std::string FileSizeText(int64_t bytes) {
  if (bytes < 1000) {
    return Format(ngettext("%lld byte", "%lld bytes", static_cast<unsigned long>(bytes)),
                  static_cast<long long>(bytes));
  }
  if (bytes < 999500) return Format("%lld kB", static_cast<long long>((bytes + 500) / 1000));
  return Format("%.1f MB", static_cast<double>(bytes) / 1e6);
}

bool HasGifExtension(const std::string &name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".gif";
}

const char *DescribeEncodeFailure(EncodeStep step) {
  switch (step) {
    case EncodeStep::kNone: return _("no failure");
    case EncodeStep::kNoFrame: return _("no frame to encode");
    case EncodeStep::kSize: return _("a frame size the encoder cannot hold");
    case EncodeStep::kStartup: return _("GDI+ did not start");
    case EncodeStep::kIndexImage: return _("no memory for the index image");
    case EncodeStep::kBitmap: return _("GDI+ could not make the bitmap");
    case EncodeStep::kNoGifEncoder: return _("GDI+ has no GIF encoder");
    case EncodeStep::kStream: return _("no memory stream for the encoded frame");
    case EncodeStep::kSave: return _("the GIF encoder failed");
    case EncodeStep::kLength: return _("the encoded frame's length could not be read");
    case EncodeStep::kCopy: return _("no memory for the encoded frame");
    case EncodeStep::kRead: return _("the encoded frame could not be read back");
  }
  return DescribeEncodeStep(step);
}
