// The phone directory tests' bench: a scratch directory holding the .DIR file (DP), the virtual
// clock, services on real files (which a test can make fill up or refuse writing), default
// settings, and helpers that read the file's bytes back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/services.h"
#include "core/settings.h"
#include "phonedir/phone_directory_file.h"
#include "tests/core/temp_dir.h"
#include "tests/support/limited_dos_fs.h"
#include "tests/support/virtual_clock.h"

class DirectoryFixture : public ::testing::Test {
protected:
  TempDir dir;
  VirtualClock clock;
  LimitedDosFs fs; // real files; a full disk or read-only files when a test asks
  core::Services services{clock, fs, nullptr};
  core::Settings settings;
  std::string printed;
  int keyWaits = 0;

  DirectoryFixture() {
    settings.DP = dir.path();
    settings.PD = "QK";
    services.hooks.print = [this](const std::string &text) { printed += text; };
    services.hooks.readKey = [this] {
      ++keyWaits;
      return platform::KeyCode::plain(13);
    };
  }

  std::string fileBytes(const std::string &name = "QK.DIR") const { return dir.read(name); }
  std::uintmax_t fileSize(const std::string &name = "QK.DIR") const {
    return std::filesystem::file_size(dir.file(name));
  }
  // The bytes of entry n (0-based over the file) as stored.
  std::string storedEntry(int n, const std::string &name = "QK.DIR") const {
    return fileBytes(name).substr(size_t(phonedir::kHeaderSize + n * phonedir::kEntrySize),
                                  phonedir::kEntrySize);
  }
  // Adds an entry with the given name and number and writes its page.
  phonedir::EntryRef add(phonedir::PhoneDirectory &d, const std::string &name,
                         const std::string &number = "") {
    int slot = d.addEntry();
    EXPECT_GE(slot, 0);
    d.page[size_t(slot)].setText(phonedir::field::kName, name);
    d.page[size_t(slot)].setText(phonedir::field::kNumber, number);
    d.writePage();
    return {d.pageNumber, slot};
  }
};
