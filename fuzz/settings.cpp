// The settings reader over arbitrary file images: every text stays inside its
// field, and what it read writes out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  settings_Defaults();
  settings_ParseText(reinterpret_cast<const char*>(data), size);
  const char* texts[] = {g_settings.login_password, g_settings.game_password, g_settings.squad_password,
                         g_settings.game_name,      g_settings.phone_number,  g_settings.internet_address,
                         g_settings.country,        g_settings.red_password,  g_settings.blue_password,
                         g_settings.yellow_password, g_settings.violet_password};
  const size_t widths[] = {32, 32, 16, 32, 32, 32, 4, 16, 16, 16, 16};
  for (size_t i = 0; i < sizeof widths / sizeof widths[0]; ++i)
    if (strnlen(texts[i], widths[i]) >= widths[i]) std::abort();
  if (g_settings.video_type < 0 || g_settings.video_type > 2) std::abort();
  if (g_settings.game_res < 1 || g_settings.game_res > 7) std::abort();
  if (g_settings.mp_gametype < 0 || g_settings.mp_gametype > 8) std::abort();
  if (g_settings.maxplayers < 0 || g_settings.maxplayers > 16) std::abort();
  if (g_settings.mp_numteams != 2 && g_settings.mp_numteams != 4) std::abort();
  if (g_settings.replay < 0 || g_settings.replay > 2) std::abort();
  // dual_cpu is never written: leave it out of the comparison.
  g_settings.dual_cpu = 1;
  Settings first = g_settings;
  std::string text = settings_BuildText();
  settings_Defaults();
  settings_ParseText(text.data(), text.size());
  if (std::memcmp(&first, &g_settings, sizeof first) != 0) std::abort();
  return 0;
}
