/* The least a safe rewrite of many files does, as the floor the benchmark
 * measures Quolt's many-file runs against: for each file named, read it
 * whole, change every byte, write the result to a new file beside it and
 * rename that over the file. No locks, no checks, no flush.
 *
 *   floor_rewrite FILE...
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int rewrite(const char* path, unsigned char** buffer, size_t* capacity) {
    char beside[4096];
    struct stat info;
    int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0 || fstat(in, &info) != 0) {
        return -1;
    }
    size_t length = (size_t)info.st_size;
    if (length > *capacity) {
        free(*buffer);
        *buffer = malloc(length);
        *capacity = *buffer != NULL ? length : 0;
        if (*buffer == NULL) {
            return -1;
        }
    }
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(in, *buffer + got, length - got);
        if (n <= 0) {
            return -1;
        }
        got += (size_t)n;
    }
    close(in);
    for (size_t i = 0; i < length; ++i) {
        (*buffer)[i] = (unsigned char)((*buffer)[i] + 1);
    }
    if (snprintf(beside, sizeof beside, "%s.floor", path) >= (int)sizeof beside) {
        return -1;
    }
    int out = open(beside, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 || write(out, *buffer, length) != (ssize_t)length || close(out) != 0) {
        return -1;
    }
    return rename(beside, path);
}

int main(int argc, char** argv) {
    unsigned char* buffer = NULL;
    size_t capacity = 0;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (rewrite(argv[i], &buffer, &capacity) != 0) {
            perror(argv[i]);
            status = 1;
        }
    }
    free(buffer);
    return status;
}
