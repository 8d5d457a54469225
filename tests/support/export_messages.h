// What the export tells the user, as the tests expect it: each message's
// text as the user reads it (UTF-8) and vantrel's English rendering of it,
// written here once for every test that checks a message, the end-to-end
// check under Wine included (it reads the entries of this file). They are
// written out rather than taken from the code under test; a test comparing
// code page 932 bytes converts them with Cp932.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace expected {

// Every message is an inline constexpr Message whose two fields are one
// string literal each, so that the end-to-end check can read them.
struct Message {
  const char *text;     // UTF-8
  // What vantrel adds in parentheses outside a Japanese locale, line for
  // line: each line of the text is followed by its own.
  const char *english;
};

// clang-format off
inline constexpr Message kInternalError1 = {
    "内部エラー: -1",
    "internal error -1: the host passed no plug-in record or no edit"};
inline constexpr Message kInternalError2 = {
    "内部エラー: -2",
    "internal error -2: the host could not describe the edit"};
inline constexpr Message kOpenSourceFailed = {
    "ファイルオープンに失敗しました",
    "the input file could not be opened"};
inline constexpr Message kNot32Bit = {
    "対象AVIが32bitではありません\nRGBA(32bit)AVIを使用してください",
    "the input does not decode to 32 bits per pixel\nuse RGBA (32-bit) video"};
inline constexpr Message kBadFrameRate = {
    "フレームレートが正しくありません",
    "the input's frame rate is not valid"};
inline constexpr Message kNoSelection = {
    "開始終了フレームが取得できませんでした",
    "the first and last frames to export could not be had"};
inline constexpr Message kOpenOutputFailed = {
    "書き出しファイルのオープンに失敗しました",
    "the output file could not be opened"};
inline constexpr Message kOutOfMemory = {
    "メモリ不足です",
    "out of memory"};
inline constexpr Message kWriteFailed = {
    "書き出しファイルへの書き込みに失敗しました",
    "writing the output file failed"};
inline constexpr Message kStopped = {
    "書き出しを中止しました",
    "the export was cancelled"};
// The two with numbers, in the places named in braces.
inline constexpr Message kFrameFailed = {
    "no.{frame} のフレームを書き出せませんでした",
    "frame {frame} could not be written"};
inline constexpr Message kCompleted = {
    "出力しました\nno.{first}～no.{last}",
    "exported\nframes {first} to {last}"};
// clang-format on

// `text` with every "{name}" replaced by its value.
inline std::string Fill(std::string text,
                        std::initializer_list<std::pair<std::string, std::string>> values) {
  for (const auto &[name, value] : values) {
    const std::string place = "{" + name + "}";
    for (size_t at = text.find(place); at != std::string::npos; at = text.find(place, at)) {
      text.replace(at, place.size(), value);
      at += value.size();
    }
  }
  return text;
}

// Source frame `frame` could not be written.
inline std::string FrameFailed(int frame) {
  return Fill(kFrameFailed.text, {{"frame", std::to_string(frame)}});
}
inline std::string FrameFailedEnglish(int frame) {
  return Fill(kFrameFailed.english, {{"frame", std::to_string(frame)}});
}

// The completion message for frames `first` to `last`, given as text so a
// test may leave a placeholder of its own in either place.
inline std::string Completed(const std::string &first, const std::string &last) {
  return Fill(kCompleted.text, {{"first", first}, {"last", last}});
}
inline std::string Completed(int first, int last) {
  return Completed(std::to_string(first), std::to_string(last));
}
inline std::string CompletedEnglish(int first, int last) {
  return Fill(kCompleted.english,
              {{"first", std::to_string(first)}, {"last", std::to_string(last)}});
}

// `text` with each of its lines followed by the line of `english` in the
// same place, in parentheses.
inline std::string LinesWithEnglish(const std::string &text, const std::string &english) {
  std::string out;
  size_t at = 0;
  size_t from = 0;
  for (;;) {
    const size_t end = text.find('\n', at);
    const size_t english_end = english.find('\n', from);
    out += text.substr(at, end - at) + " (" + english.substr(from, english_end - from) + ")";
    if (end == std::string::npos) return out;
    out += "\n";
    at = end + 1;
    from = english_end + 1;
  }
}

// The completion message as vantrel prints it where its lines are not
// Japanese, a placeholder of the test's own allowed in either place.
inline std::string CompletedWithEnglish(const std::string &first, const std::string &last) {
  return LinesWithEnglish(Completed(first, last),
                          Fill(kCompleted.english, {{"first", first}, {"last", last}}));
}
inline std::string CompletedWithEnglish(int first, int last) {
  return CompletedWithEnglish(std::to_string(first), std::to_string(last));
}

// A message as vantrel prints it where its lines are not Japanese: `text`
// (one of the messages above, filled in) followed by its English in
// parentheses; `text` alone when it is none of them.
inline std::string WithEnglish(const std::string &text) {
  for (const Message *m : {&kInternalError1, &kInternalError2, &kOpenSourceFailed, &kNot32Bit,
                           &kBadFrameRate, &kNoSelection, &kOpenOutputFailed, &kOutOfMemory,
                           &kWriteFailed, &kStopped}) {
    if (text == m->text) return LinesWithEnglish(text, m->english);
  }
  const std::string frame_tail = Fill(kFrameFailed.text, {{"frame", ""}}).substr(3);
  if (text.rfind("no.", 0) == 0 && text.size() > frame_tail.size() &&
      text.compare(text.size() - frame_tail.size(), frame_tail.size(), frame_tail) == 0) {
    const std::string frame = text.substr(3, text.size() - 3 - frame_tail.size());
    return text + " (" + Fill(kFrameFailed.english, {{"frame", frame}}) + ")";
  }
  return text;
}

}  // namespace expected
