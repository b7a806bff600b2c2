// The crash report "SYSDUMP.TXT". The writer runs inside the fault handler,
// so it uses only the platform's signal-safe file calls with formatters of its
// own: no stdio, no heap, no locale.
#include <csignal>
#include <cstring>

#include "shell/input.h"
#include "shell/sys.h"
#include "shell/vid.h"

namespace {

volatile sig_atomic_t g_dumpDone = 0;
volatile sig_atomic_t g_dumpOpenFailed = 0;
volatile sig_atomic_t g_handlerDone = 0;

// A small fixed buffer in front of write(); flushes when full and at the end.
struct Out {
  int fd;
  char buf[512];
  size_t n;

  void flush() {
    size_t off = 0;
    while (off < n) {
      if (!plat_SafeWriteFile(fd, buf + off, n - off)) break;
      off = n;
    }
    n = 0;
  }
  void put(char c) {
    if (n == sizeof buf) flush();
    buf[n++] = c;
  }
  void str(const char* s) {
    while (*s) put(*s++);
  }
  // Hex, lower case, zero-padded to width digits.
  void hex(uint64_t v, int width) {
    char t[16];
    for (int i = 15; i >= 0; --i) {
      t[i] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    }
    for (int i = 16 - width; i < 16; ++i) put(t[i]);
  }
  // A byte as "%2x": blank-padded to two digits.
  void hexByte(uint8_t v) {
    if (v < 0x10) put(' ');
    else put("0123456789abcdef"[v >> 4]);
    put("0123456789abcdef"[v & 0xF]);
  }
  void dec(uint64_t v) {
    char t[20];
    int i = 0;
    do {
      t[i++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (i) put(t[--i]);
  }
};

void reg2(Out& o, const char* a, uint64_t va, const char* b, uint64_t vb, const char* end) {
  o.str(a);
  o.str(": 0");
  o.hex(va, 16);
  o.str("h\t");
  o.str(b);
  o.str(":0");
  o.hex(vb, 16);
  o.str("h");
  o.str(end);
}

void codeBytes(Out& o, uint64_t from) {
  for (int i = 0; i < 16; ++i) {
    uint8_t byte;
    if (!plat_SafeRead(reinterpret_cast<const void*>(from + static_cast<uint64_t>(i)), &byte, 1)) {
      o.str("<IP ERROR>");
      return;
    }
    o.hexByte(byte);
    o.put(' ');
  }
}

}  // namespace

void sys_DumpException(const PlatFault* fault, const char* fileName) {
  if (g_dumpDone) return;
  g_dumpDone = 1;
  if (!fault) return;
  const char* name = fileName ? fileName : "SYSDUMP.TXT";
  // Stack words can hold passwords: owner-only.
  // An older report's wider mode is narrowed too.
  int fd = plat_SafeCreateFile(name, 0600);
  if (fd < 0) {
    g_dumpOpenFailed = 1;  // the box is shown outside the fault handler
    return;
  }
  Out o;
  o.fd = fd;
  o.n = 0;

  int year = 0, month = 0, day = 0;
  plat_SafeUtcDate(&year, &month, &day);

  o.str("Context dump of ");
  o.str(sys_config.title ? sys_config.title : "");
  o.str(" (");
  o.str(sys_config.version ? sys_config.version : "");
  o.str(") on ");
  o.dec(static_cast<uint64_t>(month));
  o.put('/');
  o.dec(static_cast<uint64_t>(day));
  o.put('/');
  o.dec(static_cast<uint64_t>(year < 0 ? 0 : year));
  o.str(" \n\n");

  const PlatFaultRegs& r = fault->regs;
  reg2(o, "RAX", r.rax, "RBX", r.rbx, "\n");
  reg2(o, "RCX", r.rcx, "RDX", r.rdx, "\n");
  reg2(o, "RSI", r.rsi, "RDI", r.rdi, "\n\n");
  reg2(o, "RBP", r.rbp, "RSP", r.rsp, "\n");
  reg2(o, "R8", r.r8, "R9", r.r9, "\n");
  reg2(o, "R10", r.r10, "R11", r.r11, "\n");
  reg2(o, "R12", r.r12, "R13", r.r13, "\n");
  reg2(o, "R14", r.r14, "R15", r.r15, "\n\n");
  reg2(o, "RIP", r.rip, "EFlags", r.eflags, "\n");
  o.str("SegCS: 0");
  o.hex(r.cs, 16);
  o.str("h\nSegSs: 0");
  o.hex(r.ss, 16);
  o.str("h\n\n");

  o.str("Code bytes before RIP:");
  codeBytes(o, r.rip - 16);
  o.str("\n");
  o.str("Code bytes at RIP:    ");
  codeBytes(o, r.rip);
  o.str("\n\n");

  o.str("Stack:");
  for (uint32_t i = 0; i < sys_config.dumpStackWords; ++i) {
    if (i % 8 == 0) o.put('\n');
    uint64_t word;
    if (!plat_SafeRead(reinterpret_cast<const void*>(r.rsp + 8ull * i), &word, sizeof word)) {
      o.str("\nSTACK ERROR\n");
      break;
    }
    o.hex(word, 16);
    o.put(' ');
  }
  o.put('\n');
  o.flush();
  plat_SafeCloseFile(fd);
}

void sys_FaultWriter(const PlatFault* fault, void*) {
  if (sys_config.dumpOn) sys_DumpException(fault, sys_config.dumpFileName);
}

void sys_CrashHandler(const PlatFault*) {
  if (g_handlerDone) return;
  g_handlerDone = 1;
  const bool openFailed = g_dumpOpenFailed != 0;
  if (openFailed)
    plat_MessageBox("SysMgr sys_DumpException", "System Dump file could not be opened.", MB_OK);
  if (sys_config.waitKeyOnCrash) sys_WaitKey();
  vid_SetMode(640, 480, true);
  input_ShowCursor();
  sys_StopTimer();
  // The crash hook says the report was saved: not when it could not be.
  if (!openFailed) sys_CallCrashHook();
}

void sys_ResetCrashGuard() {
  g_dumpDone = 0;
  g_dumpOpenFailed = 0;
  g_handlerDone = 0;
}
