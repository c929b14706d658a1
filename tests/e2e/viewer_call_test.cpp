// The typical call, end to end: the BBS starts the door with /N2 and DORINFO2.DEF, the
// caller (on a socket, its screen read through libvterm) opens the outbound listing,
// quits it at the page prompt, quits the menu and gets the closing lines; the sysop's
// terminal shows the same with the status line on row 25. Also the bundled demo, run
// locally as the README's run command does.
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::Colours;
using e2e::DoorProcess;
using e2e::DosLines;
using e2e::LaunchOptions;

constexpr int kTimeoutMs = 10000;
const std::string kRule(76, '\xC4');
constexpr const char* kMenuPrompt = "Make your selection please: ";
constexpr const char* kPagePrompt = "(N)ext  / (Q)uit:";

// One 102-byte history record, little-endian, as the mailers write them.
struct Connection {
    uint16_t year, month, day, hour, minute, second, zone, net, node, point;
    std::string name, location;
    uint16_t seconds;
    int32_t received, sent;
};

std::string Encode(const Connection& c) {
    std::string bytes(102, '\0');
    auto word = [&](std::size_t at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    const uint16_t words[] = {c.year,   c.month, c.day, c.hour, c.minute,
                              c.second, c.zone,  c.net, c.node, c.point};
    for (std::size_t i = 0; i < 10; ++i) word(2 * i, words[i], 2);
    bytes[20] = static_cast<char>(c.name.size());
    bytes.replace(21, c.name.size(), c.name);
    bytes[51] = static_cast<char>(c.location.size());
    bytes.replace(52, c.location.size(), c.location);
    word(90, c.seconds, 2);
    word(92, static_cast<uint32_t>(c.received), 4);
    word(96, static_cast<uint32_t>(c.sent), 4);
    return bytes;
}

// Connection n of the fixture: "Node n BBS" in "Town n" at 2:2452/n.0, 1997-09-n.
Connection Numbered(int n) {
    auto u = [](int v) { return static_cast<uint16_t>(v); };
    return {1997,
            9,
            u(n),
            14,
            30,
            u(n),
            2,
            2452,
            u(n),
            0,
            "Node " + std::to_string(n) + " BBS",
            "Town " + std::to_string(n),
            u(60 + n),
            1000 * n,
            -n};
}

// The same connection as binkd records it: 116 bytes, the start and end as seconds since
// 1970 on binkd's clock, the amounts unsigned.
std::string EncodeBinkd(const Connection& c) {
    std::string bytes(116, '\0');
    auto word = [&](std::size_t at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    const uint16_t address[] = {c.zone, c.net, c.node, c.point};
    for (std::size_t i = 0; i < 4; ++i) word(2 * i, address[i], 2);
    bytes.replace(8, 7, "fidonet");
    const int64_t days = (int64_t{c.year} - 1970) * 365 + (int64_t{c.year} - 1969) / 4 +
                         (c.year % 4 == 0 && c.month > 2 ? 1 : 0);
    constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t start = (days + kDaysBefore[c.month - 1] + c.day - 1) * 86400 + c.hour * 3600 +
                          c.minute * 60 + c.second;
    word(24, static_cast<uint32_t>(start), 4);
    word(28, static_cast<uint32_t>(start + c.seconds), 4);
    bytes.replace(32, std::min<std::size_t>(c.name.size(), 32), c.name.substr(0, 32));
    bytes.replace(64, std::min<std::size_t>(c.location.size(), 40), c.location.substr(0, 40));
    word(104, static_cast<uint32_t>(c.received), 4);
    word(108, static_cast<uint32_t>(c.sent), 4);
    return bytes;
}

// What a telnet client makes of the door's bytes: doubled FFh undone, option
// negotiation left out.
std::string TelnetData(const std::string& wire) {
    std::string data;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (static_cast<uint8_t>(wire[i]) != 0xFF || i + 1 == wire.size()) {
            data += wire[i];
            continue;
        }
        const auto command = static_cast<uint8_t>(wire[++i]);
        if (command == 0xFF) data += wire[i];
        if (command >= 0xFB && command <= 0xFE) ++i;  // WILL, WONT, DO, DONT + option
    }
    return data;
}

// Whether bytes are well-formed UTF-8, as glibc's converter judges it.
bool ValidUtf8(const std::string& bytes) {
    iconv_t convert = iconv_open("UTF-32LE", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = bytes;
    std::string out(4 * bytes.size() + 4, '\0');
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    const std::size_t result = iconv(convert, &in_at, &in_left, &out_at, &out_left);
    iconv_close(convert);
    return result != static_cast<std::size_t>(-1) && in_left == 0;
}

// How the caller's terminal takes the line.
struct CallerLine {
    bool utf8 = false;    // a UTF-8 terminal, else code page 437 glyphs
    bool telnet = false;  // a telnet client
    // Black on white by default, as Debian's xterm and many desktop themes are.
    bool light_default = false;
};

// The caller's terminal: the line's other end, drawn by libvterm as an 80 x 25 VT
// terminal, which (like xterm, and unlike ANSI-BBS terminals) does not home the cursor on
// "ESC [2J".
class CallerTerminal {
  public:
    explicit CallerTerminal(CallerLine line = {}) : line_(line) {}
    ~CallerTerminal() {
        if (vt_ != nullptr) vterm_free(vt_);
    }
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    // The line to the door (a socket pair), read while the caller waits.
    e2e::LineCaller& Line() { return socket_; }
    void Type(const std::string& keys) { socket_.Type(keys); }

    // Reads (pumping the sysop's terminal meanwhile) until text stands in row (kAnyRow: in
    // any row), the line is closed or the time is up.
    bool WaitForRow(int row, const std::string& text, int timeout_ms) {
        const bool any = row == DoorProcess::kAnyRow;
        return socket_.WaitUntil(
            [&] {
                for (int r = any ? 1 : row; r <= (any ? 25 : row); ++r) {
                    if (Row(r).find(text) != std::string::npos) return true;
                }
                return false;
            },
            timeout_ms);
    }
    // Reads what is waiting now, without waiting for more.
    void Drain() { socket_.Drain(); }
    void ReadToEnd(int timeout_ms) { socket_.ReadToEnd(timeout_ms); }

    // A row as code page 437 bytes.
    std::string Row(int row) {
        Render();
        std::string text;
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
            const int byte = cell.chars[0] == 0 ? ' ' : UnicodeToCp437(cell.chars[0]);
            text += byte < 0 ? '?' : static_cast<char>(byte);
        }
        return text;
    }
    Colours CellColours(int column, int row) {
        Render();
        return e2e::ScreenCellColours(screen_, column, row);
    }
    std::pair<int, int> CursorPosition() {  // column, row
        Render();
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return {pos.col + 1, pos.row + 1};
    }
    std::string Screen() {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += std::to_string(row) + "|" + Row(row) + "\n";
        return text;
    }
    const std::string& Received() const { return socket_.Received(); }
    // What the terminal got as text: the received bytes without telnet's commands.
    std::string Data() const { return line_.telnet ? TelnetData(Received()) : Received(); }

  private:
    // Draws everything received so far on a fresh terminal (so that a sequence split
    // between two reads needs no care).
    void Render() {
        if (vt_ != nullptr && rendered_ == Received().size()) return;
        if (vt_ != nullptr) vterm_free(vt_);
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        if (line_.light_default) {
            VTermColor black, white;
            vterm_color_rgb(&black, 0, 0, 0);
            vterm_color_rgb(&white, 255, 255, 255);
            vterm_state_set_default_colors(vterm_obtain_state(vt_), &black, &white);
        }
        vterm_screen_reset(screen_, 1);
        const std::string data = Data();
        std::string stream;
        for (char ch : data) {
            const auto byte = static_cast<uint8_t>(ch);
            if (byte < 0x80 || line_.utf8) {
                stream += ch;
            } else {
                AppendUtf8(stream, Cp437ToUnicode(byte));
            }
        }
        vterm_input_write(vt_, stream.data(), stream.size());
        rendered_ = Received().size();
    }

    e2e::LineCaller socket_;
    CallerLine line_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::size_t rendered_ = 0;
};

// A screen to check: the caller's or the sysop's, row as code page 437 and cell colours.
struct ScreenView {
    std::function<std::string(int)> row;
    std::function<Colours(int, int)> colours;
    std::function<std::pair<int, int>()> cursor;
};

// What a screen shows in the door's window (rows 1 to 24), the spinner's cell left out; a
// blank shows its background only.
struct Picture {
    std::vector<std::string> rows;
    std::vector<Colours> colours;
    std::pair<int, int> cursor;
    friend bool operator==(const Picture&, const Picture&) = default;
};

Picture TakePicture(const ScreenView& screen) {
    Picture picture;
    picture.cursor = screen.cursor();
    for (int row = 1; row <= 24; ++row) {
        std::string text = screen.row(row);
        if (row == picture.cursor.second) text[picture.cursor.first - 1] = '*';
        picture.rows.push_back(text);
        for (int column = 1; column <= 80; ++column) {
            Colours colours = screen.colours(column, row);
            if (text[column - 1] == ' ') colours.fore = 0;
            picture.colours.push_back(colours);
        }
    }
    return picture;
}

std::string Placed(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string row(80, ' ');
    for (const auto& [column, text] : parts) {
        row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    return row;
}

// The first page of the outbound listing with date order D and the connect-time column.
void ExpectFirstPage(const ScreenView& screen) {
    EXPECT_EQ(screen.row(1), Placed({{31, "OutBound Mail Traffic"}}));
    EXPECT_EQ(
        screen.row(2),
        Placed({{1, "System Name"}, {29, "Date"}, {42, "NodeNum"}, {60, "Rcvd"}, {70, "Sent"}}));
    EXPECT_EQ(screen.row(3),
              Placed({{1, "Location"}, {29, "Start Time"}, {42, "Connect Time (secs)"}}));
    EXPECT_EQ(screen.row(4), Placed({{1, kRule}}));
    for (int n = 1; n <= 8; ++n) {
        const int row = 3 + 2 * n;
        const std::string number = std::to_string(n);
        EXPECT_EQ(screen.row(row), Placed({{1, "Node " + number + " BBS"},
                                           {29, number + "/9/1997"},
                                           {42, "2:2452/" + number + ".0"},
                                           {60, std::to_string(1000 * n)},
                                           {70, "-" + number}}))
            << "row " << row;
        EXPECT_EQ(
            screen.row(row + 1),
            Placed({{1, "Town " + number}, {29, "14:30:" + number}, {42, std::to_string(60 + n)}}))
            << "row " << row + 1;
    }
    EXPECT_EQ(screen.row(21), Placed({}));
    EXPECT_EQ(screen.row(22), Placed({{1, kRule}}));
    EXPECT_EQ(screen.row(23).substr(32, 17), kPagePrompt);
    const struct {
        int column, row, fore;
    } colours[] = {{1, 5, 13},  {1, 6, 11},  {29, 5, 14}, {30, 5, 15}, {29, 6, 9},
                   {42, 5, 12}, {43, 5, 15}, {42, 6, 10}, {60, 5, 4},  {70, 5, 4},
                   {1, 4, 9},   {6, 4, 10},  {11, 4, 15}, {76, 4, 14}};
    for (const auto& c : colours) {
        EXPECT_EQ(screen.colours(c.column, c.row).fore, c.fore)
            << "column " << c.column << " row " << c.row;
    }
}

// The mailbox picture in its place: each run of shade cells dark at its left, medium
// inside, light at its right; the box's bottom row light only.
void ExpectMenuPicture(const ScreenView& screen) {
    const std::string dark = "\xB2", medium = "\xB1", light = "\xB0";
    auto run = [&](int inside) {
        std::string cells = dark;
        for (int i = 0; i < inside; ++i) cells += medium;
        return cells + light;
    };
    EXPECT_EQ(screen.row(1).substr(0, 29), std::string(5, ' ') + run(22));
    EXPECT_EQ(screen.row(2).substr(0, 31), std::string(3, ' ') + run(26));
    EXPECT_EQ(screen.row(6).substr(0, 31), std::string(3, ' ') + std::string(28, '\xB0'));
    EXPECT_EQ(screen.row(8).substr(0, 22), std::string(10, ' ') + run(3) + "   " + run(2));
    EXPECT_EQ(screen.row(17).substr(0, 15), std::string(10, ' ') + run(3));
    EXPECT_EQ(screen.colours(21, 1).fore, 4);   // the red flag
    EXPECT_EQ(screen.colours(11, 17).fore, 6);  // the brown post
}

void ExpectMenu(const ScreenView& screen) {
    ExpectMenuPicture(screen);
    EXPECT_EQ(screen.row(2).substr(35, 31), "Quorbel - Ver  1.1 DOS 09.09.97");
    EXPECT_EQ(screen.row(12).substr(28, 18), "<O>utbound Traffic");
    EXPECT_EQ(screen.row(20).substr(26, 28), kMenuPrompt);
    EXPECT_EQ(screen.colours(36, 2).fore, 11);
}

void ExpectClosingLines(const ScreenView& screen) {
    EXPECT_EQ(screen.row(1), Placed({{1, "Quorbel"}}));
    EXPECT_EQ(screen.row(2), Placed({}));
    EXPECT_EQ(screen.row(3), Placed({}));
    EXPECT_EQ(screen.row(4), Placed({{1, "Closing door....."}}));
    EXPECT_EQ(screen.colours(1, 1).fore, 11);
    EXPECT_EQ(screen.colours(1, 4).fore, 7);
}

// John Public calls node 2: DORINFO2.DEF says COM1, 19200, ANSI, 45 minutes.
class TypicalCall : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<std::string> config = {
            "Harbour Lights BBS", "Mara Lindqvist", "DORINFO.DEF", "0", "",
            "inbound.his",        "outbound.his",   "D",           "O"};
        if (Binkd()) config.push_back("BINKD");
        dir_.Write("quorbel.cfg", DosLines(config));
        dir_.Write("DORINFO2.DEF",
                   DosLines({"HARBOUR LIGHTS BBS", "MARA", "LINDQVIST", "COM1", "19200 BAUD,N,8,1",
                             "0", "John", "Public", "SPRINGFIELD", "1", "110", "45", "-1"}));
        std::string history = Binkd() ? "" : std::string(102, '\0');  // record 0, passed over
        for (int n = 1; n <= 11; ++n) {
            history += Binkd() ? EncodeBinkd(Listed(n)) : Encode(Listed(n));
        }
        dir_.Write("outbound.his", history);

        const std::string options_text = LineOptions();
        CallerLine line;
        line.utf8 = options_text.find(",utf8") != std::string::npos;
        line.telnet = options_text.find(",telnet") != std::string::npos;
        line.light_default = LightTheme();
        caller_ = std::make_unique<CallerTerminal>(line);
        LaunchOptions options;
        options.working_dir = dir_.Path();
        options.args = {"/N2"};
        caller_->Line().HandTo(options);
        options.env = {{"FOSSIL_COM1", caller_->Line().Target() + options_text}};
        door_ = std::make_unique<DoorProcess>(options);
        caller_->Line().CloseDoorEnd();
        caller_->Line().SetDoor(door_.get());
    }
    // The line options after "fd:3".
    virtual std::string LineOptions() const { return ""; }
    // The outbound file in binkd's layout (configuration line 10), else the 102-byte one.
    virtual bool Binkd() const { return false; }
    // Connection n of the outbound file.
    virtual Connection Listed(int n) const { return Numbered(n); }
    // The caller's terminal is black on white by default.
    virtual bool LightTheme() const { return false; }

    ScreenView CallerView() {
        return {[this](int row) { return caller_->Row(row); },
                [this](int column, int row) { return caller_->CellColours(column, row); },
                [this] { return caller_->CursorPosition(); }};
    }
    ScreenView SysopView() {
        return {[this](int row) { return door_->RowCp437(row); },
                [this](int column, int row) { return door_->CellColours(column, row); },
                [this] { return door_->CursorPosition(); }};
    }

    // A chat that scrolls both screens away, ended by the caller's ESC or (sysop_ends) the
    // sysop's Alt-C: then both screens are as before, and the spinner turns again.
    void ChatAndScreensComeBack(bool sysop_ends) {
        const Picture caller_before = TakePicture(CallerView());
        const Picture sysop_before = TakePicture(SysopView());
        door_->SendKeys(
            "\x1B"
            "c");  // Alt-C
        BothSee(DoorProcess::kAnyRow, "You are now in CHAT, ALT-C quits");
        for (int i = 0; i < 30; ++i) caller_->Type("line " + std::to_string(i) + "\r");
        BothSee(DoorProcess::kAnyRow, "line 29");
        door_->SendKeys("over to you\r");
        BothSee(DoorProcess::kAnyRow, "over to you");
        if (sysop_ends) {
            door_->SendKeys(
                "\x1B"
                "c");
        } else {
            caller_->Type("\x1B");
        }
        EXPECT_TRUE(caller_->Line().WaitUntil(
            [&] { return TakePicture(CallerView()) == caller_before; }, kTimeoutMs))
            << caller_->Screen();
        EXPECT_TRUE(caller_->Line().WaitUntil(
            [&] { return TakePicture(SysopView()) == sysop_before; }, kTimeoutMs))
            << door_->ScreenText();
        // The spinner turns again: a full turn of its characters after the repaint.
        const std::size_t repainted = caller_->Received().size();
        EXPECT_TRUE(caller_->Line().WaitUntil(
            [&] {
                const std::string after = caller_->Received().substr(repainted);
                for (const char spinner : {'\xB3', '/', '\xC4', '\\'}) {
                    if (after.find(spinner) == std::string::npos) return false;
                }
                return true;
            },
            kTimeoutMs));
    }

    // The caller waits for the text in the row; the sysop's terminal is read meanwhile and
    // then given the time to show the same.
    void BothSee(int row, const std::string& text) {
        ASSERT_TRUE(caller_->WaitForRow(row, text, kTimeoutMs)) << caller_->Screen();
        ASSERT_TRUE(door_->WaitForText(row, text, kTimeoutMs)) << door_->ScreenText();
    }

    e2e::TempDir dir_;
    std::unique_ptr<CallerTerminal> caller_;
    std::unique_ptr<DoorProcess> door_;
};

TEST_F(TypicalCall, AsTheCallerSeesIt) {
    BothSee(20, kMenuPrompt);
    ExpectMenu(CallerView());
    caller_->Type("O");
    BothSee(23, kPagePrompt);
    ExpectFirstPage(CallerView());
    caller_->Type("Q");
    BothSee(20, kMenuPrompt);
    ExpectMenu(CallerView());
    caller_->Type("Q");
    ASSERT_TRUE(caller_->WaitForRow(4, "Closing door.....", kTimeoutMs)) << caller_->Screen();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    caller_->ReadToEnd(kTimeoutMs);
    ExpectClosingLines(CallerView());
    const std::string& received = caller_->Received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received.substr(received.size() - 4), "\x1B[0m");
}

TEST_F(TypicalCall, OnTheSysopsTerminalWithTheStatusLine) {
    BothSee(20, kMenuPrompt);
    ExpectMenu(SysopView());
    const std::string status = door_->RowCp437(25);
    EXPECT_EQ(status.substr(0, 8), " Node #2") << status;
    EXPECT_EQ(status.substr(11, 11), "John Public") << status;
    EXPECT_EQ(status.substr(61, 10), "Time Left:") << status;
    EXPECT_EQ(status.substr(72, 7), "45 mins") << status;
    caller_->Type("o");
    BothSee(23, kPagePrompt);
    ExpectFirstPage(SysopView());
    EXPECT_EQ(door_->RowCp437(25).substr(0, 8), " Node #2");
    caller_->Type("q");
    BothSee(20, kMenuPrompt);
    caller_->Type("q");
    ASSERT_TRUE(door_->WaitForText(4, "Closing door.....", kTimeoutMs)) << door_->ScreenText();
    ExpectClosingLines(SysopView());
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    EXPECT_EQ(door_->RowText(25), std::string(80, ' ')) << "the end clears the status row";
}

// Every cell of the caller's screen shows a background the door chose: none shows the
// terminal's own default.
void ExpectNoDefaultBackground(const ScreenView& screen, const std::string& where) {
    std::string cells;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (screen.colours(column, row).back != e2e::kDefaultColour) continue;
            if (cells.size() < 200)
                cells += " " + std::to_string(column) + "," + std::to_string(row);
        }
    }
    EXPECT_EQ(cells, "") << where << ": cells on the terminal's default background";
}

// The call on a terminal whose default is black on white: the door's screens look as
// they do on an ANSI-BBS terminal, black wherever the door means black.
class LightThemeCall : public TypicalCall {
  protected:
    bool LightTheme() const override { return true; }
};

TEST_F(LightThemeCall, EveryCellOnTheDoorsBackground) {
    BothSee(20, kMenuPrompt);
    ExpectMenu(CallerView());
    ExpectNoDefaultBackground(CallerView(), "menu");
    EXPECT_EQ(caller_->CellColours(36, 4), (Colours{15, 0})) << "white text on black";
    caller_->Type("o");
    BothSee(23, kPagePrompt);
    ExpectFirstPage(CallerView());
    ExpectNoDefaultBackground(CallerView(), "page");
    caller_->Type("q");
    BothSee(20, kMenuPrompt);
    door_->SendKeys(
        "\x1B"
        "c");  // Alt-C: a chat, typed on both sides
    BothSee(DoorProcess::kAnyRow, "You are now in CHAT, ALT-C quits");
    caller_->Type("hello\r");
    door_->SendKeys("hi there\r");
    ASSERT_TRUE(caller_->WaitForRow(DoorProcess::kAnyRow, "hi there", kTimeoutMs))
        << caller_->Screen();
    ExpectNoDefaultBackground(CallerView(), "chat");
    caller_->Type("\x1B");
    // The menu comes back in place of the chat.
    ASSERT_TRUE(caller_->Line().WaitUntil(
        [&] { return caller_->Screen().find("hi there") == std::string::npos; }, kTimeoutMs))
        << caller_->Screen();
    ExpectMenu(CallerView());
    ExpectNoDefaultBackground(CallerView(), "after the chat");
    caller_->Type("q");
    ASSERT_TRUE(caller_->WaitForRow(4, "Closing door.....", kTimeoutMs)) << caller_->Screen();
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    caller_->ReadToEnd(kTimeoutMs);
    ExpectNoDefaultBackground(CallerView(), "closing lines");
    EXPECT_EQ(caller_->CellColours(1, 4), (Colours{7, 0}));
}

// After a chat at the menu and at a page prompt both screens are as before, and the wait
// goes on with its spinner.
TEST_F(TypicalCall, AfterAChatTheScreensComeBack) {
    BothSee(20, kMenuPrompt);
    ChatAndScreensComeBack(false);
    caller_->Type("o");
    BothSee(23, kPagePrompt);
    ChatAndScreensComeBack(true);
    ExpectFirstPage(CallerView());
    caller_->Type("q");
    BothSee(20, kMenuPrompt);
    ExpectMenu(CallerView());
}

// A remote mailer names itself with pipe codes: its colour codes colour its name, but a
// "|CR" in it is text like any other, so it never moves the sysop's cursor. Both screens
// show the same page, in both layouts, before and after a chat that repaints the caller's
// screen from the sysop's.
class HostileNameCall : public TypicalCall, public ::testing::WithParamInterface<bool> {
  protected:
    bool Binkd() const override { return GetParam(); }
    Connection Listed(int n) const override {
        Connection c = Numbered(n);
        if (n == 3) {
            c.name = "|CR|CR|CR|CR|CR Evil";
            c.location = "|CR|12Red|CRx";
        }
        return c;
    }
};

TEST_P(HostileNameCall, NeverMovesTheCursorOnEitherScreen) {
    BothSee(20, kMenuPrompt);
    caller_->Type("o");
    BothSee(23, kPagePrompt);
    const int row = 3 + 2 * 3;
    for (const ScreenView& screen : {CallerView(), SysopView()}) {
        EXPECT_EQ(screen.row(1), Placed({{31, "OutBound Mail Traffic"}}));
        EXPECT_EQ(screen.row(row).substr(0, 28),
                  Placed({{1, "|CR|CR|CR|CR|CR Evil"}}).substr(0, 28));
        EXPECT_EQ(screen.row(row + 1).substr(0, 28), Placed({{1, "|CRRed|CRx"}}).substr(0, 28));
        EXPECT_EQ(screen.colours(1, row + 1).fore, 11);
        EXPECT_EQ(screen.colours(4, row + 1).fore, 12) << "|12 colours the rest";
        EXPECT_EQ(screen.row(row + 2).substr(0, 10), "Node 4 BBS");
    }
    EXPECT_EQ(TakePicture(CallerView()), TakePicture(SysopView()))
        << caller_->Screen() << door_->ScreenText();
    ChatAndScreensComeBack(true);
    EXPECT_EQ(TakePicture(CallerView()), TakePicture(SysopView()))
        << caller_->Screen() << door_->ScreenText();
    EXPECT_EQ(door_->RowText(row + 1).substr(0, 10), "|CRRed|CRx");
}

INSTANTIATE_TEST_SUITE_P(Layouts, HostileNameCall, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Binkd" : "Mailer102";
                         });

// The same call to a caller's UTF-8 terminal (the Linux telnet client in xterm): the whole
// stream is UTF-8 with the right glyphs for the picture and the rules; in a chat the
// caller's "Grüße €" shows on the sysop's screen as "Grüße ?" and comes back in UTF-8, and
// DEL (the Backspace key of such terminals) erases on both screens.
class Utf8Call : public TypicalCall, public ::testing::WithParamInterface<const char*> {
  protected:
    std::string LineOptions() const override { return GetParam(); }
};

TEST_P(Utf8Call, ListingMenuAndChat) {
    BothSee(20, kMenuPrompt);
    ExpectMenu(CallerView());
    EXPECT_NE(caller_->Data().find("\xE2\x96\x93\xE2\x96\x92"), std::string::npos)
        << "dark and medium shade in UTF-8";
    caller_->Type("o");
    BothSee(23, kPagePrompt);
    ExpectFirstPage(CallerView());
    EXPECT_NE(caller_->Data().find("\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80"), std::string::npos)
        << "the rule in UTF-8";
    caller_->Type("q");
    BothSee(20, kMenuPrompt);
    ExpectMenu(CallerView());

    door_->SendKeys(
        "\x1B"
        "c");  // Alt-C at the sysop's terminal
    BothSee(DoorProcess::kAnyRow, "You are now in CHAT, ALT-C quits");
    caller_->Type(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC");
    ASSERT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, "Gr\u00FC\u00DFe ?", kTimeoutMs))
        << door_->ScreenText();
    ASSERT_TRUE(caller_->WaitForRow(DoorProcess::kAnyRow,
                                    "Gr\x81\xE1"
                                    "e ?",
                                    kTimeoutMs))
        << caller_->Screen();
    EXPECT_NE(caller_->Data().find("Gr\xC3\xBC\xC3\x9F"
                                   "e ?"),
              std::string::npos);
    caller_->Type("x\x7Fy");  // the caller's Backspace
    ASSERT_TRUE(caller_->WaitForRow(DoorProcess::kAnyRow,
                                    "Gr\x81\xE1"
                                    "e ?y",
                                    kTimeoutMs))
        << caller_->Screen();
    door_->SendKeys("z\x7Fw");  // the sysop's
    const std::string typed =
        "Gr\x81\xE1"
        "e ?yw";
    ASSERT_TRUE(caller_->WaitForRow(DoorProcess::kAnyRow, typed, kTimeoutMs)) << caller_->Screen();
    ASSERT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, "Gr\u00FC\u00DFe ?yw", kTimeoutMs))
        << door_->ScreenText();
    EXPECT_EQ(caller_->Data().find('\x7F'), std::string::npos) << "a DEL was echoed";
    caller_->Type("\x1B");  // ends the chat; the menu comes back and its key wait goes on
    ASSERT_TRUE(caller_->Line().WaitUntil(
        [&] { return caller_->Screen().find(typed) == std::string::npos; }, kTimeoutMs))
        << caller_->Screen();
    ExpectMenu(CallerView());
    caller_->Type("q");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0);
    caller_->ReadToEnd(kTimeoutMs);
    EXPECT_TRUE(ValidUtf8(caller_->Data()));
}

INSTANTIATE_TEST_SUITE_P(Lines, Utf8Call, ::testing::Values(",utf8", ",telnet,utf8"),
                         [](const ::testing::TestParamInfo<const char*>& line) {
                             return std::string(line.param).find("telnet") != std::string::npos
                                        ? "Telnet"
                                        : "Raw";
                         });

// The typical call as BBSes hand callers over today: the caller's socket is inherited as
// descriptor 5, named by the drop file or by FOSSIL_COM1. The test keeps the BBS's own copy
// of the socket, which must still work both ways once the door has ended.
class HandedOverCall : public ::testing::Test {
  protected:
    static constexpr int kHandle = 5;

    void Start(const std::string& kind, const std::string& file,
               const std::vector<std::string>& lines,
               const std::vector<std::pair<std::string, std::string>>& env, bool telnet) {
        dir_.Write("quorbel.cfg", DosLines({"Harbour Lights BBS", "Mara Lindqvist", kind, "0", "",
                                            "inbound.his", "outbound.his", "D", "O"}));
        dir_.Write(file, DosLines(lines));
        std::string history(102, '\0');
        for (int n = 1; n <= 11; ++n) history += Encode(Numbered(n));
        dir_.Write("outbound.his", history);
        CallerLine line;
        line.telnet = telnet;
        caller_ = std::make_unique<CallerTerminal>(line);
        LaunchOptions options;
        options.working_dir = dir_.Path();
        caller_->Line().HandTo(options, kHandle);  // the test keeps the BBS's copy
        options.env = env;
        options.unset_env = {"FOSSIL_COM1", "FOSSIL_COM2"};
        door_ = std::make_unique<DoorProcess>(options);
        caller_->Line().SetDoor(door_.get());
    }

    CallerTerminal& Caller() { return *caller_; }

    // Menu, O, the first page, Q, the menu, Q: the closing lines and exit code 0, the
    // attribute reset last on the line.
    void RunTheTypicalCall() {
        const ScreenView caller{
            [this](int row) { return caller_->Row(row); },
            [this](int column, int row) { return caller_->CellColours(column, row); },
            [this] { return caller_->CursorPosition(); }};
        ASSERT_TRUE(caller_->WaitForRow(20, kMenuPrompt, kTimeoutMs))
            << caller_->Screen() << door_->ScreenText();
        ExpectMenu(caller);
        caller_->Type("O");
        ASSERT_TRUE(caller_->WaitForRow(23, kPagePrompt, kTimeoutMs)) << caller_->Screen();
        ExpectFirstPage(caller);
        caller_->Type("Q");
        ASSERT_TRUE(caller_->WaitForRow(20, kMenuPrompt, kTimeoutMs)) << caller_->Screen();
        caller_->Type("Q");
        ASSERT_TRUE(caller_->WaitForRow(4, "Closing door.....", kTimeoutMs)) << caller_->Screen();
        EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0) << door_->ScreenText();
        caller_->Drain();
        ExpectClosingLines(caller);
        const std::string& received = caller_->Received();
        ASSERT_GE(received.size(), 4u);
        EXPECT_EQ(received.substr(received.size() - 4), "\x1B[0m");
    }

    // The BBS's copy of the socket still carries bytes both ways.
    void ExpectTheBbsLineWorks() {
        const int bbs_fd = caller_->Line().DoorEnd();
        ASSERT_EQ(write(bbs_fd, "back at the BBS", 15), 15);
        ASSERT_TRUE(caller_->WaitForRow(DoorProcess::kAnyRow, "back at the BBS", kTimeoutMs));
        caller_->Type("x");
        pollfd pfd{bbs_fd, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, kTimeoutMs), 1);
        char key = 0;
        EXPECT_EQ(read(bbs_fd, &key, 1), 1);
        EXPECT_EQ(key, 'x');
    }

    // What the caller received before the menu's prompt first stood on its screen.
    std::string BeforeTheMenu() {
        const std::string& received = caller_->Received();
        return received.substr(0, received.find("selection"));
    }

    // A DOOR32.SYS as Synchronet 3.22a writes it for a socket door (the test's handle).
    static std::vector<std::string> SynchronetDoor32() {
        return {"2",     std::to_string(kHandle),
                "57600", "Synchronet BBS for Linux  Version 3.22a",
                "1",     "John Public",
                "John",  "110",
                "45",    "1",
                "2"};
    }

    e2e::TempDir dir_;
    std::unique_ptr<CallerTerminal> caller_;
    std::unique_ptr<DoorProcess> door_;
};

// door32.sys, type 2: the descriptor is the caller's telnet socket, with no FOSSIL_COMn.
// The BBS negotiated telnet already: the door offers nothing, but takes the commands the
// caller's client sends out of its keys (IAC DO 51h is no Q) and answers them.
TEST_F(HandedOverCall, Door32SysWithATelnetSocket) {
    Start("DOOR32.SYS", "door32.sys",
          {"2", std::to_string(kHandle), "57600", "Mystic BBS 1.12", "7", "John Public", "JP",
           "110", "45", "1", "2"},
          {}, true);
    ASSERT_TRUE(Caller().WaitForRow(20, kMenuPrompt, kTimeoutMs)) << Caller().Screen();
    EXPECT_EQ(BeforeTheMenu().find('\xFF'), std::string::npos) << "no offers of the door's own";
    Caller().Type("\xFF\xFD\x51");
    RunTheTypicalCall();
    EXPECT_NE(Caller().Received().find("\xFF\xFC\x51"), std::string::npos) << "WONT 51h";
    ExpectTheBbsLineWorks();
}

// Synchronet writes type 2 but relays the caller through a socket that carries no telnet:
// not one telnet byte reaches the caller.
TEST_F(HandedOverCall, Door32SysFromSynchronet) {
    Start("DOOR32.SYS", "door32.sys", SynchronetDoor32(), {}, false);
    RunTheTypicalCall();
    EXPECT_EQ(BeforeTheMenu().find('\xFF'), std::string::npos) << BeforeTheMenu();
    ExpectTheBbsLineWorks();
}

// Alt-H under Synchronet asks the BBS to hang up (hangup.now in the node directory) and
// leaves its socket alone for the doors that follow in the same call.
TEST_F(HandedOverCall, AltHUnderSynchronetLeavesHangupNow) {
    Start("DOOR32.SYS", "door32.sys", SynchronetDoor32(), {}, false);
    ASSERT_TRUE(Caller().WaitForRow(20, kMenuPrompt, kTimeoutMs)) << Caller().Screen();
    door_->SendKeys("\x1Bh");
    EXPECT_EQ(door_->WaitForExit(kTimeoutMs), 0) << door_->ScreenText();
    EXPECT_TRUE(door_->WaitForText(DoorProcess::kAnyRow, "Sysop hung up the caller!", 0))
        << door_->ScreenText();
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "/hangup.now"));
    ExpectTheBbsLineWorks();
}

// A DORINFO1.DEF that gives the rate bare on line 5, as some BBSes write it: a remote call.
TEST_F(HandedOverCall, DorinfoWithABareRate) {
    Start("DORINFO.DEF", "DORINFO1.DEF",
          {"HARBOUR LIGHTS BBS", "MARA", "LINDQVIST", "COM1", "57600", "0", "John", "Public",
           "SPRINGFIELD", "1", "110", "45", "-1"},
          {{"FOSSIL_COM1", "fd:" + std::to_string(kHandle)}}, false);
    RunTheTypicalCall();
    ExpectTheBbsLineWorks();
}

// The bundled demo run locally, as the README's run commands do, from demo/ or below it.
LaunchOptions DemoOptions(const std::string& below) {
    const char* source = std::getenv("QUORBEL_SOURCE_DIR");
    LaunchOptions options;
    options.working_dir = std::string(source != nullptr ? source : ".") + "/demo" + below;
    options.args = {"/L"};
    return options;
}

// Enter at the demo's name prompt, and its menu.
void LogInToDemo(DoorProcess& door) {
    ASSERT_TRUE(door.WaitForText(DoorProcess::kAnyRow, "Enter your name", kTimeoutMs))
        << door.ScreenText();
    door.SendKeys("\r");
    ASSERT_TRUE(door.WaitForText(20, kMenuPrompt, kTimeoutMs)) << door.ScreenText();
}

// The README's run command: the bundled demo, run locally from demo/.
TEST(ViewerDemo, LocalRunShowsTheDemoTraffic) {
    DoorProcess door(DemoOptions(""));
    ASSERT_NO_FATAL_FAILURE(LogInToDemo(door));
    for (const char* key : {"i", "o"}) {
        door.SendKeys(key);
        ASSERT_TRUE(door.WaitForText(23, kPagePrompt, kTimeoutMs)) << door.ScreenText();
        EXPECT_NE(door.RowText(5), std::string(80, ' '));
        for (int page = 2; page <= 3; ++page) {
            door.SendKeys("n");
            // Every demo file holds more than three pages.
            ASSERT_TRUE(door.WaitForText(23, kPagePrompt, kTimeoutMs)) << door.ScreenText();
        }
        door.SendKeys("q");
        ASSERT_TRUE(door.WaitForText(20, kMenuPrompt, kTimeoutMs)) << door.ScreenText();
    }
    door.SendKeys("q");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
}

// demo/binkd/: line 10 BINKD, line 11 NEWEST STATS. Every record is a session (no header
// record); fourteen of them make two pages, the newest first; the statistics screen sums them.
TEST(ViewerDemo, LocalRunShowsTheBinkdDemoTraffic) {
    DoorProcess door(DemoOptions("/binkd"));
    ASSERT_NO_FATAL_FAILURE(LogInToDemo(door));
    EXPECT_EQ(door.RowCp437(13).substr(28, 14), "<S>tatistics  ");
    door.SendKeys("i");
    ASSERT_TRUE(door.WaitForText(23, "(N)ext (P)rev (F)irst (L)ast (D)ate (Q)uit:", kTimeoutMs))
        << door.ScreenText();
    EXPECT_EQ(door.RowText(5).substr(0, 41), "The Sydney Harbour Bridge Bo17/12/2026   ");
    EXPECT_EQ(door.RowText(6).substr(0, 41), "Sydney, New South Wales, Aus17:29:15Ea   ");
    door.SendKeys("n");
    ASSERT_TRUE(door.WaitForText(16, "Moskva", kTimeoutMs)) << door.ScreenText();
    // Blanks before "(P)rev": the last page's prompt, not the first page's "(N)ext (P)rev"
    // that the terminal may still show while the new page is being painted.
    ASSERT_TRUE(door.WaitForText(23, "  (P)rev (F)irst (L)ast (D)ate (Q)uit:", kTimeoutMs));
    EXPECT_EQ(door.RowText(23).find("(N)ext"), std::string::npos) << "the last page";
    EXPECT_EQ(door.RowText(15).substr(0, 41), "Moscow Nights Point Station 17/12/2026   ");
    EXPECT_EQ(door.RowText(16).substr(0, 41), "Moskva, Russia              6:0:0        ");
    door.SendKeys("\r");  // the last page: any key but P, F, L, D and Q leaves
    ASSERT_TRUE(door.WaitForText(20, kMenuPrompt, kTimeoutMs)) << door.ScreenText();
    door.SendKeys("s");
    ASSERT_TRUE(door.WaitForText(23, "Press <ENTER> to continue", kTimeoutMs)) << door.ScreenText();
    EXPECT_NE(door.RowText(1).find("Last 30 days: sessions from 17/12/2026 6:00:00"),
              std::string::npos)
        << door.ScreenText();
    EXPECT_EQ(door.RowText(21).substr(0, 27), "Sessions 28 (14 in, 14 out)");
    door.SendKeys("\rq");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
}

// scripts/run-demo.sh --binkd: a year of binkd traffic made by scripts/demo-year.sh, listed
// with the demo's configuration: the newest session first, the statistics of its 30 days.
TEST(ViewerDemo, AYearOfBinkdTrafficMadeForTheDemo) {
    e2e::TempDir dir;
    const char* source = std::getenv("QUORBEL_SOURCE_DIR");
    const std::string root = source != nullptr ? source : ".";
    const std::string make = "'" + root + "/scripts/demo-year.sh' '" + dir.Path() + "' '" +
                             e2e::HistoryToolBinary() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // A poll every 5 minutes for a year, an hourly one and about 8,000 calls in.
    EXPECT_GT(e2e::ReadFileBytes(dir.Path() + "/outbound.his").size(), 113000u * 116);
    EXPECT_GT(e2e::ReadFileBytes(dir.Path() + "/inbound.his").size(), 8000u * 116);
    dir.Write("quorbel.cfg", e2e::ReadFileBytes(root + "/demo/binkd/quorbel.cfg"));
    LaunchOptions options;
    options.working_dir = dir.Path();
    options.args = {"/L"};
    DoorProcess door(options);
    ASSERT_NO_FATAL_FAILURE(LogInToDemo(door));
    door.SendKeys("o");
    ASSERT_TRUE(door.WaitForText(23, "(D)ate", kTimeoutMs)) << door.ScreenText();
    // The newest session: a poll of either hub today (binkd's clock is the local one).
    const std::string top = door.RowText(5).substr(0, 13);
    EXPECT_TRUE(top == "AgoraNet Hub " || top == "fsxNet Hub 1 ") << door.ScreenText();
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    EXPECT_EQ(door.RowText(5).substr(28, 11),
              (std::to_string(today.tm_mday) + "/" + std::to_string(today.tm_mon + 1) + "/" +
               std::to_string(today.tm_year + 1900) + "   ")
                  .substr(0, 11));
    door.SendKeys("q");
    ASSERT_TRUE(door.WaitForText(20, kMenuPrompt, kTimeoutMs)) << door.ScreenText();
    door.SendKeys("s");
    ASSERT_TRUE(door.WaitForText(23, "Press <ENTER> to continue", kTimeoutMs)) << door.ScreenText();
    EXPECT_EQ(door.RowText(12).substr(0, 4), "Link");
    EXPECT_NE(door.RowText(21).find(" out)   Received "), std::string::npos) << door.ScreenText();
    door.SendKeys("\rq");
    EXPECT_EQ(door.WaitForExit(kTimeoutMs), 0);
}

}  // namespace
