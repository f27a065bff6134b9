# shellcheck shell=bash
# What an LV2 bundle of ours says, read with sordi, for the checks that source this:
#
#   lv2_preset_values BUNDLE LABEL  "Name value" for each control that the preset of that label in
#                                   presets.ttl sets, by its parameter name (spaces as _); BUNDLE may
#                                   be a preset's own file (a host's user preset) instead
#   lv2_port_index BUNDLE SYMBOL    the index of the port of that symbol in dsp.ttl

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
