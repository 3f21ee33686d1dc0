// Helpers the ID3v2 sources share among themselves; not part of the
// library's interface.
#ifndef GUID3_PRIVATE_H
#define GUID3_PRIVATE_H

#include <stdio.h>

#include "guChunk.h"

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

// Bytes from the current position to the end of a stream that can be
// positioned; -1 when it cannot tell (a pipe).
long bytesLeft(FILE *fp);

// Reads the length bytes of a frame body that follow in fp into a new block
// of length + 2 bytes, two zero bytes after them, and stores it in *block
// (also when the read fails: the frame owns it).  While guReadID3Header
// parses a tag from its buffer, the body it picked to take that buffer is
// not copied: its bytes are passed over, *block stays NULL, and the tag
// reader hands the buffer over, those bytes moved to its front, when the
// parse is done.  Gives 0 when the bytes cannot be read.
int readBodyBytes(guChunk *frame, unsigned char **block, long length, FILE *fp);

}  // namespace guid3

#endif
