/*
 * Checks the host's helpers for parsing text, replacing strings, reading and writing files,
 * growing byte arrays and finding pieces of packed blocks. The splitters and tokenizers get
 * writable char arrays, and the tokenizers move a cursor that each call picks up where the last
 * one left it. File tests work inside a TempDir, which removes what they leave. The lookup tests
 * build their blocks byte by byte, so the expected pointers and sizes follow from the layout.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/util.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Util, ParseBoolWords) {
  struct { const char* text; int ok; bool value; } cases[] = {
      {"yes", 1, true}, {"YeS", 1, true}, {"oFF", 1, false}, {"TRUE", 1, true}, {"on", 1, true},
      {"no", 1, false}, {"0", 1, false}, {"1", 1, true}, {"10", 0, false}, {"yess", 0, false},
      {"", 0, false}, {"o", 0, false}};
  for (const auto& c : cases) {
    // Starting from the opposite value makes a call that reports success without storing anything
    // fail the check below.
    bool v = !c.value;
    EXPECT_EQ(ParseBool(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // With no place to store the value, the return carries the value itself: "off" answers 0 here,
  // but 1 in the table above, where it means the word was recognised.
  EXPECT_EQ(ParseBool("yes", nullptr), 1);
  EXPECT_EQ(ParseBool("off", nullptr), 0);
}

TEST(Util, TextHelpers) {
  // A writable array, because the split ends the key inside the line: the blanks before '=' go
  // too, leaving "Volume".
  char line[] = "Volume   =  \t80";
  char* v = SplitKeyValue(line);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(line, "Volume");
  EXPECT_STREQ(v, "80");
  char none[] = "no equals";
  EXPECT_EQ(SplitKeyValue(none), nullptr);

  EXPECT_STREQ(SkipPrefix("--rom=x", "--rom="), "x");
  EXPECT_EQ(SkipPrefix("--Rom=x", "--rom="), nullptr);
  EXPECT_STREQ(StringStartsWithNoCase("HeLLo world", "hello"), " world");
  EXPECT_TRUE(StringEqualsNoCase("ABC", "abc"));
  EXPECT_FALSE(StringEqualsNoCase("ABC", "abcd"));

  // Both '/' and '\\' separate folders and the last of either counts, so the cut falls after
  // "x\\". The result is a new string that the caller frees.
  char* p = ReplaceFilenameWithNewPath("C:\\games/x\\rom.sfc", "save.srm");
  EXPECT_STREQ(p, "C:\\games/x\\save.srm");
  free(p);
  p = ReplaceFilenameWithNewPath("rom.sfc", "save.srm");
  EXPECT_STREQ(p, "save.srm");
  free(p);
  // The pointer must start as null or as a string StrSet may replace; setting null brings it back
  // to null, so nothing is left to free.
  char* s = nullptr;
  StrSet(&s, "one");
  StrSet(&s, "two");
  EXPECT_STREQ(s, "two");
  StrSet(&s, nullptr);
  EXPECT_EQ(s, nullptr);
}

TEST(Util, Tokenizers) {
  // Blanks before a field are dropped but those after it stay, hence "b\t". The last field sets
  // the cursor to null, and a further call then answers null.
  char text[] = "  a,b\t, c";
  char* cur = text;
  EXPECT_STREQ(NextDelim(&cur, ','), "a");
  EXPECT_STREQ(NextDelim(&cur, ','), "b\t");
  EXPECT_STREQ(NextDelim(&cur, ','), "c");
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(NextDelim(&cur, ','), nullptr);

  // The text ends in a newline, so after "next" an empty line remains: the third call returns ""
  // and only then is the cursor null.
  char lines[] = "  key = 1 # note \t\r\n\tnext\n";
  cur = lines;
  EXPECT_STREQ(NextLineStripComments(&cur), "key = 1");
  EXPECT_STREQ(NextLineStripComments(&cur), "next");
  EXPECT_STREQ(NextLineStripComments(&cur), "");
  EXPECT_EQ(cur, nullptr);

  // An unclosed quote runs to the end of the text. Here the cursor stops at the final zero and
  // does not become null, unlike with the two tokenizers above.
  char q[] = "  \"two words\"  plain\tlast \"open";
  cur = q;
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "two words");
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "plain");
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "last");
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "open");
  EXPECT_STREQ(cur, "");
}

TEST(Util, FilesAndByteArrays) {
  testkit::TempDir td;
  // The explicit length 5 keeps the zero in the middle; a plain literal would end at "ab".
  fs::path p = td.write("f.bin", std::string("ab\0cd", 5));
  size_t n = 0;
  uint8_t* data = ReadWholeFile(p.c_str(), &n);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(n, 5u);
  // Six bytes are compared though n is 5: the buffer carries a closing zero that the size leaves
  // out.
  EXPECT_EQ(memcmp(data, "ab\0cd\0", 6), 0);
  free(data);
  EXPECT_EQ(ReadWholeFile((td / "none").c_str(), &n), nullptr);

  ByteArray arr{};
  ByteArray_AppendData(&arr, reinterpret_cast<const uint8_t*>("xyz"), 3);
  EXPECT_EQ(arr.size, 3u);
  EXPECT_EQ(arr.capacity, 8u);  // max(3, 0 + 0 + 8)
  // The growth rule gives max(20, 8 + 4 + 8) = 20, so the array is now exactly full and the
  // one-byte append below has to grow it.
  ByteArray_Resize(&arr, 20);
  EXPECT_EQ(arr.capacity, 20u);
  ByteArray_AppendData(&arr, reinterpret_cast<const uint8_t*>("!"), 1);
  EXPECT_EQ(arr.capacity, 38u);  // 20 + 10 + 8
  EXPECT_EQ(memcmp(arr.data, "xyz", 3), 0);
  // The new byte lands at index 20, which shows that the resize moved the size and not just the
  // capacity.
  EXPECT_EQ(arr.data[20], '!');
  ByteArray_Destroy(&arr);
  EXPECT_EQ(arr.data, nullptr);
}

TEST(Util, AtomicWriteReplacesOrKeeps) {
  testkit::TempDir td;
  fs::path p = td.write("f.txt", std::string("old"));
  EXPECT_TRUE(halvex_write_file_atomic(p.c_str(), "new", 3, nullptr));
  EXPECT_EQ(testkit::read_text(p), "new");
  // Through a symbolic link the linked file is replaced, the link stays.
  fs::create_symlink(p, td / "link.txt");
  EXPECT_TRUE(halvex_write_file_atomic((td / "link.txt").c_str(), "via", 3, nullptr));
  EXPECT_TRUE(fs::is_symlink(td / "link.txt"));
  EXPECT_EQ(testkit::read_text(p), "via");
  fs::remove(td / "link.txt");
  fs::create_directory(td / "dir");
  // A folder as the target and a missing parent folder must both fail, and the folder must survive
  // the attempt.
  EXPECT_FALSE(halvex_write_file_atomic((td / "dir").c_str(), "x", 1, nullptr));
  EXPECT_TRUE(fs::is_directory(td / "dir"));
  EXPECT_FALSE(halvex_write_file_atomic((td / "no" / "f").c_str(), "x", 1, nullptr));
  // The link was removed above, so a third entry could only be a leftover of one of the writes.
  int files = 0;
  for (auto& e : fs::directory_iterator(td.path())) (void)e, files++;
  EXPECT_EQ(files, 2);  // f.txt and dir: no temporary file left behind
}

TEST(Util, AddressMapLookup) {
  // Two keys $00:8000 -> offset 14, $00:A000 -> offset 18; data after them.
  std::vector<uint8_t> blk = {2, 0, 0x00, 0x80, 0x00, 0x00, 0xA0, 0x00, 14, 0, 0, 18, 0, 0,
                              'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  // The table takes 2 bytes of count, 2 * 3 of keys and 2 * 3 of offsets, so data starts at 14. An
  // address resolves to its range's offset plus its distance from the key: $A002 gives 18 + 2 =
  // 20, the last of 21 bytes. Results point into blk.
  MemBlk m{blk.data(), blk.size()};
  EXPECT_EQ(FindAddrInMemblk(m, 0x8000), blk.data() + 14);
  EXPECT_EQ(FindAddrInMemblk(m, 0x8002), blk.data() + 16);  // inside the first range
  EXPECT_EQ(FindAddrInMemblk(m, 0xA002), blk.data() + 20);
  EXPECT_EQ(FindAddrInMemblk(m, 0xA003), nullptr);  // past the block
  EXPECT_EQ(FindAddrInMemblk(m, 0x7FFF), nullptr);  // below the first key
  EXPECT_EQ(FindAddrInMemblk(MemBlk{blk.data(), 10}, 0x8000), nullptr);  // table does not fit
  // One byte cannot even hold the count.
  EXPECT_EQ(FindAddrInMemblk(MemBlk{blk.data(), 1}, 0x8000), nullptr);
}

// Copies by size, since a piece has no closing zero: "abc" is followed directly by 'd'.
std::string str(MemBlk b) { return std::string(reinterpret_cast<const char*>(b.ptr), b.size); }

TEST(Util, IndexedListLookup) {
  // 32-bit offsets, two entries (ends 3 and 5), data "abcdefg", count 2.
  std::vector<uint8_t> plain = {3, 0, 0, 0, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 2, 0x00};
  MemBlk m{plain.data(), plain.size()};
  // An entry runs from the end of the one before it, or from 0, to its own end: index 1 covers
  // data bytes 3 and 4, "de".
  EXPECT_EQ(str(FindIndexInMemblk(m, 0)), "abc");
  EXPECT_EQ(str(FindIndexInMemblk(m, 1)), "de");
  EXPECT_EQ(str(FindIndexInMemblk(m, 2)), "fg");  // index C: last entry to the end of the data
  EXPECT_EQ(FindIndexInMemblk(m, 3).size, 0u);
  // 16-bit offsets with a byte remap table: index 0 -> element 1, 1 -> 0.
  std::vector<uint8_t> remap = {2, 0, 'x', 'y', 'z', 1, 0, 1, 0, 0x01, 0xC0};
  MemBlk r{remap.data(), remap.size()};
  // The single stored end is 2, so element 0 is "xy" and element 1 takes the rest, "z"; the remap
  // swaps them.
  EXPECT_EQ(str(FindIndexInMemblk(r, 0)), "z");
  EXPECT_EQ(str(FindIndexInMemblk(r, 1)), "xy");
  EXPECT_EQ(FindIndexInMemblk(r, 2).size, 0u);
  // A table that claims more than the block holds.
  std::vector<uint8_t> bad = {9, 0, 0x20, 0x80};
  EXPECT_EQ(FindIndexInMemblk(MemBlk{bad.data(), bad.size()}, 0).size, 0u);
  EXPECT_EQ(FindIndexInMemblk(MemBlk{bad.data(), 1}, 0).size, 0u);
}

TEST(Util, UnreachableRaisesAHostFlag) {
  // The flag is a global that the call raises, so it is cleared first to show that this call set
  // it.
  g_unreachable_hit = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Unreachable(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unreachable!\n");
  EXPECT_EQ(g_unreachable_hit, 1);
}

}  // namespace
