// The settings' copy into the game session and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/session.h"
#include "core/settings.h"
#include "frontend/cs.h"

namespace {

// The settings, the session and the chosen operative are globals that outlive a test, so each test
// first puts all three back. The campaign table is freed afterwards, so nothing loaded by one test
// reaches the next.
class SettingsSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_Defaults();
    session_Reset();
    cs_Reset();  // no operative chosen, whatever ran before in this process
  }
  void TearDown() override { settings_FreeCampaignTable(); }
};

// Follows the player limit from configuration text through the settings into the session. A
// dedicated server takes one place on top of the limit: 40 is cut to 16 and becomes 17, and 5
// becomes 6. Game type 0 gives 8 with or without the server.
TEST_F(SettingsSessionTest, PlayerLimit) {
  struct Case {
    const char* line;  // maxplayers, dedicated, game type
    int maxplayers, dedicated, gametype;
    int session;
  };
  const Case cases[] = {
      {"40 read as 16", 40, 0, 1, 16},
      {"dedicated adds the server", 40, 1, 1, 17},
      {"co-operative", 40, 0, 0, 8},
      {"co-operative, dedicated", 40, 1, 0, 8},
      {"small game", 5, 1, 3, 6},
      {"negative read as the default", -7, 0, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting again from the defaults keeps a row from depending on the values the row before it
    // left.
    settings_Defaults();
    const std::string text = "maxplayers = " + std::to_string(c.maxplayers) + "\ndedicated = " +
                             std::to_string(c.dedicated) + "\nmp_gametype = " + std::to_string(c.gametype) + "\n";
    // The values go in as text, not straight into g_settings, so the limits applied by the parser
    // and by the copy are tested together.
    settings_ParseText(text.data(), text.size());
    settings_ToSession();
    EXPECT_EQ(g_session.maxPlayers, c.session);
  }
}

// Squad and team passwords of 15 characters arrive cut to 10, while a game name of 31 arrives
// whole, in both of its session fields. Red is team index 0 and violet is index 3.
TEST_F(SettingsSessionTest, TextsAreBoundedInTheSession) {
  std::strcpy(g_settings.squad_password, "123456789012345");
  std::strcpy(g_settings.red_password, "abcdefghijklmno");
  std::strcpy(g_settings.violet_password, "v");
  std::strcpy(g_settings.game_name, std::string(31, 'g').c_str());
  std::strcpy(g_settings.game_password, "pw");
  std::strcpy(g_settings.country, "NZL");
  settings_ToSession();
  EXPECT_STREQ(g_session.squadPassword, "1234567890");
  EXPECT_STREQ(g_session.teamPasswords[0], "abcdefghij");
  EXPECT_STREQ(g_session.teamPasswords[3], "v");
  EXPECT_EQ(std::string(g_session.gameName), std::string(31, 'g'));
  EXPECT_EQ(std::string(g_session.gameName2), std::string(31, 'g'));
  EXPECT_STREQ(g_session.gamePassword, "pw");
  EXPECT_STREQ(g_session.country, "NZL");
  EXPECT_STREQ(g_session.playerName, "");  // no operative chosen
}

// Two settings hold a team request: teamRequest goes out to the session, and team_req receives
// what comes back. The values 3, 2 and 4 all differ, so a mix-up of the two fields shows.
TEST_F(SettingsSessionTest, TeamRequestComesFromTheScreensAndGoesBackToTheKey) {
  g_settings.team_req = 3;
  g_settings.teamRequest = 2;
  settings_ToSession();
  EXPECT_EQ(g_session.teamRequest, 2);
  g_session.teamRequest = 4;
  settings_FromSession();
  EXPECT_EQ(g_settings.team_req, 4);
}

TEST_F(SettingsSessionTest, WhatAGameChangesComesBack) {
  settings_ToSession();
  EXPECT_EQ(g_session.renderer, 1);
  EXPECT_EQ(g_session.resolution, 4);
  EXPECT_EQ(g_session.brightness, 128);
  EXPECT_EQ(g_session.highestResolution, 6);
  EXPECT_EQ(g_session.gameOptions, 2u);
  EXPECT_EQ(g_session.numTeams, 2);
  g_session.renderer = 0;
  g_session.resolution = 6;
  g_session.brightness = 40;
  g_session.crosshairs = 0;
  g_session.hudWord1 = 9;
  g_session.gameOptions = 0x81;
  g_session.numTeams = 4;
  g_session.timeLimit = 100;
  g_session.verbose = 0;
  g_session.maxPlayers = 3;  // not a setting the game hands back
  settings_FromSession();
  EXPECT_EQ(g_settings.video_type, 0);
  EXPECT_EQ(g_settings.game_res, 6);
  EXPECT_EQ(g_settings.gamma, 40);
  EXPECT_EQ(g_settings.crosshairs, 0);
  EXPECT_EQ(g_settings.hudWord1, 9);
  EXPECT_EQ(g_settings.attributes, 0x81);
  EXPECT_EQ(g_settings.mp_numteams, 4);
  EXPECT_EQ(g_settings.time_limit, 100);
  EXPECT_EQ(g_settings.mp_verbose, 0);
  // Still the default: the 3 put into the session must not overwrite the host's own limit.
  EXPECT_EQ(g_settings.maxplayers, 16);
}

}  // namespace
