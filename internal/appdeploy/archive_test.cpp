/*
 * Tests the build-side archive rules: sanitizePathID and buildDirectoryName against tables of ids,
 * validateArchivePath against a table of names in the order its checks fire, and
 * ExtractSourceArchive end to end. Each extraction test writes a gzipped tar into a fresh
 * ExtractionSandbox, extracts it into the sandbox's "dest" directory and then checks the error
 * text, what landed in dest and that nothing appeared beside it. Tar bytes come from the fixture
 * writers (ownTar, libarchiveTar) or from the system's tar and bsdtar, and a last test mutates
 * seed archives at random with a fixed seed.
 */
#include "internal/appdeploy/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "internal/appdeploy/tar.h"
#include "internal/testsupport/archive_fixtures.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

using orvanta::testing::TempDir;
using testing::FixtureEntry;
using testing::TarFlavour;

// Returns the permission bits only, read with lstat so a link reports itself rather than its
// target; 0 when the path is missing.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A sandbox whose "dest" directory receives the extraction; everything the
// extraction writes must stay below it.
class ExtractionSandbox {
 public:
  // The archive and the destination are siblings under one temporary root, so anything escaping
  // dest shows up in the root's listing.
  std::string dest() const { return root_ / "dest"; }
  std::string archive() const { return root_ / "archive.tar.gz"; }

  // Gzips the given tar bytes to the archive path, then extracts them; the default limits are all
  // zero, which the extractor replaces with its defaults.
  Status extract(std::string_view tar, ArchiveLimits limits = {}) {
    testing::writeBytes(archive(), testing::gzipped(tar));
    return ExtractSourceArchive(archive(), dest(), limits);
  }

  // Everything in the sandbox but the archive, which must lie below dest
  // and be a directory or a regular file.
  void expectNothingOutsideDest() const {
    // Each listing line is a path followed by a space and a type letter, as in "dest/a f".
    for (const std::string& line : testing::treeListing(root_.path())) {
      if (line == "archive.tar.gz f") continue;
      // "dest " matches the directory itself, "dest/" anything below it; the archive line is the
      // only other line allowed.
      EXPECT_TRUE(line.rfind("dest ", 0) == 0 || line.rfind("dest/", 0) == 0) << line;
      // Only directories and regular files may appear, so a link or device created by the
      // extraction fails here.
      EXPECT_TRUE(line.back() == 'd' || line.back() == 'f') << line;
    }
  }

  std::vector<std::string> destListing() const {
    // An archive refused at its first entry may never create dest, which reads as an empty
    // listing.
    if (!std::filesystem::exists(dest())) return {};
    return testing::treeListing(dest());
  }

 private:
  TempDir root_;
};

// Cases cover trimming, dropped non-ASCII bytes, dropped space and slash ("Bld 42/x" becomes
// "Bld42x"), ".." surviving unchanged, and input that empties to "artifact".
TEST(SanitizePathID, KeepsOnlySafeCharacters) {
  struct Case {
    const char* id;
    const char* want;
  } cases[] = {{"", "artifact"},
               {"   ", "artifact"},
               {"app_01.b-x", "app_01.b-x"},
               {"h\xc3\xa9llo", "hllo"},
               {"Bld 42/x", "Bld42x"},
               {" \tb1\n", "b1"},
               {"..", ".."},
               {"\xe2\x80\x83", "artifact"}};
  for (const Case& c : cases) EXPECT_EQ(sanitizePathID(c.id), c.want) << c.id;
}

TEST(BuildDirectoryName, RefusesIDsThatNameTheRootOrItsParent) {
  // Each of these reduces to blank, "." or "..": "./" loses its slash to ".", "/.." loses its
  // slash to "..", and the non-ASCII bytes before ".." are dropped.
  for (const char* id : {"", "  ", ".", "..", " .. ", "./", "/..", "\xc3\xa9.."}) {
    auto name = buildDirectoryName(id);
    ASSERT_FALSE(name) << id;
    EXPECT_NE(name.error().message().find("does not name a safe work directory"),
              std::string::npos);
  }
  struct Case {
    const char* id;
    const char* want;
  } cases[] = {{"b_1", "b_1"}, {"...", "..."}, {"a/..", "a.."}, {"../x", "..x"}, {"/", "artifact"}};
  for (const Case& c : cases) {
    auto name = buildDirectoryName(c.id);
    ASSERT_TRUE(name) << c.id;
    EXPECT_EQ(*name, c.want);
  }
}

// The empty check fires first, then the relative check, then the escape check; "." and "./" count
// as escaping because they clean to the root itself, while "..a/b" passes since "..a" is an
// ordinary name.
TEST(ValidateArchivePath, AppliesTheNameRulesInOrder) {
  struct Case {
    const char* name;
    const char* error;  // empty: passes
  } cases[] = {
      {"", "source archive contains an empty path"},
      {"/etc/x", "source archive path \"/etc/x\" must be relative"},
      {"\\x", "source archive path \"\\\\x\" must be relative"},
      {"./", "source archive path \"./\" escapes the project root"},
      {".", "source archive path \".\" escapes the project root"},
      {"..", "source archive path \"..\" escapes the project root"},
      {"../x", "source archive path \"../x\" escapes the project root"},
      {"a/..", "source archive path \"a/..\" escapes the project root"},
      {"a/../../b", "source archive path \"a/../../b\" escapes the project root"},
      {"a\\..\\..\\b", "source archive path \"a\\\\..\\\\..\\\\b\" escapes the project root"},
      {"a/./b/", ""},
      {"src/../lib/x", ""},
      {"dir\\sub\\f.txt", ""},
      {"..a/b", ""},
  };
  for (const Case& c : cases) {
    Status status = validateArchivePath(c.name);
    // An empty expected error means the name must pass.
    if (*c.error == '\0') {
      EXPECT_TRUE(status) << c.name << ": " << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.name;
      // Backslashes in a quoted name appear doubled in the message, as the "\\x" and "a\..\..\b"
      // cases show.
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

TEST(ExtractSourceArchive, WritesFilesAndDirectoriesWithTheirModes) {
  ExtractionSandbox box;
  // Backslashes become slashes, so the last entry overwrites the first; "src/../lib/x" is cleaned
  // to lib/x without creating src; " spaced.txt " is trimmed; type '\0' is read as a regular file;
  // dir and dir/sub are created implicitly.
  Status done = box.extract(testing::ownTar({{"dir\\sub\\f.txt", '0', "backslashes"},
                                             {"src/../lib/x", '0', "x"},
                                             {"empty", '5'},
                                             {" spaced.txt ", '0', "s"},
                                             {"old", '\0', "old style"},
                                             {"dir/sub/f.txt", '0', "rewritten"}}));
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(box.destListing(),
            (std::vector<std::string>{"dir d", "dir/sub d", "dir/sub/f.txt f", "empty d", "lib d",
                                      "lib/x f", "old f", "spaced.txt f"}));
  EXPECT_EQ(testing::readBytes(box.dest() + "/dir/sub/f.txt"), "rewritten");
  EXPECT_EQ(testing::readBytes(box.dest() + "/old"), "old style");
  // Files carry owner read and write only: the 0177 mask catches owner execute and every group and
  // other bit.
  EXPECT_EQ(modeOf(box.dest() + "/lib/x") & 0700, 0600u);
  EXPECT_EQ(modeOf(box.dest() + "/lib/x") & 0177, 0u);
  // Directories give nothing to group or others.
  EXPECT_EQ(modeOf(box.dest() + "/empty") & 0077, 0u);
}

TEST(ExtractSourceArchive, EnforcesLimitsAtTheirBoundaries) {
  std::string three(3, 'x');
  struct Case {
    const char* what;
    std::vector<FixtureEntry> entries;
    // The three limits fill in order: file count, per-file bytes, total uncompressed bytes, as the
    // error texts of the cases below show.
    ArchiveLimits limits;
    const char* error;  // empty: succeeds
    std::vector<std::string> written;
  } cases[] = {
      {"two files at a limit of two, with directories",
       {{"d1", '5'}, {"a", '0', "1"}, {"d2", '5'}, {"d2/b", '0', "2"}, {"d3", '5'}},
       {2, 0, 0},
       "",
       {"a f", "d1 d", "d2 d", "d2/b f", "d3 d"}},
      {"a third file",
       {{"a", '0', "1"}, {"b", '0', "2"}, {"c", '0', "3"}},
       {2, 0, 0},
       "source archive has too many files: maximum is 2",
       {"a f", "b f"}},
      {"a file of exactly the per-file limit", {{"a", '0', three}}, {0, 3, 0}, "", {"a f"}},
      {"one byte over the per-file limit",
       {{"a", '0', three + "x"}},
       {0, 3, 0},
       "source archive file \"a\" exceeds the per-file limit of 3 bytes",
       {}},
      {"a sum of exactly the byte limit",
       {{"a", '0', three}, {"b", '0', three}},
       {0, 0, 6},
       "",
       {"a f", "b f"}},
      {"a sum one byte over",
       {{"a", '0', three}, {"b", '0', three + "y"}},
       {0, 0, 6},
       "source archive expands beyond 6 bytes",
       {"a f"}},
      {"unset limits fall back to the defaults", {{"a", '0', three}}, {0, -1, 0}, "", {"a f"}},
  };
  for (const Case& c : cases) {
    // A fresh sandbox per case keeps listings from earlier cases out of this one.
    ExtractionSandbox box;
    Status done = box.extract(testing::ownTar(c.entries), c.limits);
    if (*c.error == '\0') {
      EXPECT_TRUE(done) << c.what << ": " << done.error().message();
    } else {
      ASSERT_FALSE(done) << c.what;
      EXPECT_EQ(done.error().message(), c.error) << c.what;
    }
    EXPECT_EQ(box.destListing(), c.written) << c.what;
  }
}

TEST(ExtractSourceArchive, RefusesMaliciousArchivesAndWritesNothingOutside) {
  // The long name cannot fit a plain tar name field, so the GNU writer needs its long-name
  // extension; the PAX name likewise needs a PAX path record.
  std::string longEscape = "a/" + std::string(150, 'n') + "/../../../evil";
  std::string paxEscape = "../" + std::string(260, 'p');
  // The PAX record "20 size=99999999999\n" is exactly 20 bytes, its own length included, and
  // declares a size far above the default per-file limit of 104857600 bytes.
  std::string hugeSize = testing::ownTar({{"x", 'x', "20 size=99999999999\n"}, {"big", '0', ""}});
  // Cutting the tail leaves the entry without its content, so the refusal must come from the
  // declared size alone.
  hugeSize.resize(hugeSize.size() - 1024);  // the declared content never comes
  struct Case {
    const char* what;
    std::string tar;
    std::string error;
  } cases[] = {
      {"parent traversal", testing::ownTar({{"ok", '0', "1"}, {"../evil", '0', "x"}}),
       "source archive path \"../evil\" escapes the project root"},
      {"deep traversal", testing::ownTar({{"a/../../evil", '0', "x"}}),
       "source archive path \"a/../../evil\" escapes the project root"},
      {"traversal behind blanks", testing::ownTar({{" ../evil ", '0', "x"}}),
       "source archive path \"../evil\" escapes the project root"},
      {"absolute path", testing::ownTar({{"/tmp/evil", '0', "x"}}),
       "source archive path \"/tmp/evil\" must be relative"},
      {"only the root directory", testing::ownTar({{"./", '5'}}),
       "source archive path \"./\" escapes the project root"},
      {"symbolic link", testing::libarchiveTar({{"link", '2', "", "/etc"}}, TarFlavour::pax),
       "source archive contains unsupported entry \"link\" type 50"},
      {"hard link",
       testing::libarchiveTar({{"f", '0', "1"}, {"hard", '1', "", "f"}}, TarFlavour::pax),
       "source archive contains unsupported entry \"hard\" type 49"},
      {"character device", testing::libarchiveTar({{"null", '3'}}, TarFlavour::ustar),
       "source archive contains unsupported entry \"null\" type 51"},
      {"block device", testing::libarchiveTar({{"disk", '4'}}, TarFlavour::ustar),
       "source archive contains unsupported entry \"disk\" type 52"},
      {"fifo", testing::libarchiveTar({{"pipe", '6'}}, TarFlavour::ustar),
       "source archive contains unsupported entry \"pipe\" type 54"},
      {"unknown type", testing::ownTar({{"odd", 'Z', "zz"}}),
       "source archive contains unsupported entry \"odd\" type 90"},
      {"global PAX header", testing::ownTar({{"pax_global_header", 'g', "9 a=bcd\n"}}),
       "source archive contains unsupported entry \"pax_global_header\" type 103"},
      {"GNU long name that escapes",
       testing::libarchiveTar({{longEscape, '0', "x"}}, TarFlavour::gnu),
       "source archive path \"" + longEscape + "\" escapes the project root"},
      {"PAX name that escapes", testing::libarchiveTar({{paxEscape, '0', "x"}}, TarFlavour::pax),
       "source archive path \"" + paxEscape + "\" escapes the project root"},
      {"oversized PAX record",
       testing::ownTar(
           {{"x", 'x', std::string(TarMaxExtendedHeaderBytes + 1, 'p')}, {"a", '0', ""}}),
       "tar: extended header too large"},
      {"declared size beyond the file limit", hugeSize,
       "source archive file \"big\" exceeds the per-file limit of 104857600 bytes"},
  };
  for (const Case& c : cases) {
    ExtractionSandbox box;
    Status done = box.extract(c.tar);
    ASSERT_FALSE(done) << c.what;
    EXPECT_EQ(done.error().message(), c.error) << c.what;
    // Every refusal, wherever it happens, must leave nothing outside dest.
    box.expectNothingOutsideDest();
  }
}

TEST(ExtractSourceArchive, NeverWritesThroughALinkAlreadyInTheDestination) {
  ExtractionSandbox box;
  TempDir outside;
  std::filesystem::create_directories(box.dest());
  // Two links planted in dest before extraction: sub points at the outside directory, file at a
  // not-yet-existing path inside it.
  ASSERT_EQ(::symlink(outside.path().c_str(), (box.dest() + "/sub").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "target").c_str(), (box.dest() + "/file").c_str()), 0);
  EXPECT_FALSE(box.extract(testing::ownTar({{"sub/x", '0', "x"}})));
  EXPECT_FALSE(box.extract(testing::ownTar({{"sub/deeper", '5'}})));
  EXPECT_FALSE(box.extract(testing::ownTar({{"file", '0', "x"}})));
  // All three extractions fail and the outside directory stays empty, so no write followed either
  // link.
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST(ExtractSourceArchive, ReportsGzipAndFileErrors) {
  TempDir dir;
  std::string validGzip = testing::gzipped(testing::ownTar({{"a", '0', std::string(5000, 'a')}}));
  std::string badCrc = validGzip;
  // A gzip file ends with a four-byte CRC-32 and a four-byte length, so the byte six from the end
  // lies inside the CRC and the data check fails.
  badCrc[badCrc.size() - 6] ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"plain tar", testing::ownTar({{"a", '0', "1"}}), "gzip: invalid header"},
      {"text", "hello", "gzip: invalid header"},
      {"empty file", "", "gzip: unexpected end of file"},
      {"cut header", validGzip.substr(0, 6), "gzip: unexpected end of file"},
      {"cut stream", validGzip.substr(0, validGzip.size() / 2), "gzip: unexpected end of file"},
      {"bad checksum", badCrc, "gzip: incorrect data check"},
      {"gzip of an empty stream", testing::gzipped(""), "tar: unexpected end of archive"},
  };
  for (const Case& c : cases) {
    testing::writeBytes(dir / "a.tgz", c.bytes);
    Status done = ExtractSourceArchive(dir / "a.tgz", dir / "dest", {});
    ASSERT_FALSE(done) << c.what;
    EXPECT_EQ(done.error().message(), c.error) << c.what;
  }

  // Concatenated gzip members read as one stream.
  std::string tar = testing::ownTar({{"a", '0', std::string(3000, 'a')}, {"b", '0', "b"}});
  // The split at byte 1000 falls inside the content of a, so the tar reader must read on across
  // the member boundary.
  testing::writeBytes(dir / "two.tgz",
                      testing::gzipped(tar.substr(0, 1000)) + testing::gzipped(tar.substr(1000)));
  ASSERT_TRUE(ExtractSourceArchive(dir / "two.tgz", dir / "two", {}));
  EXPECT_EQ(testing::readBytes(dir / "two/a"), std::string(3000, 'a'));
  EXPECT_EQ(testing::readBytes(dir / "two/b"), "b");

  // 1024 zero bytes are two end-of-archive blocks: extraction succeeds with no entries, and dest
  // is never created since no entry needed it.
  testing::writeBytes(dir / "empty.tgz", testing::gzipped(std::string(1024, '\0')));
  EXPECT_TRUE(ExtractSourceArchive(dir / "empty.tgz", dir / "none", {}));
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));

  Status missing = ExtractSourceArchive(dir / "nope.tgz", dir / "dest", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "open " + (dir / "nope.tgz") + ": No such file or directory");

  // A FIFO is refused at open as not a regular file.
  ASSERT_EQ(::mkfifo((dir / "pipe.tgz").c_str(), 0600), 0);
  Status fifo = ExtractSourceArchive(dir / "pipe.tgz", dir / "dest", {});
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "open " + (dir / "pipe.tgz") + ": not a regular file");
}

// Archives of GNU tar and bsdtar, in their own formats, extracted exactly.
TEST(ExtractSourceArchive, ExtractsWhatGnuTarAndBsdtarWrite) {
  TempDir dir;
  // A 110-character directory plus a 140-character file name exceed plain tar header fields,
  // forcing each writer's long-name form; big.bin spans many 512-byte blocks.
  std::string longDir = std::string(110, 'L');
  std::map<std::string, std::string> files{
      {"proj/a.txt", "alpha\n"},
      {"proj/src/" + longDir + "/" + std::string(140, 'n') + ".ts", "long\n"},
      {"proj/\xc3\xa9t\xc3\xa9/caf\xc3\xa9.txt", "accents\n"},
      {"proj/big.bin", std::string(300000, '\x7f')}};
  for (const auto& [name, content] : files) testing::writeBytes(dir / name, content);
  std::filesystem::create_directories(dir / "proj/empty");
  std::vector<std::vector<std::string>> writers{{"tar", "--format=gnu", "-czf"},
                                                {"tar", "--format=pax", "-czf"},
                                                {"bsdtar", "--format", "pax", "-czf"},
                                                {"bsdtar", "--format", "gnutar", "-czf"}};
  for (std::vector<std::string> words : writers) {
    std::string label = words[0] + " " + words[1] + (words.size() > 3 ? words[2] : "");
    words.push_back(dir / "peer.tgz");
    words.push_back("proj");
    testing::runTool(words, dir.path());
    // Clearing the output between writers keeps files of a previous run from satisfying this one.
    std::filesystem::remove_all(dir / "out");
    Status done = ExtractSourceArchive(dir / "peer.tgz", dir / "out", {});
    ASSERT_TRUE(done) << label << ": " << done.error().message();
    for (const auto& [name, content] : files) {
      EXPECT_EQ(testing::readBytes(dir / ("out/" + name)), content) << label << " " << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out/proj/empty")) << label;
  }
}

// Mutated archives extracted for real: whatever each one does, nothing may
// appear outside the destination and nothing but files and directories in it.
TEST(ExtractSourceArchive, KeepsMutatedArchivesInsideTheDestination) {
  // One seed carries a traversal entry, the other a symbolic link, so mutations start near refused
  // cases.
  std::vector<std::string> seeds{
      testing::ownTar({{"a", '5'}, {"a/b.txt", '0', "bbb"}, {"../up", '0', "u"}, {"c", '0', "c"}}),
      testing::libarchiveTar(
          {{"d", '5'}, {"d/e", '0', std::string(700, 'e')}, {"l", '2', "", "/etc"}},
          TarFlavour::gnu)};
  // A fixed seed makes every round reproducible when one fails.
  std::mt19937 random(7);
  ExtractionSandbox box;
  for (std::size_t round = 0; round < 1500; ++round) {
    std::string tar = seeds[round % seeds.size()];
    for (int e = 0; e < 3; ++e) {
      std::size_t at = random() % tar.size();
      // Three single-byte replacements per round, each at a uniform position, with a byte drawn
      // from the nine of the literal.
      tar[at] = "./\\0125 \xff"[random() % 9];
    }
    for (std::size_t block = 0; (block + 1) * 512 <= tar.size(); ++block) {
      // For each block with the ustar magic at offset 257, the checksum at offset 148 is
      // recomputed over the block with the field taken as eight spaces, so a mutated header
      // carries a matching checksum and reaches the later checks.
      if (tar.compare(block * 512 + 257, 5, "ustar") != 0) continue;
      std::memset(tar.data() + block * 512 + 148, ' ', 8);
      unsigned sum = 0;
      for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(tar[block * 512 + i]);
      // Writes six octal digits and a terminating zero, leaving the field's eighth byte a space.
      std::snprintf(tar.data() + block * 512 + 148, 8, "%06o", sum);
    }
    (void)box.extract(tar);
    box.expectNothingOutsideDest();
    // The sandbox is reused, so dest is removed to start each round empty.
    std::filesystem::remove_all(box.dest());
  }
}

}  // namespace
}  // namespace orvanta::appdeploy
