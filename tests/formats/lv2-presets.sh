# shellcheck shell=bash
# What an LV2 bundle of ours says, read with sordi, for the checks that source this:
#
#   lv2_preset_values BUNDLE LABEL  "Name value" for each control that the preset of that label in
#                                   presets.ttl sets, by its parameter name (spaces as _); BUNDLE may
#                                   be a preset's own file (a host's user preset) instead
#   lv2_port_index BUNDLE SYMBOL    the index of the port of that symbol in dsp.ttl
#   lv2_port_range BUNDLE SYMBOL    its minimum and maximum
# and writes hand-edited copies of presets.ttl (lv2_edit_presets, lv2_cut_presets below).

lv2_preset_values() {
    local file="$1"
    [ -f "$file" ] || file="$1/presets.ttl"
    sordi "$file" | awk -v label="\"$2\"" -v plabel='<http://www.w3.org/2000/01/rdf-schema#label>' \
        -v port='<http://lv2plug.in/ns/lv2core#port>' -v sym='<http://lv2plug.in/ns/lv2core#symbol>' \
        -v val='<http://lv2plug.in/ns/ext/presets#value>' '
        { object = $3; for (i = 4; i < NF; i++) object = object " " $i }
        $2 == plabel && object == label { preset = $1 }
        $2 == port { owner[$3] = $1 }
        $2 == sym { gsub(/"/, "", $3); symbol[$1] = $3 }
        $2 == val { sub(/^"/, "", $3); sub(/".*/, "", $3); value[$1] = $3 }
        END {
            names["ratio"] = "Ratio"; names["threshold"] = "Threshold"; names["attack"] = "Attack"
            names["release"] = "Release"; names["makeup"] = "Makeup_Gain"
            names["bypass"] = "Bypass"; names["sidechain"] = "Sidechain"
            for (n in owner) if (owner[n] == preset && symbol[n] in names) print names[symbol[n]], value[n]
        }'
}

lv2_port_index() {
    sordi "$1/dsp.ttl" | awk -v s="\"$2\"" -v sym='<http://lv2plug.in/ns/lv2core#symbol>' \
        -v idx='<http://lv2plug.in/ns/lv2core#index>' '
        $2 == sym && $3 == s { port = $1 }
        $2 == idx { sub(/^"/, "", $3); sub(/".*/, "", $3); index_of[$1] = $3 }
        END { if (port != "") print index_of[port] }'
}

# lv2_edit_presets IN OUT EDIT...: writes presets.ttl IN as OUT with each EDIT made, as a person
# editing the file by hand would: EDIT is SLUG:SYMBOL=VALUE (the preset whose URI ends in #SLUG, its
# port of that symbol) and puts VALUE, Turtle as it stands (1e30, "loud"), for the value; an empty
# VALUE removes the value, leaving the port without one. The file is laid out as the build writes it:
# a preset's URI at the start of a line, each port's symbol and value on lines of their own.
lv2_edit_presets() {
    local in="$1" out="$2"
    shift 2
    awk -v edits="$(printf '%s\n' "$@")" '
        BEGIN {
            n = split(edits, e, "\n")
            for (i = 1; i <= n; i++) if ((at = index(e[i], "=")) > 0) want[substr(e[i], 1, at - 1)] = substr(e[i], at + 1)
        }
        /^<[^>]*#[^>]*>/ { preset = $0; sub(/^<[^#]*#/, "", preset); sub(/>.*/, "", preset) }
        /lv2:symbol "/ { symbol = $0; sub(/.*lv2:symbol "/, "", symbol); sub(/".*/, "", symbol) }
        /pset:value / && ((preset ":" symbol) in want) {
            if (want[preset ":" symbol] == "") next
            sub(/pset:value .*/, "pset:value " want[preset ":" symbol])
        }
        { print }' "$in" >"$out"
}

# lv2_cut_presets IN OUT SLUG SYMBOL: writes presets.ttl IN as OUT cut off in the middle of a
# statement: after the preset SLUG's port SYMBOL, within its value's number.
lv2_cut_presets() {
    awk -v slug="$3" -v sym="$4" '
        /^<[^>]*#[^>]*>/ { preset = $0; sub(/^<[^#]*#/, "", preset); sub(/>.*/, "", preset) }
        /lv2:symbol "/ { symbol = $0; sub(/.*lv2:symbol "/, "", symbol); sub(/".*/, "", symbol) }
        /pset:value / && preset == slug && symbol == sym { printf "%s", substr($0, 1, length($0) - 2); exit }
        { print }' "$1" >"$2"
}

# lv2_port_range BUNDLE SYMBOL: "MINIMUM MAXIMUM" of the port of that symbol in dsp.ttl.
lv2_port_range() {
    sordi "$1/dsp.ttl" | awk -v s="\"$2\"" -v sym='<http://lv2plug.in/ns/lv2core#symbol>' \
        -v lo='<http://lv2plug.in/ns/lv2core#minimum>' -v hi='<http://lv2plug.in/ns/lv2core#maximum>' '
        $2 == sym && $3 == s { port = $1 }
        $2 == lo || $2 == hi { v = $3; sub(/^"/, "", v); sub(/".*/, "", v); if ($2 == lo) low[$1] = v; else high[$1] = v }
        END { if (port != "") print low[port], high[port] }'
}
