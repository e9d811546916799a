#!/usr/bin/env python3
"""check_help_file.py [--mutations] CALVOX.HLP

Reads a built help file the way the help viewer does and checks everything it
relies on: the header, the key index (sorted byte-wise, a prefix first, every
entry pointing at a topic record), every topic record (section and related
counts, offsets that land on sections and records), every section (line count,
at most 49 printable characters a line), the related topics (titles of at
most 48 characters, fitting three lines of the viewer's area), the help index
list (every topic once, sorted by title ignoring case, no two titles on one
thing), the reserved topics
"!help" and "/unknown", CR LF line ends and that the parts tile the file with
nothing left over.

With --mutations it damages copies of the file in a few ways and checks that
each damage is reported.
"""

import sys

MAX_KEY, MAX_TITLE, MAX_LINE = 8, 48, 49
MAX_SECTIONS, MAX_RELATED, AREA_COLUMNS, AREA_LINES = 19, 21, 48, 3
LIMIT = 64 ** 3


class Damaged(Exception):
    pass


def index_name(title):
    """What an index title names, for finding two entries on one thing."""
    name = title.decode("ascii").lower()
    for prefix in ("question: ", "prompt: ", "the "):
        if name.startswith(prefix):
            name = name[len(prefix):]
    return name.rstrip(" ?:.")


class HelpFile:
    def __init__(self, data):
        self.data = data
        self.spans = []  # (start, end, what) of every part read

    def fail(self, message):
        raise Damaged(message)

    def line_at(self, pos):
        """The line starting at pos and the position after its CR LF."""
        if pos < 0 or pos >= len(self.data):
            self.fail(f"offset {pos} is outside the file ({len(self.data)} bytes)")
        if pos > 0 and self.data[pos - 2:pos] != b"\r\n":
            self.fail(f"offset {pos} is not at the start of a line")
        end = self.data.find(b"\r\n", pos)
        if end < 0:
            self.fail(f"the line at {pos} has no CR LF")
        text = self.data[pos:end]
        if b"\r" in text or b"\n" in text:
            self.fail(f"the line at {pos} holds a bare CR or LF")
        return text, end + 2

    def encoded(self, pos, what):
        text, nxt = self.line_at(pos)
        if len(text) != 3 or any(c < 33 or c > 96 for c in text):
            self.fail(f"{what} at {pos}: {text!r} is not an encoded number")
        return (text[0] - 33) * 4096 + (text[1] - 33) * 64 + (text[2] - 33), nxt

    def decimal(self, pos, what):
        text, nxt = self.line_at(pos)
        if not text.isdigit():
            self.fail(f"{what} at {pos}: {text!r} is not a count")
        value = int(text)
        if value > 32767:
            self.fail(f"{what} at {pos}: {value} does not fit 16 bits")
        return value, nxt

    def printable(self, text, limit, what, pos):
        if any(c < 32 or c > 126 for c in text):
            self.fail(f"{what} at {pos}: {text!r} holds a byte that is not printable ASCII")
        if len(text) > limit:
            self.fail(f"{what} at {pos}: {len(text)} characters, at most {limit}")

    def span(self, start, end, what):
        self.spans.append((start, end, what))

    def check(self):
        data = self.data
        if not data.endswith(b"\r\n"):
            self.fail("the file does not end with CR LF")
        if data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\r\n"):
            self.fail("a line ends without CR LF")
        if len(data) >= LIMIT + 100000:
            self.fail("the file is far larger than encoded offsets can reach")

        pos, header = 0, []
        for i in range(6):
            value, pos = self.encoded(pos, f"header line H{i + 1}")
            header.append(value)
        self.span(0, pos, "header")
        version, key_index, topic_count, key_count, help_index, first_record = header
        if version != 1:
            self.fail(f"H1 is {version}, the format version is 1")

        # The key index.
        pos, keys = key_index, []
        for i in range(key_count):
            key, pos = self.line_at(pos)
            if not 1 <= len(key) <= MAX_KEY or b" " in key:
                self.fail(f"key {i + 1} of the index, {key!r}, is not 1 to 8 non-blank bytes")
            self.printable(key, MAX_KEY, "key", pos)
            offset, pos = self.encoded(pos, f"offset of key {key!r}")
            keys.append((key, offset))
        self.span(key_index, pos, "key index")
        for (a, _), (b, _) in zip(keys, keys[1:]):
            # bytes compare byte by byte, unsigned, a prefix first.
            if not a < b:
                self.fail(f"the key index is out of order: {a!r} before {b!r}")
        names = {k for k, _ in keys}
        for reserved in (b"!help", b"/unknown"):
            if reserved not in names:
                self.fail(f"there is no topic {reserved.decode()}")

        # Every topic record and its sections.
        records = sorted({offset for _, offset in keys})
        if len(records) != topic_count:
            self.fail(f"H3 says {topic_count} topics, the key index reaches {len(records)}")
        if records[0] != first_record:
            self.fail(f"H6 is {first_record}, the first topic record is at {records[0]}")
        record_set = set(records)
        for r in records:
            self.check_record(r, record_set)

        # The help index list: every topic once, sorted by title ignoring case.
        count, pos = self.decimal(help_index, "number of help index entries")
        entries = []
        for _ in range(count):
            title, pos = self.line_at(pos)
            self.printable(title, MAX_TITLE, "help index title", pos)
            if not title:
                self.fail(f"an empty title in the help index at {pos}")
            offset, pos = self.encoded(pos, f"offset of index entry {title!r}")
            entries.append((title, offset))
        self.span(help_index, pos, "help index list")
        if sorted(o for _, o in entries) != records:
            self.fail("the help index list does not hold every topic exactly once")
        for (a, _), (b, _) in zip(entries, entries[1:]):
            if a.lower() > b.lower():
                self.fail(f"the help index is out of order: {a!r} before {b!r}")
        # One thing, one entry: titles that differ only in a "Question: ",
        # "Prompt: " or "The " before them, their final punctuation or
        # letter case are two topics on the same thing.
        seen = {}
        for title, _ in entries:
            name = index_name(title)
            if name in seen:
                self.fail(f"the help index has {seen[name].decode()!r} and {title.decode()!r}: "
                          "one topic on one thing")
            seen[name] = title

        # The parts tile the file.
        at = 0
        for start, end, what in sorted(self.spans):
            if start != at:
                kind = "overlaps the part before" if start < at else f"leaves bytes {at}..{start} unread"
                self.fail(f"the {what} at {start} {kind}")
            at = end
        if at != len(data):
            self.fail(f"bytes {at}..{len(data)} at the end belong to no part")
        if max(records) >= LIMIT:
            self.fail("a record offset does not fit the encoding")
        return len(records), len(keys)

    def check_record(self, start, record_set):
        s, pos = self.decimal(start, "number of sections")
        if not 1 <= s <= MAX_SECTIONS:
            self.fail(f"the topic at {start} has {s} sections (1 to {MAX_SECTIONS})")
        sections = []
        for _ in range(s):
            offset, pos = self.encoded(pos, f"section offset of the topic at {start}")
            sections.append(offset)
        r, pos = self.decimal(pos, f"number of related topics of the topic at {start}")
        if r > MAX_RELATED:
            self.fail(f"the topic at {start} has {r} related topics (at most {MAX_RELATED})")
        lines, column = 0, 0
        for _ in range(r):
            title, pos = self.line_at(pos)
            self.printable(title, MAX_TITLE, "related-topic title", pos)
            if not title:
                self.fail(f"an empty related-topic title in the topic at {start}")
            target, pos = self.encoded(pos, f"related-topic offset of {title!r}")
            if target not in record_set:
                self.fail(f"the related topic {title!r} of the topic at {start} points at {target}, "
                          "which is no topic record")
            if lines and column + 3 + len(title) <= AREA_COLUMNS:
                column += 3 + len(title)
            else:
                lines, column = lines + 1, len(title)
        if lines > AREA_LINES:
            self.fail(f"the related topics of the topic at {start} need {lines} lines")
        self.span(start, pos, "topic record")
        for i, offset in enumerate(sections):
            if offset >= LIMIT:
                self.fail(f"section offset {offset} does not fit the encoding")
            if i and offset <= sections[i - 1]:
                self.fail(f"the sections of the topic at {start} are not in reading order")
            n, p = self.decimal(offset, f"line count of the section at {offset}")
            if n < 1:
                self.fail(f"the section at {offset} has no lines")
            for _ in range(n):
                text, nxt = self.line_at(p)
                self.printable(text, MAX_LINE, "text line", p)
                if text.endswith(b" "):
                    self.fail(f"the text line at {p} keeps trailing blanks")
                p = nxt
            self.span(offset, p, "section")


def check(data):
    """(the first problem found or None, the number of topics, of keys)."""
    try:
        topics, keys = HelpFile(data).check()
    except Damaged as problem:
        return str(problem), 0, 0
    return None, topics, keys


def mutations(data):
    """Damaged copies of a sound file, each with what was done to it."""
    key_index = (data[5] - 33) * 4096 + (data[6] - 33) * 64 + (data[7] - 33)
    first_key_end = data.index(b"\r\n", key_index)
    second_key = first_key_end + 2 + 5
    second_key_end = data.index(b"\r\n", second_key)
    swapped = (data[:key_index] + data[second_key:second_key_end] + data[first_key_end:second_key]
               + data[key_index:first_key_end] + data[second_key_end:])
    offset_bumped = bytearray(data)
    offset_bumped[first_key_end + 4] += 1  # the first key's offset, one byte further
    yield "two keys swapped", bytes(swapped)
    # Two neighbours in the help index with titles of one length: the second
    # given the first's title in capitals (the order still holds).
    help_index = (data[20] - 33) * 4096 + (data[21] - 33) * 64 + (data[22] - 33)
    lines = data[help_index:].split(b"\r\n")
    at = help_index + len(lines[0]) + 2
    titles = []
    for i in range(int(lines[0])):
        titles.append((at, lines[1 + 2 * i]))
        at += len(lines[1 + 2 * i]) + 2 + len(lines[2 + 2 * i]) + 2
    for (_, a), (where, b) in zip(titles, titles[1:]):
        if len(a) == len(b) and a.upper() != b:
            yield ("an index title made another's in capitals",
                   data[:where] + a.upper() + data[where + len(b):])
            break
    yield "a key's offset moved by one byte", bytes(offset_bumped)
    yield "a CR dropped", data.replace(b"\r\n", b"\n", 1)
    yield "a byte appended", data + b"x\r\n"
    last_line = data.rindex(b"\r\n", 0, len(data) - 2) + 2
    yield "a text line made 50 characters long", data[:last_line] + b"y" * 50 + b"\r\n"


def main(argv):
    args = [a for a in argv[1:] if a != "--mutations"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        data = f.read()
    problem, topics, keys = check(data)
    if problem:
        print(f"{args[0]}: {problem}")
        return 1
    if "--mutations" not in argv:
        print(f"{args[0]}: {topics} topics, {keys} keys, {len(data)} bytes: sound")
        return 0
    failed = 0
    for what, damaged in mutations(data):
        problem, _, _ = check(damaged)
        if problem:
            print(f"{what}: reported ({problem})")
        else:
            print(f"{what}: NOT reported")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
