// Stand-in until the menu music and the music scripts land: each call is only
// recorded, so the screens that drive the music can be tested.
#include <string>

#include "audio/msnd.h"
#include "audio/sbf.h"
#include "audio/standin_menumusic.h"

MenuMusicRecord& msnd_StandinRecord() {
  static MenuMusicRecord r;
  return r;
}

__attribute__((weak)) void msnd_StartMusic() { msnd_StandinRecord().calls.push_back("start"); }
__attribute__((weak)) void msnd_StopMusic() { msnd_StandinRecord().calls.push_back("stop"); }
__attribute__((weak)) void sbf_SetScriptVar(int variable, int value) {
  msnd_StandinRecord().calls.push_back("var " + std::to_string(variable) + " " + std::to_string(value));
}
__attribute__((weak)) void sbf_SetVolume(int volume) {
  msnd_StandinRecord().calls.push_back("volume " + std::to_string(volume));
}
