#!/bin/bash
# Side by side, in one run on one machine: two builds of Lumentrace (say
# today's main built in a second folder, and this tree), each figure the
# median of several runs taken in turn, with the load average beside it.
#
#   bench/side_by_side.sh BEFORE_BUILD AFTER_BUILD [MIX.wav ...]
#
#   - time to a verified master and peak memory of the harness
#     (lt_assistant MIX --report R --out M.wav) for each mix, and the time of
#     each solve and verification stage in those runs (LT_PROFILE lines,
#     summed per run when a stage runs more than once);
#   - the whole-track verification's time per minute of audio on 1, 2, 4 and
#     8 threads (lt_bench BM_VerifyWhole/3 under taskset);
#   - the chain's CPU in percent of real time at 48 kHz, all nine modules on
#     and per module (lt_bench, rt_pct).
#
# Environment: REPEAT (runs per figure, default 3), SKIP_HARNESS,
# SKIP_THREADS, SKIP_CHAIN (set to 1 to leave a part out), OUT (work folder),
# HARNESS_ARGS (more options for every harness run, as "--style Punchy
# --target -9"), CORES (run every harness under taskset on these cores, as
# "0-3", so both builds get the same ones).
set -u
before=${1:?before build folder}
after=${2:?after build folder}
shift 2
mixes=("$@")
repeat=${REPEAT:-3}
out=${OUT:-$(mktemp -d)}
mkdir -p "$out"

load() { cut -d' ' -f1 /proc/loadavg; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "side by side: before $before, after $after, $repeat runs each, $(nproc) cores"

if [ "${SKIP_HARNESS:-0}" != 1 ] && [ ${#mixes[@]} -gt 0 ]; then
    echo
    echo "== time to a verified master and peak memory (harness)"
    printf '%-28s %-7s %10s %10s %10s %8s\n' mix build wall_s verified_s peak_MB load
    for mix in "${mixes[@]}"; do
        for ((r = 1; r <= repeat; ++r)); do
            for side in before after; do
                dir=$([ $side = before ] && echo "$before" || echo "$after")
                home=$(mktemp -d)
                tag="$out/$(basename "$mix" .wav)-$side-$r"
                l0=$(load)
                /usr/bin/time -f "%e %M" -o "$tag.time" ${CORES:+taskset -c "$CORES"} env HOME="$home" LT_PROFILE=1 \
                    "$dir/lt_assistant" "$mix" --report "$tag.report" --out "$tag.wav" --timeout 1800 ${HARNESS_ARGS:-} \
                    > "$tag.log" 2>&1
                echo "$(cat "$tag.time" | tail -1) $(grep '^time_to_verified_s' "$tag.report" | cut -d' ' -f2) $l0 $(load)" \
                    >> "$out/$(basename "$mix" .wav)-$side.runs"
                # Stage times of this run: "stage<TAB>ms", a stage's repeats summed.
                sed -n 's/^ *\[ *\([0-9]*\) ms\] \(.*\)$/\2\t\1/p' "$tag.log" \
                    | awk -F'\t' '{ if (!($1 in t)) o[n++] = $1; t[$1] += $2 } END { for (i = 0; i < n; ++i) printf "%s\t%d\n", o[i], t[o[i]] }' \
                    > "$tag.stages"
                rm -rf "$home" "$tag.wav"
            done
        done
        for side in before after; do
            f="$out/$(basename "$mix" .wav)-$side.runs"
            printf '%-28s %-7s %10s %10s %10s %8s\n' "$(basename "$mix")" $side \
                "$(cut -d' ' -f1 "$f" | median)" "$(cut -d' ' -f3 "$f" | median)" \
                "$(awk '{ printf "%.0f\n", $2 / 1024 }' "$f" | median)" "$(cut -d' ' -f4 "$f" | median)"
        done
    done

    echo
    echo "== solve and verification stages in those runs, ms (median of $repeat runs)"
    for mix in "${mixes[@]}"; do
        m=$(basename "$mix" .wav)
        printf '%-28s %-34s %9s %9s\n' "$(basename "$mix")" stage before after
        cut -f1 "$out/$m"-*-1.stages 2> /dev/null | awk '!seen[$0]++' | while IFS= read -r stage; do
            row=()
            for side in before after; do
                row+=("$(for ((r = 1; r <= repeat; ++r)); do
                    awk -F'\t' -v s="$stage" '$1 == s { print $2; f = 1 } END { if (!f) print 0 }' "$out/$m-$side-$r.stages"
                done | median)")
            done
            printf '%-28s %-34s %9s %9s\n' "" "$stage" "${row[0]}" "${row[1]}"
        done
        for side in before after; do
            for ((r = 1; r <= repeat; ++r)); do
                awk -F'\t' '$1 !~ /^verify/ { s += $2 } END { print s + 0 }' "$out/$m-$side-$r.stages"
            done | median > "$out/$m-$side.solve"
        done
        printf '%-28s %-34s %9s %9s\n' "" "solve, all stages" "$(cat "$out/$m-before.solve")" "$(cat "$out/$m-after.solve")"
    done
fi

bench() { # build filter extra-args...
    local dir=$1 filter=$2
    shift 2
    "$@" "$dir/lt_bench" --benchmark_filter="$filter" --benchmark_format=csv 2> /dev/null
}

if [ "${SKIP_THREADS:-0}" != 1 ]; then
    echo
    echo "== verification of the 3-minute programme, seconds per minute of audio, by threads"
    printf '%-8s %-7s %12s %8s\n' threads build s_per_min load
    for t in 1 2 4 8; do
        [ "$t" -gt "$(nproc)" ] && continue
        for side in before after; do
            dir=$([ $side = before ] && echo "$before" || echo "$after")
            : > "$out/verify-$t-$side.runs"
            for ((r = 1; r <= repeat; ++r)); do
                l0=$(load)
                s=$(bench "$dir" 'BM_VerifyWhole/3/' taskset -c 0-$((t - 1)) | awk -F, '/BM_VerifyWhole/ { print $3 }')
                echo "$(awk -v s="$s" 'BEGIN { printf "%.3f", s / 3 }') $l0" >> "$out/verify-$t-$side.runs"
            done
            printf '%-8s %-7s %12s %8s\n' $t $side "$(cut -d' ' -f1 "$out/verify-$t-$side.runs" | median)" \
                "$(cut -d' ' -f2 "$out/verify-$t-$side.runs" | median)"
        done
    done
fi

if [ "${SKIP_CHAIN:-0}" != 1 ]; then
    echo
    echo "== the chain at 48 kHz, percent of one core (median of $repeat repetitions)"
    filter='^BM_(ChainAllOn|Repair|EqProcess|Sculptor|Multiband|Saturation|Stereo|Clipper|Limiter)(/|$)'
    for side in before after; do
        dir=$([ $side = before ] && echo "$before" || echo "$after")
        "$dir/lt_bench" --benchmark_filter="$filter" --benchmark_repetitions="$repeat" \
            --benchmark_report_aggregates_only=true --benchmark_format=csv 2> /dev/null \
            | awk -F, -v side=$side -v load="$(load)" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"rt_pct\"" || $i == "rt_pct") c = i }
                 /_median/ { gsub(/"/, "", $1); sub(/_median/, "", $1); printf "%-34s %-7s %8.3f %%  load %s\n", $1, side, $c, load }'
    done | sort -s -k1,1
fi
echo
echo "runs kept in $out"
