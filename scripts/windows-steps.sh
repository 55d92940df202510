# The step runner of build-windows.sh and test-windows.sh (sourced).

# step NAME LOG COMMAND...: runs the command with its output in LOG; on a
# failure says which step failed, shows the end of its log and stops.
step()
{
    local name=$1 log=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    echo "${STEP_PREFIX:-windows}: $name"
    # In the background so that errexit holds inside the step's functions
    # (an "if" around them would switch it off).
    "$@" >"$log" 2>&1 &
    if ! wait $!; then
        echo "${STEP_PREFIX:-windows}: step '$name' failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}
