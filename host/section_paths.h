// Which files a caller may take from a file section and under which names he may leave one.
// Downloads are regular files whose real path lies inside the section and that are none of the
// program's own files; what is offered is a list of real Linux paths, so an external protocol
// never expands a pattern again. Uploads land only in the upload directory, are created
// exclusively (never over a file, never through a link) and are never executable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_fs.h"

namespace host {

// One file a caller may download.
struct OfferedFile {
  std::string path; // the real Linux path, links resolved
  platform::FileInfo info;
};

enum class UploadName { Ok, Empty, Wildcard, Refused };

class SectionPaths {
public:
  // bareNames: the names the program runs without an extension (the external entries' batch
  // names, upper case).
  SectionPaths(platform::DosFs &fs, std::vector<std::string> bareNames);

  // Refuses the file a name stands for under any name: a link or a second name for a control
  // file kept outside the names refused by themselves (QK.CNF, the user and message files of
  // the LAN path). A name that does not exist is ignored.
  void protect(const std::string &name);
  void clearProtected() { protected_.clear(); }

  // The files a name or wildcard pattern (no path: a name with "/", "\", ":" or ".." finds
  // nothing) stands for in the section directory, in directory order. Never opens a file.
  std::vector<OfferedFile> downloads(const std::string &section, const std::string &typed);

  // Whether a caller may leave a file under this name (already cleaned of any path).
  UploadName checkUpload(const std::string &name) const;

  // The file created for an upload, or why there is none.
  struct Created {
    std::unique_ptr<platform::File> file;
    std::string path; // the Linux path of the new file
    UploadName name = UploadName::Ok;
    bool exists = false; // the name is taken (in any case, or by a link)
    int error = platform::doserr::kNone;
  };
  // Creates the upload exclusively in the upload directory: of two nodes receiving one name,
  // one is refused and neither truncates the other's file.
  Created createUpload(const std::string &uploadDirectory, const std::string &name);

private:
  platform::DosFs &fs_;
  std::vector<std::string> bareNames_;
  std::vector<platform::FileInfo> protected_;
  bool ownFile(const platform::FileInfo &info) const;
};

// True for the names of the program's own files that host mode never offers or takes in:
// the program and batch files, the settings, the user, message, password, log and door files.
bool isControlFileName(const std::string &name, const std::vector<std::string> &bareNames);
// True for the names of programs (DOS executables, batch and shell files): never an upload.
bool isExecutableName(const std::string &name);

} // namespace host
