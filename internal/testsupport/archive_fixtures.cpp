/*
 * Builds and inspects tar fixtures for archive tests: libarchiveTar writes entries with libarchive
 * in a chosen format, ownTar writes the same FixtureEntry list with the project's TarWriter,
 * gzipped wraps either result, and libarchiveEntries reads a tar back through libarchive. The
 * remaining helpers write and read files byte for byte, run an outside tool, list a tree without
 * following links, lower the open-descriptor limit for a scope and build deeply nested
 * directories. Failures are reported through gtest expectations, so most helpers carry on and
 * return what they have.
 */
#include "internal/testsupport/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/appdeploy/tar.h"
#include "internal/support/env.h"
#include "internal/support/error.h"
#include "internal/support/process.h"

namespace orvanta::appdeploy::testing {
namespace {

// Write callback for archive_write_open: appends each block to the std::string passed as client
// data and reports every byte as written.
la_ssize_t appendToString(struct archive*, void* sink, const void* data, size_t size) {
  static_cast<std::string*>(sink)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

std::string text(const char* value) { return value == nullptr ? "" : value; }

// '0', '1' and unknown type bytes map to a regular file; a hard link is marked by the link target
// set below instead.
mode_t fileTypeOf(char type) {
  switch (type) {
    case '2':
      return AE_IFLNK;
    case '3':
      return AE_IFCHR;
    case '4':
      return AE_IFBLK;
    case '5':
      return AE_IFDIR;
    case '6':
      return AE_IFIFO;
    default:
      return AE_IFREG;
  }
}

}  // namespace

std::string libarchiveTar(const std::vector<FixtureEntry>& entries, TarFlavour flavour) {
  std::string out;
  struct archive* writer = archive_write_new();
  if (flavour == TarFlavour::pax) archive_write_set_format_pax_restricted(writer);
  if (flavour == TarFlavour::gnu) archive_write_set_format_gnutar(writer);
  if (flavour == TarFlavour::ustar) archive_write_set_format_ustar(writer);
  // The last block is not padded out to a full record.
  archive_write_set_bytes_in_last_block(writer, 1);
  EXPECT_EQ(archive_write_open(writer, &out, nullptr, appendToString, nullptr), ARCHIVE_OK);
  for (const FixtureEntry& fixture : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, fixture.name.c_str());
    archive_entry_set_filetype(entry, fileTypeOf(fixture.type));
    archive_entry_set_perm(entry, static_cast<mode_t>(fixture.mode));
    archive_entry_set_mtime(entry, fixture.mtime, 0);
    if (fixture.type == '1') archive_entry_set_hardlink(entry, fixture.link.c_str());
    if (fixture.type == '2') archive_entry_set_symlink(entry, fixture.link.c_str());
    // Device entries get a fixed device number so their major and minor fields are filled.
    if (fixture.type == '3' || fixture.type == '4') archive_entry_set_rdev(entry, makedev(1, 3));
    // Only regular entries are given a size.
    if (fixture.type == '0')
      archive_entry_set_size(entry, static_cast<la_int64_t>(fixture.content.size()));
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
    if (!fixture.content.empty()) {
      archive_write_data(writer, fixture.content.data(), fixture.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

namespace {
// Collects the TarWriter's output in memory.
class StringSink final : public ByteSink {
 public:
  Status write(std::string_view bytes) override {
    out.append(bytes);
    return okStatus();
  }
  std::string out;
};
}  // namespace

std::string ownTar(const std::vector<FixtureEntry>& entries) {
  StringSink sink;
  TarWriter writer(sink);
  for (const FixtureEntry& fixture : entries) {
    TarHeader header{fixture.name,  fixture.type,
                     fixture.mode,  static_cast<std::int64_t>(fixture.content.size()),
                     fixture.mtime, fixture.link};
    // Types '1' to '6' are written with size 0, so fixture content given for them is dropped; any
    // other type byte keeps the content's size.
    if (fixture.type >= '1' && fixture.type <= '6') header.size = 0;
    Status written = writer.writeHeader(header);
    EXPECT_TRUE(written) << written.error().message();
    if (header.size > 0) {
      EXPECT_TRUE(writer.write(fixture.content));
    }
  }
  EXPECT_TRUE(writer.close());
  return sink.out;
}

std::string gzipped(std::string_view bytes) {
  z_stream stream{};
  // Window bits 31, that is 15 plus 16, select a gzip wrapper instead of a raw zlib stream.
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // deflateBound gives the worst-case compressed size, so the single deflate call with Z_FINISH
  // can complete; the 64 extra bytes add slack.
  std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the bytes actually produced.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Result<std::vector<LibarchiveEntry>> libarchiveEntries(std::string_view tar) {
  struct archive* reader = archive_read_new();
  archive_read_support_format_tar(reader);
  archive_read_support_filter_gzip(reader);
  std::vector<LibarchiveEntry> entries;
  int status = archive_read_open_memory(reader, tar.data(), tar.size());
  struct archive_entry* entry = nullptr;
  // The loop stops at the first status other than ARCHIVE_OK, warnings included, so only
  // ARCHIVE_EOF counts as success below.
  while (status == ARCHIVE_OK &&
         (status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    const char* link = archive_entry_symlink(entry);
    // A symbolic link target wins; otherwise the hard-link target, or empty when there is neither.
    if (link == nullptr) link = archive_entry_hardlink(entry);
    entries.push_back({text(archive_entry_pathname(entry)), text(link)});
  }
  std::string problem =
      status == ARCHIVE_EOF ? "" : "libarchive: " + text(archive_error_string(reader));
  archive_read_free(reader);
  if (!problem.empty()) return Error(problem);
  return entries;
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

std::string runTool(const std::vector<std::string>& words, const std::string& dir) {
  ProcessSpec spec;
  spec.program = words.front();
  // words.front() is the program and the rest its arguments, so words must not be empty.
  spec.args.assign(words.begin() + 1, words.end());
  spec.dir = dir;
  // The tool inherits this process's environment.
  spec.env = Environment::fromProcess().entries();
  auto result = runProcess(spec, systemClock());
  EXPECT_TRUE(result) << words.front();
  // A tool that could not be run yields empty output after the failed expectation.
  if (!result) return "";
  EXPECT_TRUE(result->success()) << words.front() << ": " << result->stderrText;
  return result->stdoutText;
}

std::vector<std::string> treeListing(const std::string& dir) {
  std::vector<std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(dir);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // symlink_status reports a link as a link, and the iterator's default options do not follow
    // directory links, so linked directories are listed but not entered.
    auto status = it->symlink_status();
    char kind = std::filesystem::is_directory(status)      ? 'd'
                : std::filesystem::is_regular_file(status) ? 'f'
                : std::filesystem::is_symlink(status)      ? 'l'
                                                           : 'o';
    out.push_back(std::filesystem::relative(it->path(), dir).string() + " " + kind);
  }
  // The iterator's order is unspecified; sorting makes the result comparable with fixed
  // expectations.
  std::sort(out.begin(), out.end());
  return out;
}

FewDescriptors::FewDescriptors(int spare) {
  // UBSan probes memory through a pipe the first time it checks a type; let
  // it meet the error types once while descriptors are still plentiful.
  Status plain = Error("warm-up");
  Status wrapped = Error::wrap("warm", Error("up"));
  Status copies[] = {plain, wrapped};
  (void)copies;
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Only the soft limit is saved and changed; the hard limit stays, so the destructor may raise it
  // back.
  saved_ = limit.rlim_cur;
  // open returns the lowest free descriptor: with 0 to 4 in use it returns 5, and spare 3 gives a
  // limit of 8, leaving descriptors 5, 6 and 7.
  int highest = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor
  ::close(highest);
  limit.rlim_cur = static_cast<rlim_t>(highest + spare);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

FewDescriptors::~FewDescriptors() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(saved_);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void makeDeepTree(const std::string& dir, int depth) {
  std::string path = dir;
  // Depth 3 gives dir/d/d/d/f.txt; writeBytes creates the directories.
  for (int level = 0; level < depth; ++level) path += "/d";
  writeBytes(path + "/f.txt", "bottom");
}

}  // namespace orvanta::appdeploy::testing
