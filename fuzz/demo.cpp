// Demo files through the playback reader: the header's checks, then every
// record read tick by tick, as the command pipeline asks for them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/session.h"
#include "world/demo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/br2fuzzdemo" + std::to_string(getpid()) + ".brr";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The header's checks also run straight on the bytes.
  DemoHeader h;
  const bool good = demo_DecodeHeader(data, size, &h) == nullptr;
  session_Reset();
  const int opened = demo_OpenPlayback(path.c_str());
  if (opened != (good ? 1 : 0)) __builtin_trap();
  if (opened) {
    for (int32_t tick = 0; tick < 400; tick++) {
      demo_PollHeld(tick);
      DemoRecord r;
      for (int n = 0; n < 4096 && demo_NextCommand(tick, &r); n++)
        if (!demo_RecordValid(r) || r.tick > tick) __builtin_trap();
      for (int32_t c = -2; c < 3; c++) (void)demo_Held(c * 300);
    }
  }
  demo_ClosePlayback();
  std::remove(path.c_str());
  return 0;
}
