// "Pre Menu" hands the filled session over to the Game Loop (hosting or
// joining first in a network game); "Post Menu" brings the menus back after a
// mission, or hosts a dedicated server's next round.
#include "frontend/pre.h"

#include <cstdio>
#include <cstring>

#include "audio/msnd.h"
#include "audio/sbf.h"
#include "core/bytes.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/strtbl.h"
#include "frontend/ca.h"
#include "frontend/cs.h"
#include "frontend/mm.h"
#include "frontend/mnu.h"
#include "frontend/hm.h"
#include "frontend/mb.h"
#include "frontend/qm.h"
#include "platform/plat.h"
#include "platform/winmsg.h"
#include "session/client.h"
#include "session/net.h"
#include "session/server.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/sys.h"
#include "shell/vms.h"
#include "world/cmd.h"
#include "world/game.h"

// Carries a session from the menus into the Game Loop and back. pre_Update steps a state machine:
// PRE_START turns into PRE_HOST or PRE_JOIN by g_session.serverHere, a join also passes PRE_LOGIN,
// and both roads end in PRE_READY, which shuts the menus down and queues the loop screen. A
// single-player game skips those states, because pre_Init queues the loop itself. When hosting,
// joining or login fails, the session is reset and the main menu queued. MNU_POST chooses the
// screen after a mission from the end code and the same g_session.
int32_t pre_fromCampaign = 0;

namespace {

int32_t g_state = PRE_START;
int32_t g_session_index = 0;
const ScreenRecord* g_gameLoop = nullptr;
const ScreenRecord* gameLoop() { return g_gameLoop ? g_gameLoop : game_LoopScreen(); }
constexpr uint32_t kVersion = 0x01030100u;
// How long a join waits for a listed session or a connection.
constexpr uint32_t kWaitMs = 10000;

// Falls back to the key itself when the table has no text for it or an empty one, so the box still
// says which error it was.
void showError(const char* group, const char* key) {
  const char* text = strtbl_Text(app_ErrorTable(), group, key);
  plat_MessageBox("Error", text && text[0] ? text : key, MB_OK);
}

// Goes through pre_ResetSession so that a half-opened network session is closed and the next
// attempt begins at PRE_START.
void backToMenu() {
  settings_SetMenuVideoMode();
  pre_ResetSession();
  state_SetNext(mm_Screen());
}

bool quitAsked() { return sys_config.quit || sys_QuitSeen(nullptr); }

// Chosen by network service and stored in g_session once hosting or joining has succeeded; a
// service outside 0 to 4 gets 1.
int32_t sendInterval() {
  switch (g_settings.mp_service) {
    case 0: return 6;
    case 3: return 8;
    case 1: case 2: case 4: return 13;
    default: return 1;
  }
}

void init() { pre_Init(); }
const ScreenRecord kPre = {"Pre Menu", init, pre_Update, nullptr, nullptr};
const ScreenRecord kPost = {"Post Menu", nullptr, MNU_POST, nullptr, nullptr};

}  // namespace

const ScreenRecord* pre_MenuScreen() { return &kPre; }
const ScreenRecord* pre_PostMenuScreen() { return &kPost; }
int32_t pre_State() { return g_state; }
void pre_SetGameLoop(const ScreenRecord* screen) { g_gameLoop = screen; }

// pre_RecordMissionResult passes the client's record on with CS_RESULT_SIZE as its length, so
// differing sizes would cut the record or read past its end.
static_assert(CS_RESULT_SIZE == size_t(CLIENT_RESULT_SIZE), "the profile reads the client's result record");

void pre_RecordMissionResult() {
  const uint8_t* r = client_ResultRecord();
  settings_RecordMissionResult(r, r ? CS_RESULT_SIZE : 0);
}

int pre_FindCommand(const char* name) { return cmd_FindCommand(name); }

// A binding starts with two little-endian 32-bit values, the key and then the mouse button. A
// negative index stands for a command that was not found and changes nothing.
void pre_SetCommandKeys(int index, const uint8_t* binding) {
  if (index < 0) return;
  const int32_t key = rd_s32le(binding), mouse = rd_s32le(binding + 4);
  // Buttons 1, 2 and 3 become the mask values 1, 2 and 16; any other number leaves the mask 0,
  // which binds no button.
  const unsigned mask = mouse == 1 ? 1u : mouse == 2 ? 2u : mouse == 3 ? 16u : 0u;
  cmd_SetCommandKeys(index, key, mask);
}

// Profile records are 12 bytes each and pair up by index with cs_defaultBindings, so record 2
// begins 24 bytes after CS_OFS_BINDINGS. One record can drive two commands. Without a current
// profile the command table keeps what it has.
void pre_ApplyKeyBindings() {
  const uint8_t* p = cs_CurrentProfile();
  if (!p) return;
  for (int i = 0; i < CS_BINDINGS; ++i) {
    const uint8_t* b = p + CS_OFS_BINDINGS + 12 * i;
    pre_SetCommandKeys(pre_FindCommand(cs_defaultBindings[i].command), b);
    if (cs_defaultBindings[i].command2) pre_SetCommandKeys(pre_FindCommand(cs_defaultBindings[i].command2), b);
  }
}

// Reads g_session, so settings_ToSession has to run first, as it does in pre_Host and pre_Join.
// Bytes that are not set below stay 0.
void pre_BuildJoinData(uint8_t out[PRE_JOIN_DATA]) {
  std::memset(out, 0, PRE_JOIN_DATA);
  const GameSession& s = g_session;
  // At most 11 characters, so the text stays terminated in its 12 bytes.
  if (s.squadPassword[0]) std::memcpy(out, s.squadPassword, strnlen(s.squadPassword, 11));
  // Body type in the low seven bits, second body in the top one: type 5 with a second body gives
  // 0x85.
  out[12] = uint8_t((s.bodyType & 0x7F) | (s.secondBody ? 0x80 : 0));
  // The order is fixed by position, not by loadout index: loadout[0] goes into byte 16, after
  // entries 1 to 3.
  out[13] = uint8_t(s.loadout[1]);
  out[14] = uint8_t(s.loadout[2]);
  out[15] = uint8_t(s.loadout[3]);
  out[16] = uint8_t(s.loadout[0]);
  out[17] = uint8_t(s.loadout[4]);
  out[18] = uint8_t(s.teamRequest);
  // The voice port stays 0: no voice client runs here.
}

// Each service passes only the address, phone number or serial settings it uses. An unknown
// service returns 0, which pre_Host reports as its failure 1.
int pre_InitProvider() {
  const Settings& g = g_settings;
  switch (g.mp_service) {
    case 0: return server_StartNetworkMode(0, nullptr, 0, 0, 0, 0, 0);
    case 1: case 4: return server_StartNetworkMode(g.mp_service, g.internet_address, 0, 0, 0, 0, 0);
    case 2: return server_StartNetworkMode(2, g.phone_number, 0, 0, 0, 0, 0);
    case 3: return server_StartNetworkMode(3, nullptr, g.com_port, g.baud_rate, 0, 0, 0);
    default: return 0;
  }
}

// Works in a fixed order: provider, session, server state, then the host's own player, whose data
// is built from the g_session that settings_ToSession has just filled.
int pre_Host() {
  if (!pre_InitProvider()) return 1;
  const Settings& g = g_settings;
  const uint8_t* p = cs_CurrentProfile();
  const char* player = g.dedicated ? "Host" : (p ? reinterpret_cast<const char*>(p + CS_OFS_NAME) : "");
  // Services 2 and 3 host without a game password.
  const bool wired = g.mp_service == 2 || g.mp_service == 3;
  // A dedicated host also creates a player, "Host", so one place is added for it: a limit of 16
  // opens the session with 17.
  const int32_t maxPlayers = g.maxplayers + (g.dedicated ? 1 : 0);
  const int32_t user[4] = {g.mp_gametype, g.dedicated, int32_t(kVersion), 0};
  if (g.mp_service == 3) input_ShowCursor();
  int r;
  const uint32_t start = plat_GetTickCount();
  // A result of 1 means not finished yet, so the call is repeated while window messages are
  // pumped. A quit or kWaitMs running out is turned into -1, the failure below.
  while ((r = net_HostSession(g.game_name, player, maxPlayers, wired ? nullptr : g.game_password, user)) == 1) {
    sys_PumpMessages();
    if (quitAsked() || plat_GetTickCount() - start > kWaitMs) {
      r = -1;
      break;
    }
  }
  if (g.mp_service == 3) input_HideCursor();
  if (r == -1) return 2;
  settings_ToSession();
  server_Init();
  uint8_t data[PRE_JOIN_DATA];
  pre_BuildJoinData(data);
  if (net_CreatePlayer(player, 1, data, PRE_JOIN_DATA) != 0) {
    // The session is already open here; it is closed so that it does not stay behind without a
    // host player.
    net_CloseSession();
    return 3;
  }
  // Gear goes over in plain loadout order, unlike the join data.
  uint8_t gear[5];
  for (int i = 0; i < 5; ++i) gear[i] = uint8_t(g_session.loadout[i]);
  server_SetHostInfo(player, g_session.bodyType, g_session.secondBody, gear);
  g_session.sendInterval = sendInterval();
  return 0;
}

// Joins the listed session at g_session_index. A bad index, Escape or a quit gives 0 without a
// message; refusals and a timeout show one. The caller resets the session after a 0.
int pre_Join() {
  client_Reset();
  const int32_t count = net_SessionCount();
  if (count <= 0 || g_session_index < 0 || g_session_index >= count) return 0;
  const int32_t type = net_SessionUserValue(g_session_index, 0);
  // The host's game type comes from user value 0; anything outside 0 to 8 is taken as 0.
  g_session.gameType = type >= 0 && type <= 8 ? type : 0;
  int r;
  const uint32_t start = plat_GetTickCount();
  while ((r = net_JoinSession(g_session_index, g_settings.login_password)) == 1) {
    sys_PumpMessages();
    if (vms_KeyDown(VK_ESCAPE) || quitAsked()) return 0;
    if (plat_GetTickCount() - start > kWaitMs) {
      r = -1;
      break;
    }
  }
  if (r < 0) {
    // A timeout arrives as -1 and so gets the same text as an unknown refusal.
    showError("MP Errors", r == -2 ? "CVINCORRECTPW" : r == -3 ? "CVSERVERFULL" : "CVUNKNOWNJOIN");
    settings_SetMenuVideoMode();
    return 0;
  }
  settings_ToSession();
  uint8_t data[PRE_JOIN_DATA];
  pre_BuildJoinData(data);
  const int created = net_CreatePlayer(g_session.playerName, 0, data, PRE_JOIN_DATA);
  // A join whose server id never comes has not joined.
  if (created == 0 && net_WaitServerId(5) == 0) {
    g_session.sendInterval = sendInterval();
    return 1;
  }
  // Also reached when the player was created but no server id came; created is 0 then, so the
  // general text is shown.
  showError("MP Errors", created == 3 ? "CVSERVERFULL" : "CVUNABLETOCREATE");
  settings_SetMenuVideoMode();
  net_CloseSession();
  return 0;
}

int pre_RunProcess(const char* const* argv, int wait, int* exitCode) {
  return plat_RunProcess(argv, wait, exitCode, [] {
    sys_PumpMessages();
    return quitAsked() ? 1 : 0;
  });
}

void pre_SetSession(int32_t index) { g_session_index = index; }

// Clears the network fields only; replay, loadout and the rest of g_session stay. It also puts
// g_state back to PRE_START, which pre_Init does not do in a network game.
void pre_ResetSession() {
  g_state = PRE_START;
  GameSession& s = g_session;
  s.multiplayer = s.service = s.serverHere = s.localPlayer = s.maxPlayers = s.gameType = 0;
  net_ResetSessionList();
  net_CloseSession();
  server_Init();
  client_Reset();
}

// pre_Update asks only for codes other than 0 (still waiting) and 1 (accepted). Code 4 has no text
// of its own and gets CVUNKNOWN.
const char* pre_LoginErrorKey(int32_t code) {
  switch (code) {
    case 0: case 1: return "";
    case 2: return "CVOLDVERSION";
    case 3: return "CVTIMEOUT";
    case 5: return "CVNEWVERSION";
    case 6: return "CVBADBUILD";
    case 7: return "CVBADSPASS";
    case 8: return "CVBANNED";
    case 9: return "CVCLOSED";
    default: return "CVUNKNOWN";
  }
}

void pre_Init() {
  msnd_StopMusic();
  pre_ApplyKeyBindings();
  if (!g_session.multiplayer) {
    g_state = PRE_START;
    MNU_SHUTDOWN();
    state_SetNext(gameLoop());
  }
  // MNU_POST tests replay before another round, so a machine with a local player gives it up here.
  if (g_session.localPlayer) g_session.replay = 0;
}

// Runs at most one state per call. It returns 1 once the next screen is settled, which may be
// none, and 0 to be called again.
int32_t pre_Update() {
  MNU_UPDATE();
  // A screen may already be queued, by pre_Init in single player for one; the states must not run
  // then.
  if (state_GetNext()) return 1;
  switch (g_state) {
    case PRE_START:
      g_state = g_session.serverHere ? PRE_HOST : PRE_JOIN;
      break;
    case PRE_HOST: {
      const int r = pre_Host();
      if (r != 0) {
        showError("Generic Error Strings", r == 1 ? "STRE_NOINITPRO" : r == 2 ? "STRE_CANTHOST" : "STRE_NOCREATEHOST");
        backToMenu();
        return 1;
      }
      g_state = PRE_READY;
      break;
    }
    case PRE_JOIN: {
      // Starts from an empty list so that an old entry cannot end the wait below. The first
      // session found, index 0, is the one joined.
      net_ResetSessionList();
      const uint32_t start = plat_GetTickCount();
      while (net_SessionCount() <= 0) {
        net_EnumSessions();
        sys_PumpMessages();
        if (vms_KeyDown(VK_ESCAPE) || quitAsked() || plat_GetTickCount() - start > kWaitMs) {
          backToMenu();
          return 1;
        }
      }
      pre_SetSession(0);
      if (!pre_Join()) {
        backToMenu();
        return 1;
      }
      g_state = PRE_LOGIN;
      // The login is sent once on the way into PRE_LOGIN, which then only polls for the reply,
      // once per update.
      client_SendLogin(0);
      break;
    }
    case PRE_LOGIN: {
      const int32_t code = client_PollLogin();
      if (code == 0) break;
      if (code == 1) {
        g_state = PRE_READY;
        break;
      }
      showError("MP Errors", pre_LoginErrorKey(code));
      backToMenu();
      return 1;
    }
    case PRE_READY:
      MNU_SHUTDOWN();
      state_SetNext(gameLoop());
      return 1;
    default:
      break;
  }
  // States that break out above come through here, so a quit is also noticed while a login is
  // pending.
  if (quitAsked()) {
    MNU_FREEALL();
    state_SetNext(nullptr);
    return 1;
  }
  return 0;
}

int32_t MNU_POST() {
  const int32_t end = g_game.endCode;
  if (end == GAME_END_QUIT) {
    state_SetNext(nullptr);
    return 1;
  }
  const GameSession& s = g_session;
  // Only a replaying host goes round again; any other host returns to the menus.
  if (end != GAME_END_EXIT && s.multiplayer && s.serverHere && (s.replay == 1 || s.replay == 2)) {
    // Replay 2 moves on to the next mission of the cycle first; replay 1 plays the same one again.
    if (s.replay == 2) hm_NextCycleMission();
    // The session is not reset on this path. While g_state still stands at PRE_READY, Pre Menu
    // goes straight on to the loop without hosting again.
    state_SetNext(pre_MenuScreen());
    return 1;
  }
  settings_SetMenuVideoMode();
  // A failed initialization is fatal only if no menu data is loaded from before.
  if (!MNU_INITIALIZE() && !mnu_rt.loaded) {
    vms_FatalError("MNU_POST: Unable to initialize menu system");
    state_SetNext(nullptr);
    return 1;
  }
  msnd_StartMusic();
  if (s.multiplayer) {
    sbf_SetScriptVar(0, 2);
    state_SetNext(mm_Screen());  // the host, join and online-service screens come later
  } else {
    sbf_SetScriptVar(0, 1);
    sbf_SetScriptVar(2, 0);
    sbf_SetScriptVar(2, end == GAME_END_EXIT ? 2 : 1);
    state_SetNext(pre_fromCampaign ? ca_Screen() : qm_Screen());
  }
  // Has to come last: s refers to g_session, and the reset clears the multiplayer flag tested
  // above.
  pre_ResetSession();
  return 1;
}
