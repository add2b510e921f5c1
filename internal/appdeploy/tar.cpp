#include "internal/appdeploy/tar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "internal/support/text.h"
#include "internal/support/utf8.h"

namespace orvanta::appdeploy {
namespace {

constexpr std::size_t kBlock = 512;
constexpr std::int64_t kMaxOctal11 = 077777777777;  // largest value of a 12-byte field
constexpr std::size_t kNameSize = 100;
constexpr std::size_t kPrefixSize = 155;

// Byte offsets of the ustar header fields.
constexpr std::size_t kName = 0, kMode = 100, kUid = 108, kGid = 116, kSize = 124, kMtime = 136,
                      kChksum = 148, kType = 156, kLinkname = 157, kMagic = 257, kVersion = 263,
                      kDevMajor = 329, kDevMinor = 337, kPrefix = 345;

using Block = std::array<char, kBlock>;

std::int64_t paddingFor(std::int64_t size) {
  std::int64_t rest = size % static_cast<std::int64_t>(kBlock);
  return rest == 0 ? 0 : static_cast<std::int64_t>(kBlock) - rest;
}

// Types whose header is the whole entry: any size they declare has no content.
bool isHeaderOnly(char type) { return type >= '1' && type <= '6'; }

bool isPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte != 0 && byte < 0x80;
  });
}

// Names whose bytes the ustar fields may hold as they are: ASCII, and bytes
// that are no UTF-8 at all. Readers take a PAX path as UTF-8 and convert it
// to their locale, which fails for such bytes unless hdrcharset says BINARY;
// so they go to a PAX record only where the fields have no room for them.
bool fitsUstarFields(std::string_view text) { return isPlainAscii(text) || !isValidUtf8(text); }

std::string asciiFallback(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    out += byte == 0 || byte >= 0x80 ? '_' : c;
    if (out.size() == limit) break;
  }
  return out;
}

void putText(Block& block, std::size_t at, std::size_t width, std::string_view text) {
  std::memcpy(block.data() + at, text.data(), std::min(width, text.size()));
}

// Octal digits filling the field but its last byte, which stays NUL.
void putOctal(Block& block, std::size_t at, std::size_t width, std::int64_t value) {
  std::snprintf(block.data() + at, width, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(value));
}

unsigned long unsignedSum(const Block& block) {
  unsigned long sum = 0;
  for (char c : block) sum += static_cast<unsigned char>(c);
  return sum;
}

long signedSum(const Block& block) {
  long sum = 0;
  for (char c : block) sum += static_cast<signed char>(c);
  return sum;
}

void putChecksum(Block& block) {
  std::memset(block.data() + kChksum, ' ', 8);
  std::snprintf(block.data() + kChksum, 7, "%06lo", unsignedSum(block));
  block[kChksum + 7] = ' ';
}

// "prefix/name" where both parts fit their ustar fields.
bool splitUstarPath(std::string_view path, std::string_view& prefix, std::string_view& name) {
  if (path.size() <= kNameSize) return false;
  std::size_t length = std::min(path.size(), kPrefixSize + 1);
  if (length == path.size() && path.back() == '/') --length;
  std::size_t slash = path.substr(0, length).find_last_of('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  std::size_t nameLength = path.size() - slash - 1;
  if (nameLength == 0 || nameLength > kNameSize || slash > kPrefixSize) return false;
  prefix = path.substr(0, slash);
  name = path.substr(slash + 1);
  return true;
}

// One "%d %s=%s\n" record, whose leading length counts the whole record.
std::string paxRecord(const std::string& key, const std::string& value) {
  std::size_t body = key.size() + value.size() + 3;  // blank, "=", newline
  std::size_t total = body + std::to_string(body).size();
  while (body + std::to_string(total).size() != total) total = body + std::to_string(total).size();
  return std::to_string(total) + " " + key + "=" + value + "\n";
}

// Records sorted by key, which puts "hdrcharset" before the "linkpath" and
// "path" values it describes.
using PaxRecords = std::map<std::string, std::string>;

void putPaxName(PaxRecords& records, const std::string& key, const std::string& value) {
  records[key] = value;
  if (!isValidUtf8(value)) records["hdrcharset"] = "BINARY";
}

// The entry's name in the name field, split over the prefix and name fields,
// or as a PAX record with an ASCII stand-in in the name field.
void putName(Block& block, const std::string& name, PaxRecords& records) {
  std::string_view prefix;
  std::string_view shortName;
  if (fitsUstarFields(name) && name.size() <= kNameSize) {
    putText(block, kName, kNameSize, name);
  } else if (fitsUstarFields(name) && splitUstarPath(name, prefix, shortName)) {
    putText(block, kName, kNameSize, shortName);
    putText(block, kPrefix, kPrefixSize, prefix);
  } else {
    putPaxName(records, "path", name);
    putText(block, kName, kNameSize, asciiFallback(name, kNameSize));
  }
}

void putLinkname(Block& block, const std::string& linkname, PaxRecords& records) {
  if (fitsUstarFields(linkname) && linkname.size() <= kNameSize) {
    putText(block, kLinkname, kNameSize, linkname);
  } else {
    putPaxName(records, "linkpath", linkname);
    putText(block, kLinkname, kNameSize, asciiFallback(linkname, kNameSize));
  }
}

std::string lastElement(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Error truncated() { return Error("tar: unexpected end of archive"); }
Error invalidHeader() { return Error("tar: invalid header"); }

bool isZeroBlock(const Block& block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == 0; });
}

// A C string inside a fixed field: up to its first NUL.
std::string fieldText(const Block& block, std::size_t at, std::size_t width) {
  std::string_view field(block.data() + at, width);
  return std::string(field.substr(0, field.find('\0')));
}

// Octal (blanks and NULs around it allowed) or the base-256 form of large
// and negative numbers (first byte's high bit set).
std::optional<std::int64_t> parseNumeric(const Block& block, std::size_t at, std::size_t width) {
  std::string_view field(block.data() + at, width);
  auto first = static_cast<unsigned char>(field[0]);
  if (first & 0x80) {
    unsigned char invert = (first & 0x40) ? 0xff : 0x00;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
      auto byte = static_cast<unsigned char>(static_cast<unsigned char>(field[i]) ^ invert);
      if (i == 0) byte &= 0x7f;
      if ((value >> 56) != 0) return std::nullopt;
      value = value << 8 | byte;
    }
    if ((value >> 63) != 0) return std::nullopt;
    auto magnitude = static_cast<std::int64_t>(value);
    return invert ? ~magnitude : magnitude;
  }
  std::size_t begin = field.find_first_not_of(std::string_view(" \0", 2));
  if (begin == std::string_view::npos) return 0;
  std::size_t end = field.find_last_not_of(std::string_view(" \0", 2)) + 1;
  std::string_view digits = field.substr(begin, end - begin);
  digits = digits.substr(0, digits.find('\0'));
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '7') return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() >> 3)) return std::nullopt;
    value = value * 8 + (c - '0');
  }
  return value;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A PAX time: optional "-", whole seconds, optional fraction (dropped).
std::optional<std::int64_t> parsePaxTime(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::string_view fraction;
  if (std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    fraction = text.substr(dot + 1);
    text = text.substr(0, dot);
  }
  if (!std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  auto seconds = parseDecimal(text);
  if (!seconds) return std::nullopt;
  return negative ? -*seconds : *seconds;
}

// The records that a PAX header carries for the next entry.
struct PaxValues {
  std::optional<std::string> path;
  std::optional<std::string> linkpath;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> mtime;
};

Status applyPaxRecord(std::string_view key, std::string_view value, PaxValues& pax) {
  bool hasNul = value.find('\0') != std::string_view::npos;
  if (key == "path" || key == "linkpath") {
    if (hasNul) return Error("tar: invalid PAX record");
    (key == "path" ? pax.path : pax.linkpath) = std::string(value);
  } else if (key == "size") {
    pax.size = parseDecimal(value);
    if (!pax.size) return Error("tar: invalid PAX record");
  } else if (key == "mtime") {
    pax.mtime = parsePaxTime(value);
    if (!pax.mtime) return Error("tar: invalid PAX record");
  }
  return okStatus();  // other records do not concern extraction
}

Status parsePaxRecords(std::string_view text, PaxValues& pax) {
  while (!text.empty()) {
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank == 0) return Error("tar: invalid PAX record");
    auto length = parseDecimal(text.substr(0, blank));
    if (!length || *length <= static_cast<std::int64_t>(blank) + 1 ||
        *length > static_cast<std::int64_t>(text.size())) {
      return Error("tar: invalid PAX record");
    }
    std::string_view record = text.substr(0, static_cast<std::size_t>(*length));
    if (record.back() != '\n') return Error("tar: invalid PAX record");
    std::string_view pair = record.substr(blank + 1, record.size() - blank - 2);
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return Error("tar: invalid PAX record");
    ORV_TRY(applyPaxRecord(pair.substr(0, equals), pair.substr(equals + 1), pax));
    text.remove_prefix(record.size());
  }
  return okStatus();
}

}  // namespace

// ---- writer ----

Status TarWriter::finishEntry() {
  if (remaining_ > 0) {
    return Error("tar: entry " + quote(currentName_) + " is missing " + std::to_string(remaining_) +
                 " bytes of content");
  }
  static const std::string zeros(kBlock, '\0');
  if (padding_ > 0)
    ORV_TRY(out_.write(std::string_view(zeros).substr(0, static_cast<std::size_t>(padding_))));
  padding_ = 0;
  return okStatus();
}

Status TarWriter::writePaxRecords(const TarHeader& header,
                                  const std::map<std::string, std::string>& records) {
  std::string body;
  for (const auto& [key, value] : records) body += paxRecord(key, value);
  Block block{};
  putText(block, kName, kNameSize,
          asciiFallback("PaxHeaders/" + lastElement(header.name), kNameSize));
  putOctal(block, kMode, 8, 0644);
  putOctal(block, kUid, 8, 0);
  putOctal(block, kGid, 8, 0);
  putOctal(block, kSize, 12, static_cast<std::int64_t>(body.size()));
  putOctal(block, kMtime, 12, std::clamp<std::int64_t>(header.mtime, 0, kMaxOctal11));
  block[kType] = TarTypePaxHeader;
  putText(block, kMagic, 6, std::string_view("ustar\0", 6));
  putText(block, kVersion, 2, "00");
  putOctal(block, kDevMajor, 8, 0);
  putOctal(block, kDevMinor, 8, 0);
  putChecksum(block);
  ORV_TRY(out_.write(std::string_view(block.data(), kBlock)));
  body.append(static_cast<std::size_t>(paddingFor(static_cast<std::int64_t>(body.size()))), '\0');
  return out_.write(body);
}

Status TarWriter::writeHeader(const TarHeader& header) {
  if (closed_) return Error("tar: write after close");
  ORV_TRY(finishEntry());
  if (header.name.find('\0') != std::string::npos ||
      header.linkname.find('\0') != std::string::npos) {
    return Error("tar: entry " + quote(header.name) + " has a NUL byte in its name");
  }
  if (header.size < 0 || (isHeaderOnly(header.typeflag) && header.size != 0)) {
    return Error("tar: entry " + quote(header.name) + " has an invalid size");
  }
  Block block{};
  PaxRecords records;
  putName(block, header.name, records);
  putLinkname(block, header.linkname, records);
  if (header.size > kMaxOctal11) records["size"] = std::to_string(header.size);
  if (header.mtime < 0 || header.mtime > kMaxOctal11)
    records["mtime"] = std::to_string(header.mtime);
  if (!records.empty()) ORV_TRY(writePaxRecords(header, records));

  putOctal(block, kMode, 8, header.mode & 07777);
  putOctal(block, kUid, 8, 0);
  putOctal(block, kGid, 8, 0);
  putOctal(block, kSize, 12, header.size <= kMaxOctal11 ? header.size : 0);
  putOctal(block, kMtime, 12, std::clamp<std::int64_t>(header.mtime, 0, kMaxOctal11));
  block[kType] = header.typeflag;
  putText(block, kMagic, 6, std::string_view("ustar\0", 6));
  putText(block, kVersion, 2, "00");
  putOctal(block, kDevMajor, 8, 0);
  putOctal(block, kDevMinor, 8, 0);
  putChecksum(block);
  ORV_TRY(out_.write(std::string_view(block.data(), kBlock)));
  currentName_ = header.name;
  remaining_ = header.size;
  padding_ = paddingFor(header.size);
  return okStatus();
}

Status TarWriter::write(std::string_view content) {
  if (static_cast<std::int64_t>(content.size()) > remaining_) {
    return Error("tar: content of entry " + quote(currentName_) + " exceeds its declared size");
  }
  remaining_ -= static_cast<std::int64_t>(content.size());
  return out_.write(content);
}

Status TarWriter::close() {
  if (closed_) return okStatus();
  ORV_TRY(finishEntry());
  closed_ = true;
  static const std::string marker(2 * kBlock, '\0');
  return out_.write(marker);
}

// ---- reader ----

Status TarReader::readExact(char* buffer, std::size_t size) {
  while (size > 0) {
    ORV_ASSIGN_OR_RETURN(std::size_t got, in_.read(buffer, size));
    if (got == 0) return truncated();
    buffer += got;
    size -= got;
  }
  return okStatus();
}

Status TarReader::readBlock(char* block, bool& atEnd) {
  ORV_ASSIGN_OR_RETURN(std::size_t got, in_.read(block, kBlock));
  atEnd = got == 0;
  if (atEnd || got == kBlock) return okStatus();
  return readExact(block + got, kBlock - got);
}

Status TarReader::skip(std::int64_t bytes) {
  char scratch[16384];
  while (bytes > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(bytes, sizeof scratch));
    ORV_ASSIGN_OR_RETURN(std::size_t got, in_.read(scratch, want));
    if (got == 0) return truncated();
    bytes -= static_cast<std::int64_t>(got);
  }
  return okStatus();
}

Result<std::string> TarReader::readExtended(std::int64_t size) {
  std::string data(static_cast<std::size_t>(size), '\0');
  ORV_TRY(readExact(data.data(), data.size()));
  ORV_TRY(skip(paddingFor(size)));
  return data;
}

Result<std::optional<TarHeader>> TarReader::endOfArchive() {
  ended_ = true;
  Block second{};
  bool atEnd = false;
  ORV_TRY(readBlock(second.data(), atEnd));
  if (!atEnd && !isZeroBlock(second)) return invalidHeader();
  return std::optional<TarHeader>();
}

Result<std::optional<TarHeader>> TarReader::next() {
  if (ended_) return std::optional<TarHeader>();
  ORV_TRY(skip(remaining_ + padding_));
  remaining_ = padding_ = 0;
  PaxValues pax;
  std::optional<std::string> gnuName;
  std::optional<std::string> gnuLink;
  std::int64_t extendedBytes = 0;
  for (;;) {
    Block block{};
    bool atEnd = false;
    ORV_TRY(readBlock(block.data(), atEnd));
    if (atEnd) return truncated();  // no end-of-archive marker
    if (isZeroBlock(block)) return endOfArchive();

    auto stored = parseNumeric(block, kChksum, 8);
    Block blanked = block;
    std::memset(blanked.data() + kChksum, ' ', 8);
    if (!stored || (static_cast<unsigned long>(*stored) != unsignedSum(blanked) &&
                    *stored != signedSum(blanked))) {
      return Error("tar: invalid header checksum");
    }
    std::string_view magic(block.data() + kMagic, 6);
    bool posix = magic == std::string_view("ustar\0", 6);
    char type = block[kType];
    auto fieldSize = parseNumeric(block, kSize, 12);
    auto mode = parseNumeric(block, kMode, 8);
    auto mtime = parseNumeric(block, kMtime, 12);
    if (!fieldSize || !mode || !mtime) return invalidHeader();

    if (type == TarTypePaxHeader || type == TarTypeGnuLongName || type == TarTypeGnuLongLink) {
      if (*fieldSize < 0) return Error("tar: invalid size");
      if (*fieldSize > TarMaxExtendedHeaderBytes - extendedBytes) {
        return Error("tar: extended header too large");
      }
      extendedBytes += *fieldSize;
      ORV_ASSIGN_OR_RETURN(std::string data, readExtended(*fieldSize));
      if (type == TarTypePaxHeader) {
        ORV_TRY(parsePaxRecords(data, pax));
      } else {
        (type == TarTypeGnuLongName ? gnuName : gnuLink) = data.substr(0, data.find('\0'));
      }
      continue;
    }

    TarHeader header;
    header.typeflag = type;
    if (pax.path) {
      header.name = *pax.path;
    } else if (gnuName) {
      header.name = *gnuName;
    } else {
      header.name = fieldText(block, kName, kNameSize);
      std::string prefix = posix ? fieldText(block, kPrefix, kPrefixSize) : "";
      if (!prefix.empty()) header.name = prefix + "/" + header.name;
    }
    header.linkname = pax.linkpath ? *pax.linkpath
                      : gnuLink    ? *gnuLink
                                   : fieldText(block, kLinkname, kNameSize);
    header.size = pax.size ? *pax.size : *fieldSize;
    header.mode = *mode;
    header.mtime = pax.mtime ? *pax.mtime : *mtime;
    if (header.size < 0) return Error("tar: invalid size");
    std::int64_t content = isHeaderOnly(type) ? 0 : header.size;
    remaining_ = content;
    padding_ = paddingFor(content);
    return std::optional<TarHeader>(std::move(header));
  }
}

Result<std::size_t> TarReader::read(char* buffer, std::size_t capacity) {
  std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
      remaining_, static_cast<std::int64_t>(std::min<std::size_t>(capacity, 1u << 30))));
  if (want == 0) return std::size_t{0};
  ORV_ASSIGN_OR_RETURN(std::size_t got, in_.read(buffer, want));
  if (got == 0) return truncated();
  remaining_ -= static_cast<std::int64_t>(got);
  return got;
}

}  // namespace orvanta::appdeploy
