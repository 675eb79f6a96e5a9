// QK.CNF: the key table (kind, capacity, field), the loader's line rules, normalization, and the
// writer. The file is plain text, one "KEY=value" line per setting in the table's order, CR LF;
// the non-Hayes and protocol tables use the file's own numbering, mapped to slots here.
#include "core/settings_file.h"

#include <cstdint>

#include "core/services.h"
#include "core/text.h"

namespace core {

namespace {

enum class Kind { Int, Long, Char, Word, Text, Path, DataFormats, SpeedCommands, Protocols, Codes };

struct KeyDef {
  const char *key;
  Kind kind;
  int capacity = 0;
  int16_t Settings::*i16 = nullptr;
  int32_t Settings::*i32 = nullptr;
  std::string Settings::*str = nullptr;
};

constexpr int kWord = 5;
constexpr int kPath = 61;
constexpr int kTableText = 15;  // P0..P7, S1..S9
constexpr int kResultText = 40; // one RC entry
constexpr int kProtocolName = 14;

KeyDef I(const char *k, int16_t Settings::*m) {
  return {k, Kind::Int, 0, m};
}
KeyDef L(const char *k, int32_t Settings::*m) {
  return {k, Kind::Long, 0, nullptr, m};
}
KeyDef W(const char *k, std::string Settings::*m) {
  return {k, Kind::Word, kWord, nullptr, nullptr, m};
}
KeyDef T(const char *k, int cap, std::string Settings::*m) {
  return {k, Kind::Text, cap, nullptr, nullptr, m};
}
KeyDef D(const char *k, std::string Settings::*m) {
  return {k, Kind::Path, kPath, nullptr, nullptr, m};
}

// Modem strings are texts for the loader; normalization tells them apart by the list below.
const KeyDef kTable[] = {
    I("CM", &Settings::CM),        I("ST", &Settings::ST),        I("DA", &Settings::DA),
    I("PA", &Settings::PA),        W("SR", &Settings::SR),        L("BA", &Settings::BA),
    L("LB", &Settings::LB),        L("MB", &Settings::MB),        W("CS", &Settings::CS),
    W("RS", &Settings::RS),        I("CL", &Settings::CL),        {"P", Kind::DataFormats},
    {"S", Kind::SpeedCommands},    T("PR", 21, &Settings::PR),    T("HU", 21, &Settings::HU),
    T("PF", 30, &Settings::PF),    T("P+", 30, &Settings::Pplus), T("P*", 30, &Settings::Pstar),
    T("P!", 30, &Settings::Pbang), T("PO", 21, &Settings::PO),    T("MI", 41, &Settings::MI),
    T("SY", 21, &Settings::SY),    T("SN", 21, &Settings::SN),    I("RT", &Settings::RT),
    T("HY", 21, &Settings::HY),    T("HN", 21, &Settings::HN),    W("FC", &Settings::FC),
    W("AR", &Settings::AR),        I("CT", &Settings::CT),        D("DP", &Settings::DP),
    D("TP", &Settings::TP),        D("UP", &Settings::UP),        D("SP", &Settings::SP),
    I("LN", &Settings::LN),        T("LD", 19, &Settings::LD),    D("LR", &Settings::LR),
    {"E", Kind::Protocols},        W("LF", &Settings::LF),        D("LO", &Settings::LO),
    I("TL", &Settings::TL),        I("BL", &Settings::BL),        D("CP", &Settings::CP),
    I("XO", &Settings::XO),        I("XF", &Settings::XF),        W("VT", &Settings::VT),
    W("EW", &Settings::EW),        W("WN", &Settings::WN),        W("SO", &Settings::SO),
    I("FG", &Settings::FG),        I("BG", &Settings::BG),        {"CC", Kind::Char},
    I("MX", &Settings::MX),        T("PC", 5, &Settings::PC),     W("EL", &Settings::EL),
    W("BP", &Settings::BP),        I("WF", &Settings::WF),        I("WB", &Settings::WB),
    I("WR", &Settings::WR),        I("WS", &Settings::WS),        I("WU", &Settings::WU),
    I("WV", &Settings::WV),        I("DU", &Settings::DU),        I("DV", &Settings::DV),
    I("CR", &Settings::CR),        I("CF", &Settings::CF),        I("HF", &Settings::HF),
    I("HB", &Settings::HB),        I("OF", &Settings::OF),        I("OB", &Settings::OB),
    I("TF", &Settings::TF),        I("TB", &Settings::TB),        W("LG", &Settings::LG),
    I("AD", &Settings::AD),        W("AE", &Settings::AE),        I("MD", &Settings::MD),
    I("ED", &Settings::ED),        T("PD", 17, &Settings::PD),    W("DM", &Settings::DM),
    W("FD", &Settings::FD),        W("MM", &Settings::MM),        I("LP", &Settings::LP),
    T("KY", 17, &Settings::KY),    W("BS", &Settings::BS),        W("AW", &Settings::AW),
    W("CK", &Settings::CK),        I("SB", &Settings::SB),        T("AS", 21, &Settings::AS),
    W("PG", &Settings::PG),        D("MP", &Settings::MP),        D("DD", &Settings::DD),
    T("HO", 41, &Settings::HO),    W("NK", &Settings::NK),        D("SM", &Settings::SM),
    {"RC", Kind::Codes},
};

std::string Settings::*const kModemStrings[] = {
    &Settings::PR, &Settings::HU, &Settings::PO, &Settings::MI, &Settings::SY,
    &Settings::SN, &Settings::HY, &Settings::HN, &Settings::HO, &Settings::AS};

// The file numbers the data-format lines P0..P7 differently from the slots: P6 is 7-M (slot 3).
constexpr int kDataFormatSlot[8] = {0, 1, 2, 4, 5, 6, 3, 7};
// S2..S9 are speed slots 0..7, S1 is slot 8 (115200).
int speedSlot(int digit) {
  return digit == 1 ? 8 : digit - 2;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
std::string cut(const std::string &s, size_t capacity) {
  return s.size() > capacity ? s.substr(0, capacity) : s;
}

// The value's leading number as the C library's atol gives it: leading blanks, an optional
// sign, digits; 0 when there are none. Overflow wraps, as the 16- and 32-bit originals did.
int32_t leadingNumber(const std::string &v) {
  size_t i = 0;
  while (i < v.size() && (isBlank(v[i]) || v[i] == '\v' || v[i] == '\f' || v[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-'))
    negative = v[i++] == '-';
  uint32_t n = 0;
  for (; i < v.size() && isDigit(v[i]); ++i)
    n = n * 10u + uint32_t(v[i] - '0');
  if (negative)
    n = 0u - n;
  return int32_t(n);
}

char at(const std::string &v, size_t pos1) {
  return pos1 <= v.size() ? v[pos1 - 1] : ' ';
}

void applyProtocol(ExternalProtocol &p, const std::string &v) {
  p.menuChar = at(v, 1);
  p.batch = at(v, 3);
  p.twoWay = at(v, 5);
  p.overlay = at(v, 7);
  p.batCode = v.size() >= 9 ? v.substr(8, 2) : std::string();
  p.name = v.size() >= 12 ? cut(v.substr(11), kProtocolName) : std::string();
}

void applyResultCode(Settings &s, const std::string &v) {
  int16_t index = int16_t(leadingNumber(v));
  size_t comma = v.size() > 1 ? v.find(',', 1) : std::string::npos;
  if (comma == std::string::npos || index < 0 || index >= Settings::kResultCodes)
    return;
  s.RC[index] = cut(v.substr(comma + 1), kResultText);
}

const KeyDef *findKey(const std::string &key) {
  for (const KeyDef &k : kTable)
    if (k.i16 || k.i32 || k.str || k.kind == Kind::Char)
      if (key == k.key)
        return &k;
  return nullptr;
}

} // namespace

bool NormalizeBaudRate(int32_t &rate) {
  switch (rate) {
  case 19:
    rate = 19200;
    return true;
  case 38:
    rate = 38400;
    return true;
  case 115:
    rate = 115200;
    return true;
  case 300:
  case 1200:
  case 2400:
  case 4800:
  case 9600:
  case 19200:
  case 38400:
  case 115200:
    return true;
  default:
    return false;
  }
}

namespace {

// Digits, letters, "$" and "-" stand in a batch-file code or protocol name; all else is "_".
void sanitize(std::string &s) {
  for (char &c : s)
    if (!isDigit(c) && !isLetter(c) && c != '$' && c != '-')
      c = '_';
}

void normalizeProtocol(ExternalProtocol &p) {
  p.menuChar = upper(p.menuChar);
  if (!isLetter(p.menuChar) && !isDigit(p.menuChar)) {
    p = ExternalProtocol();
    return;
  }
  for (char *flag : {&p.batch, &p.twoWay, &p.overlay})
    *flag = upper(*flag) == 'Y' ? 'Y' : 'N';
  while (p.batCode.size() < 2)
    p.batCode += ' ';
  sanitize(p.batCode);
  sanitize(p.name);
  p.batCode = upper(p.batCode);
}

void appendLine(std::string &out, const std::string &line) {
  out += line;
  out += "\r\n";
}

std::string protocolLine(int i, const ExternalProtocol &p) {
  std::string bat = p.batCode;
  while (bat.size() < 2)
    bat += ' ';
  std::string line = "E" + std::to_string(i) + "=";
  for (char c : {p.menuChar, p.batch, p.twoWay, p.overlay}) {
    line += c;
    line += ',';
  }
  return line + bat + "," + p.name;
}

} // namespace

std::string NormalizePath(std::string path) {
  path = trimmed(path, " \t");
  bool root = path == "/" || path == "\\";
  if (!root && !path.empty() && (path.back() == '\\' || path.back() == '/'))
    path.pop_back();
  if (path.size() == 1 && isLetter(path[0]))
    path += ':';
  return path;
}

void ApplyDefaults(Settings &s, const SettingsPaths &paths) {
  s = Settings();
  s.DP = s.MP = s.CP = s.LO = cut(paths.home, kPath);
  s.DD = cut(paths.currentDirectory, kPath);
}

void ApplyLine(Settings &s, const std::string &rawLine) {
  // The line is a C string: a NUL byte ends it.
  std::string line = rawLine.substr(0, rawLine.find('\0'));
  if (line.size() < 2)
    return;
  std::string key = upper(line.substr(0, 2));
  // The third character is the separator; it is dropped without being looked at.
  std::string value = line.size() > 3 ? line.substr(3) : std::string();
  int32_t number = leadingNumber(value);

  if (key[0] == 'P' && key[1] >= '0' && key[1] <= '7') {
    s.dataFormat[kDataFormatSlot[key[1] - '0']] = cut(value, kTableText);
    return;
  }
  if (key[0] == 'S' && key[1] >= '1' && key[1] <= '9') {
    s.speedCommand[speedSlot(key[1] - '0')] = cut(value, kTableText);
    return;
  }
  if (key[0] == 'E' && isDigit(key[1])) {
    applyProtocol(s.E[key[1] - '0'], value);
    return;
  }
  if (key == "RC") {
    applyResultCode(s, value);
    return;
  }
  const KeyDef *k = findKey(key);
  if (!k)
    return;
  switch (k->kind) {
  case Kind::Int:
    s.*(k->i16) = int16_t(uint16_t(uint32_t(number)));
    break;
  case Kind::Long:
    s.*(k->i32) = number;
    break;
  case Kind::Char:
    s.CC = value.empty() ? '\0' : value[0];
    break;
  default:
    s.*(k->str) = cut(value, size_t(k->capacity));
    break;
  }
}

std::string FormatSettings(const Settings &s) {
  std::string out;
  for (const KeyDef &k : kTable) {
    switch (k.kind) {
    case Kind::Int:
      appendLine(out, std::string(k.key) + "=" + std::to_string(s.*(k.i16)));
      break;
    case Kind::Long:
      appendLine(out, std::string(k.key) + "=" + std::to_string(s.*(k.i32)));
      break;
    case Kind::Char:
      // A NUL comment character (an empty CC line) is written as an empty value, not a NUL byte.
      appendLine(out, s.CC ? std::string("CC=") + s.CC : std::string("CC="));
      break;
    case Kind::DataFormats:
      for (int d = 0; d < 8; ++d)
        appendLine(out, "P" + std::to_string(d) + "=" + s.dataFormat[kDataFormatSlot[d]]);
      break;
    case Kind::SpeedCommands:
      for (int d : {2, 3, 4, 5, 6, 7, 8, 9, 1})
        appendLine(out, "S" + std::to_string(d) + "=" + s.speedCommand[speedSlot(d)]);
      break;
    case Kind::Protocols:
      for (int i = 0; i < Settings::kProtocols; ++i)
        appendLine(out, protocolLine(i, s.E[i]));
      break;
    case Kind::Codes:
      for (int i = 0; i < Settings::kResultCodes; ++i)
        appendLine(out, "RC=" + std::to_string(i) + "," + s.RC[i]);
      break;
    default:
      appendLine(out, std::string(k.key) + "=" + s.*(k.str));
      break;
    }
  }
  return out;
}

void NormalizeSettings(Settings &s) {
  for (const KeyDef &k : kTable)
    if (k.kind == Kind::Word)
      s.*(k.str) = upper(trimmed(s.*(k.str), " \t"));
  for (const KeyDef &k : kTable)
    if (k.kind == Kind::Path)
      s.*(k.str) = NormalizePath(s.*(k.str));
  for (std::string Settings::*m : kModemStrings)
    s.*m = trimmed(s.*m, " \t");
  for (std::string &rc : s.RC)
    rc = trimmed(rc, " \t");
  for (ExternalProtocol &p : s.E)
    normalizeProtocol(p);

  if (s.CM < 1 || s.CM > 4)
    s.CM = 1;
  if (!NormalizeBaudRate(s.BA))
    s.BA = 1200;
  if (!NormalizeBaudRate(s.MB))
    s.MB = s.BA;
  if (!NormalizeBaudRate(s.LB))
    s.LB = s.BA;

  if (s.CL < 8)
    s.CL = 8;
  if (s.CL > 256)
    s.CL = 256;
  if (s.MX < 4)
    s.MX = 4;
  if (s.MX > 255)
    s.MX = 255;
}

SettingField FindSetting(Settings &s, const std::string &key) {
  SettingField f;
  const KeyDef *k = findKey(key);
  if (!k)
    return f;
  if (k->i16)
    f.i16 = &(s.*(k->i16));
  if (k->i32)
    f.i32 = &(s.*(k->i32));
  if (k->str) {
    f.str = &(s.*(k->str));
    f.capacity = size_t(k->capacity);
  }
  return f;
}

bool LoadSettings(Settings &s, Services &services, const SettingsPaths &paths) {
  ApplyDefaults(s, paths);
  std::unique_ptr<TextReader> reader = services.openTextShared(services.homePath(kSettingsFile));
  if (!reader) {
    // First start: the defaults become the file, written before they are normalized.
    SaveSettings(s, services);
    NormalizeSettings(s);
    return false;
  }
  std::string line;
  while (reader->readLine(line, 255))
    ApplyLine(s, line);
  reader.reset();
  NormalizeSettings(s);
  return true;
}

int SaveSettings(const Settings &s, Services &services) {
  platform::DosFs &fs = services.fs();
  std::string target = services.homePath(kSettingsFile);
  // Keep the spelling of a file that is already there ("qk.cnf" stays "qk.cnf").
  std::string dir = services.homeDirectory.empty() ? "" : services.homeDirectory + "\\";
  platform::FileInfo info;
  if (fs.stat(target, info) && !info.name.empty())
    target = dir + info.name;
  // The whole file is written beside the old one and renamed over it, so a crash leaves either
  // the old file or the new one, never half of one.
  std::string temp = dir + "QK$CNF$.TMP";

  std::unique_ptr<platform::File> file = services.createFile(temp, target);
  if (!file)
    return fs.error() ? fs.error() : platform::doserr::kAccessDenied;
  std::string text = FormatSettings(s);
  bool written = file->write(text.data(), text.size()) == long(text.size());
  int closed = services.closeFile(std::move(file), target);
  if (closed == 0 && !written) {
    // A short write is a full disk; DOS would have reported it when the file was closed.
    services.reportTagged("SFCLOSE", "Unable to close: " + target);
    closed = platform::doserr::kDiskFull;
  }
  if (closed != 0) {
    fs.remove(temp);
    return closed;
  }
  // DosFs::rename will not rename over an existing file, as DOS would not; replace puts the new
  // file in the old one's place in one step.
  if (!fs.replace(temp, target) && !fs.rename(temp, target)) {
    if (!(fs.remove(target) && fs.rename(temp, target))) {
      int err = fs.error() ? fs.error() : platform::doserr::kAccessDenied;
      services.reportTagged("SFCREATE", "Unable to create: " + target);
      fs.remove(temp);
      return err;
    }
  }
  return 0;
}

} // namespace core
