/*
 * Reads the indexed help file line by line, turning its number lines into offsets and counts.
 * After open, read_header must succeed before find, which seeks to the key index the header names.
 * Text lines and number lines go to separate buffers, so reading an offset leaves the text line
 * before it intact.
 */
#include "console/help_file.h"

namespace calvox {

namespace {
constexpr int kEncodedFirst = 33;
constexpr int kEncodedLast = 96;
constexpr int kHeaderLines = 6;
}  // namespace

std::optional<long> decode_number(std::string_view line) {
  if (line.size() < 3) return std::nullopt;
  long value = 0;
  for (int i = 0; i < 3; ++i) {
    int c = static_cast<unsigned char>(line[static_cast<std::size_t>(i)]);
    if (c < kEncodedFirst || c > kEncodedLast) return std::nullopt;
    // Base 64, highest digit first: bytes 34, 33, 38 give 1, then 64, then 64 * 64 + 5 = 4101.
    value = value * 64 + (c - kEncodedFirst);
  }
  return value;
}

int compare_topic_keys(std::string_view a, std::string_view b) {
  return compare_runs(reinterpret_cast<const std::uint8_t*>(a.data()), a.size(),
                      reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
}

bool HelpFile::open(const std::string& path) {
  file_.close();
  return file_.open(kAccessExisting, kKindText, path) == 1;
}

bool HelpFile::read_encoded(long& out) {
  if (file_.read_line(number_) != 1) return false;
  std::optional<long> value = decode_number(number_.view());
  if (!value) return false;
  out = *value;
  return true;
}

bool HelpFile::read_decimal(long& out) {
  if (file_.read_line(number_) != 1) return false;
  std::size_t digits = number_.match('+') || number_.match('-') ? 1 : 0;
  if (digits >= number_.length() || number_.at(digits) < '0' || number_.at(digits) > '9')
    return false;
  out = number_.read_int();
  return true;
}

bool HelpFile::read_text() { return file_.read_line(line_) == 1; }

bool HelpFile::read_header() {
  long h[kHeaderLines];
  for (long& value : h)
    if (!read_encoded(value)) return false;
  // The other three header numbers must decode too, but their values are not kept.
  header_.key_index = h[1];
  header_.key_count = h[3];
  header_.index_list = h[4];
  return true;
}

bool HelpFile::find(std::string_view key, std::optional<long>& offset) {
  offset.reset();
  if (!seek(header_.key_index)) return false;
  for (long i = 0; i < header_.key_count; ++i) {
    if (!read_text()) return false;
    int order = compare_topic_keys(key, line_.view());
    long target = 0;
    // The index is in ascending order, so a larger key proves that this one is absent. That is a
    // successful search with no offset, not damage.
    if (order < 0) return true;
    // The offset line is read even when the key does not match; otherwise the next pass would take
    // it for a key.
    if (!read_encoded(target)) return false;
    if (order == 0) {
      offset = target;
      return true;
    }
  }
  return true;
}

bool HelpFile::read_entry(std::string& title, long& target) {
  if (!read_text()) return false;
  // The title is copied and cut to kTitleLength here, because line_ is overwritten by the next
  // text read.
  title.assign(line_.view().substr(0, kTitleLength));
  return read_encoded(target);
}

bool HelpFile::read_topic(TopicRecord& out) {
  out.sections.clear();
  out.related.clear();
  long sections = 0;
  if (!read_decimal(sections) || sections <= 0) return false;
  for (long i = 0; i < sections; ++i) {
    long offset = 0;
    if (!read_encoded(offset)) return false;
    out.sections.push_back(offset);
  }
  long related = 0;
  if (!read_decimal(related) || related < 0) return false;
  for (long i = 0; i < related; ++i) {
    RelatedTopic topic;
    if (!read_entry(topic.title, topic.target)) return false;
    out.related.push_back(std::move(topic));
  }
  return true;
}

bool HelpFile::read_line_count(long& out) { return read_decimal(out) && out > 0; }

}  // namespace calvox
