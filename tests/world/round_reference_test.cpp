// Face hits and penetration against an exact rational reference
// (tests/world/fixtures/combat/reference.py, run by /usr/bin/python3).
#include <unistd.h>

#include <cmath>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "combat_scene.h"

namespace combattest {
namespace {

// Each test writes its cases as text, one per line. `reference` has the Python script answer them,
// and the C++ result for case i is compared with answer line i. Input order is the only link
// between the two sides, so a case must be added to the vector and the stream together or to
// neither.
struct RoundReference : CombatScene {
  static std::vector<std::string> reference(const std::string& input) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the script opens the file.
    std::ofstream("cases.txt") << input;
    const std::string cmd = "/usr/bin/python3 " BR2_SOURCE_DIR "/tests/world/fixtures/combat/reference.py"
                            " < cases.txt > answers.txt";
    // A failed run is only recorded here. The callers' check on the number of answers then stops
    // the test before it reads past the end of a short list.
    EXPECT_EQ(0, std::system(cmd.c_str()));
    std::ifstream in("answers.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

TEST_F(RoundReference, FaceHitsAreTheExactCrossings) {
  ASSERT_EQ(0, access("/usr/bin/python3", X_OK));
  const int32_t half = 3 * kOne / 4;
  const Point3 centre{10 * kOne, 20 * kOne, 30 * kOne};
  // A fixed seed gives the same cases on every run, so the index i printed with a failure names a
  // repeatable case.
  math_SetSeed(77);
  struct Case {
    Point3 start, dir;
    int32_t length;
    uint32_t quarter;
  };
  std::vector<Case> cases;
  std::ostringstream in;
  for (int i = 0; i < 200; i++) {
    const uint32_t quarter = math_Rand() & 3;
    // From a point a few metres off towards a point near the box centre.
    const int32_t ox = int32_t(math_Rand() % 12) - 6, oy = int32_t(math_Rand() % 12) - 6,
                  oz = int32_t(math_Rand() % 8) - 4;
    const Point3 start{centre.x + ox * kOne + int32_t(math_Rand()), centre.y + oy * kOne + int32_t(math_Rand()),
                       centre.z + oz * kOne + int32_t(math_Rand())};
    const Point3 aim{centre.x + int32_t(math_Rand()) - 32768, centre.y + int32_t(math_Rand()) - 32768,
                     centre.z + int32_t(math_Rand()) - 32768};
    const int64_t v[3] = {int64_t(aim.x) - start.x, int64_t(aim.y) - start.y, int64_t(aim.z) - start.z};
    const double l = std::sqrt(double(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));  // test set-up only
    // Too short a vector would give a coarse direction or divide by zero. The skip comes before
    // both the push and the text, so the indexes still agree.
    if (l < kOne) continue;
    const Point3 dir{int32_t(v[0] * kOne / int64_t(l)), int32_t(v[1] * kOne / int64_t(l)),
                     int32_t(v[2] * kOne / int64_t(l))};
    const int32_t length = int32_t(math_Rand() % 16 + 1) * kOne;
    cases.push_back({start, dir, length, quarter});
    in << "face " << start.x << ' ' << start.y << ' ' << start.z << ' ' << dir.x << ' ' << dir.y << ' ' << dir.z
       << ' ' << length << ' ' << centre.x << ' ' << centre.y << ' ' << centre.z << ' ' << half << ' ' << quarter
       << '\n';
  }
  const std::vector<std::string> answers = reference(in.str());
  ASSERT_EQ(cases.size(), answers.size());
  int hits = 0;
  for (size_t i = 0; i < cases.size(); i++) {
    dcb_ResetWorld();
    DCB* b = box(0, centre.x, centre.y, centre.z, half);
    // Quarter 0 to 3 becomes 0, 0x40000000, 0x80000000 or 0xC0000000, where 2^32 is a full turn.
    b->heading = cases[i].quarter << 30;
    RoundHit h;
    const int got = round_NearestHit(&cases[i].start, &cases[i].dir, cases[i].length, nullptr, nullptr, &h);
    std::istringstream a(answers[i]);
    std::string word;
    a >> word;
    if (word == "miss") {
      EXPECT_EQ(0, got) << i << ": " << h.distance;
      continue;
    }
    // `exact` is the crossing in integer arithmetic and is held tightly. `truth` is the real
    // crossing and gets the wider bound of 16 units, as 16 / 65536 = 1/4096.
    int64_t exact = 0, truth = 0;
    a >> exact >> truth;
    ASSERT_EQ(1, got) << i << ": expected " << exact;
    EXPECT_EQ(ROUND_HIT_OBJECT, h.kind);
    // Unturned boxes give the exact integer crossing; turned ones pass
    // through Q22 sines, whose largest value is 1 - 2^-22, a unit or two off.
    if (cases[i].quarter == 0) {
      EXPECT_EQ(exact, h.distance) << i;
    } else {
      EXPECT_LE(std::abs(exact - h.distance), 4) << i;
    }
    EXPECT_LE(std::abs(h.distance - truth), 16) << i;  // within 1/4096 of the true crossing
    // The normal faces the shooter.
    EXPECT_LT(int64_t(h.normal.x) * cases[i].dir.x + int64_t(h.normal.y) * cases[i].dir.y +
                  int64_t(h.normal.z) * cases[i].dir.z,
              0)
        << i;
    hits++;
  }
  // Misses leave the loop body early, so without this floor a run in which nothing was hit would
  // check hardly anything.
  EXPECT_GT(hits, 50);
}

// `round_Penetrate` changes the velocity in place, so the test prints it in the script's own
// format and compares whole lines. The rows with 0x7FFFFFFF push squares and products to their
// largest size, and the last row has no mass.
TEST_F(RoundReference, PenetrationIsExactInSixtyFourBits) {
  struct Case {
    int32_t vx, vy, vz, mass, resistance, value;
  };
  const Case cases[] = {
      {967000, 0, 0, wpn_Round(7)->mass, 100 * kOne, 0},
      {967000, -12000, 3000, wpn_Round(7)->mass, 75 * kOne, 3},
      {600000, 600000, -600000, wpn_Round(19)->mass, 100 * kOne, 1},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 100 * kOne, 2000000000},
      {0x7FFFFFFF, -0x7FFFFFFF, 5, 3, kOne, 0},
      {100, 0, 0, kOne, kOne, 0},
      {-5 * kOne, 2 * kOne, 0, 0, 1, 0},
  };
  std::ostringstream in;
  for (const Case& c : cases)
    in << "pen " << c.vx << ' ' << c.vy << ' ' << c.vz << ' ' << c.mass << ' ' << c.resistance << ' ' << c.value
       << '\n';
  const std::vector<std::string> answers = reference(in.str());
  ASSERT_EQ(std::size(cases), answers.size());
  for (size_t i = 0; i < std::size(cases); i++) {
    DCB r{};
    r.vx = cases[i].vx;
    r.vy = cases[i].vy;
    r.vz = cases[i].vz;
    r.life = 5;
    r.k[ROUND_K_MASS] = cases[i].mass;
    const int keeps = round_Penetrate(&r, cases[i].resistance, cases[i].value);
    std::ostringstream got;
    if (keeps)
      got << "keeps " << r.vx << ' ' << r.vy << ' ' << r.vz;
    else
      got << "stops";
    EXPECT_EQ(answers[i], got.str()) << i;
  }
}

}  // namespace
}  // namespace combattest
