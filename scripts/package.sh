#!/usr/bin/env bash
# Builds the Debian package of the program in build/package and prints its
# path. Installs what is missing first.
#   scripts/package.sh            then: apt-get install ./build/package/talvexa_*.deb
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$src/build/package"

bash "$src/scripts/install-deps.sh"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTALVEXA_TESTS=OFF \
    -DTALVEXA_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
rm -f "$build"/talvexa_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/talvexa_*.deb
