# Sourced by the demo and test scripts: makes sure the build tools are
# there, installing Debian's packages when run as root, and otherwise
# stopping with a message that names what is missing. Every build needs
# cmake, g++ and make, and a build with the tests GoogleTest and binkd
# (built with perl, as Debian's is: the hook's sessions); the arguments
# name what else the caller uses, and --no-tests leaves them out for a
# build without the tests (the release preset).
require_packages() {
  local missing=()
  local tests=yes
  command -v cmake >/dev/null || missing+=(cmake)
  command -v g++ >/dev/null || missing+=(g++)
  command -v make >/dev/null || missing+=(make)
  for extra in "$@"; do
    case "$extra" in
      --no-tests) tests=no ;;
      groff) command -v groff >/dev/null || missing+=(groff-base) ;;
      man) command -v man >/dev/null || missing+=(man-db) ;;
      dpkg-deb) command -v dpkg-deb >/dev/null || missing+=(dpkg) ;;
      dpkg-shlibdeps | dpkg-parsechangelog) command -v "$extra" >/dev/null || missing+=(dpkg-dev) ;;
      readelf) command -v readelf >/dev/null || missing+=(binutils) ;;
      # The Windows build: the cross compiler, GoogleTest's sources to
      # build for it, and wine to run its tests.
      mingw-w64) command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(mingw-w64) ;;
      googletest-sources) [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest) ;;
      wine)
        command -v wine >/dev/null || missing+=(wine)
        command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
        ;;
      # File systems of their own for the tests of the station's locks.
      mkfs.btrfs) command -v mkfs.btrfs >/dev/null || missing+=(btrfs-progs) ;;
      mkfs.xfs) command -v mkfs.xfs >/dev/null || missing+=(xfsprogs) ;;
      # clang's libFuzzer runtime, a package of its own.
      libfuzzer) builds_fuzz_targets || missing+=(libclang-rt-dev) ;;
      *) command -v "$extra" >/dev/null || missing+=("$extra") ;;
    esac
  done
  if [ "$tests" = yes ] && [ ! -f /usr/include/gtest/gtest.h ]; then missing+=(libgtest-dev); fi
  if [ "$tests" = yes ] && ! has_binkd; then missing+=(binkd); fi
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${missing[*]} from Debian's packages" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null && return 0
  fi
  echo "Missing: ${missing[*]}. Install them (apt-get install ${missing[*]}) and run this again." >&2
  exit 1
}

# binkd is in /usr/sbin, which a user's PATH may lack.
has_binkd() { command -v binkd >/dev/null || [ -x /usr/sbin/binkd ]; }

# Whether clang builds and links a libFuzzer target.
builds_fuzz_targets() {
  local probe built=0
  command -v clang++ >/dev/null || return 1
  probe=$(mktemp -d /tmp/vask-fuzz-probe-XXXXXX)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
  clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || built=1
  rm -rf "$probe"
  return $built
}
