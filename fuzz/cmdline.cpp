// The typed command line and the command records a demo feeds the pipeline:
// arbitrary bytes as a line, and as 20-byte records run through cmd_Execute.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/session.h"
#include "world/cmd.h"
#include "world/dcb.h"
#include "world/obj.h"
#include "world/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  session_Reset();
  dcb_ResetWorld();
  obj_Reset();
  player_Reset();
  cmd_ResetTable();
  cmd_SetHooks(nullptr);
  cmd_ResetInput();
  // A living local soldier, so the alive-only commands run too.
  DCB* d = dcb_At(DCB_ORGANICS, 0);
  d->itemIndex = 1;
  d->health = 100;
  d->flags = DCB_F_PLAYER_SOLDIER;
  dcb_RaiseCount(DCB_ORGANICS, 1);
  obj_SetLocalSoldier(d);
  player_State()->object = dcb_Ref(d);
  const uint32_t brightness = 128;
  g_session.brightness = brightness;
  std::string line(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
  cmd_RunLine(line.c_str());
  for (size_t off = 0; off + 20 <= size && off < 20 * 64; off += 20) {
    const int32_t id = static_cast<int32_t>(rd_u32le(data + off));
    // Commands that leave the mission or open boxes are fine; file writing
    // (the screenshot) and the display (the resolution) are not what this
    // target checks.
    if (id == CMD_PRINTSCREEN || id == 8) continue;
    cmd_Execute(id, static_cast<int32_t>(rd_u32le(data + off + 8)), static_cast<int32_t>(rd_u32le(data + off + 12)),
                static_cast<int32_t>(rd_u32le(data + off + 16)), 0);
  }
  cmd_TickAt(0);
  if (g_session.brightness < 0 || g_session.brightness > 255) __builtin_trap();
  return 0;
}
