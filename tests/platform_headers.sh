#!/usr/bin/env bash
# Only platform/ talks to Linux: every other folder of the program reaches files, time, the
# terminal and processes through the platform's interfaces. This fails, naming file and line,
# when a source outside platform/ includes an operating-system, ncurses or <filesystem> header,
# or asks the C library for local time itself (which the virtual clock of the tests cannot
# reach). Usage: platform_headers.sh [SOURCE_ROOT]
set -u
root=${1:-$(dirname "$0")/..}
folders=(app core screen serial terminal phonedir script transfer host setup checker bidriver child)

# Headers of the operating system and of the screen library, by name.
headers='unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|csignal|dirent\.h|pty\.h|utmp\.h'
headers+='|netdb\.h|pwd\.h|grp\.h|dlfcn\.h|spawn\.h|pthread\.h|sched\.h|time\.h|ctime|utime\.h'
headers+='|sys/[^>]*|netinet/[^>]*|arpa/[^>]*|linux/[^>]*|asm/[^>]*'
headers+='|n?curses[^>]*|ncursesw/[^>]*|term\.h|panel\.h|filesystem'
include_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($headers)[>\"]"
# Local time from the C library: the platform's Clock and DosFs give it. A function of the
# program's own called time() is no call of the C library's, so that one is matched only in
# the forms the C library's takes (std::time, ::time, time(nullptr)).
call_re='(^|[^[:alnum:]_.>])(std::|::)?(mktime|localtime|localtime_r|gmtime|gmtime_r|timegm)[[:space:]]*\('
call_re+='|(^|[^[:alnum:]_])(std)?::time[[:space:]]*\('
call_re+='|(^|[^[:alnum:]_.>:])time[[:space:]]*\([[:space:]]*(nullptr|NULL|0|&)'

found=0
for folder in "${folders[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r -d '' file; do
    rel=${file#"$root/"}
    if grep -nE "$include_re" "$file" | sed "s|^|$rel:|" | grep .; then
      found=1
    fi
    # Comments are left out so that a line explaining the rule does not break it.
    if sed -E 's|//.*$||' "$file" | grep -nE "$call_re" | sed "s|^|$rel:|" | grep .; then
      found=1
    fi
  done < <(find "$root/$folder" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
done

if [ "$found" -ne 0 ]; then
  echo "These reach past platform/: use DosFs, Clock, Process or Console instead." >&2
  exit 1
fi
echo "no operating-system header outside platform/"
