# shellcheck shell=bash disable=SC2154 # build_dir, home, work and preload are the sourcing check's
# For the checks that run Qtractor 0.9.31 under Xvfb on a JACK server of their own (jack-server.sh,
# sourced before this), after setting build_dir (a built tree), home (Qtractor's home), work (a
# folder for its logs, with an empty folder empty/ in it) and preload (what to LD_PRELOAD into
# Qtractor: the ALSA sequencer stand-in, or nothing):
#
#   qtractor_install        scripts/install-user into $home, every format in its own folder there
#   start_qtractor SESSION LOG
#                           Qtractor with the session, up to its mixer window; its messages go to
#                           LOG. A double click in a plug-in list opens the plug-in's own editor, or
#                           with qtractor_open_editor=false Qtractor's parameter form.
#   save_session LOG        SIGUSR1, then the log's next "Save session"
#   stop_qtractor           ends the Qtractor that start_qtractor started
#   wait_for SECONDS COMMAND...
#                           polls the command every tenth of a second
#   window_settled TITLE    the window is there, at the same place a half second apart

qtractor_pid=""
qtractor_open_editor=true

qtractor_install() {
    HOME="$home" XDG_DATA_HOME="$home/.local/share" BUILD_DIR="$build_dir" VST_DIR="$home/.vst" \
        VST3_DIR="$home/.vst3" LV2_DIR="$home/.lv2" CLAP_DIR="$home/.clap" BIN_DIR="$home/.local/bin" \
        "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/install-user" >"$work/install-user.log"
}

stop_qtractor() {
    [ -n "$qtractor_pid" ] || return 0
    end_process "$qtractor_pid"
    qtractor_pid=""
}

# Written before every start: Qtractor rewrites it when it quits. It scans only the installed folders,
# shows its mixer, opens a plug-in's own editor on a double click in a plug-in list (OpenEditor; its
# parameter form otherwise), keeps its messages in a file of their own, and
# does not capture the standard output.
write_config() {
    mkdir -p "$home/.config/rncbc.org"
    cat >"$home/.config/rncbc.org/Qtractor.conf" <<CONFIG
[Plugins]
ClapPaths=$home/.clap
Lv2Paths=$home/.lv2
LadspaPaths=$work/empty
DssiPaths=$work/empty
Vst2Paths=$work/empty
Vst3Paths=$work/empty
OpenEditor=$qtractor_open_editor
QueryEditorType=false

[Options]
ShowStartup=false
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$1

[Geometry]
qtractorMixer\\visible=true

[AutoSave]
Enabled=false
CONFIG
}

wait_for() {
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq "$tenths"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
window_place() {
    xwininfo -name "$1" 2>/dev/null | awk '/Absolute upper-left/ { printf "%s ", $NF } /Map State/ { print $NF }'
}
window_settled() {
    local before after
    before="$(window_place "$1")"
    sleep 0.5
    after="$(window_place "$1")"
    [ "$before" = "$after" ] && [[ "$after" == *IsViewable ]]
}
saves() { grep -c 'Save session:' "$1" 2>/dev/null || true; }
saved_more_than() { [ "$(saves "$1")" -gt "$2" ]; }

start_qtractor() {
    write_config "$2"
    LD_PRELOAD="$preload" qtractor "$1" >"$2.out" 2>&1 &
    qtractor_pid=$!
    wait_for 60 grep -q 'Open session:' "$2" &&
        wait_for 20 xwininfo -name "Mixer — Qtractor"
}

save_session() {
    local before
    before="$(saves "$1")"
    kill -USR1 "$qtractor_pid"
    wait_for 30 saved_more_than "$1" "$before"
}
