#!/usr/bin/env bash
# Fails when a module links what it must not, read from CMake's own graph of
# the targets (cmake --graphviz) in each build folder given: the layers that
# CONTRIBUTING.md draws, the command line without a window, the installed
# programs and tools without the tests' helpers, and, in a build without
# tests or benchmarks, no test helper built at all.
#   scripts/link-check.sh [BUILD_DIR...]     default build/test
set -euo pipefail
cd "$(dirname "$0")/.."

# TARGET, a verb, what it must not have:
#   reaches  linked in at all, directly or through anything it links;
#   links    named in its own target_link_libraries;
#   shows    passed on to whoever links TARGET (PUBLIC: its headers need
#            it); what only its sources use is PRIVATE.
rules='
talvexa_query        reaches CURL::libcurl PkgConfig::LIBPQ Qt6::DBus Qt6::Network Qt6::Gui
talvexa_query        reaches talvexa_store talvexa_fetch
talvexa_store        reaches CURL::libcurl Qt6::DBus Qt6::Gui talvexa_fetch talvexa_alerts
talvexa_fetch        reaches Qt6::DBus Qt6::Gui talvexa_store talvexa_alerts
talvexa_alerts       links   CURL::libcurl
talvexa_alerts       shows   Qt6::DBus talvexa_fetch
talvexa_alerts       reaches Qt6::Gui talvexa_core
talvexa_core         reaches Qt6::Gui talvexa_ui talvexa_app
talvexa_ui           reaches talvexa_commandline
talvexa_app          shows   talvexa_commandline talvexa_alerts talvexa_fetch
talvexa-cli          reaches Qt6::Gui Qt6::Widgets Qt6::Charts Qt6::WebEngineWidgets
talvexa-cli          reaches talvexa_ui talvexa_app
talvexa              reaches talvexa_testsupport talvexa_fakeengine
talvexa-fake-engine  reaches talvexa_testsupport talvexa_store
talvexa-create-store reaches talvexa_testsupport CURL::libcurl
talvexa-demo-store   reaches talvexa_testsupport CURL::libcurl
'
# Built only for the tests and the benchmarks.
test_only='talvexa_testsupport store_writer'

failures=0
fail() {
    echo "link-check: $*" >&2
    failures=$((failures + 1))
}

check() {
    local build=$1 graph edges labels
    graph=$(mktemp -d)
    # Re-reads the build's own cache; writes the graph (one file a target
    # beside it) into a folder of its own.
    cmake --graphviz="$graph/targets.dot" "$build" >/dev/null
    labels="$graph/labels"
    edges="$graph/edges"
    sed -n 's/.*\[ label = "\([^"]*\)".*/\1/p' "$graph/targets.dot" | sort -u >"$labels"
    # "from to public|private": dotted edges are CMake's PRIVATE ones.
    awk '/ -> .*\/\/ / {
        split($0, parts, "// "); split(parts[2], names, " -> ")
        print names[1], names[2], (index(parts[1], "dotted") ? "private" : "public")
    }' "$graph/targets.dot" >"$edges"

    local target verb other
    while read -r target verb others; do
        [ -n "$target" ] || continue
        if ! grep -qxF -- "$target" "$labels"; then
            fail "$build: no target $target (renamed? mend the rules)"
            continue
        fi
        for other in $others; do
            case $verb in
            reaches)
                local path
                path=$(awk -v from="$target" -v to="$other" '
                    { next_of[$1] = next_of[$1] " " $2 }
                    END {
                        queue[0] = from; seen[from] = 1; n = 1
                        for (i = 0; i < n; i++) {
                            k = split(next_of[queue[i]], step, " ")
                            for (j = 1; j <= k; j++) {
                                if (step[j] in seen) continue
                                seen[step[j]] = 1; came[step[j]] = queue[i]; queue[n++] = step[j]
                                if (step[j] != to) continue
                                chain = to
                                for (at = to; at != from; at = came[at]) chain = came[at] " -> " chain
                                print chain; exit
                            }
                        }
                    }' "$edges")
                [ -z "$path" ] || fail "$build: $target links $other: $path"
                ;;
            links)
                if awk -v a="$target" -v b="$other" '$1 == a && $2 == b { found = 1 } END { exit !found }' "$edges"; then
                    fail "$build: $target names $other among its own libraries"
                fi
                ;;
            shows)
                if awk -v a="$target" -v b="$other" '$1 == a && $2 == b && $3 == "public" { found = 1 } END { exit !found }' "$edges"; then
                    fail "$build: $target passes $other on to its users (PUBLIC); its headers do not need it"
                fi
                ;;
            *) fail "unknown verb $verb" ;;
            esac
        done
    done <<<"$rules"

    if grep -q '^TALVEXA_TESTS:BOOL=OFF' "$build/CMakeCache.txt" &&
        grep -q '^TALVEXA_BENCH:BOOL=OFF' "$build/CMakeCache.txt"; then
        for target in $test_only; do
            ! grep -qxF -- "$target" "$labels" || fail "$build: $target is built without tests"
        done
    fi
    rm -rf "$graph"
}

[ $# -gt 0 ] || set -- build/test
for build in "$@"; do
    [ -f "$build/CMakeCache.txt" ] || fail "$build: not a configured build folder"
    [ -f "$build/CMakeCache.txt" ] && check "$build"
done
if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "link-check: $# build folder(s), every module links only what it may"
