// Helpers the ID3v2 sources share among themselves; not part of the
// library's interface.
#ifndef GUID3_PRIVATE_H
#define GUID3_PRIVATE_H

namespace guid3 {

// Bytes that a 2.3 or 2.4 frame's flag byte adds after its header (they
// count inside the frame size); 0 for 2.2 and for unknown versions.
long flagExtraSize(int version, unsigned char flag2);

// Whether a frame's 4-byte id is the id given (a 2.2 id held as "TT2 "
// or "TT2\0" is "TT2").
bool typeMatches(const char *frame_type, const char *id);

// Whether type is a frame id of the version: its 3 (2.2) or 4 bytes are
// A-Z or 0-9.  Other ids are damaged: such frames are held as bytes.
bool isFrameId(int version, const char *type);

}  // namespace guid3

#endif
