// libFuzzer target: any bytes as an AVI file through the header and
// stream readers and the index assembly, then a seek to every standard-
// index entry.  No index may hold more entries than the file has bytes for.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "guBase.h"
#include "guMemory.h"
#include "guWave_Wav_avi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *fp = fmemopen((void *)data, size, "rb");
    if (fp == nullptr) return 0;
    guAviHeader header;
    memset(&header, 0, sizeof header);
    if (guReadAviHeader(&header, fp) == 88) {
        guAviStreamInfo *streams = guReadAviStreamInfos(&header, fp);
        if (streams != nullptr) {
            guAviOldIndex old_index;
            memset(&old_index, 0, sizeof old_index);
            long total = guReadAviStdIndex(&header, streams, &old_index, fp);
            // Every entry was read from 8 bytes or more of the file.
            if (total < 0 || (uint64_t)total * 8 > size) abort();
            long seen = 0;
            for (unsigned long i = 0; i < header.dwStreams; i++) {
                for (unsigned long k = 0; k < streams[i].num_std_index; k++) {
                    guAviIndexChunk *r = &streams[i].std_index_list[k];
                    for (unsigned long e = 0; e < r->nEntriesInUse; e++, seen++) guSeekAviChunkByStdIndex(r, (long)e, fp);
                    if (guSeekAviChunkByStdIndex(r, (long)r->nEntriesInUse, fp) != -1) abort();
                }
            }
            if (seen != total) abort();
            if (old_index.aIndex != nullptr) _xguFree(old_index.aIndex);
            guFreeAviStreamInfos(&header, streams);
        }
    }
    fclose(fp);
    return 0;
}
