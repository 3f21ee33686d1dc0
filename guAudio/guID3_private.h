// Helpers the ID3v2 sources share among themselves; not part of the
// library's interface.
#ifndef GUID3_PRIVATE_H
#define GUID3_PRIVATE_H

namespace guid3 {

// Bytes that a 2.3 or 2.4 frame's flag byte adds after its header (they
// count inside the frame size); 0 for 2.2 and for unknown versions.
long flagExtraSize(int version, unsigned char flag2);

// A frame id made ready once for comparing with many frames' 4-byte ids
// (a look-up along a tag's whole frame list): matches() is whether a
// frame's id is this one (a 2.2 id held as "TT2 " or "TT2\0" is "TT2").
struct FrameId {
    char id[4];
    int length; // bytes of id that count; above 4 (or no id): no frame matches
    explicit FrameId(const char *id);
    bool matches(const char *frame_type) const;
};

// Whether type is a frame id of the version: its 3 (2.2) or 4 bytes are
// A-Z or 0-9.  Other ids are damaged: such frames are held as bytes.
bool isFrameId(int version, const char *type);

}  // namespace guid3

#endif
