#!/usr/bin/python3
"""mutagen's side of the song-info tests.

  songinfo_peers.py read PATH                 the ID3v2 frames and the ID3v1 tag of the
                                              last 128 bytes, one KEY<TAB>VALUE line each
  songinfo_peers.py tag PATH VERSION SPEC     tags PATH: VERSION 3 or 4 (ID3v2), 1 (ID3v1
                                              alone); SPEC is JSON {"FRAME": text or
                                              [encoding, text] or [encoding, desc, text]}
"""
import json
import sys

from mutagen.id3 import ID3, COMM, Frames, ParseID3v1, ID3NoHeaderError


def read(path):
    """One "KEY<TAB>VALUE" line each: "version", every ID3v2 frame by its
    mutagen key (and KEY.enc, its encoding), and v1.ID of the ID3v1 tag."""
    lines = []
    try:
        tags = ID3(path)
        if tags.version[0] == 2:
            lines.append(("version", "%d.%d" % tags.version[:2]))
            for key, frame in tags.items():
                if key.startswith("COMM"):
                    key = "COMM:" + frame.desc
                lines.append((key, "/".join(str(t) for t in getattr(frame, "text", []))))
                if hasattr(frame, "encoding"):
                    lines.append((key + ".enc", str(int(frame.encoding))))
    except ID3NoHeaderError:
        pass
    with open(path, "rb") as f:
        f.seek(-128, 2)
        v1 = ParseID3v1(f.read(128))
    for k, v in (v1 or {}).items():
        lines.append(("v1." + k, "/".join(str(t) for t in v.text)))
    sys.stdout.buffer.write("".join("%s\t%s\n" % kv for kv in lines).encode("utf-8"))


def tag(path, version, spec):
    tags = ID3()
    for fid, value in spec.items():
        name = fid.split(":")[0]
        if not isinstance(value, list):
            value = [1, value]
        if name == "COMM":
            enc, desc, text = value if len(value) == 3 else (value[0], "", value[1])
            tags.add(COMM(encoding=enc, lang="eng", desc=desc, text=[text]))
        else:
            tags.add(Frames[name](encoding=value[0], text=[value[-1]]))
    if version == 1:
        tags.save(path, v1=2, v2_version=3)
        ID3(path).delete(path, delete_v1=False, delete_v2=True)
    else:
        tags.save(path, v1=1, v2_version=version)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        tag(sys.argv[2], int(sys.argv[3]), json.loads(sys.argv[4]))
