#!/bin/sh
# Installs what is missing, builds Stopcaster for its Debian package and makes
# the package, build/stopcaster_VERSION_ARCH.deb, for `apt install`.
#
# The package's programs are built apart from the development build (in
# build/package), with the compiler and linker flags that Debian builds its
# own packages with (dpkg-buildflags: optimisation, stack protection,
# fortified functions, a read-only relocation table and immediate binding,
# position-independent executables), so that lintian finds them hardened.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Every hardening feature, immediate binding among them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags=$(dpkg-buildflags --get CFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=None -DSTCR_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
cmake --build build/package -j "$(nproc)"
cd build/package
cpack -B "$(pwd)/.."
rm -rf "$(pwd)/../_CPack_Packages"
