// The netplay block list: reading "moderation.ini", changes written back at
// once, ids the file could not hold refused, and the blocked-id text.
#include <string>

#include "launcher/netplay/moderation.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// The moderation calls take no handle, so their list outlives a single test; each test therefore
// loads from its own temporary folder first.
class Moderation : public lt::InTempDir {
 protected:
  std::string file() const { return testkit::read_text(tmp_.path() / "moderation.ini"); }
  void load(const std::string& text) {
    tmp_.write("moderation.ini", text);
    recomp_moderation_load(tmp_.str().c_str());
  }
};

TEST_F(Moderation, ReadsSectionsAndSkipsWhatItDoesNotKnow) {
  // Three entries survive: abc and u2 as blocked, u4 as ignored. x1 and u3 stand under unknown
  // headers, and the 45-character id is over the limit of 39.
  load("# c\n[Ignored]\nx1 = skipped\n[blocked]\n  abc  \n; note\nu2 = Bob  \n[other]\nu3 = no\n[ignored]\n"
       "u4=Ann\n" + std::string(45, 'z') + " = too long id\n");
  ASSERT_EQ(recomp_moderation_count(), 3);
  char id[40], name[64];
  int level = 0;
  ASSERT_TRUE(recomp_moderation_get(0, id, sizeof id, name, sizeof name, &level));
  EXPECT_STREQ(id, "abc");
  EXPECT_STREQ(name, "");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(recomp_moderation_level("x1"), 0) << "a capital I is another header";
  EXPECT_TRUE(recomp_moderation_is_blocked("u2"));
  EXPECT_TRUE(recomp_moderation_is_ignored("u4"));
  EXPECT_FALSE(recomp_moderation_is_blocked("u4"));
  EXPECT_FALSE(recomp_moderation_get(3, id, sizeof id, name, sizeof name, &level));
  char small[3];
  // Null name and level pointers are accepted, and three bytes are just enough for "u2" and its
  // terminator.
  ASSERT_TRUE(recomp_moderation_get(1, small, sizeof small, nullptr, 0, nullptr));
  EXPECT_STREQ(small, "u2");
}

TEST_F(Moderation, ChangesAreWrittenAtOnce) {
  recomp_moderation_load(tmp_.str().c_str());  // no file yet
  EXPECT_EQ(recomp_moderation_save(), 0);
  // The fixed header takes 561 bytes. The substr(561) checks below skip it, so a change to its
  // text moves this number in all of them.
  EXPECT_EQ(file().size(), 561u) << "header only";
  EXPECT_TRUE(recomp_moderation_set("a1", "Ann", 1));
  EXPECT_TRUE(recomp_moderation_set("b2", "Bob", 2));
  EXPECT_TRUE(recomp_moderation_set("c3", "Cy", 2));
  EXPECT_EQ(file().substr(561), "\n[ignored]\na1 = Ann\n\n[blocked]\nb2 = Bob\nc3 = Cy\n");
  // Removing the second: the last takes its place.
  EXPECT_TRUE(recomp_moderation_set("b2", "", 0));
  char id[40];
  recomp_moderation_get(1, id, sizeof id, nullptr, 0, nullptr);
  EXPECT_STREQ(id, "c3");
  // A new level keeps the old name when none is given; names lose control characters.
  recomp_moderation_set("a1", "", 2);
  recomp_moderation_set("c3", "C\ny\t!", 2);
  EXPECT_EQ(file().substr(561), "\n[blocked]\na1 = Ann\nc3 = Cy!\n");
  recomp_moderation_load(tmp_.str().c_str());
  EXPECT_EQ(recomp_moderation_count(), 2) << "what was written reads back";
}

TEST_F(Moderation, IdsTheFileCannotHoldAreRefused) {
  recomp_moderation_load(tmp_.str().c_str());
  // 40 characters is one over the limit. The others would read back as something else: a
  // separator, a header, a comment, trimmed blanks or a broken line.
  for (const std::string& bad : {std::string(40, 'q'), std::string("a=b"), std::string("[x"), std::string("a;b"),
                                 std::string("#a"), std::string(" a"), std::string("a "), std::string("a\nb"),
                                 std::string("a\x01")}) {
    EXPECT_FALSE(recomp_moderation_set(bad.c_str(), "n", 2)) << bad;
  }
  EXPECT_EQ(recomp_moderation_count(), 0);
  EXPECT_TRUE(recomp_moderation_set(std::string(39, 'q').c_str(), "n", 2));
}

TEST_F(Moderation, FullListAndBlockedText) {
  std::string text = "[blocked]\n";
  for (int i = 0; i < 513; ++i) text += "id" + std::to_string(i) + " = n\n";
  load(text);
  EXPECT_EQ(recomp_moderation_count(), 512);
  EXPECT_EQ(recomp_moderation_level("id512"), 0) << "the 513th is dropped";
  EXPECT_FALSE(recomp_moderation_set("new", "n", 1));
  EXPECT_EQ(recomp_moderation_count(), 512);

  load("[blocked]\nab = x\ncd = y\n[ignored]\nef = z\n");
  char six[6], five[5];
  EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 5);
  EXPECT_EQ(recomp_moderation_blocked_list(six, sizeof six), 5);
  EXPECT_STREQ(six, "ab;cd");
  // Four characters fit beside the terminator, but "ab;c" would end in a wrong id, so the text is
  // cut back to a whole one. The result stays the full length, 5.
  EXPECT_EQ(recomp_moderation_blocked_list(five, sizeof five), 5);
  EXPECT_STREQ(five, "ab");
}

}  // namespace
