// Readers the RIFF sources (WAV header, LIST/INFO, AVI) share among
// themselves; not part of the library's interface.
#ifndef GUWAVE_WAV_PRIVATE_H
#define GUWAVE_WAV_PRIVATE_H

#include <stdio.h>
#include <string.h>

#include "guBase.h"
#include "guWave_Wav.h"

namespace guwav {

inline bool sameId(const char id[4], const char *name) { return memcmp(id, name, 4) == 0; }
inline bool readId(char id[4], FILE *fp) { return fread(id, 1, 4, fp) == 4; }
// Little-endian fields, as RIFF stores them.
inline bool readWord(unsigned short *value, FILE *fp) { return guFReadWORD(value, 1, fp) == 1; }
inline bool readULong(unsigned long *value, FILE *fp) { return guFReadULONG(value, 1, fp) == 1; }

// Called for each chunk the header walk passes over on its way to "fmt "
// and "data", with the stream at the chunk's body; returns the bytes of the
// body it read, at most size (the walk passes over the rest and the pad).
using PassedChunk = unsigned long (*)(const char id[4], unsigned long size, FILE *fp, void *context);

// readWavHeader, showing every chunk it passes to passed.
long readWavHeaderPassing(guWavHeader *header, FILE *fp, int strict, PassedChunk passed, void *context);

}  // namespace guwav

#endif
