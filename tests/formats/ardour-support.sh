# shellcheck shell=bash disable=SC2154
# Shared by the Ardour checks (sourced). They set build_dir (the build tree) and home (an empty folder
# of the check's own, the HOME Ardour runs with) before calling these.

# Installs the build for this user into $home (scripts/install-user, with no folder taken from the
# environment) and gives Ardour the export format the session scripts ask for: float WAV without
# normalising or dither, as Ardour's own "BWAV 32float Export" format.
ardour_install() {
    env -u VST_DIR -u VST3_DIR -u LV2_DIR -u BIN_DIR -u XDG_DATA_HOME HOME="$home" BUILD_DIR="$build_dir" \
        "$(dirname "${BASH_SOURCE[0]}")/../../scripts/install-user" >/dev/null
    mkdir -p "$home/.config/ardour7/export"
    cat >"$home/.config/ardour7/export/check.preset" <<'PRESET'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6a1f0c52-3d2e-4b8a-9f51-0d6c2b7e8a13" name="Float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
  </ExportFilename>
</ExportPreset>
PRESET
}

# ardour_rms FILE: prints the RMS level (dBFS, two decimals) of a float WAV file, of all its channels
# together, as dovrik-render measures its input.
ardour_rms() {
    "$build_dir/tools/dovrik-render" --bypass --json "$1" "$1.rms.wav" |
        sed -n 's/.*"in":{[^}]*"rmsDbfs":\(-\?[0-9][0-9.e+-]*\).*/\1/p' | awk '{ printf "%.2f\n", $1 }'
    rm -f "$1.rms.wav"
}

# ardour_export SESSION_DIR SCRIPT [ARG...]: runs the session script SCRIPT in headless Ardour as
#   ardour7-lua SCRIPT SESSION_DIR ARG...
# and prints what it printed. A run counts when it printed EXPORTED and wrote
# SESSION_DIR/out/export.wav: Ardour sometimes aborts with heap corruption while it shuts down, after
# the export (freeing the export's channels as the session goes), and now and then before it; a run
# that did not get that far is retried up to five times. Its output is line-buffered, or an abort
# would take the last lines it printed with it. Now and then it hangs while it shuts down instead
# (until the two-minute timeout): once it has printed EXPORTED, its export is written, and it has ten
# seconds to end before it is ended.
ardour_export() {
    local dir="$1" script="$2" log="$1.log" attempt pid deadline status
    shift 2
    for attempt in 1 2 3 4 5; do
        rm -rf "$dir"
        : >"$log"
        (cd "$home" && HOME="$home" exec timeout -k 5 120 stdbuf -oL ardour7-lua "$script" "$dir" "$@") \
            >"$log" 2>&1 &
        pid=$!
        deadline=
        while kill -0 "$pid" 2>/dev/null; do
            if [ -z "$deadline" ] && grep -q '^EXPORTED' "$log"; then
                deadline=$((SECONDS + 10))
            elif [ -n "$deadline" ] && [ "$SECONDS" -ge "$deadline" ]; then
                echo "$(basename "$0"): Ardour had not ended 10 s after exporting ${dir##*/}: ended" >&2
                kill "$pid" 2>/dev/null || true
                break
            fi
            sleep 0.1
        done
        status=0
        wait "$pid" || status=$?
        if grep -q '^EXPORTED' "$log" && [ -s "$dir/out/export.wav" ]; then
            cat "$log"
            return 0
        fi
        echo "$(basename "$0"): attempt $attempt for ${dir##*/} failed (exit status $status):" \
            "$(grep -v "^\[ERROR\]: Ignored format '.*': encoder is not available" "$log" | tail -3)" >&2
    done
    cat "$log"
    return 1
}

# ardour_vst3_scan BUNDLE...: indexes the VST3 bundles (absolute paths) into the scan cache in $home
# with Ardour's own scanner, as its "Discover New/Updated" does: headless Ardour lists VST3 plug-ins
# from that cache only. Ardour takes an entry only for the bundle path it finds (the entry's file is
# named after the module's path as the scanner was given it) and not when the module is newer than
# the entry: the scanner dates the entry to the whole second, before the sub-second time of a
# module installed within the same second, so the modules are dated a minute back first. Status 1
# if the scanner fails.
ardour_vst3_scan() {
    local libs bundle
    # Ardour's own programs are where its Lua interpreter is, and need its libraries.
    libs=$(sed -n 's|^exec \(.*\)/luasession.*|\1|p' "$(command -v ardour7-lua)")
    for bundle in "$@"; do
        find "$bundle" -name '*.so' -exec touch -d '-1 minute' {} +
        LD_LIBRARY_PATH="$libs" HOME="$home" timeout 60 "$libs/ardour-vst3-scanner" -q -f "$bundle" || return 1
    done
}
