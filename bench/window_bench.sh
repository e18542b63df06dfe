#!/usr/bin/env bash
# The window's own cost, measured as a user meets it: the real window on a real
# X server (Xvfb, Qt's xcb platform), beside curl and aria2c on the same links
# in the same run.
#
#   bench/window_bench.sh [--link] [--runs N] [--only parse|download|typing] [BUILD_DIR]
#
#   parse     500 songs: Melvara's parse beside curl fetching the same 501
#             pages one after another on one kept-alive connection.
#   download  200 x 4 MiB, 5 workers: beside the faster of
#             curl --parallel --parallel-max 5 and aria2c -j 5.
#   typing    during a 500-song download: keystrokes and focus switches, from
#             the X input sent to the edit box painted.
# --link sends every party through link_relay: 40 ms round trip, 1 Gbit/s
# shared. Each figure is the best of RUNS runs (default 3). Prints the ratios
# and whether the targets hold: parse <= 3x and download <= 1.1x on loopback,
# both <= 1.05x over the link; every input redrawn within 100 ms; the
# download's peak memory within 5 x the song size + 64 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
link=0
runs=3
only=""
build=$root/build
while [ $# -gt 0 ]; do
    case $1 in
        --link) link=1 ;;
        --runs) runs=$2; shift ;;
        --only) only=$2; shift ;;
        *) build=$1 ;;
    esac
    shift
done
build=$(cd "$build" && pwd)

# Setup: the peers, the X server and the X test extension the driver types with.
packages=(curl aria2 xvfb xauth libxtst-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
if [ -z "${MELVARA_BENCH_ON_XVFB:-}" ]; then
    cmake "$build" >/dev/null  # finds the test extension when it was just installed
    cmake --build "$build" --target window_bench link_relay melvara-demo-site >/dev/null
    # A screen of its own, at the depth a desktop has, for every run.
    again=(--runs "$runs" --only "$only" "$build")
    [ $link = 1 ] && again+=(--link)
    MELVARA_BENCH_ON_XVFB=1 QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$0" "${again[@]}"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a program that prints "port=N ..." once listening; sets $port.
start_listener() {  # name program args...
    local name=$1; shift
    : >"$work/$name.out"
    "$@" >"$work/$name.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 400); do
        grep -q '^port=' "$work/$name.out" && break
        sleep 0.05
    done
    port=$(sed -n 's/^port=\([0-9]*\).*/\1/p' "$work/$name.out")
    [ -n "$port" ] || { cat "$work/$name.out"; exit 1; }
}
start_site() {  # songs size
    stop_all
    local site=("$build/tools/demo_site/melvara-demo-site" --songs "$1" --size "$2"
        --dir "$work/certs")
    if [ $link = 1 ]; then
        # The relay takes the site's address on 127.0.0.1; the site listens
        # behind it on 127.0.0.2 under the same port, which its links name.
        start_listener relay "$build/bench/link_relay" --target 127.0.0.2:0 --rtt-ms 40 \
            --mbit 1000
        start_listener site "${site[@]}" --bind 127.0.0.2 --port "$port"
    else
        start_listener site "${site[@]}"
    fi
    ca=$(sed -n 's/.* ca=\(.*\)$/\1/p' "$work/site.out")
    export MELVARA_SITE_HOST="music.localhost:$port" CURL_CA_BUNDLE="$ca"
}
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
    pids=()
}
# Runs the window benchmark into OUT; shows its output and stops when it fails.
drive() {  # out args...
    local out=$1; shift
    "$build/bench/window_bench" "$@" >"$out" 2>&1 ||
        { cat "$out"; echo "window_bench $* failed" >&2; exit 1; }
}
now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1e6 }'; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; sync; }
# value KEY FILE [LINE]: KEY's number on the last line that matches LINE.
value() { grep -e "${3:-}" "$2" | sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | tail -1; }

mode=$([ $link = 1 ] && echo "40 ms link (link_relay)" || echo loopback)
echo "== $mode, Xvfb, $(nproc) cores, best of $runs runs"

wanted() { [ -z "$only" ] || [ "$only" = "$1" ]; }
melvara_parse=""; curl_parse=""; melvara_dl=""; curl_dl=""; aria2_dl=""
parse_cpu=""; download_cpu=""
if wanted parse; then
echo "-- parse: 500 songs (501 requests)"
start_site 500 64KiB
for _ in $(seq "$runs"); do
    drive "$work/parse.out" --songs 500 --parse-only --pages "$work/pages.txt"
    melvara_parse=$(best "$melvara_parse" "$(value parse_ms "$work/parse.out")")
    parse_cpu=$(best "$parse_cpu" "$(value window_thread_cpu_ms "$work/parse.out")")
    awk '{ printf "url = \"%s\"\noutput = \"/dev/null\"\n", $0 }' "$work/pages.txt" \
        >"$work/pages.config"
    start=$(now_ms)
    curl --silent --show-error --fail --cacert "$ca" --config "$work/pages.config"
    curl_parse=$(best "$curl_parse" "$(awk -v a="$start" -v b="$(now_ms)" 'BEGIN { print b - a }')")
done
echo "melvara ${melvara_parse} ms (window's thread busy ${parse_cpu} ms)," \
    "curl (one connection) ${curl_parse} ms"
fi

if wanted download; then
echo "-- download: 200 songs of 4 MiB, 5 at a time"
start_site 200 4MiB
bytes=$((4 * 1024 * 1024))
count() { find "$1" -name '*.mp3' -size "${bytes}c" | wc -l; }
peak=0
for _ in $(seq "$runs"); do
    fresh melvara
    drive "$work/download.out" --songs 200 --out "$work/melvara" --threads 5 \
        --links "$work/links.txt"
    melvara_dl=$(best "$melvara_dl" "$(value download_ms "$work/download.out")")
    download_cpu=$(best "$download_cpu" "$(value window_thread_cpu_ms "$work/download.out" '^download_ms')")
    peak=$(awk -v a="$peak" -v b="$(value peak_rss_kib "$work/download.out")" \
        'BEGIN { print (b > a) ? b : a }')
    melvara_files=$(count "$work/melvara")

    # The same links for the peers. aria2c resolves names through the system,
    # which knows nothing of *.localhost, so it gets the loopback address.
    awk -v dir="$work/curl" '{ printf "url = \"%s\"\noutput = \"%s/%04d.mp3\"\n", $0, dir, NR }' \
        "$work/links.txt" >"$work/curl.config"
    sed "s#https://[^/]*/#https://127.0.0.1:$port/#" "$work/links.txt" >"$work/aria2.txt"

    fresh curl
    start=$(now_ms)
    curl --silent --show-error --fail --parallel --parallel-max 5 --cacert "$ca" \
        --config "$work/curl.config" 2>"$work/curl.err" || { cat "$work/curl.err"; exit 1; }
    curl_dl=$(best "$curl_dl" "$(awk -v a="$start" -v b="$(now_ms)" 'BEGIN { print b - a }')")
    curl_files=$(count "$work/curl")

    fresh aria2
    start=$(now_ms)
    aria2c --quiet=true -j 5 -x 1 --ca-certificate="$ca" --file-allocation=none \
        --auto-file-renaming=false --allow-overwrite=true -d "$work/aria2" -i "$work/aria2.txt"
    aria2_dl=$(best "$aria2_dl" "$(awk -v a="$start" -v b="$(now_ms)" 'BEGIN { print b - a }')")
    aria2_files=$(count "$work/aria2")
done
echo "melvara ${melvara_dl} ms (window's thread busy ${download_cpu} ms, $melvara_files files," \
    "peak ${peak} KiB)," \
    "curl ${curl_dl} ms ($curl_files files), aria2c ${aria2_dl} ms ($aria2_files files)"
fi

if wanted typing; then
echo "-- typing during a 500-song download (1 MiB songs)"
start_site 500 1MiB
fresh typing
drive "$work/typing.out" --songs 500 --out "$work/typing" --threads 5 --typing
grep -v -e '^parse_ms' -e '^QStandardPaths' "$work/typing.out"
fi
stop_all

{
echo "== ratios ($mode)"
parse_limit=$([ $link = 1 ] && echo 1.05 || echo 3)
download_limit=$([ $link = 1 ] && echo 1.05 || echo 1.1)
[ -n "$melvara_parse" ] && awk -v m="$melvara_parse" -v c="$curl_parse" -v l="$parse_limit" 'BEGIN {
    printf "parse:    melvara / curl         = %.2f (target <= %s) %s\n", m / c, l,
        (m / c <= l ? "ok" : "MISSED") }'
[ -n "$melvara_dl" ] && awk -v m="$melvara_dl" -v c="$curl_dl" -v a="$aria2_dl" -v l="$download_limit" 'BEGIN {
    peer = (c < a ? c : a)
    printf "download: melvara / faster peer  = %.2f (target <= %s) %s\n", m / peer, l,
        (m / peer <= l ? "ok" : "MISSED") }'
[ -n "$melvara_dl" ] && awk -v k="$peak" -v b="$bytes" 'BEGIN {
    limit = (5 * b + 64 * 1048576) / 1024
    printf "memory:   download peak %d KiB of %d KiB allowed (5 x song + 64 MiB) %s\n", k, limit,
        (k <= limit ? "ok" : "MISSED") }'
wanted typing || exit 0
worst=$(grep -E '^(typing|focus)' "$work/typing.out" | sed -n 's/.*max_ms=\([0-9.]*\).*/\1/p' |
    sort -g | tail -1)
lost=$(value unanswered "$work/typing.out")
awk -v w="${worst:-0}" -v l="${lost:-1}" 'BEGIN {
    printf "typing:   slowest redraw %.1f ms, %d unanswered (target <= 100 ms) %s\n", w, l,
        (w <= 100 && l == 0 ? "ok" : "MISSED") }'
} | tee "$work/ratios.txt"
# Fails when a target was missed.
! grep -q MISSED "$work/ratios.txt"
