// Helpers the ID3v2 sources share among themselves; not part of the
// library's interface.
#ifndef GUID3_PRIVATE_H
#define GUID3_PRIVATE_H

namespace guid3 {

// Bytes that a 2.3 or 2.4 frame's flag byte adds after its header (they
// count inside the frame size); 0 for 2.2 and for unknown versions.
long flagExtraSize(int version, unsigned char flag2);

}  // namespace guid3

#endif
