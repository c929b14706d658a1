/*
 * Writes records as text lines and parses such lines back, for the fixed layout and for binkd's.
 * Both parsers clear the record, run a LineReader over the line, take date, time and address by
 * position, then loop over key=value fields until the line ends. The reader's position is the
 * shared state: each step starts where the last one stopped. The first step that fails fills in
 * error and returns false, which ends the parse; the record may then be partly filled, so callers
 * should use it only after true.
 */
#include "viewer/history_text.h"

#include <charconv>
#include <cstdio>

namespace {

// Counting the carriage return as a blank lets a line from a CR LF file parse when just the LF was
// cut off.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Returns -1 for a character that is no hex digit; TakeEscape tests for that before it uses the
// value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// With quote left at NUL, the test for it is switched off; otherwise a NUL byte in the text would
// match and go out raw after a backslash instead of as \x00.
std::string EscapedText(std::string_view text, char quote) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 80h up are negative; the unsigned copy makes the range
        // test and the two hex digits come out right.
        const auto byte = static_cast<uint8_t>(c);
        if (c == '\\' || (quote != '\0' && c == quote)) {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(c);
        } else {
            // Room for \xHH, four characters, and the closing NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

namespace {

// A text from the input, quoted for a message as a text field is printed, so that none of
// its bytes reaches the sysop's terminal as a control.
std::string Quoted(std::string_view text) {
    return "\"" + EscapedText(text, '"') + "\"";
}

// Reads the line from left to right; every Take... leaves pos after what it took.
class LineReader {
  public:
    explicit LineReader(std::string_view line) : line_(line) {}

    void SkipBlanks() {
        while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
    }
    bool AtEnd() const { return pos_ >= line_.size(); }
    // Needs a character at pos: callers test AtEnd first.
    char Peek() const { return line_[pos_]; }

    // The next blank-separated word (without taking a quoted text apart).
    std::string_view TakeWord() {
        // The result is a view into the line, and is empty when pos is at a blank or at the end.
        std::size_t start = pos_;
        while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
        return line_.substr(start, pos_ - start);
    }

    // A key: the letters before "=". Leaves pos after the "=".
    bool TakeKey(std::string_view& key) {
        // On failure key still holds what was read, which the callers quote in their message. An
        // empty key, as in "=5", succeeds here and is refused later as an unknown field.
        std::size_t start = pos_;
        while (pos_ < line_.size() && line_[pos_] != '=' && !IsBlank(line_[pos_])) ++pos_;
        key = line_.substr(start, pos_ - start);
        if (pos_ >= line_.size() || line_[pos_] != '=') return false;
        ++pos_;
        return true;
    }

    // A quoted text with its escapes, or a bare word.
    bool TakeText(std::string& text, std::string& error) {
        text.clear();
        // The bare form may be empty: "name=" followed by a blank or the line's end sets an empty
        // text.
        if (AtEnd() || Peek() != '"') {
            std::string_view word = TakeWord();
            // Without this a forgotten opening quote, as in name=Byte", would put the quote itself
            // into the text.
            if (word.find_first_of("\"\\") != std::string_view::npos) {
                error = "a text holding quotes or backslashes must be quoted: " + Quoted(word);
                return false;
            }
            text = word;
            return true;
        }
        ++pos_;
        while (pos_ < line_.size()) {
            char c = line_[pos_++];
            // An escaped quote is consumed by TakeEscape, so a quote seen here is the closing one.
            if (c == '"') return EndOfField(error);
            if (c == '\\') {
                if (!TakeEscape(text, error)) return false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                error = "control character in a text; write it as \\xHH";
                return false;
            } else {
                text.push_back(c);
            }
        }
        error = "a quoted text has no closing quote";
        return false;
    }

  private:
    // Called with pos just after the backslash. On success pos is after the whole escape; on
    // failure it has not moved.
    bool TakeEscape(std::string& text, std::string& error) {
        if (pos_ < line_.size() && (line_[pos_] == '"' || line_[pos_] == '\\')) {
            text.push_back(line_[pos_++]);
            return true;
        }
        // The first test makes sure that the x and both digits lie within the line. \x8E gives 8 *
        // 16 + 14 = 142.
        if (pos_ + 2 < line_.size() && line_[pos_] == 'x' && HexValue(line_[pos_ + 1]) >= 0 &&
            HexValue(line_[pos_ + 2]) >= 0) {
            text.push_back(
                static_cast<char>(HexValue(line_[pos_ + 1]) * 16 + HexValue(line_[pos_ + 2])));
            pos_ += 3;
            return true;
        }
        error = "unknown escape in a text; use \\\", \\\\ or \\xHH";
        return false;
    }

    bool EndOfField(std::string& error) {
        // The blank is left in place for the field loop to skip. Requiring it refuses run-together
        // fields such as name="a"loc="b".
        if (AtEnd() || IsBlank(Peek())) return true;
        error = "a blank must follow the closing quote of a text";
        return false;
    }

    // Not a copy: the caller's line must outlive the reader and the words and keys taken from it.
    std::string_view line_;
    std::size_t pos_ = 0;
};

// The target's type sets the range: "70000" overflows a uint16_t and fails, and a minus sign is
// accepted for signed types alone. The whole text must be used up, so "12x" fails too.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    if (text.empty()) return false;
    if (text.front() == '+') return false;  // plain decimal only
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Splits "a<sep1>b<sep2>c" into three unsigned 16-bit numbers.
bool ParseTriple(std::string_view text, char sep1, char sep2, uint16_t* a, uint16_t* b,
                 uint16_t* c) {
    // For "2:280/1027", p1 is 1 and p2 is 5, which gives 2, 280 and 1027. A surplus separator
    // stays in the last part and makes its number fail, as in "1997-09-08-1". Numbers parsed
    // before a failure have already been stored.
    std::size_t p1 = text.find(sep1);
    if (p1 == std::string_view::npos) return false;
    std::size_t p2 = text.find(sep2, p1 + 1);
    if (p2 == std::string_view::npos) return false;
    return ParseNumber(text.substr(0, p1), *a) &&
           ParseNumber(text.substr(p1 + 1, p2 - p1 - 1), *b) &&
           ParseNumber(text.substr(p2 + 1), *c);
}

bool ParseAddress(std::string_view text, HistoryRecord& record) {
    // The point is cut off first because ParseTriple reads everything after the slash as the node.
    // Without a dot the point is 0; a dot with nothing after it is an error.
    std::size_t dot = text.find('.');
    record.Point = 0;
    if (dot != std::string_view::npos) {
        if (!ParseNumber(text.substr(dot + 1), record.Point)) return false;
        text = text.substr(0, dot);
    }
    return ParseTriple(text, ':', '/', &record.Zone, &record.Net, &record.Node);
}

// Checks the form and the 16-bit range, not the calendar: month 13 passes here. ParseBinkdLine
// adds the calendar check through StampOf, as it has to make a stamp of the date.
bool TakePositional(LineReader& reader, HistoryRecord& record, std::string& error) {
    reader.SkipBlanks();
    std::string_view date = reader.TakeWord();
    if (!ParseTriple(date, '-', '-', &record.Year, &record.Month, &record.Day)) {
        error = "expected a date like 1997-09-08 (numbers 0 to 65535), found " + Quoted(date);
        return false;
    }
    reader.SkipBlanks();
    std::string_view time = reader.TakeWord();
    if (!ParseTriple(time, ':', ':', &record.Hour, &record.Minute, &record.Second)) {
        error = "expected a start time like 09:05:03 (numbers 0 to 65535), found " + Quoted(time);
        return false;
    }
    reader.SkipBlanks();
    std::string_view address = reader.TakeWord();
    if (!ParseAddress(address, record)) {
        error =
            "expected an address like 2:280/1027.0 (numbers 0 to 65535), found " + Quoted(address);
        return false;
    }
    return true;
}

bool SetText(Text& field, const std::string& value, std::size_t capacity, const char* what,
             std::string& error) {
    // Too long a text is refused rather than cut, so the caller learns of it; PutText would
    // shorten it silently when encoding. The size counts bytes after the escapes are resolved, so
    // \x8E counts as one.
    if (value.size() > capacity) {
        error = std::string(what) + " is " + std::to_string(value.size()) +
                " bytes long; it holds at most " + std::to_string(capacity);
        return false;
    }
    field = Text(std::string_view(value));
    return true;
}

bool SetField(LineReader& reader, std::string_view key, HistoryRecord& record, std::string& error) {
    if (key == "name" || key == "loc") {
        std::string value;
        if (!reader.TakeText(value, error)) return false;
        return key == "name" ? SetText(record.SystemName, value, kSystemNameCapacity, "name", error)
                             : SetText(record.Location, value, kLocationCapacity, "loc", error);
    }
    // Unknown keys come this way too: their value is taken as a word, ok stays false and the last
    // message below names the key.
    std::string_view value = reader.TakeWord();
    // ParseNumber takes its limits from the field's type, so the ranges in the messages below must
    // change along with the types in HistoryRecord.
    bool ok = key == "secs"   ? ParseNumber(value, record.ConnectSeconds)
              : key == "rcvd" ? ParseNumber(value, record.Received)
              : key == "sent" ? ParseNumber(value, record.Sent)
                              : false;
    if (ok) return true;
    if (key == "secs") {
        error = "secs must be a number from 0 to 65535, found " + Quoted(value);
    } else if (key == "rcvd" || key == "sent") {
        error = std::string(key) + " must be a number from -2147483648 to 2147483647, found " +
                Quoted(value);
    } else {
        error = "unknown field " + Quoted(key) + "; the fields are secs, rcvd, sent, name, loc";
    }
    return false;
}

// Position in this list is the index into seen. A key that SetField accepts but that is missing
// here would escape the check for duplicates.
constexpr std::string_view kKeys[] = {"secs", "rcvd", "sent", "name", "loc"};

bool TakeFields(LineReader& reader, HistoryRecord& record, std::string& error) {
    bool seen[std::size(kKeys)] = {};
    // Ends because each round either moves past at least an "=" or returns.
    for (reader.SkipBlanks(); !reader.AtEnd(); reader.SkipBlanks()) {
        std::string_view key;
        if (!reader.TakeKey(key)) {
            error = "expected a field like name=\"...\", found " + Quoted(key);
            return false;
        }
        // A key not in the list falls through unmarked, and SetField refuses it. A repeated key is
        // refused before its value is read.
        for (std::size_t i = 0; i < std::size(kKeys); ++i) {
            if (key != kKeys[i]) continue;
            if (seen[i]) {
                error = "field " + std::string(key) + " given twice";
                return false;
            }
            seen[i] = true;
        }
        if (!SetField(reader, key, record, error)) return false;
    }
    return true;
}

std::string FormatText(const Text& text) {
    return Quoted(text.view());
}

// binkd's texts: at most the field's width, and no NUL, which would end the text there.
bool SetBinkdText(Text& field, const std::string& value, std::size_t width, const char* what,
                  std::string& error) {
    // A NUL can get in through the escape \x00.
    if (value.find('\0') != std::string::npos) {
        error = std::string(what) + " holds a NUL byte; binkd's texts end at the first NUL";
        return false;
    }
    return SetText(field, value, width, what, error);
}

constexpr std::string_view kBinkdKeys[] = {"secs", "rcvd", "sent", "cost", "domain", "name", "loc"};

// The record holds the session's end, not its length, so secs goes back to ParseBinkdLine, which
// adds it to the start.
bool SetBinkdField(LineReader& reader, std::string_view key, BinkdRecord& record, int64_t& secs,
                   std::string& error) {
    if (key == "domain" || key == "name" || key == "loc") {
        std::string value;
        if (!reader.TakeText(value, error)) return false;
        if (key == "domain")
            return SetBinkdText(record.Domain, value, kBinkdDomainWidth, "domain", error);
        if (key == "name")
            return SetBinkdText(record.SystemName, value, kBinkdNameWidth, "name", error);
        return SetBinkdText(record.Location, value, kBinkdLocationWidth, "loc", error);
    }
    std::string_view value = reader.TakeWord();
    if (key == "secs") {
        // The limits are the largest distance between two 32-bit stamps in either direction. The
        // value must be 64 bits wide to hold both.
        if (ParseNumber(value, secs) && secs >= -int64_t{UINT32_MAX} &&
            secs <= int64_t{UINT32_MAX}) {
            return true;
        }
        error = "secs must be a number from -4294967295 to 4294967295, found " + Quoted(value);
        return false;
    }
    // The three amounts share one type, so choosing a pointer lets a single parse and message
    // serve them; null marks an unknown key.
    uint32_t* amount = key == "rcvd"   ? &record.Received
                       : key == "sent" ? &record.Sent
                       : key == "cost" ? &record.Cost
                                       : nullptr;
    if (amount == nullptr) {
        error = "unknown field " + Quoted(key) +
                "; the fields are secs, rcvd, sent, cost, domain, name, loc";
        return false;
    }
    if (ParseNumber(value, *amount)) return true;
    error = std::string(key) + " must be a number from 0 to 4294967295, found " + Quoted(value);
    return false;
}

bool TakeBinkdFields(LineReader& reader, BinkdRecord& record, int64_t& secs, std::string& error) {
    // Works as in TakeFields, with indexes into kBinkdKeys.
    bool seen[std::size(kBinkdKeys)] = {};
    for (reader.SkipBlanks(); !reader.AtEnd(); reader.SkipBlanks()) {
        std::string_view key;
        if (!reader.TakeKey(key)) {
            error = "expected a field like name=\"...\", found " + Quoted(key);
            return false;
        }
        for (std::size_t i = 0; i < std::size(kBinkdKeys); ++i) {
            if (key != kBinkdKeys[i]) continue;
            if (seen[i]) {
                error = "field " + std::string(key) + " given twice";
                return false;
            }
            seen[i] = true;
        }
        if (!SetBinkdField(reader, key, record, secs, error)) return false;
    }
    return true;
}

}  // namespace

bool IsHistoryTextComment(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    // The length is tested first, since line[p] does not exist on an empty or blank line.
    return p == line.size() || line[p] == '#';
}

std::string FormatHistoryLine(const HistoryRecord& r) {
    // The longest line needs 104 characters and a NUL: 17 each for date and time, 23 for the
    // address, 11 for secs, 17 each for rcvd and sent, and 2 blanks. The texts are appended as
    // strings, so their length does not matter here.
    char fixed[160];
    std::snprintf(fixed, sizeof fixed,
                  "%04u-%02u-%02u %02u:%02u:%02u %u:%u/%u.%u secs=%u rcvd=%d sent=%d", r.Year,
                  r.Month, r.Day, r.Hour, r.Minute, r.Second, r.Zone, r.Net, r.Node, r.Point,
                  r.ConnectSeconds, r.Received, r.Sent);
    return std::string(fixed) + " name=" + FormatText(r.SystemName) +
           " loc=" + FormatText(r.Location);
}

bool ParseHistoryLine(std::string_view line, HistoryRecord& record, std::string& error) {
    // Clearing first is what makes a missing field 0 or empty, whatever the caller's record held
    // before.
    record = HistoryRecord{};
    LineReader reader(line);
    return TakePositional(reader, record, error) && TakeFields(reader, record, error);
}

std::string FormatBinkdLine(const BinkdRecord& r) {
    const WallClock start = WallClockOf(r.SessionStart);
    // Widened before subtracting, so a start of 160 and an end of 100 give -60; in 32 unsigned
    // bits it would be 4294967236.
    const int64_t secs = int64_t{r.SessionEnd} - int64_t{r.SessionStart};
    char fixed[200];
    std::snprintf(fixed, sizeof fixed,
                  "%04u-%02u-%02u %02u:%02u:%02u %u:%u/%u.%u secs=%lld rcvd=%u sent=%u", start.Year,
                  start.Month, start.Day, start.Hour, start.Minute, start.Second, r.Zone, r.Net,
                  r.Node, r.Point, static_cast<long long>(secs), r.Received, r.Sent);
    std::string line(fixed);
    if (r.Cost != 0) line += " cost=" + std::to_string(r.Cost);
    return line + " domain=" + FormatText(r.Domain) + " name=" + FormatText(r.SystemName) +
           " loc=" + FormatText(r.Location);
}

bool ParseBinkdLine(std::string_view line, BinkdRecord& record, std::string& error) {
    record = BinkdRecord{};
    LineReader reader(line);
    // A scratch record lets both layouts share TakePositional; its date and time become the stamp,
    // and its address is copied over.
    HistoryRecord fixed;
    if (!TakePositional(reader, fixed, error)) return false;
    const WallClock start{fixed.Year, fixed.Month,  fixed.Day,
                          fixed.Hour, fixed.Minute, fixed.Second};
    if (!StampOf(start, record.SessionStart)) {
        error =
            "the start must be a real date and time from 1970-01-01 00:00:00 to 2106-02-07 "
            "06:28:15";
        return false;
    }
    record.Zone = fixed.Zone, record.Net = fixed.Net, record.Node = fixed.Node;
    record.Point = fixed.Point;
    int64_t secs = 0;
    if (!TakeBinkdFields(reader, record, secs, error)) return false;
    // The sum is made in 64 bits so that the test sees its true value: a start of 10 with secs=-20
    // gives -10 and is refused instead of wrapping round to a late stamp.
    const int64_t end = int64_t{record.SessionStart} + secs;
    if (end < 0 || end > int64_t{UINT32_MAX}) {
        error = "secs puts the session's end before 1970 or after 2106";
        return false;
    }
    record.SessionEnd = static_cast<uint32_t>(end);
    return true;
}
