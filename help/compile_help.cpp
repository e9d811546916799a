/*
 * Turns marked-up ASCII text into one indexed byte string in four steps that must run in order:
 * read lines into topics, check links and required keys, compute byte offsets, write. Reading goes
 * on after an error so that one run reports many, but a later step starts only while the error
 * list is empty, and each relies on what the earlier ones proved. The layout step adds up line
 * sizes without producing text, and the writer then emits those same lines, so a change to the
 * format must be made in both or the stored offsets point to the wrong bytes.
 */
#include "help/compile_help.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <string_view>

namespace calvox::help {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kHeaderLines = 6;
// Three characters and CR LF. The fixed width lets an offset's size be counted before its value is
// known.
constexpr long kEncodedLineBytes = 3 + 2;
constexpr int kRelatedSeparatorWidth = 3;  // blank, bullet, blank
// check_required() fails the build when a key listed here is not indexed by some topic.
const char* const kRequiredKeys[] = {"!help", "/unknown"};

// A source position. The pointer refers to the caller's vector, so it must not outlive the run. A
// null file means "not set", which title() and finish_topic() use to tell whether a title was
// seen.
struct Where {
  const SourceFile* file = nullptr;
  int line = 0;
};

// A related topic as written; the key is looked up after all sources are read, so a link may name
// a later topic.
struct Link {
  std::string key;
  std::string title;  // empty: the target's title
  Where at;
};

struct Section {
  std::vector<std::string> lines;
  Where at;  // the @topic or @page line that starts it
};

// A topic owns at least one section from the moment it is started, so sections.back() is valid
// throughout reading.
struct Topic {
  std::vector<std::string> keys;
  std::string title;
  Where at;
  Where title_at;
  std::vector<Section> sections;
  std::vector<Link> see;
  // Filled by the layout.
  long offset = 0;
  std::vector<long> section_offsets;
};

// Strips blanks only; tabs and other control bytes never get here because read_line() rejects
// them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Splits at runs of blanks. The results are views into the text of s, and see() depends on that to
// find where a word lies in its line.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s.empty()) return out;
    std::size_t end = s.find(' ');
    out.push_back(s.substr(0, end));
    if (end == std::string_view::npos) return out;
    s.remove_prefix(end);
  }
}

// Counts are written in decimal with varying width, so their size depends on the value: 9 takes 3
// bytes, 12 takes 4.
long decimal_line_bytes(long n) {
  return static_cast<long>(std::to_string(n).size() + kLineEnd.size());
}

long text_line_bytes(std::string_view s) { return static_cast<long>(s.size() + kLineEnd.size()); }

// Byte order with a prefix first: keys hold no blanks, so trailing blanks
// never matter.
bool key_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns -1, 0 or 1. When one text is a prefix of the other, the shorter comes first.
int compare_ignoring_case(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Serves one run: topics, keys and errors pile up in the members and are not cleared.
class Builder {
 public:
  BuildResult run(const std::vector<SourceFile>& sources) {
    for (const SourceFile& f : sources) read_file(f);
    // A topic is otherwise closed by the next @topic, so the last one needs this call.
    finish_topic();
    // Link checks need every key and title, so they wait for the whole source.
    if (errors_.empty()) check_links();
    if (errors_.empty()) check_required(sources);
    BuildResult result;
    if (errors_.empty()) {
      lay_out();
      if (errors_.empty()) result.file = write();
    }
    result.errors = std::move(errors_);
    return result;
  }

 private:
  // With no sources at all there is no file to name, and the position reads "<input>:0".
  void error(const Where& at, const std::string& message) {
    errors_.push_back((at.file ? at.file->name : std::string("<input>")) + ":" +
                      std::to_string(at.line) + ": " + message);
  }

  // A last line without a newline still counts, and a final newline adds no empty line: "a\nb" and
  // "a\nb\n" both give two lines. The current topic is left open at the end, so the next file
  // continues it.
  void read_file(const SourceFile& f) {
    std::string_view rest = f.text;
    int number = 0;
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      read_line(Where{&f, ++number}, line);
    }
    last_ = Where{&f, number};
  }

  void read_line(const Where& at, std::string_view line) {
    // The first bad byte drops the whole line, giving one error per line. A CR is a bad byte too,
    // so sources must end their lines in LF alone.
    for (char c : line) {
      // Without the cast a byte such as 255 could be negative and be reported with the wrong
      // number.
      const auto b = static_cast<unsigned char>(c);
      if (b < 32 || b > 126) {
        error(at, "byte " + std::to_string(b) + " is not printable ASCII (32 to 126)");
        return;
      }
    }
    if (!line.empty() && line.front() == '@') {
      directive(at, line);
      return;
    }
    text_line(at, line);
  }

  void directive(const Where& at, std::string_view line) {
    // The line starts with '@', so there is at least one word and front() is valid.
    std::vector<std::string_view> w = words(line);
    const std::string_view name = w.front();
    // Tested before the topic check, so comments may stand ahead of the first @topic.
    if (name.substr(0, 2) == "@#") return;
    if (name == "@topic") {
      start_topic(at, {w.begin() + 1, w.end()});
    } else if (!topic_) {
      error(at, std::string(name) + " before the first @topic");
    } else if (name == "@title") {
      title(at, trim(line.substr(name.size())));
    } else if (name == "@page") {
      page(at, w.size());
    } else if (name == "@see") {
      see(at, w, line);
    } else {
      error(at, "unknown directive " + std::string(name));
    }
  }

  void start_topic(const Where& at, const std::vector<std::string_view>& keys) {
    finish_topic();
    topics_.push_back(Topic{});
    topic_ = &topics_.back();
    topic_->at = at;
    // Text before any @page goes into this first section, which takes the @topic line as its
    // position.
    topic_->sections.push_back(Section{{}, at});
    if (keys.empty()) error(at, "@topic needs at least one key");
    for (std::string_view k : keys) {
      std::string key(k);
      if (key.size() > static_cast<std::size_t>(kMaxKeyLength)) {
        error(at, "key \"" + key + "\" is longer than " + std::to_string(kMaxKeyLength) +
                      " characters");
        continue;
      }
      // The map covers all files and keeps the first position when the key is already there, which
      // is what the message quotes. A key repeated within one @topic line is caught as well.
      auto [it, inserted] = key_at_.emplace(key, at);
      if (!inserted) {
        error(at, "duplicate key \"" + key + "\" (first used at " + it->second.file->name + ":" +
                      std::to_string(it->second.line) + ")");
        continue;
      }
      topic_->keys.push_back(std::move(key));
    }
  }

  void title(const Where& at, std::string_view text) {
    // The position, not the text, marks a title as seen, so an empty @title followed by another
    // still counts as two.
    if (!topic_->title_at.file) {
      topic_->title_at = at;
    } else {
      error(at, "second @title for this topic");
      return;
    }
    if (text.empty()) {
      error(at, "@title needs a text");
    } else if (text.size() > static_cast<std::size_t>(kMaxTitleLength)) {
      error(at, "title is " + std::to_string(text.size()) + " characters long; at most " +
                    std::to_string(kMaxTitleLength) + " fit");
    }
    // The "?" is stored only after an error has been recorded, so it never reaches a built file.
    topic_->title = std::string(text.empty() ? std::string_view("?") : text);
  }

  void page(const Where& at, std::size_t word_count) {
    // The count includes the directive itself. The section is still started after this error, so
    // the lines that follow are checked as usual.
    if (word_count > 1) error(at, "@page takes nothing after it");
    if (!topic_->see.empty()) {
      error(at, "@page after @see: related topics come after all of the topic's text");
      return;
    }
    close_section(topic_->sections.back());
    // One section exists before any @page, so with a limit of 19 the 18th @page is the last one
    // accepted.
    if (topic_->sections.size() == static_cast<std::size_t>(kMaxSections)) {
      error(at, "a topic has at most " + std::to_string(kMaxSections) + " sections");
      return;
    }
    topic_->sections.push_back(Section{{}, at});
  }

  void see(const Where& at, const std::vector<std::string_view>& w, std::string_view line) {
    if (w.size() < 2) {
      error(at, "@see needs a key");
      return;
    }
    Link link{std::string(w[1]), {}, at};
    // The key is a view into the line, so the pointer difference is its column. In "@see !help
    // Help on help" the key starts at 5 and is 5 long; the title is taken from 10 on, and blanks
    // inside it survive.
    std::string_view rest =
        line.substr(static_cast<std::size_t>(w[1].data() - line.data()) + w[1].size());
    link.title = std::string(trim(rest));
    if (link.title.size() > static_cast<std::size_t>(kMaxTitleLength)) {
      error(at, "related-topic title is " + std::to_string(link.title.size()) +
                    " characters long; at most " + std::to_string(kMaxTitleLength) + " fit");
    }
    if (topic_->see.size() == static_cast<std::size_t>(kMaxRelated)) {
      error(at, "a topic has at most " + std::to_string(kMaxRelated) + " related topics");
      return;
    }
    // The first @see ends the topic's text. finish_topic() trims the section again, which changes
    // nothing.
    if (topic_->see.empty()) close_section(topic_->sections.back());
    topic_->see.push_back(std::move(link));
  }

  // Trailing blanks go first, so they do not count towards the length limit; leading blanks are
  // kept as indentation.
  void text_line(const Where& at, std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!topic_) {
      if (!line.empty()) error(at, "text before the first @topic");
      return;
    }
    if (line.size() > static_cast<std::size_t>(kMaxLineLength)) {
      error(at, "line is " + std::to_string(line.size()) + " characters long; at most " +
                    std::to_string(kMaxLineLength) + " fit");
      return;
    }
    // Blank lines after the links are ignored, so topics may be set apart by them.
    if (!topic_->see.empty()) {
      if (!line.empty()) error(at, "text after @see: related topics come after the text");
      return;
    }
    topic_->sections.back().lines.emplace_back(line);
  }

  // Drops the section's leading and trailing blank lines.
  static void close_section(Section& s) {
    auto& l = s.lines;
    while (!l.empty() && l.back().empty()) l.pop_back();
    // Blank lines between text lines stay. A section of blank lines alone ends up empty, which
    // finish_topic() reports.
    auto first = std::find_if(l.begin(), l.end(), [](const std::string& x) { return !x.empty(); });
    l.erase(l.begin(), first);
  }

  // Does nothing when no topic is open, as at the first @topic or after sources without any.
  void finish_topic() {
    if (!topic_) return;
    Topic& t = *topic_;
    close_section(t.sections.back());
    if (!t.title_at.file) error(t.at, "topic has no @title");
    // A topic without any text gets one error instead of one for each of its sections.
    bool any_text = false;
    for (const Section& s : t.sections) any_text = any_text || !s.lines.empty();
    if (!any_text) {
      error(t.at, "topic has no text");
    } else {
      for (std::size_t i = 0; i < t.sections.size(); ++i) {
        const Section& s = t.sections[i];
        if (s.lines.empty()) error(s.at, "section " + std::to_string(i + 1) + " has no text");
        if (s.lines.size() > static_cast<std::size_t>(kMaxSectionLines))
          error(s.at, "section has more than " + std::to_string(kMaxSectionLines) + " lines");
      }
    }
    topic_ = nullptr;
  }

  // Every @see names a topic, and the related topics fit the viewer's area:
  // titles one after another with a separator, a title that would run past
  // the end of a line starting the next one.
  void check_links() {
    // The pointers stay valid because no topic is added after reading.
    std::map<std::string, const Topic*> by_key;
    for (const Topic& t : topics_)
      for (const std::string& k : t.keys) by_key[k] = &t;
    for (Topic& t : topics_) {
      int lines = 0, column = 0;
      for (Link& l : t.see) {
        auto it = by_key.find(l.key);
        if (it == by_key.end()) {
          error(l.at, "@see names the key \"" + l.key + "\", which no topic has");
          continue;
        }
        // The borrowed title is stored in the link, since its width counts here and lay_out() and
        // write() need the final text.
        if (l.title.empty()) l.title = it->second->title;
        const int width = static_cast<int>(l.title.size());
        // Titles 14 wide fill a line as 14, 31, 48; a fourth would need 65 columns and starts a
        // new line.
        if (lines > 0 && column + kRelatedSeparatorWidth + width <= kRelatedColumns) {
          column += kRelatedSeparatorWidth + width;
        } else {
          ++lines;
          column = width;
          // Equality, not "greater than", gives one error per topic, at the link that opens the
          // fourth line.
          if (lines == kMaxRelatedLines + 1)
            error(l.at, "the related topics need more than " + std::to_string(kMaxRelatedLines) +
                            " lines of " + std::to_string(kRelatedColumns) + " columns");
        }
      }
    }
  }

  void check_required(const std::vector<SourceFile>& sources) {
    // A missing key has no line of its own, so the error points to the last line of the last file.
    Where end = last_;
    if (!end.file && !sources.empty()) end = Where{&sources.back(), 0};
    for (const char* key : kRequiredKeys)
      if (!key_at_.count(key)) error(end, std::string("no topic has the required key ") + key);
  }

  // ---- Layout ----

  std::vector<std::string> sorted_keys() const {
    std::vector<std::string> keys;
    for (const auto& [k, at] : key_at_) keys.push_back(k);
    std::sort(keys.begin(), keys.end(), key_less);
    return keys;
  }

  std::vector<const Topic*> index_order() const {
    std::vector<const Topic*> order;
    for (const Topic& t : topics_) order.push_back(&t);
    // Titles equal but for case are ordered by their exact text, "Alpha" before "alpha"; identical
    // titles keep source order.
    std::stable_sort(order.begin(), order.end(), [](const Topic* a, const Topic* b) {
      int c = compare_ignoring_case(a->title, b->title);
      if (c != 0) return c < 0;
      return a->title < b->title;
    });
    return order;
  }

  // write() uses the result without a null test. That holds because each key in key_at_ was also
  // given to a topic, and check_links() has found the target of each link.
  const Topic* topic_of(const std::string& key) const {
    for (const Topic& t : topics_)
      if (std::find(t.keys.begin(), t.keys.end(), key) != t.keys.end()) return &t;
    return nullptr;
  }

  // Walks the file as write() will emit it, with pos as the offset of the next byte. The header
  // takes 6 * 5 = 30 bytes; a key "c4" then adds 4 for its line and 5 for its offset.
  void lay_out() {
    long pos = kHeaderLines * kEncodedLineBytes;
    key_index_ = pos;
    for (const std::string& k : sorted_keys()) pos += text_line_bytes(k) + kEncodedLineBytes;
    help_index_ = pos;
    pos += decimal_line_bytes(static_cast<long>(topics_.size()));
    // Titles are added in source order although the list is written sorted; the sum is the same.
    for (const Topic& t : topics_) pos += text_line_bytes(t.title) + kEncodedLineBytes;
    first_record_ = pos;
    for (Topic& t : topics_) {
      t.offset = pos;
      // The record comes first: section count, one offset per section, link count, links. The
      // section bodies follow it.
      pos += decimal_line_bytes(static_cast<long>(t.sections.size())) +
             static_cast<long>(t.sections.size()) * kEncodedLineBytes +
             decimal_line_bytes(static_cast<long>(t.see.size()));
      for (const Link& l : t.see) pos += text_line_bytes(l.title) + kEncodedLineBytes;
      t.section_offsets.clear();
      for (const Section& s : t.sections) {
        t.section_offsets.push_back(pos);
        pos += decimal_line_bytes(static_cast<long>(s.lines.size()));
        for (const std::string& line : s.lines) pos += text_line_bytes(line);
      }
      // Offsets only grow, so the last section's is the largest so far and testing it covers those
      // before it. Stopping here leaves later topics without offsets, which is harmless because
      // the error keeps write() from running.
      if (t.section_offsets.back() >= kOffsetLimit) {
        error(t.at,
              "the help file grows too large here: this topic's last section starts at byte " +
                  std::to_string(t.section_offsets.back()) + ", and offsets must stay below " +
                  std::to_string(kOffsetLimit));
        return;
      }
    }
  }

  std::string write() const {
    std::string out;
    auto number = [&out](long n) {
      out += encode_number(n);
      out += kLineEnd;
    };
    auto line = [&out](std::string_view s) {
      out += s;
      out += kLineEnd;
    };
    auto decimal = [&line](std::size_t n) { line(std::to_string(n)); };
    const std::vector<std::string> keys = sorted_keys();
    number(kFormatVersion);
    number(key_index_);
    number(static_cast<long>(topics_.size()));
    number(static_cast<long>(keys.size()));
    number(help_index_);
    number(first_record_);
    for (const std::string& k : keys) {
      line(k);
      // Keys of the same topic get the same offset.
      number(topic_of(k)->offset);
    }
    decimal(topics_.size());
    for (const Topic* t : index_order()) {
      line(t->title);
      number(t->offset);
    }
    // Source order is required here, because lay_out() gave out the offsets in that order.
    for (const Topic& t : topics_) {
      decimal(t.sections.size());
      for (long s : t.section_offsets) number(s);
      decimal(t.see.size());
      for (const Link& l : t.see) {
        line(l.title);
        number(topic_of(l.key)->offset);
      }
      for (const Section& s : t.sections) {
        decimal(s.lines.size());
        for (const std::string& text : s.lines) line(text);
      }
    }
    return out;
  }

  std::vector<std::string> errors_;
  std::deque<Topic> topics_;  // a deque: topic_ stays valid as topics are added
  Topic* topic_ = nullptr;    // the topic being read
  // Where each key was first used; also the list of keys that the index is built from.
  std::map<std::string, Where> key_at_;
  Where last_;
  // Set by lay_out() and put into the header by write().
  long key_index_ = 0, help_index_ = 0, first_record_ = 0;
};

}  // namespace

// Writes n as three base-64 digits, highest first, each shifted by 33 into printable ASCII. 4227
// is 1, 2, 3 and becomes "\"#$". From kOffsetLimit on, the first digit would pass 63 and leave the
// range, so callers must stay below it.
std::string encode_number(long n) {
  std::string s(3, '!');
  s[0] = static_cast<char>(33 + n / 4096);
  s[1] = static_cast<char>(33 + n / 64 % 64);
  s[2] = static_cast<char>(33 + n % 64);
  return s;
}

// A new Builder for each call keeps calls independent of one another.
BuildResult compile_help(const std::vector<SourceFile>& sources) { return Builder().run(sources); }

}  // namespace calvox::help
