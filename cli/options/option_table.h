// The options of vantrel's command line, one row each: how it is written,
// what --help says of it and how its value is read. Parsing and the help
// text both walk the one table.
#pragma once

#include <span>

struct OptionRow;
struct Parsing;

// Reads an option's `value` (null for an option that takes none) into the
// options being parsed. False, with the reason in the parsing's error, for
// a value it refuses.
using OptionReader = bool (*)(const char *value, const OptionRow &row, Parsing *parsing);

struct OptionRow {
  const char *name;   // the long name, without "--"
  char letter;        // the one-letter name, or 0
  const char *value;  // what the help calls its value ("N", "MODE"); null: it takes none
  // What it does, in lines of at most 56 columns, for the translators (N_):
  // its %d are `limits`, in their order.
  const char *help;
  // The numbers its reader keeps to and its help names: for a whole
  // number its lowest and highest value, then its default where the help
  // names it.
  int limits[3];
  OptionReader read;
};

// Every option, in the order --help lists them.
std::span<const OptionRow> OptionRows();
