// Colour sequences and the markup walk. PC colour numbers run black, blue, green, cyan, red,
// magenta, brown, grey; ANSI's run black, red, green, yellow, blue, magenta, cyan, white, hence
// the table. Bright backgrounds do not exist for callers: a background above 7 loses its 8.
#include "host/markup.h"

namespace host {

namespace {

constexpr const char *kForeground[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};
constexpr const char *kBackground[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
constexpr const char *kReset = "\x1b[0m";

} // namespace

std::string literal(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == '$' || c == '&' || c == '}' || c == '%' || c == '^' ||
        c == '~')
      out += '%';
    out += c;
  }
  return out;
}

int Markup::setColour(bool ansi, int fg, int bg) {
  if (!ansi)
    return 0;
  std::string seq = "\x1b[";
  if (fg == kBlink)
    return out_.write(seq + "5m");
  bg &= 15;
  fg &= 15;
  if (bg > 7)
    bg -= 8;
  if (fg > 7) {
    if (intensity_ != Intensity::Bold) {
      seq += "1;";
      intensity_ = Intensity::Bold;
    }
    fg -= 8;
  } else if (intensity_ != Intensity::Normal) {
    seq += "0;";
    intensity_ = Intensity::Normal;
  }
  seq += kForeground[fg];
  if (bg != background_) {
    background_ = bg;
    seq += ";";
    seq += kBackground[bg];
  }
  return out_.write(seq + "m");
}

int Markup::print(bool ansi, const std::string &text) {
  intensity_ = Intensity::Unknown;
  background_ = -1;
  const ColourSet *set = &sets_[0];
  if (int st = send(ansi, set->normal))
    return st;
  std::string plain; // ordinary characters go out together, before the next colour change
  auto flush = [&]() {
    int st = plain.empty() ? 0 : out_.write(plain);
    plain.clear();
    return st;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int st = 0;
    switch (c) {
    case '[':
    case ']':
    case '$':
    case '&':
    case '}':
      if ((st = flush()))
        return st;
      if (c == '$')
        set = &sets_[1];
      else if (c == '&')
        set = &sets_[0];
      st = c == '['   ? send(ansi, set->highlight)
           : c == '}' ? setColour(ansi, kBlink, 0)
                      : send(ansi, set->normal);
      break;
    case '%':
      if (i + 1 < text.size())
        plain += text[++i];
      break;
    case '^':
      if (i + 1 < text.size()) {
        ++i;
        if (!ansi)
          plain += text[i];
      }
      break;
    case '~':
      if ((st = flush()))
        return st;
      if (ansi && (st = out_.write(kReset)))
        return st;
      return text.size() > i + 1 ? out_.write(text.substr(i + 1)) : 0;
    default:
      plain += c;
      break;
    }
    if (st)
      return st;
  }
  if (int st = flush())
    return st;
  return ansi ? out_.write(kReset) : 0;
}

} // namespace host
