// Everything the handler calls is async-signal-safe except dladdr, which only reads the
// loader's list of modules; the record is worth that risk.
#include "platform/crash.h"

#include "crash_text.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

namespace vt::platform::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kStackSlots = 512;
constexpr int kMaxStackLines = 40;
constexpr std::size_t kAltStackSize = 64 * 1024;

// Set once by install(), read by the handler.
char g_log_path[4096];
char g_dump_path[4096];
long g_utc_offset = 0;
std::atomic<bool> g_entered{false};

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "?";
}

// "module+0xoffset" for a code address; false when no loaded module holds it.
bool describe(std::uintptr_t address, Text& out) {
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fname)
        return false;
    const char* name = info.dli_fname;
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    out.str(name).str("+").hex(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return true;
}

struct Context {
    std::uintptr_t ip = 0;
    std::uintptr_t sp = 0;
    bool write_access = false;
};

Context context_of(const void* uc_raw) {
    Context c;
    auto* uc = static_cast<const ucontext_t*>(uc_raw);
    if (!uc) return c;
#if defined(__x86_64__)
    c.ip = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    c.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    c.write_access = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
    c.ip = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
    c.sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#endif
    return c;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_text(int fd, Text& t) {
    write_all(fd, t.data(), t.size());
    t.clear();
}

// Copies the readable part of the stack; unreadable memory ends the copy instead of faulting.
std::size_t read_stack(std::uintptr_t sp, std::uint64_t* slots) {
    if (sp == 0) return 0;
    iovec local{slots, kStackSlots * sizeof(std::uint64_t)};
    iovec remote{reinterpret_cast<void*>(sp), kStackSlots * sizeof(std::uint64_t)};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return n > 0 ? static_cast<std::size_t>(n) / sizeof(std::uint64_t) : 0;
}

void write_log(int sig, const siginfo_t* info, const Context& c, const std::uint64_t* slots,
               std::size_t count) {
    int fd = open(g_log_path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    CivilTime t = civil_time(static_cast<std::int64_t>(now.tv_sec) + g_utc_offset);
    Text line;
    line.str("\n").dec(t.year, 4).str("-").dec(t.month, 2).str("-").dec(t.day, 2).str(" ");
    line.dec(t.hour, 2).str(":").dec(t.minute, 2).str(":").dec(t.second, 2);
    line.str(" crash ").str(signal_name(sig)).str(" (").dec(sig).str(") at ").hex(c.ip).str(" (");
    if (!describe(c.ip, line)) line.str("?");
    line.str(") thread ").dec(static_cast<std::uint64_t>(syscall(SYS_gettid))).str("\n");
    write_text(fd, line);
    if (sig == SIGSEGV || sig == SIGBUS) {
        line.str("  access ")
            .str(c.write_access ? "write " : "read ")
            .hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
        write_text(fd, line.str("\n"));
    }
    int lines = 0;
    for (std::size_t i = 0; i < count && lines < kMaxStackLines; ++i) {
        if (slots[i] <= 0x10000) continue;
        line.str("  [sp+").hex(i * 8).str("] ");
        if (!describe(slots[i], line)) {
            line.clear();
            continue;
        }
        write_text(fd, line.str("\n"));
        ++lines;
    }
    close(fd);
}

void write_registers(int fd, const void* uc_raw) {
    Text line;
#if defined(__x86_64__)
    static const char* const names[] = {"r8",     "r9",  "r10",    "r11",     "r12", "r13",
                                        "r14",    "r15", "rdi",    "rsi",     "rbp", "rbx",
                                        "rdx",    "rax", "rcx",    "rsp",     "rip", "efl",
                                        "csgsfs", "err", "trapno", "oldmask", "cr2"};
    auto* uc = static_cast<const ucontext_t*>(uc_raw);
    for (int i = 0; uc && i < NGREG; ++i) {
        line.str(names[i])
            .str(" ")
            .hex(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[i]))
            .str("\n");
        write_text(fd, line);
    }
#else
    (void)uc_raw;
#endif
}

// Our own small dump: a header, the registers, the raw stack bytes and the module map.
void write_dump(int sig, const void* uc, const Context& c, const std::uint64_t* slots,
                std::size_t count) {
    int fd = open(g_dump_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    Text line;
    line.str("VANTREL-CRASH-DUMP 1\nsignal ")
        .dec(sig)
        .str("\nthread ")
        .dec(static_cast<std::uint64_t>(syscall(SYS_gettid)));
    write_text(fd, line.str("\nregisters\n"));
    write_registers(fd, uc);
    line.str("stack ").hex(c.sp).str(" ").dec(count * 8).str("\n");
    write_text(fd, line);
    write_all(fd, reinterpret_cast<const char*>(slots), count * 8);
    write_all(fd, "\nmodules\n", 9);
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(maps, buf, sizeof buf)) > 0)
            write_all(fd, buf, static_cast<std::size_t>(n));
        close(maps);
    }
    write_all(fd, "end\n", 4);
    close(fd);
}

void on_fatal_signal(int sig, siginfo_t* info, void* uc) {
    if (!g_entered.exchange(true)) {
        static std::uint64_t slots[kStackSlots]; // off the (small) alternate stack
        Context c = context_of(uc);
        std::size_t count = read_stack(c.sp, slots);
        write_log(sig, info, c, slots, count);
        write_dump(sig, uc, c, slots, count);
    }
    // SA_RESETHAND restored the default action; send the signal again so it ends the process once
    // the handler returns (a hardware fault would also simply recur).
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), sig);
}

bool make_private_folder(const std::string& folder) {
    std::string partial;
    for (std::size_t pos = 0; pos != std::string::npos;) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (!partial.empty()) mkdir(partial.c_str(), 0700);
    }
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

std::string default_folder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::string(cache) + "/Vantrel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/") + "/.cache/Vantrel";
}

namespace {

// The mapping of the calling thread's alternate signal stack, or null when none could be made.
void* arm_stack() {
    void* stack =
        mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return nullptr;
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) == 0) return stack;
    munmap(stack, kAltStackSize);
    return nullptr;
}

// A started thread's alternate stack, given back when the thread ends (also by pthread_exit or
// cancellation, which unwind through it).
struct ArmedStack {
    void* stack = arm_stack();
    ~ArmedStack() {
        if (!stack) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(stack, kAltStackSize);
    }
};

struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

void* armed_start(void* p) {
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    ArmedStack armed;
    return start.routine(start.arg);
}

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

} // namespace

} // namespace vt::platform::crash

// Every thread of the process starts here, ours, the interface toolkit's and the core's worker
// threads alike (the program exports this definition, so the libraries it loads bind to it):
// each one runs on its own alternate signal stack, and a stack overflow in it is logged like any
// other crash.
extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    using namespace vt::platform::crash;
    static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!real) return EAGAIN;
    auto* start = new (std::nothrow) ThreadStart{routine, arg};
    if (!start) return real(thread, attr, routine, arg);
    const int failed = real(thread, attr, armed_start, start);
    if (failed) delete start;
    return failed;
}

namespace vt::platform::crash {

namespace {

// Endless recursion: each call keeps its frame, so the thread's stack overflows.
volatile int g_stop_depth = -1;
int descend(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_stop_depth) return frame[0];
    return descend(depth + 1) + frame[0];
}

} // namespace

void overflow_a_worker_stack() {
    std::thread([] { descend(0); }).join();
}

tl::expected<void, std::string> install(const std::string& folder) {
    if (folder.size() + 32 > sizeof g_log_path)
        return tl::make_unexpected("The crash folder path is too long.");
    if (!make_private_folder(folder)) return tl::make_unexpected("The crash folder can't be made.");
    std::string log = folder + "/" + kLogName;
    std::string dump = folder + "/" + kDumpName;
    std::memcpy(g_log_path, log.c_str(), log.size() + 1);
    std::memcpy(g_dump_path, dump.c_str(), dump.size() + 1);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;

    arm_stack();
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
    return {};
}

} // namespace vt::platform::crash
