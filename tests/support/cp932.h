// Text converted between character sets with iconv (Linux only): UTF-8 as
// the code page 932 bytes the ANSI interfaces receive, or a program's output
// back from its character set, so expected texts are written readably and
// converted independently of the code under test.
#pragma once

#include <iconv.h>

#include <string>

// `text` from the character set `from` to `to`, as iconv names them; a
// text in angle brackets saying so when it cannot be converted whole.
inline std::string Convert(const std::string &text, const char *from, const char *to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string("<no converter to ") + to + ">";
  std::string out(text.size() * 4 + 1, '\0');
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *o = out.data();
  size_t out_left = out.size();
  const size_t result = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || in_left != 0) {
    return std::string("<not ") + from + " convertible to " + to + ": " + text + ">";
  }
  out.resize(out.size() - out_left);
  return out;
}

inline std::string Cp932(const std::string &utf8) { return Convert(utf8, "UTF-8", "CP932"); }
