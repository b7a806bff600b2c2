#include "core/session.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Session, ResetClearsEveryField) {
  std::strcpy(g_session.playerName, "Hawk");
  std::strcpy(g_session.chatTexts[9], "Cover me");
  std::strcpy(g_session.teamPasswords[3], "violet");
  g_session.gameOptions = 0xFFFFFFFFu;
  g_session.loadout[4] = 7;
  g_session.spWindMode = 2;
  g_session.campaignProgress = 0x55;

  session_Reset();

  GameSession zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(0, std::memcmp(&zero, &g_session, sizeof zero));
}

TEST(Session, SendIntervalByService) {
  struct Case {
    int32_t service, interval;
  } cases[] = {
      {SESSION_SERVICE_LAN, 6},     {SESSION_SERVICE_TCPIP, 13},  {SESSION_SERVICE_MODEM, 13},
      {SESSION_SERVICE_SERIAL, 8},  {SESSION_SERVICE_ONLINE, 13}, {5, 1},
      {-1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.interval, session_SendIntervalFor(c.service)) << c.service;
}
