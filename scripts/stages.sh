# Sourced by scripts/test.sh: a run split into named stages, each timed, and
# the table of them (start and end from the run's start, wall time, status)
# printed at the end of the log, whatever the run's result, so that every
# change to the run shows what it bought. The table is also written to
# $stage_table (test-stages.txt in the working tree unless set).
#
#   stage NAME COMMAND...          runs COMMAND now
#   stage_begin NAME COMMAND...    runs COMMAND (a function too) beside what
#                                  follows, its output kept in a log of its
#                                  own
#   stage_end NAME                 waits for it, prints its log, and fails
#                                  as it failed
#   stage_wait_for NAME            in a stage begun beside the rest: waits
#                                  until that other one has ended (its
#                                  result is still the run's to take)
#
# A stage begun in the background that the run never waits for (the run
# failed first) is ended with every process under it when the run ends.

stage_table=${KESTROVA_STAGE_TABLE:-$PWD/test-stages.txt}
stage_logs=$(mktemp -d)
stage_run_start=$EPOCHREALTIME
stage_rows=()
declare -A stage_pid=() stage_start=()

stage_seconds() {  # the seconds from the run's start to now, to a tenth
    awk -v now="$EPOCHREALTIME" -v start="$stage_run_start" 'BEGIN { printf "%.1f", now - start }'
}

stage_record() {  # name, start, status[, end]: now unless given
    local stage_end_at=${4:-}
    [ -n "$stage_end_at" ] || stage_end_at=$(stage_seconds)
    stage_rows+=("$(awk -v name="$1" -v start="$2" -v end="$stage_end_at" -v status="$3" \
        'BEGIN { printf "%-28s %9.1f %9.1f %9.1f  %s", name, start, end, end - start, status }')")
}

# The stages' own variables have names of their own: bash's scoping is
# dynamic, and a command's variable of the same name (a loop's "name")
# would be the stage's.
stage() {
    local stage_name=$1 stage_begun stage_status=0
    shift
    stage_begun=$(stage_seconds)
    echo "== stage $stage_name (at ${stage_begun}s)"
    "$@" || stage_status=$?
    stage_record "$stage_name" "$stage_begun" "$stage_status"
    return "$stage_status"
}

stage_begin() {
    local stage_name=$1
    shift
    stage_start[$stage_name]=$(stage_seconds)
    echo "== stage $stage_name begins beside the rest (at ${stage_start[$stage_name]}s)"
    # It notes when it ended: the run may wait for it only later.
    (
        stage_status=0
        "$@" || stage_status=$?
        stage_seconds >"$stage_logs/$stage_name.end"
        exit "$stage_status"
    ) </dev/null >"$stage_logs/$stage_name.log" 2>&1 &
    stage_pid[$stage_name]=$!
}

stage_end() {
    local stage_name=$1 stage_status=0 waited
    wait "${stage_pid[$stage_name]}" || stage_status=$?
    unset "stage_pid[$stage_name]"
    waited=$(stage_seconds)
    echo "== stage $stage_name (begun at ${stage_start[$stage_name]}s beside the rest, waited for at ${waited}s; its output:)"
    cat "$stage_logs/$stage_name.log"
    stage_record "$stage_name" "${stage_start[$stage_name]}" "$stage_status" \
        "$(cat "$stage_logs/$stage_name.end" 2>/dev/null || echo "$waited")"
    [ "$stage_status" = 0 ] || echo "== stage $stage_name failed with status $stage_status" >&2
    return "$stage_status"
}

stage_wait_for() {
    while [ ! -e "$stage_logs/$1.end" ]; do
        sleep 1
    done
}

stage_end_tree() {  # a process and every process under it
    local child
    for child in $(pgrep -P "$1"); do
        stage_end_tree "$child"
    done
    kill -TERM "$1" 2>/dev/null || true
}

stage_finish() {  # from the run's EXIT trap
    local stage_name stage_status
    for stage_name in "${!stage_pid[@]}"; do
        if [ -e "$stage_logs/$stage_name.end" ]; then
            # It had ended; the run only never waited for it.
            stage_status=0
            wait "${stage_pid[$stage_name]}" 2>/dev/null || stage_status=$?
            echo "== stage $stage_name had ended, not yet waited for; its output:"
            cat "$stage_logs/$stage_name.log"
            stage_record "$stage_name" "${stage_start[$stage_name]}" "$stage_status" \
                "$(cat "$stage_logs/$stage_name.end")"
            continue
        fi
        stage_end_tree "${stage_pid[$stage_name]}"
        wait "${stage_pid[$stage_name]}" 2>/dev/null || true
        echo "== stage $stage_name was still running when the run ended; its output:"
        cat "$stage_logs/$stage_name.log"
        stage_record "$stage_name" "${stage_start[$stage_name]}" ended
    done
    {
        echo "stages of this run ($(uname -sr), $(nproc 2>/dev/null || echo '?') cores):"
        printf '%-28s %9s %9s %9s  %s\n' stage start/s end/s wall/s status
        printf '%s\n' "${stage_rows[@]}"
        printf '%-28s %9s %9s %9s\n' "the whole run" 0.0 "$(stage_seconds)" "$(stage_seconds)"
    } | tee "$stage_table"
    rm -rf "$stage_logs"
}
