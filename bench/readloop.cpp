// The floor under any total-length walk: the file read once in 64 KiB
// blocks with nothing parsed, so what guhost info costs beyond reading the
// file shows beside it.
//
//   gu_bench_readloop FILE     prints the bytes read
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gu_bench_readloop FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char block[65536];
    long long total = 0;
    for (;;) {
        ssize_t got = read(fd, block, sizeof(block));
        if (got < 0) {
            perror(argv[1]);
            return 1;
        }
        if (got == 0) break;
        total += got;
    }
    close(fd);
    printf("%lld\n", total);
    return 0;
}
