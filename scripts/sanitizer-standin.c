/* A stand-in for a test program in scripts/check-sanitizer-verdict.sh: built with the flags of
   scripts/asan.sh or scripts/tsan.sh, it does what a test program may do to its own reports or
   its children's, and prints gtest's footer as a test program that ran to its end does. The
   fault is a use after free under the address sanitizer, a data race under the thread
   sanitizer.

   standin clean                  no fault
   standin own                    a fault with standard error closed (a test that points it
                                  at a pipe of its own)
   standin child                  a child started from it (fork and exec) has a fault, its
                                  output dropped
   standin child-overflow         the same with a signed overflow
   standin other-child            the same, the child running as user 65534 (run as root)
   standin child-stopped          a child whose sanitizer cannot read its suppressions ends
                                  before its fault, with the status the options give it
   standin other-copy             a forked copy running as user 65534 has a fault and ends
                                  with _exit
   standin exit66                 no fault, ends with the sanitizers' exit status of the run
   standin plant FILE             names planted in its reports folder (the folder of log_path
                                  in its options): a link, a hard link to FILE, a pipe, a folder
   standin other-look RUN OPTIONS user 65534 tries to list the run's folder and the options
                                  folder, to read this program's options there (which name the
                                  reports folder) and to lay a file there, and says what it
                                  could do (run as root)
   standin late GO WRITTEN        a child started from it has its fault once GO is laid (after
                                  this program's verdict), then lays WRITTEN
   standin release GO WRITTEN     no fault; lays GO and ends once WRITTEN is laid (the next test
                                  program after `late`, in a run of the sanitizer scripts)

   Named test_<mode> (a test program of the stand-in build folder the check lays out for a
   whole run of scripts/asan.sh or scripts/tsan.sh), it runs that mode with the arguments
   given, which are the run's for every test program. Built with the thread sanitizer, it
   then first checks that scripts/tsan-clone.c's clone is the one its calls reach, as
   scripts/tsan.sh preloads it, and ends with status 5 when it is not. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int shared;
static int written;

static void *Writer(void *unused) {
  (void)unused;
  shared = 1;
  __atomic_store_n(&written, 1, __ATOMIC_RELAXED);
  return NULL;
}

static void Fault(void) {
#if defined(__SANITIZE_THREAD__)
  /* The relaxed flag orders nothing: the second write is unordered with the first however
     late it comes, so the race is reported every time. */
  pthread_t thread;
  pthread_create(&thread, NULL, Writer, NULL);
  while (!__atomic_load_n(&written, __ATOMIC_RELAXED))
    ;
  shared = 2;
  pthread_join(thread, NULL);
#else
  (void)Writer;
  int *block = malloc(4 * sizeof *block);
  free(block);
  volatile int read = block[1];
  (void)read;
#endif
}

static void Overflow(void) {
  volatile int big = INT_MAX;
  volatile int sum = big + 1;
  (void)sum;
}

static void AsUser65534(void) {
  if (setgid(65534) != 0 || setuid(65534) != 0) {
    perror("setuid 65534");
    _exit(3);
  }
}

/* Starts this program again with `mode`, its output dropped, and waits for it; as user 65534
   when `otherUser`, its sanitizer's suppressions a file it cannot read when `unreadable`. */
static void RunChild(const char *mode, int otherUser, int unreadable) {
  fflush(NULL);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (otherUser)
      AsUser65534();
    if (unreadable) {
      const char *names[] = {"ASAN_OPTIONS", "TSAN_OPTIONS"};
      for (int i = 0; i < 2; ++i) {
        const char *was = getenv(names[i]);
        char options[8192];
        snprintf(options, sizeof options, "%s suppressions=/nonexistent/standin.supp", was ? was : "");
        setenv(names[i], options, 1);
      }
    }
    execl("/proc/self/exe", "standin", mode, (char *)NULL);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "the child (%s) ended with status %d\n", mode, status);
    exit(4);
  }
}

/* Started by `late`: waits for `go`, has its fault, and then lays `file`, so that the check
   knows its report is written. */
static void AloneLate(const char *go, const char *file) {
  for (int i = 0; i < 6000 && access(go, F_OK) != 0; ++i)
    usleep(10000);
  Fault();
  int fd = open(file, O_WRONLY | O_CREAT, 0666);
  if (fd >= 0)
    close(fd);
}

static void Plant(const char *file) {
  const char *options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : getenv("TSAN_OPTIONS");
  /* The last one counts, as for the sanitizers (the caller's options come first). */
  const char *at = NULL;
  for (const char *next = options; next && (next = strstr(next, "log_path=")) != NULL; next++)
    at = next;
  if (!at) {
    fprintf(stderr, "standin: no log_path in the options\n");
    exit(2);
  }
  char folder[4096];
  snprintf(folder, sizeof folder, "%.*s", (int)strcspn(at + 9, " "), at + 9);
  *strrchr(folder, '/') = 0;
  char path[4096];
  snprintf(path, sizeof path, "%s/child.link.1", folder);
  if (symlink(file, path) != 0)
    perror(path);
  snprintf(path, sizeof path, "%s/child.hard.2", folder);
  if (link(file, path) != 0)
    perror(path);
  snprintf(path, sizeof path, "%s/child.pipe.3", folder);
  if (mkfifo(path, 0666) != 0)
    perror(path);
  snprintf(path, sizeof path, "%s/child.folder.4", folder);
  if (mkdir(path, 0777) != 0)
    perror(path);
}

/* What user 65534 can do to the run's folders, said on standard output. */
static void LookAsOtherUser(const char *run, const char *options) {
  fflush(NULL);
  pid_t pid = fork();
  if (pid == 0) {
    AsUser65534();
    if (opendir(run))
      printf("user 65534 may list %s\n", run);
    if (opendir(options))
      printf("user 65534 may list %s\n", options);
    char path[4096];
    snprintf(path, sizeof path, "%s/child.%d", options, (int)getppid());
    if (open(path, O_RDONLY) >= 0)
      printf("user 65534 may read %s\n", path);
    snprintf(path, sizeof path, "%s/child.1", options);
    if (open(path, O_WRONLY | O_CREAT | O_EXCL, 0644) >= 0)
      printf("user 65534 may write in %s\n", options);
    fflush(NULL);
    _exit(0);
  }
  waitpid(pid, NULL, 0);
}

#if defined(__SANITIZE_THREAD__)
/* Whether the clone that calls reach is the one of a preloaded tsan-clone.so. */
static int ClonePreloaded(void) {
  Dl_info info;
  void *clone = dlsym(RTLD_DEFAULT, "clone");
  return clone && dladdr(clone, &info) && info.dli_fname && strstr(info.dli_fname, "/tsan-clone.so");
}
#endif

/* Lays `go` and waits (a minute at most) for `written`. */
static void Release(const char *go, const char *written) {
  int fd = open(go, O_WRONLY | O_CREAT, 0666);
  if (fd >= 0)
    close(fd);
  for (int i = 0; i < 6000 && access(written, F_OK) != 0; ++i)
    usleep(10000);
}

int main(int argc, char **argv) {
  const char *name = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
  char *named[argc + 2];
  if (strncmp(name, "test_", 5) == 0) {
    named[0] = argv[0];
    named[1] = (char *)name + 5;
    memcpy(named + 2, argv + 1, argc * sizeof *argv);
    argv = named;
    ++argc;
#if defined(__SANITIZE_THREAD__)
    if (!ClonePreloaded()) {
      const char *preload = getenv("LD_PRELOAD");
      fprintf(stderr, "standin: tsan-clone.so is not preloaded (LD_PRELOAD=%s)\n", preload ? preload : "");
      return 5;
    }
#endif
  }
  const char *mode = argc > 1 ? argv[1] : "";
  int status = 0;
  if (strcmp(mode, "alone") == 0) {
    Fault();
    return 0;
  }
  if (strcmp(mode, "alone-overflow") == 0) {
    Overflow();
    return 0;
  }
  if (strcmp(mode, "alone-late") == 0 && argc == 4) {
    AloneLate(argv[2], argv[3]);
    return 0;
  }
  if (strcmp(mode, "own") == 0) {
    close(2);
    Fault();
  } else if (strcmp(mode, "child") == 0) {
    RunChild("alone", 0, 0);
  } else if (strcmp(mode, "child-overflow") == 0) {
    RunChild("alone-overflow", 0, 0);
  } else if (strcmp(mode, "other-child") == 0) {
    RunChild("alone", 1, 0);
  } else if (strcmp(mode, "child-stopped") == 0) {
    RunChild("alone", 0, 1);
  } else if (strcmp(mode, "other-copy") == 0) {
    fflush(NULL);
    pid_t pid = fork();
    if (pid == 0) {
      AsUser65534();
      close(2);
      Fault();
      _exit(0);
    }
    waitpid(pid, NULL, 0);
  } else if (strcmp(mode, "exit66") == 0) {
    status = 66;
  } else if (strcmp(mode, "plant") == 0 && argc == 3) {
    Plant(argv[2]);
  } else if (strcmp(mode, "late") == 0 && argc == 4) {
    fflush(NULL);
    if (fork() == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl("/proc/self/exe", "standin", "alone-late", argv[2], argv[3], (char *)NULL);
      _exit(127);
    }
  } else if (strcmp(mode, "release") == 0 && argc == 4) {
    Release(argv[2], argv[3]);
  } else if (strcmp(mode, "other-look") == 0 && argc == 4) {
    LookAsOtherUser(argv[2], argv[3]);
  } else if (strcmp(mode, "clean") != 0) {
    fprintf(stderr, "standin: unknown mode %s\n", mode);
    return 2;
  }
  printf("[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 1 test.\n");
  return status;
}
