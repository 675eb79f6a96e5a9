// The integrity checker's dialogue: the title, one question per program file of the table, and
// for each file the user wants checked its check value and the verdict. It works on plain
// streams so that it runs the same on a terminal, from a pipe, and inside a test.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "checker/check_table.h"
#include "platform/dos_fs.h"

namespace checker {

// ANSI erase-display and cursor-home: what clears the screen on a terminal.
inline constexpr std::string_view kClearScreen = "\x1b[2J\x1b[H";

// The Linux path of the file in fs's current directory that stands for a table name. Linux
// builds drop the ".EXE", so "QK1501.EXE" is first looked for as "QK1501" and then as
// "QK1501.EXE"; each is matched case-insensitively, a name spelt exactly as looked for winning
// over other spellings (and among those the smallest). Only regular files (or links to them)
// count.
std::optional<std::string> locateProgramFile(platform::DosFs &fs, std::string_view tableName);

struct CheckerRun {
  std::istream &in;
  std::ostream &out;
  platform::DosFs &fs; // its current directory is where the program files are looked for
  Table table;
  bool clearScreen = false; // only when the output is a terminal
};

// The whole run: all eight questions, each answered by one line of input. The end of the input
// answers "no" to the questions that remain.
void runChecker(CheckerRun &run);

// One file: its check value line and the verdict, written to out.
void checkFile(std::ostream &out, std::string_view tableName, const std::string &file,
               const TableEntry &entry);

} // namespace checker
