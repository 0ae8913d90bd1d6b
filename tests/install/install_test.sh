#!/usr/bin/env bash
# install_test.sh BUILD_DIR HOST_EXAMPLE_DIR CMAKE CXX [CXX_FLAGS]
# CXX_FLAGS: what the build was compiled with beyond the defaults (the
# sanitizers, ';'-separated as CMake lists them); the small host needs the same.
set -euo pipefail
build=$1 example=$2 cmake=$3 cxx=$4
cxxflags=${5:-}
cxxflags=${cxxflags//;/ }
work=$(mktemp -d "${TMPDIR:-/tmp}/opcje-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}

lib=$(find "$prefix" -name libopcje.so | head -1)
libdir=${lib#"$prefix"/}
libdir=${libdir%/libopcje.so}
[[ -n $libdir ]] || fail "libopcje.so is not installed"
for f in bin/opcje bin/opcje-host include/opcje/opcje/opcje.h include/opcje/host/runtime/object.h \
  "$libdir/pkgconfig/opcje.pc" "$libdir/cmake/opcje/opcjeConfig.cmake" \
  "$libdir/cmake/opcje/opcjeConfigVersion.cmake" share/applications/opcje-host.desktop \
  share/icons/hicolor/scalable/apps/opcje-host.svg share/man/man1/opcje.1 \
  share/man/man1/opcje-host.1 share/bash-completion/completions/opcje; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done

# Versioned shared libraries: the name hosts link, the soname, the file.
soname=$(objdump -p "$prefix/$libdir/libopcje.so" | awk '/SONAME/ {print $2}')
[[ $soname == libopcje.so.* ]] || fail "libopcje has no versioned soname ($soname)"
[[ -e $prefix/$libdir/$soname ]] || fail "$soname is not installed"

# The installed programs run from the prefix, finding their own libraries.
version=$("$prefix/bin/opcje" --version)
[[ $version == "opcje "* ]] || fail "opcje --version: $version"
[[ $("$prefix/bin/opcje-host" --version) == "opcje-host ${version#opcje }" ]] ||
  fail "opcje-host --version differs from opcje's"
"$prefix/bin/opcje" sample "$work/firma" >/dev/null
[[ $("$prefix/bin/opcje" get "$work/firma" DsvEncoding) == "UTF-8" ]] || fail "installed opcje get"
"$prefix/bin/opcje" klucz "$work/firma" >/dev/null || fail "installed opcje klucz"
ldd "$prefix/bin/opcje" | grep -q "$build" && fail "installed opcje uses the build tree's libraries"

# The man pages and the completion name the commands.
grep -q "^unset FOLDER_FIRMY NAZWA" "$prefix/share/man/man1/opcje.1" || fail "opcje.1 lacks the commands"
grep -q "^klucz FOLDER_FIRMY" "$prefix/share/man/man1/opcje.1" || fail "opcje.1 lacks klucz"
grep -q "^Exec=opcje-host" "$prefix/share/applications/opcje-host.desktop" || fail "desktop file"
(
  source "$prefix/share/bash-completion/completions/opcje"
  export PATH=$prefix/bin:$PATH
  COMP_WORDS=(opcje ge) COMP_CWORD=1
  _opcje
  [[ " ${COMPREPLY[*]} " == *" get "* ]] || fail "completion of commands: ${COMPREPLY[*]}"
  COMP_WORDS=(opcje kl) COMP_CWORD=1
  _opcje
  [[ ${COMPREPLY[*]} == klucz ]] || fail "completion of klucz: ${COMPREPLY[*]}"
  COMP_WORDS=(opcje get "$work/firma" OcrKom) COMP_CWORD=3
  _opcje
  [[ ${COMPREPLY[*]} == OcrKompresja ]] || fail "completion of option names: ${COMPREPLY[*]}"
)

# The public header declares exactly what the library exports.
exported=$(nm -D --defined-only "$prefix/$libdir/libopcje.so" | awk '{print $3}' | sort)
declared=$(sed -n 's/^[^/]*[* ]\([A-Za-z_][A-Za-z0-9_]*\)(.*);$/\1/p' \
  "$prefix/include/opcje/opcje/opcje.h" | sort)
[[ $exported == "$declared" ]] || fail "exported: $(echo $exported) / declared: $(echo $declared)"

# A host built against the installed files: with pkg-config ...
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
"$cxx" -std=c++20 $cxxflags "$example/host_example.cpp" -o "$work/host_pc" $(pkg-config --cflags --libs opcje) \
  -Wl,-rpath,"$prefix/$libdir"
"$work/host_pc" >/dev/null || fail "host linked through pkg-config"
# ... and with the CMake package.
"$cmake" -S "$example" -B "$work/host-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" >"$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "find_package(opcje)"; }
"$cmake" --build "$work/host-build" >>"$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "host build"; }
"$work/host-build/host_example" >/dev/null || fail "host linked through the CMake package"
