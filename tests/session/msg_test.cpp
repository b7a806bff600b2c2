// The message catalogue against the golden vectors made by golden_msgs.py
// (an independent writer of the same layouts), and the decoders against bad
// payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "session/com.h"
#include "session/msg.h"

namespace {

// Holds the message records to the byte layouts in a golden text file, which golden() reads once.
// Each vector goes through a check from entries(): for a fixed-size record its bytes are decoded,
// the fields listed by Namer are compared as text with the file, and the file's fields, put into a
// fresh record by Setter, must encode back to the same bytes. Both visitors go through the
// record's own layout(), so they need no knowledge of single messages. Other tests reuse the
// vectors by key, cutting or changing their bytes to see what the decoders refuse.
std::string toHex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// A lone "-" stands for an empty payload. Digits are taken in pairs, so "0a10" gives 10 and 16.
std::vector<uint8_t> fromHex(const std::string& h) {
  std::vector<uint8_t> v;
  if (h == "-") return v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back((uint8_t)std::stoi(h.substr(i, 2), nullptr, 16));
  return v;
}

// Gives "pos" for a negative index and "pos[2]" for index 2, the form in which the golden file
// names array elements.
std::string fieldKey(const char* name, int idx) {
  return idx < 0 ? std::string(name) : std::string(name) + "[" + std::to_string(idx) + "]";
}

// Lists a record's fields as the golden file writes them.
struct Namer {
  // Sorted by field name, so the comparison with the file does not depend on the order of the
  // fields in either.
  std::map<std::string, std::string> out;
  template <class T>
  void f(int, const char* n, T& v, int64_t = 0, int64_t = 0, int idx = -1) {
    out[fieldKey(n, idx)] = std::to_string((int64_t)v);
  }
  // Takes the text up to its first zero, so bytes behind it are not compared, while b() lists the
  // whole array.
  void s(int, const char* n, char* v, int) { out[n] = "s:" + toHex((const uint8_t*)v, std::strlen(v)); }
  void b(int, const char* n, uint8_t* v, int len) { out[n] = "x:" + toHex(v, (size_t)len); }
};

// Fills a record from the golden file's field values.
struct Setter {
  const std::map<std::string, std::string>& in;
  // Turns false at the first field the file lacks and stays so. checkFixed() tests it after
  // layout(), so a gap cannot pass as a zero field.
  bool ok = true;
  const std::string* get(const std::string& k) {
    auto it = in.find(k);
    if (it == in.end()) {
      ok = false;
      return nullptr;
    }
    return &it->second;
  }
  template <class T>
  void f(int, const char* n, T& v, int64_t = 0, int64_t = 0, int idx = -1) {
    if (const std::string* s = get(fieldKey(n, idx))) v = (T)std::stoll(*s);
  }
  void s(int, const char* n, char* v, int len) {
    if (const std::string* s = get(n)) {
      // Skips the "s:" mark: "s:6869" gives the two characters "hi".
      std::vector<uint8_t> b = fromHex(s->substr(2));
      // Clears the whole field first, so that the bytes after the text are zero whatever was there
      // before.
      std::memset(v, 0, (size_t)len);
      std::memcpy(v, b.data(), b.size());
    }
  }
  void b(int, const char* n, uint8_t* v, int len) {
    if (const std::string* s = get(n)) {
      std::vector<uint8_t> b = fromHex(s->substr(2));
      // The length must match exactly, since a byte array has no end mark of its own. On a
      // mismatch this call ends without copying, and the test is marked as failed.
      ASSERT_EQ((int)b.size(), len);
      std::memcpy(v, b.data(), b.size());
    }
  }
};

struct Golden {
  std::string key;
  int id = 0, size = 0;
  std::vector<uint8_t> bytes;
  std::map<std::string, std::string> fields;
};

struct GoldenFile {
  std::vector<MessageDef> table;
  std::vector<uint8_t> tableBytes;
  std::vector<Golden> msgs;
};

// Parsed on the first call and shared after that. A file that cannot be opened gives empty lists,
// which the tests of the table and of the vectors report as failures.
const GoldenFile& golden() {
  static GoldenFile g = [] {
    GoldenFile f;
    std::ifstream in(std::string(BR2_SOURCE_DIR) + "/tests/session/golden_msgs.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string tag;
      ls >> tag;
      // The first word picks the kind of line: T is one table entry, B the whole table as bytes, M
      // one message with its fields.
      if (tag == "T") {
        // Read as int, because >> into a uint8_t would take one character instead of a number.
        int id, fl, sz;
        ls >> id >> fl >> sz;
        f.table.push_back(MessageDef{(uint8_t)id, (uint8_t)fl, (int16_t)sz});
      } else if (tag == "B") {
        std::string h;
        ls >> h;
        f.tableBytes = fromHex(h);
      } else if (tag == "M") {
        Golden m;
        std::string hex, kv;
        ls >> m.key >> m.id >> m.size >> hex;
        m.bytes = fromHex(hex);
        // Words are split at spaces, so a value cannot hold one. "text=s:6869" gives the key
        // "text" and the value "s:6869", and a "-" stands for no fields.
        while (ls >> kv) {
          if (kv == "-") continue;
          size_t eq = kv.find('=');
          m.fields[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        f.msgs.push_back(m);
      }
    }
    return f;
  }();
  return g;
}

// T needs kId, kSize and layout(). A failed assertion leaves this function only, so the caller
// still goes on to the next vector.
template <class T>
void checkFixed(const Golden& g) {
  ASSERT_EQ(g.id, T::kId);
  ASSERT_EQ(g.size, T::kSize);
  ASSERT_EQ((int)g.bytes.size(), T::kSize);
  // Decoding gives back the same fields...
  T m{};
  ASSERT_TRUE(msg_Decode(g.bytes.data(), (int32_t)g.bytes.size(), &m));
  Namer n;
  m.layout(n);
  EXPECT_EQ(n.out, g.fields);
  // ...and the fields encode to the same bytes.
  T e{};
  Setter s{g.fields};
  e.layout(s);
  ASSERT_TRUE(s.ok);
  std::vector<uint8_t> out((size_t)T::kSize + 1, 0xEE);
  ASSERT_EQ(msg_Encode(e, out.data(), (int)out.size()), T::kSize);
  EXPECT_EQ(toHex(out.data(), (size_t)T::kSize), toHex(g.bytes.data(), g.bytes.size()));
  EXPECT_EQ(out[(size_t)T::kSize], 0xEE);  // nothing written past the payload
}

// Chat has no kSize: the count returned by the encoder decides how many bytes are compared, so a
// wrong length fails too.
void checkChat(const Golden& g) {
  MsgChat m{};
  ASSERT_TRUE(msg_DecodeChat(g.bytes.data(), (int32_t)g.bytes.size(), &m));
  EXPECT_EQ(std::to_string(m.channel), g.fields.at("channel"));
  EXPECT_EQ("s:" + toHex((const uint8_t*)m.text, std::strlen(m.text)), g.fields.at("text"));
  EXPECT_EQ(std::to_string(g.bytes.size()), g.fields.at("length"));
  uint8_t out[700];
  int n = msg_EncodeChat(m, out, sizeof out);
  EXPECT_EQ(toHex(out, (size_t)n), toHex(g.bytes.data(), g.bytes.size()));
}

// The text is compared by restLength and not up to a zero, so zeros inside it count too.
void checkTyped(const Golden& g) {
  MsgTypedCommand m{};
  ASSERT_TRUE(msg_DecodeTypedCommand(g.bytes.data(), (int32_t)g.bytes.size(), &m));
  EXPECT_EQ(std::to_string(m.wordId), g.fields.at("wordId"));
  EXPECT_EQ("s:" + toHex(m.rest, (size_t)m.restLength), g.fields.at("text"));
  uint8_t out[700];
  int n = msg_EncodeTypedCommand(m, out, sizeof out);
  EXPECT_EQ(toHex(out, (size_t)n), toHex(g.bytes.data(), g.bytes.size()));
}

// Every fixed-size record, by golden key, with its decoder as a plain function.
struct Entry {
  std::function<void(const Golden&)> check;
  // Null for the variable-length messages, which the test of short payloads leaves out.
  std::function<bool(const uint8_t*, int32_t)> decode;
};

// Puts both uses of T behind plain signatures, so records of different types fit in one map. The
// lambda drops the record and keeps only the verdict.
template <class T>
Entry fixed() {
  return {checkFixed<T>, [](const uint8_t* p, int32_t n) {
            T m{};
            return msg_Decode(p, n, &m);
          }};
}

// Some ids have one layout from the client and another from the server: "11c" is the join info and
// "11s" the start position. Other suffixes tell vectors of one layout apart, such as "1c7" and
// "18e". A new vector needs an entry here, or the golden test fails.
const std::map<std::string, Entry>& entries() {
  static const std::map<std::string, Entry> e = {
      {"1", fixed<MsgTableChunk>()},          {"1c7", fixed<MsgTableChunk>()},
      {"2", fixed<MsgSetupRequest>()},        {"3", fixed<MsgMissionHeader>()},
      {"4", fixed<MsgWorldRequest>()},        {"5", fixed<MsgUnused5>()},
      {"7", fixed<MsgSoldierRecord>()},       {"8", fixed<MsgItemRecord>()},
      {"9", fixed<MsgRoundFired>()},          {"10", fixed<MsgOwnPosition>()},
      {"11c", fixed<MsgJoinInfo>()},          {"11s", fixed<MsgStartPosition>()},
      {"12", fixed<MsgDecorationBatch>()},    {"13", fixed<MsgSetupEnd>()},
      {"14", fixed<MsgSoldierState>()},       {"15", fixed<MsgSoldierUpdate>()},
      {"16", fixed<MsgObjectRemoved>()},      {"17", fixed<MsgObjectKilled>()},
      {"18", {checkChat, nullptr}},           {"18e", {checkChat, nullptr}},
      {"19s", fixed<MsgRespawn>()},           {"19c", fixed<MsgRespawnRequest>()},
      {"20", fixed<MsgAck>()},                {"21", fixed<MsgTeamScores>()},
      {"23", fixed<MsgObjectQuery>()},        {"24", fixed<MsgObjectRecord>()},
      {"25", fixed<MsgWorldEnd>()},           {"26", fixed<MsgDelay>()},
      {"27", fixed<MsgGameFlags>()},          {"28", fixed<MsgOwnStatus>()},
      {"29", fixed<MsgAmmoRefilled>()},       {"30", fixed<MsgScoreboard>()},
      {"31", fixed<MsgItemsRefilled>()},      {"32", fixed<MsgCannedEvent>()},
      {"33", fixed<MsgAimPoint>()},           {"34", fixed<MsgLogin>()},
      {"35", fixed<MsgLoginReply>()},         {"36", fixed<MsgTimeLeft>()},
      {"37", fixed<MsgEventSound>()},         {"38", fixed<MsgMarkerBatch>()},
      {"39", fixed<MsgExplosion>()},          {"40", fixed<MsgRemovePlaced>()},
      {"41", fixed<MsgItemMoved>()},          {"42", fixed<MsgPlaceObject>()},
      {"43", fixed<MsgObjectSpawned>()},      {"44", fixed<MsgFireMissionRequest>()},
      {"45", fixed<MsgFireMissionGranted>()}, {"46", fixed<MsgFireMissionDenied>()},
      {"47", fixed<MsgDesignatedPoint>()},    {"48", fixed<MsgFireMissionsLeft>()},
      {"50", fixed<MsgWaiting>()},            {"51", fixed<MsgWaitBeat>()},
      {"52", fixed<MsgVehicleMoved>()},       {"53", fixed<MsgHelicopterMoved>()},
      {"54", fixed<MsgCreatureMoved>()},      {"55", fixed<MsgWaterCreatureMoved>()},
      {"56", fixed<MsgSearchlightMoved>()},   {"57", fixed<MsgObjectDestroyed>()},
      {"58", fixed<MsgEffectSound>()},        {"59", fixed<MsgWalkerMoved>()},
      {"60", fixed<MsgDialogueLine>()},       {"61", fixed<MsgGammaTable>()},
      {"62", fixed<MsgSoldierTeam>()},        {"63", fixed<MsgCommandWord>()},
      {"64", {checkTyped, nullptr}},          {"65", fixed<MsgLeave>()},
      {"66", fixed<MsgNames>()},              {"67c", fixed<MsgVoicePhrase>()},
      {"67s", fixed<MsgVoiceSound>()},        {"68", fixed<MsgKicked>()},
      {"69", fixed<MsgTextMute>()},           {"70", fixed<MsgClientProbe>()},
      {"71", fixed<MsgEndCommand>()},         {"72", fixed<MsgFlagPosition>()},
      {"73", fixed<MsgUnused73>()},           {"74", fixed<MsgUnused74>()},
      {"75", fixed<MsgWeaponCheck>()},        {"76", fixed<MsgWeaponAnswer>()},
      {"77", fixed<MsgRoundKindCheck>()},     {"78", fixed<MsgRoundKindAnswer>()},
      {"79", fixed<MsgItemPushed>()},         {"80", fixed<MsgObjectActivated>()},
      {"81", fixed<MsgPlanName>()},           {"82", fixed<MsgPlanRelay>()},
      {"83", fixed<MsgVoiceServer>()},        {"84", fixed<MsgPlayerJoinLeft>()},
      {"85", fixed<MsgLoadout>()},            {"86", fixed<MsgLoadoutRelay>()},
      {"87", fixed<MsgServerSettings>()},     {"88", fixed<MsgWaypoint>()},
      {"89", fixed<MsgMuteBySoldier>()},      {"90", fixed<MsgSound>()},
  };
  return e;
}

const Golden& goldenByKey(const std::string& key) {
  for (const Golden& g : golden().msgs)
    if (g.key == key) return g;
  // Gives the caller a valid reference after the failure is recorded; static, because the function
  // returns by reference.
  static Golden none;
  ADD_FAILURE() << "no golden vector " << key;
  return none;
}

class MsgTest : public ::testing::Test {
 protected:
  // The message table is global and one test clears and rebuilds it, so each test starts from the
  // built-in one.
  void SetUp() override {
    com_ResetQueues();
    com_InitMessageTable();
  }
};

TEST_F(MsgTest, GoldenVectorsEncodeAndDecodeEveryMessage) {
  const GoldenFile& g = golden();
  ASSERT_FALSE(g.msgs.empty());
  std::set<int> covered;
  for (const Golden& m : g.msgs) {
    SCOPED_TRACE("golden " + m.key);
    auto it = entries().find(m.key);
    ASSERT_NE(it, entries().end());
    it->second.check(m);
    covered.insert(m.id);
    // The payload size is the one the table gives (variable: the prefix).
    MessageDef d = com_GetDef(m.id);
    if (d.flags & MSGF_VARIABLE) {
      // The first two payload bytes hold the length, low byte first: 8, 0 means 8.
      EXPECT_EQ(m.size, (int)(int16_t)(m.bytes[0] | (m.bytes[1] << 8)));
    } else {
      EXPECT_EQ(m.size, d.size);
    }
  }
  // The reverse check: a table entry without a vector fails too. It goes by id, so "11c" alone
  // would be enough to cover 11.
  for (int id = 1; id < kMsgTableEntries; ++id)
    if (com_GetDef(id).id) { EXPECT_TRUE(covered.count(id)) << "message " << id << " has no vector"; }
}

TEST_F(MsgTest, BuiltinTableMatchesTheProtocolTable) {
  const GoldenFile& g = golden();
  // Ids 1 to 90 without 6, 22 and 49 make 87.
  ASSERT_EQ(g.table.size(), 87u);
  for (const MessageDef& t : g.table) {
    MessageDef d = com_GetDef(t.id);
    EXPECT_EQ(d.id, t.id);
    EXPECT_EQ(d.flags, t.flags) << "id " << (int)t.id;
    EXPECT_EQ(d.size, t.size) << "id " << (int)t.id;
  }
  uint8_t bytes[kMsgTableBytes];
  com_GetTableBytes(bytes);
  EXPECT_EQ(toHex(bytes, sizeof bytes), toHex(g.tableBytes.data(), g.tableBytes.size()));
}

// A payload cut short by any number of bytes is refused, and the decoder
// reads nothing past what it is given (the copy is exactly that long).
TEST_F(MsgTest, ShortPayloadsAreRefusedWithoutReadingPastThem) {
  for (const Golden& m : golden().msgs) {
    const Entry& e = entries().at(m.key);
    if (!e.decode) continue;
    SCOPED_TRACE("golden " + m.key);
    for (size_t n = 0; n < m.bytes.size(); ++n) {
      // A vector of exactly n bytes lets a memory checker catch a read past the end; passing a
      // smaller length alone would leave the old bytes readable behind it.
      std::vector<uint8_t> cut(m.bytes.begin(), m.bytes.begin() + (long)n);
      // With no bytes the decoder gets a null pointer and must refuse without reading. A message
      // with an empty payload has no shorter form and skips this loop.
      EXPECT_FALSE(e.decode(n ? cut.data() : nullptr, (int32_t)n)) << n << " bytes";
    }
    // A longer payload (a received table may say so) decodes from its start.
    std::vector<uint8_t> longer = m.bytes;
    longer.resize(m.bytes.size() + 7, 0x55);
    EXPECT_TRUE(e.decode(longer.data(), (int32_t)longer.size()));
  }
}

// Fields outside their ranges make the decoder refuse the message.
TEST_F(MsgTest, OutOfRangeFieldsAreRefused) {
  struct Case {
    const char* key;
    int offset;
    std::vector<uint8_t> value;  // little-endian bytes written at offset
    const char* what;
  };
  // Values are given as they lie in the payload: {0, 5} is 0x0500, or 1280, {0xAD, 0x0F} is 4013,
  // and {0xFF, 0xFF} in a signed 16-bit field is -1.
  const Case cases[] = {
      {"1", 0, {8, 0, 0, 0}, "chunk 8"},
      {"3", 0x74, {3, 0, 0, 0}, "world variant 3"},
      {"3", 0xA4, {1, 1, 0, 0}, "257 organics"},
      {"7", 0, {0, 1}, "organic 256"},
      {"7", 2, {0xFF, 0xFF}, "negative item id"},
      {"7", 42, {22}, "team 22"},
      {"7", 44, {57}, "AI weapon 57"},
      {"7", 49, {39}, "loadout byte 39"},
      {"8", 0, {0, 4}, "item 1024"},
      {"9", 8, {0xFF, 0xFF}, "shooter -1"},
      {"9", 14, {39}, "round kind 39"},
      {"10", 14, {57}, "weapon 57"},
      {"11s", 72, {17, 0}, "17 insertion points"},
      {"11s", 74, {0, 5}, "point object 1280"},
      {"12", 2, {11, 0}, "11 decorations"},
      {"12", 0, {0xF7, 0x03}, "decorations past the table"},
      {"38", 0, {0xFF, 0x01}, "markers past the table"},
      {"14", 2, {0, 1}, "organic 256"},
      {"16", 0, {0, 5}, "object 1280"},
      {"17", 2, {0, 1}, "animation slot 256"},
      {"21", 103, {65}, "65 players"},
      {"21", 104, {5}, "5 teams"},
      {"24", 0, {0xFF, 0xFF}, "object -1"},
      {"26", 0, {101, 0, 0, 0}, "delay 101"},
      {"30", 1, {71}, "71 rows"},
      {"30", 0, {5}, "winner team 5"},
      {"32", 0, {0}, "canned event 0"},
      {"32", 0, {27}, "canned event 27"},
      {"37", 1, {12}, "event 12"},
      {"39", 0, {0xFE, 0xFF}, "object -2"},
      {"39", 16, {3}, "explosion kind 3"},
      {"41", 0, {0, 4}, "item 1024"},
      {"42", 0, {0xAD, 0x0F}, "item 4013 is not placeable"},
      {"43", 40, {0xFE, 0xFF}, "owner -2"},
      {"57", 2, {32, 0}, "part 32"},
      {"58", 12, {24, 0}, "effect kind 24"},
      {"58", 14, {0, 4}, "sound 1024"},
      {"60", 8, {0xFF, 0xFF}, "line -1"},
      {"62", 1, {22}, "team 22"},
      {"67c", 0, {0, 0}, "phrase 0"},
      {"67c", 0, {11, 0}, "phrase 11"},
      {"67s", 0, {0xFF, 0xFF}, "sound -1"},
      {"75", 0, {57}, "weapon 57"},
      {"76", 1, {39}, "round kind 39"},
      {"77", 0, {39}, "round kind 39"},
      {"82", 0, {0, 1}, "organic 256"},
      {"84", 17, {3}, "kind 3"},
      {"85", 5, {39}, "loadout byte 39"},
      {"87", 96, {9, 0, 0, 0}, "game type 9"},
      {"87", 88, {18, 0, 0, 0}, "18 players"},
      {"88", 0, {0xFE, 0xFF}, "recipient -2"},
      {"90", 0, {0, 4}, "sound 1024"},
      {"90", 8, {2}, "position mode 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.what);
    const Golden& g = goldenByKey(c.key);
    const Entry& e = entries().at(c.key);
    // The untouched vector must pass first; otherwise a refusal below could have some other cause
    // than the changed bytes.
    ASSERT_TRUE(e.decode(g.bytes.data(), (int32_t)g.bytes.size()));
    std::vector<uint8_t> bad = g.bytes;
    std::memcpy(bad.data() + c.offset, c.value.data(), c.value.size());
    EXPECT_FALSE(e.decode(bad.data(), (int32_t)bad.size()));
  }
}

// Texts without a terminator end inside their field; the bytes past it are
// never taken into the text.
TEST_F(MsgTest, TextsAlwaysEndInsideTheirField) {
  uint8_t p[MsgPlayerJoinLeft::kSize];
  // All 16 bytes of the name are filled with no zero among them. 15 are kept, which leaves room
  // for the terminator.
  std::memset(p, 'A', 16);
  // The array is not cleared, so the bytes behind the name are set by hand; a stray value in the
  // kind at 17 could be refused.
  p[16] = 1;
  p[17] = 1;
  MsgPlayerJoinLeft m{};
  ASSERT_TRUE(msg_Decode(p, sizeof p, &m));
  EXPECT_EQ(std::strlen(m.name), 15u);

  uint8_t w[MsgWaypoint::kSize] = {};
  std::memset(w + 4, '%', 16);  // the name runs into x
  MsgWaypoint wp{};
  ASSERT_TRUE(msg_Decode(w, sizeof w, &wp));
  EXPECT_EQ(std::string(wp.name), std::string(15, '%'));

  uint8_t h[MsgMissionHeader::kSize] = {};
  // Fills 64 bytes from offset 4 of the header without a zero; 63 of them may remain as text.
  std::memset(h + 4, 'N', 64);
  MsgMissionHeader mh{};
  ASSERT_TRUE(msg_Decode(h, sizeof h, &mh));
  EXPECT_EQ(std::strlen((const char*)mh.header + 4), 63u);
}

TEST_F(MsgTest, ChatFramesAreCheckedAgainstTheirLength) {
  // n characters: total length n + 4.
  MsgChat c{};
  c.channel = 5;
  std::strcpy(c.text, "hold");
  uint8_t buf[700];
  // Two bytes of length, one of channel, four of text and the closing zero make 8.
  ASSERT_EQ(msg_EncodeChat(c, buf, sizeof buf), 8);
  EXPECT_EQ(buf[0], 8);

  struct Case {
    std::vector<uint8_t> payload;
    bool ok;
    const char* text;
  };
  // The length counts its own two bytes and the channel as well: in {6, 0, 2, 'a', 'b', 'c'} the 6
  // takes in exactly the three letters.
  const Case cases[] = {
      {{4, 0, 1, 0}, true, ""},
      {{3, 0, 1}, false, ""},                          // below the fixed fields
      {{0xFF, 0xFF, 1, 0}, false, ""},                 // negative
      {{9, 0, 1, 'a', 'b', 0}, false, ""},             // past the payload
      {{6, 0, 2, 'a', 'b', 'c'}, true, "abc"},         // no zero: ends at the length
      {{7, 0, 2, 'a', 0, 'c', 0}, true, "a"},          // first zero ends it
  };
  for (const Case& k : cases) {
    MsgChat m{};
    EXPECT_EQ(msg_DecodeChat(k.payload.data(), (int32_t)k.payload.size(), &m), k.ok);
    if (k.ok) {
      EXPECT_STREQ(m.text, k.text);
    }
  }

  // A long text is cut at the longest a reliable slot can carry.
  std::vector<uint8_t> big(2000, 'x');
  // 2000 is 0x07D0, so the two bytes are 0xD0 and 0x07. The 'x' at index 2 serves as the channel,
  // and no zero follows.
  big[0] = (uint8_t)(2000 & 0xFF);
  big[1] = (uint8_t)(2000 >> 8);
  MsgChat m{};
  ASSERT_TRUE(msg_DecodeChat(big.data(), (int32_t)big.size(), &m));
  EXPECT_EQ(std::strlen(m.text), (size_t)kMsgMaxText);
  // By the n + 4 rule, 602 bytes leave room for 598 characters.
  EXPECT_LE(msg_EncodeChat(m, buf, sizeof buf), 602);
}

TEST_F(MsgTest, PackedPositionsCarryTheHeightAboveGround) {
  struct Case {
    int32_t x, y, height;
    bool heightSigned;
    int32_t wantHeight;
  };
  // -0x00010000 is 0xFFFF0000 in 32 bits. Without its top byte it reads as 0x00FF0000, and the
  // signed reading is what restores the minus.
  const Case cases[] = {
      {0x12345678, 0x0ABCDEF0, 0x00123400, true, 0x00123400},
      {-0x100000, 0x7FFFFF00, 0x00020100, true, 0x00020100},
      // A negative height survives the sign-extended x byte...
      {100 << 16, 200 << 16, -0x00010000, true, -0x00010000},
      // ...and reads as a large one where the height is taken as unsigned.
      {100 << 16, 200 << 16, -0x00010000, false, 0x00FF0000},
  };
  for (const Case& c : cases) {
    PackedPos p = msg_PackPosition(c.x, c.y, c.height);
    int32_t x, y, h;
    msg_UnpackPosition(p, c.heightSigned, &x, &y, &h);
    // x and y lose their lowest byte: 0x12345678 comes back as 0x12345600. The mask is applied to
    // the unsigned value, so negative positions work the same way.
    EXPECT_EQ(x, (int32_t)((uint32_t)c.x & 0xFFFFFF00u));
    EXPECT_EQ(y, (int32_t)((uint32_t)c.y & 0xFFFFFF00u));
    EXPECT_EQ(h, c.wantHeight);
  }
  // The short angles keep the top bits of the 32-bit one: 0x89ABCDEF goes to 16 bits and back as
  // 0x89AB0000.
  EXPECT_EQ(msg_Angle8(0xC0000000u), 0xC0);
  EXPECT_EQ(msg_AngleFrom16(msg_Angle16(0x89ABCDEFu)), 0x89AB0000u);
}

TEST_F(MsgTest, TableChunkSevenEndsWithTheReservedBytes) {
  const Golden& g = goldenByKey("1c7");
  MsgTableChunk c{};
  ASSERT_TRUE(msg_Decode(g.bytes.data(), (int32_t)g.bytes.size(), &c));
  ASSERT_EQ(c.chunk, 7);
  uint8_t all[kMsgTableBytes];
  com_GetTableBytes(all);
  // Chunk 7 is the last of the eight and starts at byte 7 * 128 = 896.
  EXPECT_EQ(0, std::memcmp(c.data, all + 7 * 128, 128));
  // Copying every chunk over a cleared table restores the table.
  com_LoadMessageTable(nullptr, 0);
  // Since the table was emptied before, a chunk that is skipped or written to the wrong place
  // leaves a difference for the comparison below.
  for (int k = 0; k < 8; ++k) com_SetTableBytes(k * 128, all + k * 128, 128);
  uint8_t back[kMsgTableBytes];
  com_GetTableBytes(back);
  EXPECT_EQ(0, std::memcmp(all, back, sizeof all));
}

}  // namespace

namespace {

TEST_F(MsgTest, DecodeByIdPicksTheLayoutOfTheDirection) {
  for (const Golden& g : golden().msgs) {
    SCOPED_TRACE("golden " + g.key);
    char last = g.key.back();
    // A key without a direction suffix stands for a layout that holds both ways, so both blocks
    // below run for it.
    bool serverOnly = last == 's', clientOnly = last == 'c' && g.key != "1c7";
    const uint8_t* p = g.bytes.empty() ? nullptr : g.bytes.data();
    if (!clientOnly) {
      EXPECT_TRUE(msg_DecodeById(g.id, true, p, (int32_t)g.bytes.size()));
    }
    if (!serverOnly) {
      EXPECT_TRUE(msg_DecodeById(g.id, false, p, (int32_t)g.bytes.size()));
    }
  }
  // The start position's point count sits inside the join info's reserved
  // bytes: 17 there is a bad start position but a fine join info.
  std::vector<uint8_t> p = goldenByKey("11c").bytes;
  p[72] = 17;
  EXPECT_FALSE(msg_DecodeById(11, true, p.data(), (int32_t)p.size()));
  EXPECT_TRUE(msg_DecodeById(11, false, p.data(), (int32_t)p.size()));
  uint8_t any[8] = {};
  // Ids 6, 22 and 49 are gaps between 1 and 90, and 0, 91 and 254 lie outside that range. Eight
  // readable bytes must not make them pass.
  for (int id : {0, 6, 22, 49, 91, 254}) EXPECT_FALSE(msg_DecodeById(id, true, any, 8)) << id;
}

}  // namespace
