// The locked append. The lock reaches past every byte the file could grow to, so it also
// covers what another node is about to add.
#include "host/shared_append.h"

#include <cstdint>

#include "core/services.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"

namespace host {

bool appendShared(core::Services &services, const std::string &path, const std::string &text) {
  platform::DosFs &fs = services.fs();
  std::unique_ptr<platform::File> file =
      fs.open(path, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  if (!file) {
    file = fs.createNew(path);
    if (!file) // another node made it first
      file = fs.open(path, platform::OpenMode::ReadWrite, platform::Share::DenyNone);
  }
  if (!file)
    return false;
  constexpr int64_t kWholeFile = int64_t(1) << 40;
  const int64_t giveUpMs = services.clock().nowMs() + kAppendPatienceMs;
  while (!file->lock(0, kWholeFile)) {
    if (services.clock().nowMs() >= giveUpMs) {
      file->close();
      return false;
    }
    services.delayMs(kAppendRetryMs);
  }
  const bool ok =
      file->seek(0, 2) >= 0 && file->write(text.data(), text.size()) == long(text.size());
  file->unlock(0, kWholeFile);
  return file->close() == 0 && ok;
}

} // namespace host
