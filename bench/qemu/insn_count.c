/* A QEMU TCG plugin that counts the guest instructions a program executes, all its threads
 * together, for bench/board_cost. Built by that script against the plugin API header of the
 * machine's own qemu-user (Debian's source package of it), and loaded with
 *
 *   qemu-arm -cpu arm1176 -plugin insn_count.so,out=FILE[,period=MS][,ranges=FILE][,mark=ADDR]...
 *
 * Each translated block adds its length to a counter of the thread that runs it when it starts
 * (a helper call, no lock), so the count is exact but for a block left half-way by a fault; the
 * daemon runs near its real speed under it, where a log line per instruction would slow it down
 * a hundredfold.
 *
 *   out=FILE     where the readings go, one line each:
 *                  time=<CLOCK_MONOTONIC seconds> insns=<N> inside=<N> mark0=<N> ...
 *                the last one written when the program ends
 *   period=MS    also a reading every MS milliseconds while the program runs (default: none)
 *   ranges=FILE  lines "<start> <end>" of hexadecimal addresses, end excluded, sorted and
 *                disjoint: the instructions executed in them are counted apart as well (inside)
 *   mark=ADDR    counts how often the instruction at this hexadecimal address runs (a function's
 *                entry: how often it is called); up to 8, reported in the order given
 */
#include <errno.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "qemu-plugin.h"

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { kSlots = 256, kMaxMarks = 8, kMaxRanges = 1 << 16 };

/* One thread's counts on a cache line of their own: only that thread writes them. */
struct Slot {
  uint64_t insns;
  uint64_t inside;
  char pad[48];
};

struct Range {
  uint64_t start;
  uint64_t end;
};

static struct Slot slots[kSlots];
/* For thread numbers beyond the slots, shared and added to atomically. */
static uint64_t spill_insns;
static uint64_t spill_inside;

static uint64_t marks[kMaxMarks];
static uint64_t mark_addrs[kMaxMarks];
static int mark_count;

static struct Range* ranges;
static size_t range_count;

static FILE* out;
static pthread_mutex_t out_lock = PTHREAD_MUTEX_INITIALIZER;

static long period_ms;
static pthread_t sampler;
static bool sampler_running;
static bool stopping; /* guarded by stop_lock */
static pthread_mutex_t stop_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t stop_cond;

static bool in_ranges(uint64_t addr) {
  size_t lo = 0;
  size_t hi = range_count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (addr < ranges[mid].start) {
      hi = mid;
    } else if (addr >= ranges[mid].end) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

/* The block's length and how many of its instructions lie in the ranges, in one word. */
static void on_block(unsigned int vcpu, void* udata) {
  const uint64_t packed = (uint64_t)(uintptr_t)udata;
  const uint64_t n = packed & 0xFFFFFFFFu;
  const uint64_t inside = packed >> 32;
  if (vcpu < kSlots) {
    struct Slot* s = &slots[vcpu];
    __atomic_store_n(&s->insns, s->insns + n, __ATOMIC_RELAXED);
    if (inside != 0) __atomic_store_n(&s->inside, s->inside + inside, __ATOMIC_RELAXED);
  } else {
    __atomic_fetch_add(&spill_insns, n, __ATOMIC_RELAXED);
    if (inside != 0) __atomic_fetch_add(&spill_inside, inside, __ATOMIC_RELAXED);
  }
}

static void on_mark(unsigned int vcpu, void* udata) {
  (void)vcpu;
  __atomic_fetch_add((uint64_t*)udata, 1, __ATOMIC_RELAXED);
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  size_t inside = 0;
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
    const uint64_t addr = qemu_plugin_insn_vaddr(insn);
    if (range_count != 0 && in_ranges(addr)) ++inside;
    for (int m = 0; m < mark_count; ++m) {
      if (addr == mark_addrs[m]) {
        qemu_plugin_register_vcpu_insn_exec_cb(insn, on_mark, QEMU_PLUGIN_CB_NO_REGS, &marks[m]);
      }
    }
  }
  /* The callback's one word of user data carries both numbers, so that a block needs no
   * memory of its own (the API says nothing of when a block's translation is dropped). */
  const uint64_t packed = (uint64_t)n | ((uint64_t)inside << 32);
  qemu_plugin_register_vcpu_tb_exec_cb(
      tb, on_block, QEMU_PLUGIN_CB_NO_REGS,
      (void*)(uintptr_t)packed); /* NOLINT(performance-no-int-to-ptr) */
}

static void write_reading(void) {
  uint64_t insns = __atomic_load_n(&spill_insns, __ATOMIC_RELAXED);
  uint64_t inside = __atomic_load_n(&spill_inside, __ATOMIC_RELAXED);
  for (int i = 0; i < kSlots; ++i) {
    insns += __atomic_load_n(&slots[i].insns, __ATOMIC_RELAXED);
    inside += __atomic_load_n(&slots[i].inside, __ATOMIC_RELAXED);
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  pthread_mutex_lock(&out_lock);
  fprintf(out, "time=%lld.%09ld insns=%" PRIu64 " inside=%" PRIu64, (long long)now.tv_sec,
          now.tv_nsec, insns, inside);
  for (int m = 0; m < mark_count; ++m) {
    fprintf(out, " mark%d=%" PRIu64, m, __atomic_load_n(&marks[m], __ATOMIC_RELAXED));
  }
  fputc('\n', out);
  fflush(out);
  pthread_mutex_unlock(&out_lock);
}

/* Writes a reading every period until the program ends. */
static void* sample(void* unused) {
  (void)unused;
  struct timespec due;
  clock_gettime(CLOCK_MONOTONIC, &due);
  pthread_mutex_lock(&stop_lock);
  while (!stopping) {
    due.tv_nsec += (period_ms % 1000) * 1000000L;
    due.tv_sec += period_ms / 1000 + due.tv_nsec / 1000000000L;
    due.tv_nsec %= 1000000000L;
    while (!stopping && pthread_cond_timedwait(&stop_cond, &stop_lock, &due) != ETIMEDOUT) {
    }
    if (stopping) break;
    pthread_mutex_unlock(&stop_lock);
    write_reading();
    pthread_mutex_lock(&stop_lock);
  }
  pthread_mutex_unlock(&stop_lock);
  return NULL;
}

static void on_exit_program(qemu_plugin_id_t id, void* unused) {
  (void)id;
  (void)unused;
  if (sampler_running) {
    pthread_mutex_lock(&stop_lock);
    stopping = true;
    pthread_cond_signal(&stop_cond);
    pthread_mutex_unlock(&stop_lock);
    pthread_join(sampler, NULL);
    sampler_running = false;
  }
  write_reading();
  if (out != stderr) fclose(out);
  out = NULL;
  free(ranges);
  ranges = NULL;
  range_count = 0;
}

static int fail(const char* what, const char* detail) {
  fprintf(stderr, "insn_count: %s: %s\n", what, detail);
  return -1;
}

/* A hexadecimal address at *text, which moves past it; false when there is none. */
static bool parse_address(char** text, uint64_t* addr) {
  while (**text == ' ' || **text == '\t') ++*text;
  if (**text == '\0' || **text == '\n' || **text == '-') return false;
  char* end = NULL;
  errno = 0;
  const unsigned long long value = strtoull(*text, &end, 16);
  if (end == *text || errno != 0) return false;
  *text = end;
  *addr = (uint64_t)value;
  return true;
}

static int read_ranges(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == NULL) return fail(path, strerror(errno));
  ranges = calloc(kMaxRanges, sizeof *ranges);
  if (ranges == NULL) {
    fclose(f);
    return fail(path, "out of memory");
  }
  char line[128];
  const char* wrong = NULL;
  while (wrong == NULL && fgets(line, sizeof line, f) != NULL) {
    char* at = line;
    uint64_t start = 0;
    uint64_t end = 0;
    if (!parse_address(&at, &start) || !parse_address(&at, &end) || (*at != '\n' && *at != '\0')) {
      wrong = "not lines of two hexadecimal addresses";
    } else if (end <= start || (range_count != 0 && start < ranges[range_count - 1].end)) {
      wrong = "ranges must be non-empty, sorted and disjoint";
    } else if (range_count == kMaxRanges) {
      wrong = "more than 65536 ranges";
    } else {
      ranges[range_count].start = start;
      ranges[range_count].end = end;
      ++range_count;
    }
  }
  if (wrong == NULL && ferror(f)) wrong = strerror(errno);
  fclose(f);
  return wrong == NULL ? 0 : fail(path, wrong);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv) {
  (void)info;
  const char* out_path = NULL;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = strchr(arg, '=');
    if (value == NULL) return fail("argument without a value", arg);
    ++value;
    char* end = NULL;
    if (strncmp(arg, "out=", 4) == 0) {
      out_path = value;
    } else if (strncmp(arg, "period=", 7) == 0) {
      period_ms = strtol(value, &end, 10);
      if (*value == '\0' || *end != '\0' || period_ms < 0) return fail("bad period", value);
    } else if (strncmp(arg, "ranges=", 7) == 0) {
      if (read_ranges(value) != 0) return -1;
    } else if (strncmp(arg, "mark=", 5) == 0) {
      if (mark_count == kMaxMarks) return fail("too many marks", value);
      mark_addrs[mark_count] = strtoull(value, &end, 16);
      if (*value == '\0' || *end != '\0') return fail("bad mark address", value);
      ++mark_count;
    } else {
      return fail("unknown argument", arg);
    }
  }
  out = stderr;
  if (out_path != NULL) {
    out = fopen(out_path, "w");
    if (out == NULL) return fail(out_path, strerror(errno));
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, on_exit_program, NULL);
  if (period_ms > 0) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&stop_cond, &attr);
    pthread_condattr_destroy(&attr);
    const int err = pthread_create(&sampler, NULL, sample, NULL);
    if (err != 0) return fail("thread", strerror(err));
    sampler_running = true;
  }
  return 0;
}
