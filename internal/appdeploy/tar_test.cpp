/*
 * Tests the tar codec in three ways: round trips through TarWriter and TarReader, byte checks of
 * the header fields the writer emits, and exchange with libarchive, GNU tar and bsdtar as outside
 * writers and readers. Archives are built in memory by the fixture helpers and read back through
 * readAll. The field helpers inspect them by ustar byte offsets: name at 0, mode at 100, size at
 * 124, mtime at 136, type at 156, link at 157, magic at 257 and prefix at 345. patchHeader edits a
 * header and recomputes its checksum, so a damaged field gets past the checksum check and reaches
 * the field parser.
 */
#include "internal/appdeploy/tar.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <random>

#include "internal/testsupport/archive_fixtures.h"
#include "internal/testsupport/scoped_locale.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

using orvanta::testing::ScopedLocale;
using orvanta::testing::TempDir;
using testing::FixtureEntry;
using testing::TarFlavour;

// One entry as readAll collects it: its header and all of its content, read to the end.
struct ReadEntry {
  TarHeader header;
  std::string content;
};

// Every entry of a tar held in memory, or the reader's first error.
Result<std::vector<ReadEntry>> readAll(std::string_view tar) {
  MemoryReader input(tar);
  TarReader reader(input);
  std::vector<ReadEntry> entries;
  for (;;) {
    // next() would skip leftover content, but the inner loop drains each entry first so its bytes
    // are kept.
    ORV_ASSIGN_OR_RETURN(std::optional<TarHeader> header, reader.next());
    // nullopt comes only after the end-of-archive marker; an archive cut before the marker fails
    // in next(), so a returned list always ended at a marker.
    if (!header) return entries;
    ReadEntry entry{*header, ""};
    char buffer[4096];
    for (;;) {
      ORV_ASSIGN_OR_RETURN(std::size_t got, reader.read(buffer, sizeof buffer));
      if (got == 0) break;
      entry.content.append(buffer, got);
    }
    entries.push_back(std::move(entry));
  }
}

// Raw bytes with their NULs, so an expectation spells out a field's padding too.
std::string field(const std::string& tar, std::size_t at, std::size_t width) {
  return tar.substr(at, width);
}

// A NUL-terminated field of the header block that starts at `block`.
std::string fieldText(const std::string& tar, std::size_t block, std::size_t at,
                      std::size_t width) {
  std::string value = tar.substr(block + at, width);
  // find gives npos when there is no NUL, and substr(0, npos) then keeps the whole width, as for a
  // 100-byte name that fills its field.
  return value.substr(0, value.find('\0'));
}

// "prefix/name" from the ustar fields of the header block that starts at `block`.
std::string ustarPath(const std::string& tar, std::size_t block) {
  std::string name = fieldText(tar, block, 0, 100);
  std::string prefix = fieldText(tar, block, 345, 155);
  // A non-empty prefix joins the name with a slash that the archive does not store.
  return prefix.empty() ? name : prefix + "/" + name;
}

// The records of the extended header that starts the archive, "" for none.
std::string leadingPaxRecords(const std::string& tar) {
  // Byte 156 of the first block is its type; only an 'x' header has records, which start in the
  // next block and run for the octal size at offset 124.
  if (tar[156] != 'x') return "";
  return tar.substr(512, std::stoul(fieldText(tar, 0, 124, 12), nullptr, 8));
}

// Rewrites bytes of the header block at `block` and fixes its checksum.
void patchHeader(std::string& tar, std::size_t block, std::size_t at, std::string_view bytes) {
  // Here block counts 512-byte blocks, unlike the byte offset that fieldText and ustarPath take.
  std::memcpy(tar.data() + block * 512 + at, bytes.data(), bytes.size());
  // The checksum is summed with its own 8 bytes read as spaces, so they are blanked before
  // summing.
  std::memset(tar.data() + block * 512 + 148, ' ', 8);
  unsigned sum = 0;
  for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[block * 512 + i]);
  // Six octal digits and a NUL; the eighth byte keeps the space from the memset. An empty `bytes`
  // only recomputes the checksum.
  std::snprintf(tar.data() + block * 512 + 148, 8, "%06o", sum);
}

TEST(TarWriter, WritesPlainUstarHeadersWithoutPadding) {
  std::string tar = testing::ownTar(
      {{"src/a.txt", '0', "hi", "", 0600, 1700000000}, {"src", '5', "", "", 0755, 1700000001}});
  // The 2-byte content pads to one block, and the directory, with size 0, adds no content block:
  // 512 * 3 + 1024 = 2560.
  ASSERT_EQ(tar.size(), 512u + 512u + 512u + 1024u);  // header, content, header, end marker
  EXPECT_EQ(field(tar, 0, 10), std::string("src/a.txt\0", 10));
  EXPECT_EQ(field(tar, 100, 8), std::string("0000600\0", 8));
  // The owner and group ids, both written as 0.
  EXPECT_EQ(field(tar, 108, 16), std::string("0000000\0"
                                             "0000000\0",
                                             16));
  // Size 2 as eleven octal digits and a NUL; mtime below uses the same form.
  EXPECT_EQ(field(tar, 124, 12), std::string("00000000002\0", 12));
  EXPECT_EQ(field(tar, 136, 12), std::string("14524770400\0", 12));
  EXPECT_EQ(tar[156], '0');
  EXPECT_EQ(field(tar, 257, 8), std::string("ustar\0"
                                            "00",
                                            8));
  EXPECT_EQ(field(tar, 512, 3), std::string("hi\0", 3));
  EXPECT_EQ(field(tar, 1024, 4), std::string("src\0", 4));  // no "/" after a directory name
  EXPECT_EQ(tar[1024 + 156], '5');
  EXPECT_EQ(field(tar, 1024 + 100, 8), std::string("0000755\0", 8));
  // Nothing follows the two zero blocks; there is no record padding.
  EXPECT_EQ(tar.substr(1536), std::string(1024, '\0'));
}

TEST(TarWriter, UsesThePrefixFieldThenPaxRecordsForNamesUstarCannotHold) {
  std::string dir(120, 'd');
  std::string split = dir + "/file.txt";                     // fits prefix + name
  // dir is 120 bytes and fits the 155-byte prefix, so split needs no PAX; the 150-byte last
  // element of longName exceeds the 100-byte name field.
  std::string longName = dir + "/" + std::string(150, 'f');  // last element too long
  std::string accented = "caf\xc3\xa9.txt";                  // not ASCII
  std::string tar =
      testing::ownTar({{split, '0', "1"}, {longName, '0', "2"}, {accented, '0', "3"}});
  EXPECT_EQ(tar[156], '0');  // no extended header before the first entry
  // The prefix field holds the 120 d's and a NUL; the name field holds "file.txt".
  EXPECT_EQ(field(tar, 345, 121), dir + '\0');
  // The first entry takes 1024 bytes (a header, then 1 byte of content padded to a block), so the
  // header at 1024 belongs to the second entry and is a PAX header.
  EXPECT_EQ(tar[1024 + 156], 'x');

  auto entries = readAll(tar);
  ASSERT_TRUE(entries) << entries.error().message();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].header.name, split);
  EXPECT_EQ((*entries)[1].header.name, longName);
  EXPECT_EQ((*entries)[2].header.name, accented);
  EXPECT_EQ((*entries)[2].content, "3");
}

// libarchive converts a name to the locale unless it stands in the ustar
// fields or under hdrcharset=BINARY; under a UTF-8 locale that fails for
// bytes that are no UTF-8.
TEST(TarWriter, KeepsTheBytesOfNamesThatAreNoUtf8InFormsLibarchiveReadsUnderAUtf8Locale) {
  // dir is 120 bytes and fits the prefix field; unsplittable is 154 bytes with no slash and fits
  // neither field; longLink is 123 bytes, past the 100-byte link field.
  std::string dir = "d\xe9" + std::string(118, 'd');
  std::string unsplittable = "caf\xe9" + std::string(150, 'f');
  std::string longLink = "t\xe9/" + std::string(120, 'l');
  // A record's leading length counts the whole record: "21 hdrcharset=BINARY\n" is 3 + 17 + 1 =
  // 21, and "164 path=" plus the 154-byte name and a newline is 4 + 5 + 154 + 1 = 164. Records
  // come in key order: hdrcharset, linkpath, path. A UTF-8 name beyond ASCII gets a path record
  // without hdrcharset, while a short name that is no UTF-8 stays in the ustar fields.
  struct Case {
    const char* what;
    FixtureEntry entry;
    std::string pax;  // the records of the extended header, "" for none
  } cases[] = {
      {"ASCII name", {"plain.txt"}, ""},
      {"short name", {"caf\xe9.txt"}, ""},
      {"long name split at a slash", {dir + "/caf\xe9.txt"}, ""},
      {"long name with no slash to split at",
       {unsplittable},
       "21 hdrcharset=BINARY\n164 path=" + unsplittable + "\n"},
      {"short link target", {"link", '2', "", "t\xe9"}, ""},
      {"long link target",
       {"link", '2', "", longLink},
       "21 hdrcharset=BINARY\n137 linkpath=" + longLink + "\n"},
      {"long name and long link target",
       {unsplittable, '2', "", longLink},
       "21 hdrcharset=BINARY\n137 linkpath=" + longLink + "\n164 path=" + unsplittable + "\n"},
      {"UTF-8 name beyond ASCII", {"caf\xc3\xa9.txt"}, "18 path=caf\xc3\xa9.txt\n"},
  };
  // The UTF-8 locale makes libarchive's name conversion reject bytes that are no UTF-8; the assert
  // stops the test if the locale could not be set.
  ScopedLocale utf8(LC_CTYPE, "C.UTF-8");
  ASSERT_TRUE(utf8.active());
  for (const Case& c : cases) {
    std::string tar = testing::ownTar({c.entry});
    EXPECT_EQ(leadingPaxRecords(tar), c.pax) << c.what;
    // With no leading PAX header, the name, prefix and link fields are the only place the bytes
    // can be.
    if (c.pax.empty()) {
      EXPECT_EQ(ustarPath(tar, 0), c.entry.name) << c.what;
      EXPECT_EQ(fieldText(tar, 0, 157, 100), c.entry.link) << c.what;
    }
    auto own = readAll(tar);
    ASSERT_TRUE(own) << c.what << ": " << own.error().message();
    ASSERT_EQ(own->size(), 1u) << c.what;
    EXPECT_EQ(own->front().header.name, c.entry.name) << c.what;
    EXPECT_EQ(own->front().header.linkname, c.entry.link) << c.what;
    // libarchive reads the same archive as a second reader and must return the same name and link
    // bytes.
    auto theirs = testing::libarchiveEntries(tar);
    ASSERT_TRUE(theirs) << c.what << ": " << theirs.error().message();
    ASSERT_EQ(theirs->size(), 1u) << c.what;
    EXPECT_EQ(theirs->front().name, c.entry.name) << c.what;
    EXPECT_EQ(theirs->front().link, c.entry.link) << c.what;
  }
}

TEST(TarWriter, RefusesShortContentNulNamesAndContentOnHeaderOnlyTypes) {
  struct Sink final : ByteSink {
    // A sink that accepts everything, so only the writer's own checks can fail.
    Status write(std::string_view) override { return okStatus(); }
  } sink;
  TarWriter writer(sink);
  // TarHeader fields in order: name, type, mode, size 5, mtime, link.
  ASSERT_TRUE(writer.writeHeader({"a", '0', 0600, 5, 0, ""}));
  ASSERT_TRUE(writer.write("abc"));
  // 3 + 3 = 6 would pass the declared 5; the refused write adds nothing, since close then reports
  // 5 - 3 = 2 bytes missing.
  EXPECT_FALSE(writer.write("def"));  // past the declared size
  Status early = writer.close();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message(), "tar: entry \"a\" is missing 2 bytes of content");

  TarWriter other(sink);
  // A name holding a NUL is refused, and so is a directory header that declares 10 bytes of
  // content.
  EXPECT_FALSE(other.writeHeader({std::string("a\0b", 3), '0', 0600, 0, 0, ""}));
  EXPECT_FALSE(other.writeHeader({"d", '5', 0700, 10, 0, ""}));
}

TEST(TarReader, ReadsWhatLibarchiveWritesInEachFlavour) {
  // 272 bytes, more than the 155-byte prefix and 100-byte name can hold, so each flavour stores it
  // in its extended form (PAX records or a GNU long-name entry), which the reader consumes itself.
  std::string deep = std::string(90, 'a') + "/" + std::string(90, 'b') + "/" + std::string(90, 'c');
  std::vector<FixtureEntry> fixtures{{"dir", '5', "", "", 0755},
                                     {"dir/file.txt", '0', "hello\n", "", 0640, 1600000000},
                                     {deep, '0', "deep"},
                                     {"link", '2', "", "dir/file.txt"},
                                     {"hard", '1', "", "dir/file.txt"},
                                     {"fifo", '6'}};
  for (TarFlavour flavour : {TarFlavour::pax, TarFlavour::gnu}) {
    auto entries = readAll(testing::libarchiveTar(fixtures, flavour));
    ASSERT_TRUE(entries) << entries.error().message();
    ASSERT_EQ(entries->size(), fixtures.size());
    EXPECT_EQ((*entries)[0].header.typeflag, '5');
    // The name arrives with a trailing slash exactly as the archive stores it; the reader adds or
    // strips nothing.
    EXPECT_EQ(((*entries)[0].header.name), "dir/");
    EXPECT_EQ((*entries)[1].header.name, "dir/file.txt");
    // Only the permission bits are compared.
    EXPECT_EQ((*entries)[1].header.mode & 0777, 0640);
    EXPECT_EQ((*entries)[1].header.mtime, 1600000000);
    EXPECT_EQ((*entries)[1].content, "hello\n");
    EXPECT_EQ((*entries)[2].header.name, deep);
    EXPECT_EQ((*entries)[2].content, "deep");
    EXPECT_EQ((*entries)[3].header.typeflag, '2');
    EXPECT_EQ((*entries)[3].header.linkname, "dir/file.txt");
    EXPECT_EQ((*entries)[4].header.typeflag, '1');
    // '6' is none of the codec's type constants, so it comes through as its raw byte.
    EXPECT_EQ((*entries)[5].header.typeflag, '6');
  }
}

TEST(TarReader, HandsOverUnknownTypeBytesAndBase256Sizes) {
  // 'Z' is no defined type, and 'g' is passed on as an entry, unlike 'x', which the reader
  // consumes.
  std::string tar = testing::ownTar({{"odd", 'Z', "zz"}, {"global", 'g', "9 a=bcd\n"}});
  auto entries = readAll(tar);
  ASSERT_TRUE(entries) << entries.error().message();
  EXPECT_EQ((*entries)[0].header.typeflag, 'Z');
  EXPECT_EQ((*entries)[0].content, "zz");
  EXPECT_EQ((*entries)[1].header.typeflag, 'g');

  std::string big = testing::ownTar({{"f", '0', "abc"}});
  // The size field is rewritten in base-256 form (first byte with its high bit set) for the same
  // size 3.
  patchHeader(big, 0, 124, std::string("\x80\0\0\0\0\0\0\0\0\0\0\x03", 12));
  auto read = readAll(big);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ((*read)[0].header.size, 3);
}

TEST(TarReader, RefusesDamagedAndTruncatedArchives) {
  // 700 bytes of content take two blocks, so good is 512 + 1024 + 1024 = 2560 bytes.
  std::string good = testing::ownTar({{"a.txt", '0', std::string(700, 'a')}});
  std::string badChecksum = good;
  // One name byte changes while the checksum stays as it was.
  badChecksum[0] = 'b';
  std::string negative = good;
  // Every byte of the size field is 0xff, a base-256 value below zero.
  patchHeader(negative, 0, 124, std::string(12, '\xff'));
  // Drops the final zero block and puts a non-zero block after the remaining one.
  std::string junkAfterZero = good.substr(0, good.size() - 512) + std::string(512, 'j');
  std::string hugePax =
      testing::ownTar({{"x", 'x', std::string(TarMaxExtendedHeaderBytes + 1, 'p')}});
  std::string badPax = testing::ownTar({{"x", 'x', "garbage"}, {"a", '0', ""}});
  std::string nulPath =
      testing::ownTar({{"x", 'x', std::string("12 path=a\0b\n", 12)}, {"a", '0', ""}});
  std::string badOctal = good;
  // Holds the digit 8, which no octal field may contain; patchHeader keeps the checksum right, so
  // the field parse fails, not the checksum check.
  patchHeader(badOctal, 0, 124, "0000000008 ");
  struct Case {
    const char* what;
    std::string tar;
    const char* error;
  } cases[] = {
      {"empty stream", "", "tar: unexpected end of archive"},
      {"no end marker", good.substr(0, 1536), "tar: unexpected end of archive"},
      {"cut inside content", good.substr(0, 900), "tar: unexpected end of archive"},
      {"cut inside a header", good.substr(0, 300), "tar: unexpected end of archive"},
      {"bad checksum", badChecksum, "tar: invalid header checksum"},
      {"negative size", negative, "tar: invalid size"},
      {"bad octal digit", badOctal, "tar: invalid header"},
      {"data after a zero block", junkAfterZero, "tar: invalid header"},
      {"oversized PAX header", hugePax, "tar: extended header too large"},
      {"malformed PAX record", badPax, "tar: invalid PAX record"},
      {"NUL inside a PAX path", nulPath, "tar: invalid PAX record"},
  };
  // The cut lengths: 1536 ends right after the content with no marker, 900 falls inside the
  // content (bytes 512 to 1211), and 300 falls inside the first header.
  for (const Case& c : cases) {
    auto entries = readAll(c.tar);
    ASSERT_FALSE(entries) << c.what;
    EXPECT_EQ(entries.error().message(), c.error) << c.what;
  }
  // One zero block where two are expected still ends the archive.
  auto lone = readAll(good.substr(0, good.size() - 512));
  ASSERT_TRUE(lone) << lone.error().message();
  EXPECT_EQ(lone->size(), 1u);
}

// Our archives, read by GNU tar and bsdtar as independent readers.
TEST(TarWriter, GnuTarAndBsdtarReadBackNamesModesTimesAndContents) {
  TempDir dir;
  // The 134-byte last element exceeds the name field, so this path travels in a PAX path record.
  std::string longName = std::string(120, 'd') + "/" + std::string(130, 'n') + ".txt";
  std::vector<FixtureEntry> fixtures{
      {"top", '5', "", "", 0750, 1700000000},
      {"top/a.txt", '0', "alpha\n", "", 0640, 1600000001},
      {"top/\xc3\xa9t\xc3\xa9.txt", '0', "ete", "", 0604, 1700000003},
      {longName, '0', "long", "", 0600, 1700000002}};
  testing::writeBytes(dir / "own.tar", testing::ownTar(fixtures));
  // tar -tf lists the names as stored, so "top" comes back with no trailing slash.
  EXPECT_EQ(testing::runTool({"tar", "-tf", dir / "own.tar"}, dir.path()),
            "top\ntop/a.txt\ntop/\xc3\xa9t\xc3\xa9.txt\n" + longName + "\n");
  for (const char* tool : {"tar", "bsdtar"}) {
    std::string out = dir / (std::string("out-") + tool);
    std::filesystem::create_directories(out);
    // -p keeps the stored permissions, so all of 07777 is compared below.
    testing::runTool({tool, "-xpf", dir / "own.tar", "-C", out}, dir.path());
    for (const FixtureEntry& fixture : fixtures) {
      std::string path = out + "/" + fixture.name;
      struct stat info {};
      ASSERT_EQ(::lstat(path.c_str(), &info), 0) << tool << " " << fixture.name;
      EXPECT_EQ(static_cast<int>(info.st_mode & 07777), fixture.mode)
          << tool << " " << fixture.name;
      EXPECT_EQ(info.st_mtime, fixture.mtime) << tool << " " << fixture.name;
      if (fixture.type == '0') {
        EXPECT_EQ(testing::readBytes(path), fixture.content) << tool;
      }
    }
  }
}

// The tools run under a UTF-8 locale, where a name that is no UTF-8 is
// refused unless the archive marks it as bytes or holds it in ustar fields.
TEST(TarWriter, GnuTarAndBsdtarExtractNamesThatAreNoUtf8UnderAUtf8Locale) {
  TempDir dir;
  std::vector<FixtureEntry> fixtures{
      {"caf\xe9.txt", '0', "short"},
      {"d\xe9" + std::string(118, 'd') + "/caf\xe9.txt", '0', "split"},
      {"caf\xe9" + std::string(150, 'f'), '0', "long"},
      {"link", '2', "", "t\xe9/" + std::string(120, 'l')}};
  testing::writeBytes(dir / "own.tar", testing::ownTar(fixtures));
  for (const char* tool : {"tar", "bsdtar"}) {
    std::string out = dir / (std::string("out-") + tool);
    std::filesystem::create_directories(out);
    // LC_ALL=C.UTF-8 is set through env for the tool alone.
    testing::runTool({"env", "LC_ALL=C.UTF-8", tool, "-xf", dir / "own.tar", "-C", out},
                     dir.path());
    for (const FixtureEntry& fixture : fixtures) {
      std::string path = out + "/" + fixture.name;
      if (fixture.type == '2') {
        // The link target must come back byte for byte.
        EXPECT_EQ(std::filesystem::read_symlink(path).string(), fixture.link) << tool;
      } else {
        EXPECT_EQ(testing::readBytes(path), fixture.content) << tool << " " << fixture.content;
      }
    }
  }
}

// Mutated archives of several writers: the reader must end every one of them
// with an entry list or a "tar: " error, never crash or overrun (sanitizers).
TEST(TarReader, SurvivesThousandsOfMutatedArchives) {
  // The 150-byte directory fits the prefix, but the 120-byte last element does not, so every seed
  // carries extended-name records.
  std::string deep = std::string(150, 'p') + "/" + std::string(120, 'q');
  std::vector<FixtureEntry> fixtures{{"a", '5'},
                                     {"a/b.txt", '0', std::string(1500, 'b')},
                                     {deep, '0', "d"},
                                     {"l", '2', "", "a/b.txt"},
                                     {"c", '0', ""}};
  // Seeds are used in turn by round % 3.
  std::vector<std::string> seeds{testing::ownTar(fixtures),
                                 testing::libarchiveTar(fixtures, TarFlavour::gnu),
                                 testing::libarchiveTar(fixtures, TarFlavour::pax)};
  std::mt19937 random(20240601);
  int parsed = 0;
  for (std::size_t round = 0; round < 6000; ++round) {
    std::string tar = seeds[round % seeds.size()];
    // One to six edits per round: overwrite a byte, flip one bit, cut the archive, insert a run of
    // up to 600 equal bytes, or set a byte from a small set.
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !tar.empty(); ++e) {
      std::size_t at = random() % tar.size();
      switch (random() % 5) {
        case 0:
          tar[at] = static_cast<char>(random());
          break;
        case 1:
          tar[at] ^= static_cast<char>(1u << (random() % 8));
          break;
        case 2:
          tar.resize(at);
          break;
        case 3:
          tar.insert(at, std::string(1 + random() % 600, static_cast<char>(random())));
          break;
        case 4:
          // The literal holds 14 chars, so % 14 reaches each of them and never the terminating
          // NUL.
          tar[at] = "0123456789 x\xff\x80"[random() % 14];
          break;
      }
    }
    // Most damage stops at the checksum; fix it now and then to get further in.
    if (random() % 2 == 0) {
      // Only whole 512-byte blocks whose magic at offset 257 still reads "ustar" get a new
      // checksum; the bound keeps compare inside the string.
      for (std::size_t block = 0; (block + 1) * 512 <= tar.size(); ++block) {
        if (tar.compare(block * 512 + 257, 5, "ustar") == 0) patchHeader(tar, block, 0, "");
      }
    }
    auto entries = readAll(tar);
    if (entries) {
      ++parsed;
    } else {
      // rfind(prefix, 0) == 0 holds only when the message starts with "tar: ".
      EXPECT_EQ(entries.error().message().rfind("tar: ", 0), 0u) << entries.error().message();
    }
  }
  // At least one mutated archive must still parse, so the run is not all errors.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace orvanta::appdeploy
