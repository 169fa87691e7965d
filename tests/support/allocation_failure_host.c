/* A C host that loads the library with dlopen, as a C or Python host does
 * (so the library and the C++ run-time it brings are loaded late, with their
 * thread-local storage allocated on first use per thread), and reads from a
 * module of its own on loopback. Every read is the first of a fresh thread,
 * and the Nth allocation of that thread fails (or the Nth and every later
 * one), for every N up to the number of allocations one read makes. The
 * process's malloc, calloc, realloc and free are those of the counting core
 * (allocation_counting.c, built for this program without --wrap), so the
 * library's allocations, the C++ run-time's and the dynamic loader's all
 * come there.
 *
 *   allocation_failure_host LIBRARY REPLY RESULTS
 *
 * REPLY is a file of the reply's bytes, or "-" for a module that refuses the
 * connection. RESULTS gets one line per read: "<from> <n> <rc> <count>
 * <failed> <live> <value>", from 1 when every allocation from the nth on
 * failed, 0 for the nth alone (n 0: the read without a failure), count the
 * allocations the read asked for, failed those made to fail, live the blocks
 * allocated during the read and still allocated at its end, value the 8
 * bytes of pValue in hex. */
#define _GNU_SOURCE
#include "support/allocation_counting.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

/* ---- The module: answers every connection with the reply. ---- */

static char* reply;
static size_t replySize;
static int listener = -1;

static void* serve(void* unused) {
    (void)unused;
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0)
            return NULL;
        /* The request is complete with its envelope's end tag. */
        char request[65536];
        size_t used = 0;
        for (;;) {
            ssize_t n = recv(fd, request + used, sizeof request - 1 - used, 0);
            if (n <= 0)
                break;
            used += (size_t)n;
            request[used] = '\0';
            if (strstr(request, "</SOAP-ENV:Envelope>") || used == sizeof request - 1)
                break;
        }
        for (size_t sent = 0; sent < replySize;) {
            ssize_t n = send(fd, reply + sent, replySize - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += (size_t)n;
        }
        close(fd);
    }
}

/* A loopback port: the module's, or one on which nothing listens. */
static unsigned openPort(int listen_) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 ||
        getsockname(fd, (struct sockaddr*)&addr, &length) != 0 || (listen_ && listen(fd, 16) != 0)) {
        perror("loopback port");
        exit(2);
    }
    if (listen_)
        listener = fd;
    else
        close(fd);
    return ntohs(addr.sin_port);
}

/* ---- The reads. ---- */

typedef int (*ReadFunction)(const char*, const char*, char*, int);

struct Read {
    ReadFunction read;
    const char* host;
    unsigned long failAt;
    int andAfter;
    int rc;
    unsigned long count, failed;
    size_t live;
    unsigned char value[8];
};

static void* readOnThread(void* arg) {
    struct Read* r = arg;
    memset(r->value, 0xAA, sizeof r->value);
    const struct kavorm_allocation_plan plan = {r->failAt, r->andAfter, -1};
    kavorm_allocations_arm(&plan);
    r->rc = r->read(r->host, "ab", (char*)r->value, (int)sizeof r->value);
    const struct kavorm_allocation_tally tally = kavorm_allocations_disarm();
    r->count = tally.count;
    r->failed = tally.failed;
    r->live = tally.live;
    return NULL;
}

static void readOnce(struct Read* r) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, readOnThread, r) != 0 || pthread_join(thread, NULL) != 0) {
        fprintf(stderr, "no thread\n");
        exit(2);
    }
}

static void report(FILE* out, int from, unsigned long n, const struct Read* r) {
    fprintf(out, "%d %lu %d %lu %lu %zu ", from, n, r->rc, r->count, r->failed, r->live);
    for (size_t i = 0; i < sizeof r->value; ++i)
        fprintf(out, "%02x", r->value[i]);
    fputc('\n', out);
    fflush(out);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s LIBRARY REPLY RESULTS\n", argv[0]);
        return 2;
    }
    /* The library's diagnostic lines go out unbuffered: no stdio buffer is
     * allocated during a counted read. */
    setvbuf(stdout, NULL, _IONBF, 0);
    FILE* results = fopen(argv[3], "w");
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    ReadFunction read = NULL;
    if (library)
        *(void**)&read = dlsym(library, "kavormcommonprivateGetConfigurationValue"); /* as POSIX shows it */
    if (!results || !read) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    char host[64];
    if (strcmp(argv[2], "-") == 0) {
        snprintf(host, sizeof host, "127.0.0.1:%u", openPort(0));
    } else {
        FILE* in = fopen(argv[2], "rb");
        if (!in || fseek(in, 0, SEEK_END) != 0 || (replySize = (size_t)ftell(in), fseek(in, 0, SEEK_SET)) != 0 ||
            !(reply = __libc_malloc(replySize + 1)) || fread(reply, 1, replySize, in) != replySize) {
            fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        fclose(in);
        snprintf(host, sizeof host, "127.0.0.1:%u", openPort(1));
        pthread_t server;
        if (pthread_create(&server, NULL, serve, NULL) != 0)
            return 2;
        pthread_detach(server);
    }
    /* What the process allocates once (stdio, the resolver) is done before
     * counting, on a thread of its own. */
    struct Read first = {read, host, 0, 0, 0, 0, 0, 0, {0}};
    readOnce(&first);
    struct Read normal = first;
    readOnce(&normal);
    report(results, 0, 0, &normal);
    for (int from = 0; from <= 1; ++from) {
        for (unsigned long n = 1; n <= normal.count; ++n) {
            struct Read r = {read, host, n, from, 0, 0, 0, 0, {0}};
            readOnce(&r);
            report(results, from, n, &r);
        }
    }
    fclose(results);
    return 0;
}
