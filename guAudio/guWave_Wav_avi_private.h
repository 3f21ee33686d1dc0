// Helpers the AVI sources share among themselves; not part of the
// library's interface.
#ifndef GUWAVE_WAV_AVI_PRIVATE_H
#define GUWAVE_WAV_AVI_PRIVATE_H

#include <stdint.h>
#include <stdio.h>

#include "guWave_Wav_avi.h"
#include "guWave_Wav_private.h"

namespace guavi {

using guwav::readId;
using guwav::readULong;
using guwav::readWord;
using guwav::sameId;
// The ids an OpenDML index chunk carries: "indx" or "ix" and two more.
inline bool isIndexId(const char id[4]) { return sameId(id, "indx") || (id[0] == 'i' && id[1] == 'x'); }
// Seeks forward; false when the seek fails.
bool skip(int64_t size, FILE *fp);
// Releases the stream's standard-index records and their list.
void freeStdIndexList(guAviStreamInfo *s);
// Bytes from the position to the end of the file; 0 when unknown.
int64_t bytesLeft(FILE *fp);

}  // namespace guavi

#endif
