// A length-only peer of guhost info: libmpg123 opens the file with its own
// reader and walks every frame header (mpg123_scan) for the exact length,
// decoding nothing.
//
//   gu_mpg123_scan FILE        prints the length in samples per channel
#include <mpg123.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gu_mpg123_scan FILE\n");
        return 2;
    }
    if (mpg123_init() != MPG123_OK) return 1;
    int err = MPG123_OK;
    mpg123_handle *mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) {
        fprintf(stderr, "gu_mpg123_scan: %s\n", mpg123_plain_strerror(err));
        return 1;
    }
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0.0);
    int status = 1;
    if (mpg123_open(mh, argv[1]) == MPG123_OK && mpg123_scan(mh) == MPG123_OK) {
        off_t length = mpg123_length(mh);
        if (length >= 0) {
            printf("%lld\n", (long long)length);
            status = 0;
        }
    }
    if (status != 0) fprintf(stderr, "gu_mpg123_scan: %s: %s\n", argv[1], mpg123_strerror(mh));
    mpg123_close(mh);
    mpg123_delete(mh);
    return status;
}
