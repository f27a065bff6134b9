# A JACK server of a check's own (the dummy driver, no sound card), for the checks that source this.
#
# JACK keeps every running server in one registry of eight places for the whole machine. A place is
# given back when its server ends with no client left on it; a server that ends under a client
# leaves its place taken until a server of the same name starts again. So each check takes a fixed
# name of its own, and its clients end before its server does.
#
#   jack_server_start NAME LOG   starts it and waits until it answers; status 1, with the reason on
#                                stderr, if it does not
#   jack_server_client PID       a client to end before the server (a child of this shell)
#   jack_server_stop             ends those clients, then the server (for the check's EXIT trap)

jack_server_name=""
jack_server_pid=""
jack_server_clients=()

jack_server_start() {
    jack_server_name="$1"
    local log="$2"
    export JACK_DEFAULT_SERVER="$jack_server_name" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    if jack_lsp >/dev/null 2>&1; then
        echo "a JACK server named $jack_server_name is running already (another run of this check?)" >&2
        return 1
    fi
    jackd --no-realtime -n "$jack_server_name" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
    jack_server_pid=$!
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$jack_server_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the JACK server did not start: $(head -n 1 "$log") (all of it in $log)" >&2
    return 1
}

jack_server_client() {
    jack_server_clients+=("$1")
}

# end_process PID: asks it to end, and after five seconds makes it.
end_process() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

jack_server_stop() {
    local pid file
    for pid in "${jack_server_clients[@]}"; do
        end_process "$pid"
    done
    jack_server_clients=()
    [ -n "$jack_server_pid" ] || return 0
    end_process "$jack_server_pid"
    jack_server_pid=""
    # The semaphores of clients that ended without closing stay behind: the name is ours alone.
    for file in /dev/shm/jack_sem.*_"${jack_server_name}"_*; do
        [ -e "$file" ] && rm -f "$file"
    done
    return 0
}
