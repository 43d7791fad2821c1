/* A QEMU TCG plugin that counts the guest instructions a program executes, all its threads
 * together, for bench/board_cost. Built by that script against the plugin API header of the
 * machine's own qemu-user (Debian's source package of it), and loaded with
 *
 *   qemu-arm -cpu arm1176 -plugin insn_count.so,out=FILE[,period=MS][,mark=ADDR]...
 *                                              [,enter=ADDR]...[,leave=ADDR]...[,thread=ADDR]...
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
 *   mark=ADDR    counts how often the instruction at this hexadecimal address runs (a function's
 *                entry: how often it is called); up to 8, reported in the order given
 *   enter=ADDR   a function's entry, up to 8, and
 *   leave=ADDR   the places its calls return to (after each call's instruction), up to 32: what a
 *                thread executes from a block that starts at an entry up to a block that starts
 *                at a return place, all it calls included, is counted apart as well (inside).
 *                A call's return lands at the start of a block, as does a call, since either
 *                ends the block it is made from; a tail call into the function would return
 *                elsewhere, so the caller must see that there is none.
 *   thread=ADDR  a thread's start function, up to 8: all that a thread executes from a block
 *                that starts there to its end is counted inside too.
 *                Threads beyond the 256th running at once are never inside.
 *   blocks=FILE  also counts how often each block runs, all threads together, and writes them
 *                there when the program ends, one line each, blocks of one address and length
 *                summed: <hexadecimal address> <instructions> <runs>; for a split by function
 *                (a count per block, so somewhat slower)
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

enum { kSlots = 256, kMaxMarks = 8, kMaxEnters = 8, kMaxLeaves = 32, kMaxThreads = 8 };

/* What a block's one word of user data says besides its length (the low 32 bits). */
static const uint64_t kEnters = (uint64_t)1 << 32;
static const uint64_t kLeaves = (uint64_t)1 << 33;
static const uint64_t kThreads = (uint64_t)1 << 34;

/* One thread's counts on a cache line of their own: only that thread writes them. */
struct Slot {
  uint64_t insns;
  uint64_t inside;
  uint64_t depth; /* calls entered and not yet returned from */
  uint64_t whole; /* nonzero: the thread started at a thread=ADDR */
  char pad[32];
};

static struct Slot slots[kSlots];
/* For thread numbers beyond the slots, shared and added to atomically. */
static uint64_t spill_insns;

static uint64_t marks[kMaxMarks];
static uint64_t mark_addrs[kMaxMarks];
static int mark_count;
static uint64_t enter_addrs[kMaxEnters];
static int enter_count;
static uint64_t leave_addrs[kMaxLeaves];
static int leave_count;
static uint64_t thread_addrs[kMaxThreads];
static int thread_count;

static FILE* out;
static pthread_mutex_t out_lock = PTHREAD_MUTEX_INITIALIZER;

/* The blocks' runs, by address and length, for blocks=FILE: a block translated again (a thread's
 * copy, or one dropped and made anew) finds its entry. */
struct Block {
  uint64_t addr;
  uint64_t n;
  uint64_t runs;
  struct Block* next;
};
enum { kBlockBuckets = 1 << 16 };
static FILE* blocks_out;
static struct Block** blocks;
static pthread_mutex_t blocks_lock = PTHREAD_MUTEX_INITIALIZER;

static long period_ms;
static pthread_t sampler;
static bool sampler_running;
static bool stopping; /* guarded by stop_lock */
static pthread_mutex_t stop_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t stop_cond;

static bool listed(uint64_t addr, const uint64_t* addrs, int count) {
  for (int i = 0; i < count; ++i) {
    if (addrs[i] == addr) return true;
  }
  return false;
}

static void on_block(unsigned int vcpu, void* udata) {
  const uint64_t packed = (uint64_t)(uintptr_t)udata;
  const uint64_t n = packed & 0xFFFFFFFFu;
  if (vcpu >= kSlots) {
    __atomic_fetch_add(&spill_insns, n, __ATOMIC_RELAXED);
    return;
  }
  struct Slot* s = &slots[vcpu];
  if ((packed & kLeaves) != 0 && s->depth != 0) --s->depth;
  if ((packed & kEnters) != 0) ++s->depth;
  if ((packed & kThreads) != 0) s->whole = 1;
  __atomic_store_n(&s->insns, s->insns + n, __ATOMIC_RELAXED);
  if (s->depth != 0 || s->whole != 0) {
    __atomic_store_n(&s->inside, s->inside + n, __ATOMIC_RELAXED);
  }
}

/* A thread's number goes to the next thread started after it ends, which starts outside. (QEMU
 * 7.2 tells a plugin of a thread's start but not of its end.) */
static void on_thread_start(qemu_plugin_id_t id, unsigned int vcpu) {
  (void)id;
  if (vcpu >= kSlots) return;
  slots[vcpu].depth = 0;
  slots[vcpu].whole = 0;
}

static void on_mark(unsigned int vcpu, void* udata) {
  (void)vcpu;
  __atomic_fetch_add((uint64_t*)udata, 1, __ATOMIC_RELAXED);
}

static void on_block_run(unsigned int vcpu, void* udata) {
  (void)vcpu;
  __atomic_fetch_add(&((struct Block*)udata)->runs, 1, __ATOMIC_RELAXED);
}

/* The entry of the block at `addr` of `n` instructions, made when it is new; NULL when there is
 * no memory for it. */
static struct Block* block_entry(uint64_t addr, uint64_t n) {
  const size_t bucket = (size_t)(((addr >> 1) * 0x9E3779B97F4A7C15u) >> 48) & (kBlockBuckets - 1);
  pthread_mutex_lock(&blocks_lock);
  struct Block* b = blocks[bucket];
  while (b != NULL && !(b->addr == addr && b->n == n)) b = b->next;
  if (b == NULL) {
    b = calloc(1, sizeof *b);
    if (b != NULL) {
      b->addr = addr;
      b->n = n;
      b->next = blocks[bucket];
      blocks[bucket] = b;
    }
  }
  pthread_mutex_unlock(&blocks_lock);
  return b;
}

static void write_blocks(void) {
  for (size_t i = 0; i < kBlockBuckets; ++i) {
    for (struct Block* b = blocks[i]; b != NULL;) {
      fprintf(blocks_out, "%" PRIx64 " %" PRIu64 " %" PRIu64 "\n", b->addr, b->n,
              __atomic_load_n(&b->runs, __ATOMIC_RELAXED));
      struct Block* next = b->next;
      free(b);
      b = next;
    }
    blocks[i] = NULL;
  }
  fclose(blocks_out);
  blocks_out = NULL;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i) {
    struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
    const uint64_t addr = qemu_plugin_insn_vaddr(insn);
    for (int m = 0; m < mark_count; ++m) {
      if (addr == mark_addrs[m]) {
        qemu_plugin_register_vcpu_insn_exec_cb(insn, on_mark, QEMU_PLUGIN_CB_NO_REGS, &marks[m]);
      }
    }
  }
  const uint64_t start = qemu_plugin_tb_vaddr(tb);
  uint64_t packed = (uint64_t)n;
  if (listed(start, enter_addrs, enter_count)) packed |= kEnters;
  if (listed(start, leave_addrs, leave_count)) packed |= kLeaves;
  if (listed(start, thread_addrs, thread_count)) packed |= kThreads;
  /* The callback's one word of user data carries all of it, so that a block needs no memory of
   * its own (the API says nothing of when a block's translation is dropped). */
  qemu_plugin_register_vcpu_tb_exec_cb(
      tb, on_block, QEMU_PLUGIN_CB_NO_REGS,
      (void*)(uintptr_t)packed); /* NOLINT(performance-no-int-to-ptr) */
  if (blocks != NULL) {
    struct Block* b = block_entry(start, (uint64_t)n);
    if (b != NULL) qemu_plugin_register_vcpu_tb_exec_cb(tb, on_block_run, QEMU_PLUGIN_CB_NO_REGS, b);
  }
}

static void write_reading(void) {
  uint64_t insns = __atomic_load_n(&spill_insns, __ATOMIC_RELAXED);
  uint64_t inside = 0;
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
  if (blocks != NULL) {
    write_blocks();
    free(blocks);
    blocks = NULL;
  }
}

static int fail(const char* what, const char* detail) {
  fprintf(stderr, "insn_count: %s: %s\n", what, detail);
  return -1;
}

/* A hexadecimal address added to `addrs`, which holds `*count` of at most `max`. */
static int add_address(const char* value, uint64_t* addrs, int* count, int max) {
  if (*count == max) return fail("too many addresses", value);
  char* end = NULL;
  errno = 0;
  const unsigned long long addr = strtoull(value, &end, 16);
  if (*value == '\0' || *end != '\0' || errno != 0) return fail("bad address", value);
  addrs[(*count)++] = (uint64_t)addr;
  return 0;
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
    } else if (strncmp(arg, "mark=", 5) == 0) {
      if (add_address(value, mark_addrs, &mark_count, kMaxMarks) != 0) return -1;
    } else if (strncmp(arg, "enter=", 6) == 0) {
      if (add_address(value, enter_addrs, &enter_count, kMaxEnters) != 0) return -1;
    } else if (strncmp(arg, "leave=", 6) == 0) {
      if (add_address(value, leave_addrs, &leave_count, kMaxLeaves) != 0) return -1;
    } else if (strncmp(arg, "thread=", 7) == 0) {
      if (add_address(value, thread_addrs, &thread_count, kMaxThreads) != 0) return -1;
    } else if (strncmp(arg, "blocks=", 7) == 0) {
      if (blocks_out != NULL) return fail("more than one blocks=", value);
      blocks_out = fopen(value, "w");
      if (blocks_out == NULL) return fail(value, strerror(errno));
    } else {
      return fail("unknown argument", arg);
    }
  }
  out = stderr;
  if (out_path != NULL) {
    out = fopen(out_path, "w");
    if (out == NULL) return fail(out_path, strerror(errno));
  }
  if (blocks_out != NULL) {
    blocks = calloc(kBlockBuckets, sizeof *blocks);
    if (blocks == NULL) return fail("blocks", "no memory");
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_vcpu_init_cb(id, on_thread_start);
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
