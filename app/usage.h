// What `--help` and `--version` print: they answer on standard output and end the process
// before any terminal is needed, so they work from scripts and without a terminal.
#pragma once

#include <string>

namespace app {

// "QK Kivra 15.01" (or the terminal-only edition's name) and a newline.
std::string versionText();
// The command line, the environment and the first keys; `program` is how it was started.
std::string usageText(const std::string &program);
// The text to print when `arg` asks for help or the version: "--help" or "--version", in any
// letter case. The program's own one-letter options are left alone.
bool answersInfoOption(const std::string &arg, const std::string &program, std::string &text);

} // namespace app
