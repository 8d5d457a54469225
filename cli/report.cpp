#include "cli/report.h"

#include <winstub.h>

#include <cctype>

#include "cli/message_text.h"
#include "export/gif_timing.h"

void PrintExportMessage(FILE *out, const char *prefix, const char *text, bool japanese) {
  // A null text prints as the prefix alone.
  std::string line = prefix + winstub::Cp932ToUtf8(text ? text : "");
  const std::string english = japanese ? std::string() : EnglishMessage(text);
  if (!english.empty()) line += " (" + english + ")";
  std::fprintf(out, "%s\n", line.c_str());
}

std::string CompletionSummary(const std::string &name, int frames, int rate, int scale,
                              int64_t bytes) {
  // The delays as the export writes them, so the sum is the GIF's own length.
  const GifTiming timing = NormaliseTiming(rate, scale);
  int64_t total_cs = 0;
  for (int k = 0; k < frames; ++k) total_cs += ClampDelay(FrameDelay(timing, k));
  char text[256];
  int n = std::snprintf(text, sizeof text, "wrote %s: %d frame%s, %lld.%02lld s", name.c_str(),
                        frames, frames == 1 ? "" : "s", static_cast<long long>(total_cs / 100),
                        static_cast<long long>(total_cs % 100));
  std::string summary = n > 0 ? text : "wrote " + name;
  if (bytes >= 0) summary += ", " + FileSizeText(bytes);
  return summary;
}

std::string FileSizeText(int64_t bytes) {
  char text[64];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  } else if (bytes < 999500) {
    std::snprintf(text, sizeof text, "%lld kB", static_cast<long long>((bytes + 500) / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

bool HasGifExtension(const std::string &name) {
  // Without this, size() - 4 would wrap round for a short name and substr would throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // The cast matters for bytes above 127, as in UTF-8 names: tolower is undefined for negative
  // values other than EOF.
  for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".gif";
}
