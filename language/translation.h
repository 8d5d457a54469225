// The program's own lines in the user's language, through gettext: every
// text vantrel writes itself is marked with _() where it is used, or N_()
// where it is only listed (a table read later, through _()), so that
// xgettext finds it for the catalogues in po/.
#pragma once

#include <libintl.h>

#include <string>

#define _(text) gettext(text)
#define N_(text) text

// The catalogues' domain: po/ja.po becomes LOCALE/ja/LC_MESSAGES/vantrel.mo.
inline constexpr char kTextDomain[] = "vantrel";

// Chooses the language of the messages from the environment (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG, as gettext reads them) and finds the
// catalogues: share/locale beside the installed program's bin folder, or
// locale beside the program in its build folder. A language the system has
// no locale for is used all the same. Lines are written in the character
// set of the user's locale (LC_ALL, LC_CTYPE, LANG) where the system has
// that locale and it is not plain C, otherwise in UTF-8; so are the
// system's reasons (strerror). To be called first in main, before any text
// is translated.
void SetUpLanguage();

// The character set vantrel's lines are written in, as iconv names it:
// UTF-8, or the locale's own (for EUC-JP its Microsoft variant, whose bytes
// are EUC-JP's and which holds the full-width forms, such as ～, that
// Japanese texts use). UTF-8 before SetUpLanguage.
const char *OutputCharset();

// True when vantrel's own lines are in Japanese: the catalogue gettext chose
// for them, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG in its own order, is
// the Japanese one. Every line follows this one choice: the export's
// messages go without their English exactly when it holds. False before
// SetUpLanguage.
bool JapaneseMessages();

// printf's format with its arguments, as a string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
