// The plug-in table the host reads, and the window procedure that starts
// the export.
#include "plugin/plugin.h"
#include <gtest/gtest.h>

#include <winstub.h>
#include <string>

#include <vector>
#include "support/cp932.h"
#include "support/export_messages.h"

namespace {

TEST(FilterTableTest, MembersAndValues) {
  const FILTER_DLL *t = GetFilterTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetFilterTable(), t);  // one static table

  EXPECT_EQ(t->flag, 0x20040004);
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, 0);
  EXPECT_STREQ(t->name, "Vantrel");

  // Stops the test on a wrong count, because the lines below read two entries from each track
  // array.
  ASSERT_EQ(t->track_n, 2);
  // Both sides are std::string so that bytes are compared; the track names must match in code page
  // 932, whatever encoding this source file has.
  EXPECT_EQ(std::string(t->track_name[0]), Cp932("透明閾値"));
  EXPECT_EQ(std::string(t->track_name[1]), Cp932("繰り返し回数"));
  EXPECT_EQ(std::vector<int>(t->track_default, t->track_default + 2), (std::vector<int>{127, 0}));
  // The first range goes one step past the alpha values 0 to 255 at both ends. A pixel is opaque
  // when its alpha is above the threshold, so -1 keeps even alpha 0 and 256 drops even alpha 255.
  EXPECT_EQ(std::vector<int>(t->track_s, t->track_s + 2), (std::vector<int>{-1, 0}));
  EXPECT_EQ(std::vector<int>(t->track_e, t->track_e + 2), (std::vector<int>{256, 256}));

  ASSERT_EQ(t->check_n, 4);
  EXPECT_EQ(std::string(t->check_name[0]), Cp932("誤差拡散を使用する"));
  EXPECT_EQ(std::string(t->check_name[1]), Cp932("└ 軽いフィルタを使う"));
  // Spells out the leading bytes without going through Cp932: one two-byte character, then a
  // space. The length 3 limits the comparison to that prefix.
  EXPECT_EQ(std::string(t->check_name[1], 3), "\x84\xA4 ");
  EXPECT_EQ(std::string(t->check_name[2]), Cp932("差分のみ書き出す"));
  EXPECT_EQ(std::string(t->check_name[3]), Cp932("静止部分のディザを保つ"));
  EXPECT_EQ(std::vector<int>(t->check_default, t->check_default + 4),
            (std::vector<int>{0, 0, 0, 0}));

  EXPECT_EQ(t->func_proc, nullptr);
  EXPECT_EQ(t->func_init, nullptr);
  EXPECT_EQ(t->func_exit, nullptr);
  EXPECT_EQ(t->func_update, nullptr);
  // The only callback set among those checked here, so the plug-in is entered through window
  // messages alone.
  EXPECT_EQ(t->func_WndProc, &FilterWndProc);
  EXPECT_EQ(t->track, nullptr);
  EXPECT_EQ(t->check, nullptr);
  EXPECT_EQ(t->ex_data_ptr, nullptr);
  EXPECT_EQ(t->ex_data_size, 0);
  EXPECT_STREQ(t->information, "Vantrel version 0.01 by Tamrin");
  EXPECT_EQ(t->func_save_start, nullptr);
  EXPECT_EQ(t->func_save_end, nullptr);
  EXPECT_EQ(t->exfunc, nullptr);
  EXPECT_EQ(t->hwnd, nullptr);
  EXPECT_EQ(t->dll_hinst, nullptr);
  EXPECT_EQ(t->ex_data_def, nullptr);
  EXPECT_EQ(t->func_is_saveframe, nullptr);
  EXPECT_EQ(t->func_project_load, nullptr);
  EXPECT_EQ(t->func_project_save, nullptr);
  EXPECT_EQ(t->func_modify_title, nullptr);
  EXPECT_EQ(t->dll_path, nullptr);
  EXPECT_EQ(t->reserve[0], 0);
  EXPECT_EQ(t->reserve[1], 0);
}

// The host: is_editing answers as told; the export's first service fails,
// so a started export shows its -2 warning and goes no further.
struct Host {
  // BOOL is an int, so a row can answer 2 or -1 as well as 0 and 1.
  BOOL editing = 1;
  std::vector<std::string> calls;
  std::vector<void *> edits_asked;
  std::vector<std::string> messages;
};
// The services are plain function pointers with no context argument, so they reach the current
// row's record through this global. It must point at a live Host before the window procedure is
// called.
Host *host;

BOOL IsEditing(void *editp) {
  host->calls.push_back("is_editing");
  host->edits_asked.push_back(editp);
  return host->editing;
}

// Failing here ends the export after one query, which keeps the expected call list down to three
// entries.
BOOL GetSysInfo(void *editp, SYS_INFO *) {
  host->calls.push_back("get_sys_info");
  host->edits_asked.push_back(editp);
  return FALSE;
}

// Stands in for the real message box, which would block the test, and copies the text so that it
// can be compared after the call.
int CaptureMessage(HWND, const char *text, const char *, UINT) {
  host->calls.push_back("MessageBoxA");
  host->messages.push_back(text);
  return IDOK;
}

TEST(FilterWndProcTest, ExportsOnlyOnTheCommandWhileEditing) {
  struct Row {
    const char *name;
    UINT message;
    BOOL editing;
    bool exports;
  };
  // Only an answer of exactly 1 counts as editing: 2 and -1 are non-zero but must not start an
  // export. The other messages must not start one either, even while a file is open.
  constexpr Row kRows[] = {
      {"export command while editing", 1132, 1, true},
      {"export command, no file open", 1132, 0, false},
      {"export command, is_editing 2", 1132, 2, false},
      {"export command, is_editing -1", 1132, -1, false},
      {"init message while editing", 1127, 1, false},
      {"exit message while editing", 1128, 1, false},
      {"import command while editing", 1131, 1, false},
      {"command message while editing", 0x0111, 1, false},
      {"paint message, no file open", 0x000F, 0, false},
      {"close message while editing", 0x0010, 1, false},
  };
  int edit_object = 0;
  void *const edit = &edit_object;
  // Services not assigned below stay null, so an unexpected call to one would crash instead of
  // passing unnoticed.
  EXFUNC exfunc = {};
  exfunc.is_editing = IsEditing;
  exfunc.get_sys_info = GetSysInfo;
  int track[2] = {127, 0};
  int check[3] = {0, 0, 0};
  // Works on a copy, so the static table keeps its null members; the next test relies on exfunc
  // being null there.
  FILTER filter = *GetFilterTable();
  filter.exfunc = &exfunc;
  filter.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x77));
  filter.track = track;
  filter.check = check;
  const winstub::MessageBoxHandler previous = winstub::SetMessageBoxHandler(CaptureMessage);

  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    // A fresh record for each row, so calls from an earlier row cannot satisfy a later one.
    Host h;
    h.editing = r.editing;
    host = &h;
    EXPECT_EQ(filter.func_WndProc(filter.hwnd, r.message, 3, 4, edit, &filter), FALSE);
    // is_editing is asked for every message, even one that is then ignored. An export adds the
    // failing get_sys_info and the warning that follows from it.
    const std::vector<std::string> want =
        r.exports ? std::vector<std::string>{"is_editing", "get_sys_info", "MessageBoxA"}
                  : std::vector<std::string>{"is_editing"};
    EXPECT_EQ(h.calls, want);
    for (void *asked : h.edits_asked) EXPECT_EQ(asked, edit);
    if (r.exports) {
      ASSERT_EQ(h.messages.size(), 1u);
      EXPECT_EQ(h.messages[0], Cp932(expected::kInternalError2.text));
    }
  }
  // The last row's Host is already destroyed, so the pointer is cleared rather than left dangling.
  host = nullptr;
  winstub::SetMessageBoxHandler(previous);
}

// Without a service table nothing can be asked; the export command still
// tells the user, with the internal-error warning, instead of crashing.
TEST(FilterWndProcTest, NoServiceTableShowsTheInternalError) {
  std::vector<std::string> shown;
  static std::vector<std::string> *messages;
  messages = &shown;
  const winstub::MessageBoxHandler previous =
      winstub::SetMessageBoxHandler([](HWND, const char *text, const char *, UINT) {
        messages->push_back(text);
        return IDOK;
      });
  int edit_object = 0;
  FILTER filter = *GetFilterTable();  // exfunc null, as the static table has it
  EXPECT_EQ(filter.func_WndProc(nullptr, WM_FILTER_EXPORT, 0, 0, &edit_object, &filter), FALSE);
  EXPECT_EQ(filter.func_WndProc(nullptr, WM_FILTER_EXPORT, 0, 0, &edit_object, nullptr), FALSE);
  EXPECT_EQ(filter.func_WndProc(nullptr, WM_FILTER_INIT, 0, 0, &edit_object, &filter), FALSE);
  const std::string internal_error = Cp932(expected::kInternalError1.text);
  EXPECT_EQ(shown, (std::vector<std::string>{internal_error, internal_error}));
  winstub::SetMessageBoxHandler(previous);
  messages = nullptr;
}

}  // namespace
