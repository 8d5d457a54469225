#include "language/translation.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

bool IsFolder(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Where the catalogues are, found from where the program itself is, so an
// install under any prefix and the build folder both find their own.
std::string CatalogueFolder() {
  std::vector<char> exe(4096);
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0) return {};
  std::string folder(exe.data(), static_cast<size_t>(length));
  folder.erase(folder.rfind('/') + 1);
  for (const char *beside : {"../share/locale", "locale"}) {
    if (IsFolder(folder + beside)) return folder + beside;
  }
  return {};
}

// The messages' locale the environment asks for, as setlocale reads it.
const char *WantedMessagesLocale() {
  for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

bool japanese_messages = false;
std::string output_charset = "UTF-8";

// The character set of the user's locale where the system has it, else
// UTF-8, with LC_CTYPE set to match.
std::string ChooseCharset() {
  const char *ctype = std::setlocale(LC_CTYPE, "");
  if (ctype && std::strcmp(ctype, "C") != 0 && std::strcmp(ctype, "POSIX") != 0) {
    const std::string codeset = nl_langinfo(CODESET);
    return codeset == "EUC-JP" ? "EUC-JP-MS" : codeset;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return "UTF-8";
}

// The catalogue's header, which gettext hands back for the empty text,
// names its language; with no catalogue chosen it is empty. (The empty
// text is passed through a name, so it is not taken for one to translate.)
bool ChoseJapanese() {
  const char *const kHeader = "";
  const std::string header = gettext(kHeader);
  for (size_t at = 0; (at = header.find("Language: ", at)) != std::string::npos; ++at) {
    if ((at == 0 || header[at - 1] == '\n') && header.compare(at + 10, 2, "ja") == 0) return true;
  }
  return false;
}

}  // namespace

bool JapaneseMessages() { return japanese_messages; }

const char *OutputCharset() { return output_charset.c_str(); }

void SetUpLanguage() {
  output_charset = ChooseCharset();
  if (!std::setlocale(LC_MESSAGES, "")) {
    // The locale is not installed: its language is still the one wanted,
    // and gettext takes it from LANGUAGE once the locale is not plain C.
    const char *wanted = WantedMessagesLocale();
    const char *language = std::getenv("LANGUAGE");
    if (wanted && std::setlocale(LC_MESSAGES, "C.UTF-8") && (!language || !*language)) {
      setenv("LANGUAGE", wanted, 1);
    }
  }
  const std::string folder = CatalogueFolder();
  if (!folder.empty()) bindtextdomain(kTextDomain, folder.c_str());
  bind_textdomain_codeset(kTextDomain, output_charset.c_str());
  textdomain(kTextDomain);
  japanese_messages = ChoseJapanese();
}

std::string Format(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}
