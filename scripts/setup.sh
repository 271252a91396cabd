#!/usr/bin/env bash
# Installs what the builds, tests and the release need beyond g++ and cmake:
# GoogleTest, the mingw-w64 cross compilers, wine (64 and 32 bit), Xvfb,
# the peers of the tests and benchmarks (PCRE2, RE2, GNU time, found through
# pkg-config), clang for fuzzing, setfacl/getfacl for the file edit tests,
# and zip and unzip for the release package; and, in build/locales, the
# Japanese, Chinese and Korean locales in which wine gives a program the
# ANSI code pages 932, 936, 949 and 950 (LOCPATH=build/locales
# LC_ALL=ja_JP.UTF-8 and so on), for the end-to-end tests of those pages.
# Prints what it could not install; with CI=true that is an error.
set -u

locales=$(cd "$(dirname "$0")/.." && pwd)/build/locales
make_locales() {
  local name
  for name in ja_JP zh_CN zh_TW ko_KR; do
    [ -e "$locales/$name.UTF-8" ] && continue
    mkdir -p "$locales"
    if ! localedef -i "$name" -f UTF-8 "$locales/$name.UTF-8" >/dev/null 2>&1; then
      echo "setup: cannot make the locale $name.UTF-8 in $locales" >&2
      [ "${CI:-}" = "true" ] && exit 1
    fi
  done
}

needed=()
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for package in libgtest-dev pkg-config g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64 wine32:i386 \
               xvfb xauth libpcre2-dev libre2-dev time clang libclang-rt-14-dev zip unzip acl locales; do
  have_package "$package" || needed+=("$package")
done
if [ ${#needed[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "setup: installing ${needed[*]}"
  if [[ " ${needed[*]} " == *":i386 "* ]]; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  if apt-get update -qq && apt-get install -y -qq "${needed[@]}" >/dev/null; then
    make_locales
    exit 0
  fi
  echo "setup: apt-get failed" >&2
else
  echo "setup: not root or no apt-get; cannot install ${needed[*]}" >&2
fi
[ "${CI:-}" = "true" ] && exit 1
make_locales
exit 0
