/* Preloaded into every program of the thread sanitizer's run (scripts/tsan.sh builds it and
   sets LD_PRELOAD): a child process started with clone(CLONE_VM | CLONE_VFORK) gets a copy
   of the parent's memory instead of sharing it until it execs.

   Qt's QProcess (Qt 6.4, through forkfd) starts every child that way. The sanitizer's clone
   interceptor runs its after-fork code in the child, which then still shares the parent's
   memory: it resets the sanitizer's state of the thread that started the child, in the
   parent, and since the parent runs other threads it turns on "ignore every access and every
   lock" for that thread for good. From then on the thread's races are not seen and its
   mutex hand-overs look unordered to the other threads (a race on the main thread: 1
   report without a child start, 0 after one; a correct hand-over under a mutex reported
   as a race).

   Without CLONE_VM the child works on a copy, as after fork(): the sanitizer's after-fork
   code changes the copy only. CLONE_VFORK stays (the parent still waits until the child has
   exec'd or failed), and so does CLONE_PIDFD (the parent still gets the child's pidfd), so
   QProcess sees the child start and end as it would otherwise; a child that fails to start
   reports it through QProcess's own pipe, not through shared memory. Threads are started
   with CLONE_THREAD and are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneCall)(int (*)(void *), void *, int, void *, ...);

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) {
  /* The next definition: the sanitizer's interceptor, or the C library's in a program that
     is not built with the sanitizer (a shell a test starts). */
  static CloneCall next;
  if (!next) next = (CloneCall)dlsym(RTLD_NEXT, "clone");
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  va_list rest;
  va_start(rest, arg);
  pid_t *parent_tid = va_arg(rest, pid_t *);
  void *tls = va_arg(rest, void *);
  pid_t *child_tid = va_arg(rest, pid_t *);
  va_end(rest);
  if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD)) flags &= ~CLONE_VM;
  return next(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
