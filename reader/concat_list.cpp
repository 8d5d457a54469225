#include "reader/concat_list.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <memory>
#include <sstream>

namespace {

constexpr char kSpaces[] = " \t\r\n";
constexpr int64_t kMaxListBytes = 64 << 20;

// A name as the demuxer resolves it: relative to the list's own.
std::string Resolve(const std::string &list, const std::string &name) {
  const size_t colon = name.find(':');
  const bool has_protocol = colon != std::string::npos && name.find('/') > colon;
  if (name.empty() || name[0] == '/' || has_protocol) return name;
  const size_t slash = list.rfind('/');
  return slash == std::string::npos ? name : list.substr(0, slash + 1) + name;
}

// The next word of a line, unquoted and unescaped as the demuxer reads it.
std::string NextToken(const char **cursor) {
  std::unique_ptr<char, void (*)(void *)> token(av_get_token(cursor, kSpaces), av_free);
  if (**cursor) ++*cursor;  // past the space that ended it
  return token ? std::string(token.get()) : std::string();
}

std::string ReadAll(const char *url) {
  AVIOContext *pb = nullptr;
  if (avio_open(&pb, url, AVIO_FLAG_READ) < 0) return {};
  std::string bytes;
  char chunk[4096];
  int got = 0;
  while ((got = avio_read(pb, reinterpret_cast<unsigned char *>(chunk), sizeof chunk)) > 0 &&
         static_cast<int64_t>(bytes.size()) < kMaxListBytes) {
    bytes.append(chunk, static_cast<size_t>(got));
  }
  avio_closep(&pb);
  return bytes;
}

}  // namespace

std::vector<std::string> ReadConcatList(const char *url) {
  std::vector<std::string> files;
  const std::string list = std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
  std::istringstream lines(ReadAll(url));
  for (std::string line; std::getline(lines, line);) {
    const char *cursor = line.c_str();
    cursor += std::strspn(cursor, kSpaces);
    if (*cursor == '#' || NextToken(&cursor) != "file") continue;
    const std::string name = NextToken(&cursor);
    if (!name.empty()) files.push_back(Resolve(list, name));
  }
  return files;
}
