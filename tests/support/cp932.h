// UTF-8 text as the code page 932 bytes the ANSI interfaces receive,
// converted with iconv (Linux only), so expected texts are written readably
// and converted independently of the code under test.
#pragma once

#include <iconv.h>

#include <string>

inline std::string Cp932(const std::string &utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no CP932 converter>";
  std::string out(utf8.size() * 2 + 1, '\0');
  char *in = const_cast<char *>(utf8.data());
  size_t in_left = utf8.size();
  char *o = out.data();
  size_t out_left = out.size();
  const size_t result = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || in_left != 0) return "<not convertible: " + utf8 + ">";
  out.resize(out.size() - out_left);
  return out;
}
