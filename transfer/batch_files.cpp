// The ready batch files of the default external entries, put into the home directory at the
// first start when they are missing (a user's own are never replaced). Each is a POSIX shell
// script: $1 is the port, $2 the speed, the rest are file names, passed on quoted as they came.
#include <string>
#include <utility>
#include <vector>

#include "core/services.h"
#include "platform/dos_fs.h"
#include "transfer/external.h"

namespace transfer {

namespace {

// Says which package is missing rather than leave the user with "not found".
std::string script(const std::string &what, const std::string &program, const std::string &package,
                   const std::string &run) {
  return "#!/bin/sh\n"
         "# " +
         what +
         " for QK Kivra: $1 is the port, $2 the speed, then the files.\n"
         "# The line is this script's standard input and output.\n"
         "if ! command -v " +
         program +
         " >/dev/null 2>&1; then\n"
         "  echo \"" +
         program + " is not installed (Debian package " + package +
         ").\" >&2\n"
         "  exit 127\n"
         "fi\n"
         "shift 2\n"
         "exec " +
         run + "\n";
}

const std::vector<std::pair<std::string, std::string>> &batchFiles() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"ZMTX.BAT", script("Zmodem send", "sz", "lrzsz", "sz -b \"$@\"")},
      {"ZMRX.BAT",
       script("Zmodem receive into the current directory", "rz", "lrzsz", "rz -b \"$@\"")},
      {"KRTX.BAT", script("Kermit send", "gkermit", "gkermit", "gkermit -i -s \"$@\"")},
      // -S declines streaming: a far sender that started first and had to send its first
      // packet again goes on waiting for ACKs that a streaming receiver never sends, and the
      // transfer stops after the first data packet with an empty file.
      {"KRRX.BAT", script("Kermit receive into the current directory", "gkermit", "gkermit",
                          "gkermit -i -S -r")},
      // sb streams when the receiver asks for Ymodem-G; there is no YGRX.BAT because lrzsz has
      // no Ymodem-G receiver.
      {"YGTX.BAT", script("Ymodem-G send", "sb", "lrzsz", "sb -b \"$@\"")},
  };
  return files;
}

} // namespace

std::vector<std::string> installBatchFiles(core::Services &services) {
  platform::DosFs &fs = services.fs();
  std::vector<std::string> written;
  for (const auto &[name, text] : batchFiles()) {
    const std::string path = services.homePath(name);
    if (fs.exists(path))
      continue;
    std::unique_ptr<platform::File> f = fs.createNew(path);
    if (!f)
      continue; // a home directory we may not write to: the entries say so when used
    const bool ok = f->write(text.data(), text.size()) == long(text.size());
    if (f->close() == 0 && ok)
      written.push_back(name);
    else
      fs.remove(path);
  }
  return written;
}

} // namespace transfer
