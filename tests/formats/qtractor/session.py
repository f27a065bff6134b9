#!/usr/bin/env python3
"""Reads and writes the parts of a Qtractor session file that check-qtractor looks at.

  session.py write KIND SESSION PLUGIN [NAME=VALUE ...]
      A session with one audio track ("Audio 1", monitored) holding the plug-in (the .clap file, or
      the LV2 URI): KIND is CLAP or LV2.
      CLAP: the values go into the plug-in's saved-state chunk (Qtractor hands CLAP plug-ins their
      state, not the parameter list of a hand-written session). LV2: they go into the parameter list,
      by port index (NAME=INDEX:VALUE), as Qtractor itself saves them.
  session.py read SESSION
      One line per parameter of the first plug-in ("param NAME VALUE"), for a CLAP plug-in one per
      attribute of its saved state ("state NAME VALUE"), and the name of the preset Qtractor shows
      for it, if any ("preset NAME", the rest of the line).
"""

import base64
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

# The plug-in's saved-state chunk: the VST 2.4 build's, "VC2!", the text's length, the text, a NUL.
STATE_DEFAULTS = [("version", "1"), ("ratio", "2.0"), ("threshold", "-20.0"), ("attack", "50.14799880981445"),
                  ("release", "100.2369995117188"), ("makeup", "0.0"), ("bypass", "0")]


def clap_state(values):
    attributes = " ".join('%s="%s"' % (name, values.get(name, default)) for name, default in STATE_DEFAULTS)
    text = ('<?xml version="1.0" encoding="UTF-8"?> <DovrikCompressorState %s/>' % attributes).encode()
    chunk = b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"
    # Qtractor keeps it as Qt's qCompress does: the length big-endian, then the zlib stream.
    return base64.b64encode(struct.pack(">I", len(chunk)) + zlib.compress(chunk)).decode()


def write(kind, path, target, values):
    if kind == "CLAP":
        body = ('     <configs>\n      <config key="state">%s</config>\n     </configs>\n'
                % clap_state(dict(v.split("=", 1) for v in values)))
    else:
        params = []
        for value in values:
            name, rest = value.split("=", 1)
            index, number = rest.split(":", 1)
            params.append('      <param index="%s" name="%s">%s</param>\n' % (index, name, number))
        body = "     <params>\n%s     </params>\n" % "".join(params)
    with open(path, "w", encoding="utf-8") as out:
        out.write("""<!DOCTYPE qtractorSession>
<session name="check" version="Qtractor 0.9.31">
 <properties>
  <sample-rate>48000</sample-rate>
 </properties>
 <tracks>
  <track name="Audio 1" type="audio">
   <state>
    <monitor>1</monitor>
   </state>
   <plugins>
    <plugin type="%s">
     <filename>%s</filename>
     <index>0</index>
     <activated>1</activated>
%s    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
""" % (kind, target, body))


def read(path):
    plugin = ElementTree.parse(path).getroot().find("./tracks/track/plugins/plugin")
    if plugin is None:
        print("no plug-in in the session")
        return 1
    preset = plugin.findtext("preset")
    if preset:
        print("preset %s" % preset)
    for param in plugin.findall("./params/param"):
        print("param %s %s" % (param.get("name").replace(" ", "_"), param.text))
    for config in plugin.findall("./configs/config"):
        if config.get("key") != "state":
            continue
        data = base64.b64decode("".join(config.text.split()))
        chunk = zlib.decompress(data[4:])
        if chunk[:4] != b"VC2!":
            print("state unreadable")
            continue
        length = struct.unpack("<I", chunk[4:8])[0]
        state = ElementTree.fromstring(chunk[8:8 + length])
        for name, value in state.attrib.items():
            print("state %s %s" % (name, value))
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "write":
        write(argv[2], argv[3], argv[4], argv[5:])
        return 0
    if len(argv) == 3 and argv[1] == "read":
        return read(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
