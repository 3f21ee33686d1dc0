#!/usr/bin/python3
"""Independent ID3v2 reader and writer for the tag tests, over mutagen.

  id3_mutagen.py write PATH VERSION SPEC.json   writes a tag (2.3 or 2.4)
  id3_mutagen.py dump PATH                      prints the frames as JSON
"""
import json
import sys

from mutagen.id3 import ID3, APIC, COMM, Frames, TXXX


def write(path, version, spec):
    tags = ID3()
    for f in spec["frames"]:
        fid, enc = f["id"], f.get("encoding", 0)
        if fid == "COMM":
            tags.add(COMM(encoding=enc, lang=f["lang"], desc=f["desc"], text=[f["text"]]))
        elif fid == "TXXX":
            tags.add(TXXX(encoding=enc, desc=f["desc"], text=[f["text"]]))
        elif fid == "APIC":
            tags.add(APIC(encoding=enc, mime=f["mime"], type=f["type"], desc=f["desc"],
                          data=bytes.fromhex(f["data"])))
        else:
            tags.add(Frames[fid](encoding=enc, text=[f["text"]]))
    padding = spec.get("padding", 0)
    open(path, "ab").close()
    tags.save(path, v2_version=version, padding=lambda info: padding)


def line(frame):
    """One frame in the form the C++ side prints it (tests/support/guID3Support.cpp)."""
    parts = [frame.FrameID]
    if hasattr(frame, "encoding"):
        parts.append("enc=%d" % int(frame.encoding))
    if hasattr(frame, "lang"):
        parts.append("lang=" + frame.lang)
    if hasattr(frame, "mime"):
        parts.append("mime=" + frame.mime)
    if hasattr(frame, "type"):
        parts.append("type=%d" % int(frame.type))
    if hasattr(frame, "desc"):
        parts.append("desc=" + frame.desc)
    if hasattr(frame, "text"):
        parts.append("text=" + "|".join(str(t) for t in frame.text))
    if hasattr(frame, "data"):
        parts.append("data=" + frame.data.hex())
    return " ".join(parts)


def dump(path):
    tags = ID3(path, translate=False)
    print("version=2.%d" % tags.version[1])
    for text in sorted(line(f) for f in tags.values()):
        print(text)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), json.load(open(sys.argv[4])))
    else:
        dump(sys.argv[2])
