#include "viewer/traffic_listing.h"

#include "viewer/binkd_record.h"
#include "viewer/menu_screen.h"
#include "viewer_fixture.h"

namespace {

const std::string kRule(76, '\xC4');
const std::string kEndPrompt = "Press <ENTER> to continue";
const std::string kPagePrompt = "(N)ext  / (Q)uit:";
constexpr int kEndPromptColumn = 29;
constexpr int kPagePromptColumn = 33;
const std::string kSpinnerFirst = "\xB3";

// Whether this process holds a descriptor on the file (by its name in the current directory).
bool IsOpen(const std::string& name) {
    const auto target = std::filesystem::current_path() / name;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == target) return true;
    }
    return false;
}

class TrafficListingTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ViewerSettings.InboundHistoryFile = "in.his";
        ViewerSettings.OutboundHistoryFile = "out.his";
        ViewerSettings.DateOrder = "D";
        ViewerSettings.ConnectTimeColumn = "O";
    }

    // The two rows of connection n as ShowTraffic draws them (date order D, connect time O).
    static std::string FirstRow(int n) {
        std::string number = std::to_string(n);
        return Row({{1, "System " + number},
                    {29, number + "/9/1997"},
                    {42, "2:280/" + number + ".0"},
                    {60, std::to_string(n * 1000)},
                    {70, std::to_string(n * 10)}});
    }
    static std::string SecondRow(int n) {
        return Row(
            {{1, "Place " + std::to_string(n)}, {29, "9:5:3"}, {42, std::to_string(100 + n)}});
    }

    static void ExpectHeading(const ScreenCopy& screen, const std::string& title) {
        EXPECT_EQ(screen.Row(1), Row({{31, title}}));
        EXPECT_EQ(
            screen.Row(2),
            Row({{1, "System Name"}, {29, "Date"}, {42, "NodeNum"}, {60, "Rcvd"}, {70, "Sent"}}));
        EXPECT_EQ(screen.Row(3),
                  Row({{1, "Location"}, {29, "Start Time"}, {42, "Connect Time (secs)"}}));
        EXPECT_EQ(screen.Row(4), Row({{1, kRule}}));
    }

    // Connections first..last at rows 5, 7, ...; every later row up to 20 blank.
    static void ExpectConnections(const ScreenCopy& screen, int first, int last) {
        int row = 5;
        for (int n = first; n <= last; ++n, row += 2) {
            EXPECT_EQ(screen.Row(row), FirstRow(n)) << "row " << row;
            EXPECT_EQ(screen.Row(row + 1), SecondRow(n)) << "row " << row + 1;
        }
        for (; row <= 21; ++row) EXPECT_EQ(screen.Row(row), Row({})) << "row " << row;
    }

    static void ExpectEndPrompt(const ScreenCopy& screen) {
        EXPECT_EQ(screen.Row(22), Row({{1, kRule}}));
        EXPECT_EQ(screen.Row(23), Row({{kEndPromptColumn, kEndPrompt + kSpinnerFirst}}));
    }
};

TEST_F(TrafficListingTest, NineRecordsFillOnePageAndEndWithTheEndPrompt) {
    WriteHistory("out.his", HeaderAnd(8));
    CallerTypes("\r");
    LastKey = 'X';
    ShowTraffic(TrafficDirection::Outbound);

    ScreenCopy screen = CopyScreen();
    ExpectHeading(screen, "OutBound Mail Traffic");
    ExpectConnections(screen, 1, 8);
    ExpectEndPrompt(screen);
    EXPECT_EQ(spinner_clock.waits.size(), 1u);  // the end prompt only, no page prompt
    EXPECT_EQ(line.sent.find("HEADER"), std::string::npos);
    EXPECT_EQ(line.sent.find("ext"), std::string::npos);
    EXPECT_EQ(LastKey, 'X');  // the end prompt does not keep its key
    EXPECT_TRUE(line.incoming.empty());
    EXPECT_FALSE(IsOpen("out.his"));
}

TEST_F(TrafficListingTest, TenRecordsGoOnToASecondPageAfterAnyKeyButQ) {
    for (const char* key : {"N", "n", " ", "\r"}) {
        SCOPED_TRACE(testing::Message() << "key " << int{key[0]});
        Restart();
        WriteHistory("in.his", HeaderAnd(9));
        CallerTypes(std::string(key) + "\r");
        ShowTraffic(TrafficDirection::Inbound);

        ASSERT_EQ(spinner_clock.waits.size(), 2u);
        const ScreenCopy& first_page = spinner_clock.waits[0];
        ExpectHeading(first_page, "InBound Mail Traffic");
        ExpectConnections(first_page, 1, 8);
        EXPECT_EQ(first_page.Row(22), Row({{1, kRule}}));
        EXPECT_EQ(first_page.Row(23), Row({{kPagePromptColumn, kPagePrompt + kSpinnerFirst}}));

        ScreenCopy second_page = CopyScreen();
        ExpectHeading(second_page, "InBound Mail Traffic");
        ExpectConnections(second_page, 9, 9);
        ExpectEndPrompt(second_page);
        EXPECT_EQ(LastKey, key[0]);
    }
}

TEST_F(TrafficListingTest, QAtThePagePromptClosesTheListingAndDrawsTheMenu) {
    WriteHistory("out.his", HeaderAnd(20));
    CallerTypes("nq");
    std::vector<bool> open_at_prompt;
    spinner_clock.on_wait = [&](std::size_t) { open_at_prompt.push_back(IsOpen("out.his")); };
    ShowTraffic(TrafficDirection::Outbound);
    EXPECT_EQ(open_at_prompt, (std::vector<bool>{true, true}));

    EXPECT_EQ(LastKey, 'q');
    EXPECT_EQ(spinner_clock.waits.size(), 2u);
    EXPECT_NE(ScreenRow(20).find("Make your selection please:"), std::string::npos);
    // Two headings and one menu; the listing drew the menu itself.
    EXPECT_EQ(Count(line.sent, "\x1B[2J"), 3u);
    EXPECT_FALSE(IsOpen("out.his"));
}

TEST_F(TrafficListingTest, MissingInboundFileLeavesOnlyTheHeading) {
    ShowTraffic(TrafficDirection::Inbound);
    ScreenCopy screen = CopyScreen();
    ExpectHeading(screen, "InBound Mail Traffic");
    ExpectConnections(screen, 1, 0);
    EXPECT_EQ(screen.Row(22), Row({}));
    EXPECT_EQ(screen.Row(23), Row({}));
    EXPECT_TRUE(spinner_clock.waits.empty());
}

TEST_F(TrafficListingTest, MissingOutboundFileShowsFooterAndEndPrompt) {
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    ScreenCopy screen = CopyScreen();
    ExpectHeading(screen, "OutBound Mail Traffic");
    ExpectConnections(screen, 1, 0);
    ExpectEndPrompt(screen);
}

TEST_F(TrafficListingTest, AnEmptyPathIsAFileThatCannotBeOpened) {
    ViewerSettings.InboundHistoryFile = "";
    ViewerSettings.OutboundHistoryFile = "";
    WriteHistory("in.his", HeaderAnd(3));
    ShowTraffic(TrafficDirection::Inbound);
    EXPECT_TRUE(spinner_clock.waits.empty());
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    ScreenCopy screen = CopyScreen();
    ExpectConnections(screen, 1, 0);
    ExpectEndPrompt(screen);
}

TEST_F(TrafficListingTest, FilesWithoutAWholeConnectionShowOnlyFooterAndPrompt) {
    const std::string header_bytes(kHistoryRecordSize, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than a record", std::string(kHistoryRecordSize - 1, 'x')},
        {"record 0 only", header_bytes},
        {"record 0 and a short piece", header_bytes + std::string(kHistoryRecordSize - 1, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        WriteFile("out.his", c.bytes);
        CallerTypes("x");
        ShowTraffic(TrafficDirection::Outbound);
        ScreenCopy screen = CopyScreen();
        ExpectConnections(screen, 1, 0);
        ExpectEndPrompt(screen);
    }
}

TEST_F(TrafficListingTest, AShortPieceAtTheEndIsNotShown) {
    WriteHistory("out.his", HeaderAnd(2), std::string(60, 'z'));
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    ScreenCopy screen = CopyScreen();
    ExpectConnections(screen, 1, 2);
    ExpectEndPrompt(screen);
}

// A mailer purges its history while the caller waits at the page prompt: the listing ends
// where the file now ends, with the end prompt, and nothing read before the purge is shown.
TEST_F(TrafficListingTest, AFileThatShrinksDuringTheListingEndsWithTheEndPrompt) {
    const struct {
        const char* what;
        int kept;  // whole connections left after the purge
        std::size_t piece;
    } cases[] = {
        {"to the middle of the second page", 10, 50},
        {"to a whole record of the second page", 9, 0},
        {"to before the second page", 3, 0},
        {"to nothing", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        WriteHistory("out.his", HeaderAnd(20));
        CallerTypes("nx");
        spinner_clock.on_wait = [&](std::size_t turn) {
            if (turn != 1) return;
            std::filesystem::resize_file(
                "out.his", static_cast<std::size_t>(c.kept + 1) * kHistoryRecordSize + c.piece);
        };
        ShowTraffic(TrafficDirection::Outbound);

        ASSERT_EQ(spinner_clock.waits.size(), 2u);  // the page prompt, then the end prompt
        ExpectConnections(spinner_clock.waits[0], 1, 8);
        ScreenCopy second_page = CopyScreen();
        ExpectHeading(second_page, "OutBound Mail Traffic");
        ExpectConnections(second_page, 9, c.kept);
        ExpectEndPrompt(second_page);
        EXPECT_FALSE(IsOpen("out.his"));
    }
}

TEST_F(TrafficListingTest, AFileThatCannotBeWrittenIsListed) {
    // A running program cannot be opened for writing, not even by root: the test program
    // itself stands in for a history file the BBS's user may only read. Its bytes fill
    // more than a page, so reaching the page prompt shows it was opened and read.
    ViewerSettings.OutboundHistoryFile = "/proc/self/exe";
    CallerTypes("q");
    ShowTraffic(TrafficDirection::Outbound);
    ASSERT_EQ(spinner_clock.waits.size(), 1u);
    EXPECT_EQ(spinner_clock.waits[0].Row(23),
              Row({{kPagePromptColumn, kPagePrompt + kSpinnerFirst}}));
}

TEST_F(TrafficListingTest, DateOrderPicksTheDateColumn) {
    const struct {
        const char* order;
        const char* shown;
    } cases[] = {{"D", "8/9/97"}, {"M", "9/8/97"}, {"Y", "97/8/9"}, {"O", "97/9/8"},
                 {"d", ""},       {"D ", ""},      {"", ""},        {"DD", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "DateOrder \"" << c.order << "\"");
        Restart();
        ViewerSettings.DateOrder = c.order;
        HistoryRecord record = Connection(1);
        record.Year = 97, record.Month = 9, record.Day = 8;
        WriteHistory("out.his", {Header(), record});
        CallerTypes("x");
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_EQ(ScreenRow(5).substr(28, 13), (c.shown + std::string(13, ' ')).substr(0, 13));
        if (*c.shown != '\0') {
            EXPECT_EQ(AttrAt(29, 5), 0x0E);  // numbers yellow
            EXPECT_EQ(AttrAt(c.order[0] == 'D' || c.order[0] == 'M' ? 30 : 31, 5), 0x0F);
        }
    }
}

TEST_F(TrafficListingTest, ConnectTimeColumnShapesHeadingAndRows) {
    const struct {
        const char* setting;
        std::string row3;
        std::string row4;
        std::string connect_time;
    } cases[] = {
        {"O", Row({{1, "Location"}, {29, "Start Time"}, {42, "Connect Time (secs)"}}),
         Row({{1, kRule}}), "101"},
        {"I", Row({{1, "Location"}, {29, "Start Time"}}), Row({{1, kRule}}), ""},
        // Any other text leaves row 3 open: the rule line follows "Start Time" and wraps.
        {"o", Row({{1, "Location"}, {29, "Start Time"}, {39, kRule.substr(0, 42)}}),
         Row({{1, kRule.substr(0, 34)}}), ""},
        {"", Row({{1, "Location"}, {29, "Start Time"}, {39, kRule.substr(0, 42)}}),
         Row({{1, kRule.substr(0, 34)}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ConnectTimeColumn \"" << c.setting << "\"");
        Restart();
        ViewerSettings.ConnectTimeColumn = c.setting;
        WriteHistory("out.his", HeaderAnd(1));
        CallerTypes("x");
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_EQ(ScreenRow(3), c.row3);
        EXPECT_EQ(ScreenRow(4), c.row4);
        EXPECT_EQ(ScreenRow(6), Row({{1, "Place 1"}, {29, "9:5:3"}, {42, c.connect_time}}));
        if (!c.connect_time.empty()) {
            EXPECT_EQ(AttrAt(42, 6), 0x0A);
        }
    }
}

// The caller's bytes for one connection, in the listing's order of writes: each field's
// cursor placement, colour codes and numbers, and the background put back after each text.
TEST_F(TrafficListingTest, OneConnectionReachesTheCallerInItsOrderOfWrites) {
    WriteHistory("out.his", HeaderAnd(1));
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    const std::string white = "\x1B[1;37m", yellow = "\x1B[1;33m", blue = "\x1B[1;34m",
                      light_red = "\x1B[1;31m";
    const std::string expected =
        "\x1B[5;1H\x1B[1;35mSystem 1\x1B[40m"
        "\x1B[6;1H\x1B[1;36mPlace 1\x1B[40m" +
        yellow + "\x1B[5;29H1" + white + "/" + yellow + "9" + white + "/" + yellow + "1997" +
        "\x1B[6;29H" + blue + "9" + white + ":" + blue + "5" + white + ":" + blue + "3" +
        light_red + "\x1B[5;42H2" + white + ":" + light_red + "280" + white + "/" + light_red +
        "1" + white + "." + light_red + "0" + "\x1B[6;42H\x1B[1;32m101" +
        "\x1B[0;31;40m\x1B[5;60H1000\x1B[5;70H10" + yellow + "\r\n";
    EXPECT_NE(line.sent.find(expected), std::string::npos) << line.sent;
}

TEST_F(TrafficListingTest, ColoursOfTheFields) {
    WriteHistory("out.his", HeaderAnd(1));
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    const struct {
        int column, row;
        uint8_t attr;
    } cells[] = {
        {1, 5, 0x0D},  {1, 6, 0x0B},  {29, 5, 0x0E}, {30, 5, 0x0F}, {29, 6, 0x09}, {30, 6, 0x0F},
        {42, 5, 0x0C}, {43, 5, 0x0F}, {44, 5, 0x0C}, {42, 6, 0x0A}, {60, 5, 0x04}, {70, 5, 0x04},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(AttrAt(c.column, c.row), c.attr) << "column " << c.column << " row " << c.row;
    }
}

TEST_F(TrafficListingTest, PipeCodesInsideTheTextsTakeEffect) {
    HistoryRecord record = Connection(1);
    record.SystemName = "Alpha|12Beta|17Blue";
    record.Location = "Kiel";
    WriteHistory("out.his", {Header(), record});
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    EXPECT_EQ(ScreenRow(5).substr(0, 13), "AlphaBetaBlue");
    EXPECT_EQ(AttrAt(1, 5), 0x0D);
    EXPECT_EQ(AttrAt(6, 5), 0x0C);   // the rest of the name light red
    EXPECT_EQ(AttrAt(10, 5), 0x1C);  // on blue after |17
    EXPECT_EQ(AttrAt(1, 6), 0x0B);   // the background is black again for the location
}

// Names and locations come from remote mailers: a control byte in them is a blank on both
// screens, so an ESC sequence there never reaches a terminal; pipe codes still colour.
TEST_F(TrafficListingTest, ControlBytesInTheTextsAreShownAsBlanks) {
    using namespace std::string_literals;
    HistoryRecord record = Connection(1);
    record.SystemName = Text(
        "A\x1B]0;x\x07|12B\x1B[r\0\x7F"s
        "C");
    record.Location = Text("Kiel\r\nX\b\tY");
    const struct {
        uint8_t ansi;
        std::string name_sent, location_sent;
    } cases[] = {
        {1, "\x1B[1;35mA ]0;x \x1B[1;31mB [r  C\x1B[40m", "\x1B[1;36mKiel  X  Y\x1B[40m"},
        {0, "A ]0;x B [r  C", "Kiel  X  Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "AnsiOn " << int{c.ansi});
        Restart();
        DoorState.AnsiOn = c.ansi;
        WriteHistory("out.his", {Header(), record});
        CallerTypes("x");
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_NE(line.sent.find(c.name_sent), std::string::npos) << line.sent;
        EXPECT_NE(line.sent.find(c.location_sent), std::string::npos) << line.sent;
        for (char bad : {'\x07', '\x7F', '\0', '\t', '\b'}) {
            EXPECT_EQ(line.sent.find(bad), std::string::npos) << "byte " << int{bad};
        }
        EXPECT_EQ(Count(line.sent, "\x1B]"), 0u);
        EXPECT_EQ(Count(line.sent, "\x1B[r"), 0u);
        if (c.ansi == 0) continue;
        EXPECT_EQ(ScreenRow(5).substr(0, 40),
                  Row({{1, "A ]0;x B [r  C"}, {29, "1/9/1997"}}).substr(0, 40));
        EXPECT_EQ(ScreenRow(6).substr(0, 40),
                  Row({{1, "Kiel  X  Y"}, {29, "9:5:3"}}).substr(0, 40));
        EXPECT_EQ(AttrAt(1, 5), 0x0D);
        EXPECT_EQ(AttrAt(8, 5), 0x0C);  // |12: light red from the B on
        EXPECT_EQ(ScreenRow(22), Row({{1, kRule}}));
    }
}

TEST_F(TrafficListingTest, NumbersAreUnsignedOrSignedPlainDecimal) {
    HistoryRecord record = Connection(1);
    record.Zone = 65535, record.Net = 0, record.Node = 7, record.Point = 0;
    record.Received = -5;
    record.Sent = INT32_MIN;
    WriteHistory("out.his", {Header(), record});
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    EXPECT_EQ(ScreenRow(5).substr(41),
              Row({{42, "65535:0/7.0"}, {60, "-5"}, {70, "-2147483648"}}).substr(41));
}

TEST_F(TrafficListingTest, WithoutAnsiTheFieldsRunOnAsText) {
    DoorState.AnsiOn = 0;
    HistoryRecord record = Connection(1);
    record.SystemName = "Sys|12tem";
    WriteHistory("out.his", {Header(), record});
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    EXPECT_EQ(line.sent.find('\x1B'), std::string::npos);
    // Name, location, date, time, address, connect time, received, sent, line end.
    EXPECT_NE(line.sent.find("SystemPlace 11/9/19979:5:32:280/1.0101100010\r\n"), std::string::npos)
        << line.sent;
    EXPECT_NE(line.sent.find(kEndPrompt), std::string::npos);
}

// binkd's files: every record a session, 116 bytes each, no header record.
class BinkdListingTest : public TrafficListingTest {
  protected:
    void SetUp() override {
        TrafficListingTest::SetUp();
        ViewerSettings.HistoryLayout = "BINKD";
    }

    // Session n shows as connection n of the 102-byte fixture: the same texts, address,
    // amounts, date, start time and connect time.
    static BinkdRecord Session(int n) {
        const HistoryRecord c = Connection(n);
        BinkdRecord r;
        r.Zone = c.Zone, r.Net = c.Net, r.Node = c.Node, r.Point = c.Point;
        r.Domain = "fidonet";
        EXPECT_TRUE(StampOf({c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second}, r.SessionStart));
        r.SessionEnd = r.SessionStart + c.ConnectSeconds;
        r.SystemName = c.SystemName;
        r.Location = c.Location;
        r.Received = static_cast<uint32_t>(c.Received);
        r.Sent = static_cast<uint32_t>(c.Sent);
        return r;
    }

    static void WriteSessions(const std::string& name, const std::vector<BinkdRecord>& sessions,
                              const std::string& extra = "") {
        std::string bytes;
        for (const BinkdRecord& session : sessions) {
            uint8_t raw[kBinkdRecordSize];
            EncodeBinkdRecord(session, raw);
            bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
        }
        WriteFile(name, bytes + extra);
    }
};

TEST_F(BinkdListingTest, EveryRecordIsASessionAndPagesAsBefore) {
    std::vector<BinkdRecord> sessions;
    for (int n = 1; n <= 9; ++n) sessions.push_back(Session(n));
    WriteSessions("in.his", sessions, std::string(kBinkdRecordSize - 1, 'z'));
    CallerTypes("n\r");
    ShowTraffic(TrafficDirection::Inbound);

    ASSERT_EQ(spinner_clock.waits.size(), 2u);
    const ScreenCopy& first_page = spinner_clock.waits[0];
    ExpectHeading(first_page, "InBound Mail Traffic");
    ExpectConnections(first_page, 1, 8);
    EXPECT_EQ(first_page.Row(23), Row({{kPagePromptColumn, kPagePrompt + kSpinnerFirst}}));
    ScreenCopy second_page = CopyScreen();
    ExpectHeading(second_page, "InBound Mail Traffic");
    ExpectConnections(second_page, 9, 9);  // the short piece after it is left out
    ExpectEndPrompt(second_page);
    EXPECT_FALSE(IsOpen("in.his"));
}

// The texts are cut to the columns and shown like the 102-byte texts; the amounts are
// binkd's unsigned counts; a session that ends before it starts lasted 0 seconds.
TEST_F(BinkdListingTest, TextsAmountsAndConnectTimeOfASession) {
    BinkdRecord session = Session(1);
    session.SystemName = Text("A\x1B[2J" + std::string(26, 'N'));  // 31 bytes
    session.Location = Text(std::string(37, 'L') + "\x07X");       // 39 bytes
    session.Received = 3000000000u;
    session.Sent = UINT32_MAX;
    session.SessionEnd = session.SessionStart - 10;
    WriteSessions("out.his", {session});
    CallerTypes("x");
    ShowTraffic(TrafficDirection::Outbound);
    EXPECT_EQ(ScreenRow(5), Row({{1, "A [2J" + std::string(25, 'N')},
                                 {29, "1/9/1997"},
                                 {42, "2:280/1.0"},
                                 {60, "3000000000"},
                                 {70, "4294967295"}}));
    EXPECT_EQ(ScreenRow(6), Row({{1, std::string(37, 'L') + " "}, {29, "9:5:3"}, {42, "0"}}));
    EXPECT_EQ(Count(line.sent, "\x1B[2J"), 1u);  // the heading's only
    EXPECT_EQ(line.sent.find('\x07'), std::string::npos);
}

}  // namespace

// Line 11 with an order word: the listing pages by record, newest or oldest first, and its
// page prompt has the keys to page back and to the first and the last page.
class PagedListingTest : public TrafficListingTest {
  protected:
    // The connections a screen shows at rows 5, 7, ... (their numbers, 0 for no "System n").
    static std::vector<int> Shown(const ScreenCopy& screen) {
        std::vector<int> numbers;
        for (int row = 5; row <= 19; row += 2) {
            const std::string& text = screen.Row(row);
            if (text.rfind("System ", 0) != 0) break;
            numbers.push_back(std::stoi(text.substr(7)));
        }
        return numbers;
    }
    // Connections from first to last, counting up or down.
    static std::vector<int> Run(int first, int last) {
        std::vector<int> numbers;
        for (int n = first;; n += first <= last ? 1 : -1) {
            numbers.push_back(n);
            if (n == last) break;
        }
        return numbers;
    }
    // The first connection of each page the caller saw at a prompt.
    std::vector<int> PageHeads() const {
        std::vector<int> heads;
        for (const ScreenCopy& wait : spinner_clock.waits) {
            const std::vector<int> shown = Shown(wait);
            heads.push_back(shown.empty() ? 0 : shown.front());
        }
        return heads;
    }
};

const std::string kPagingPrompt = "(N)ext (P)rev (F)irst (L)ast (D)ate (Q)uit:";
const std::string kLastPagePrompt = "(P)rev (F)irst (L)ast (D)ate (Q)uit:";

TEST_F(PagedListingTest, EachKeyLandsWhereItSays) {
    // Connections 1 to 20 after record 0: pages of eight.
    const struct {
        const char* options;
        const char* keys;  // the last one leaves the listing
        std::vector<int> heads;
    } cases[] = {
        {"NEWEST", "nnn", {20, 12, 4}},
        {"NEWEST", "pq", {20, 20}},           // nothing is newer than the first page
        {"NEWEST", "lpfq", {20, 8, 16, 20}},  // the last page holds the eight oldest
        {"NEWEST", "nnpq", {20, 12, 4, 12}},
        {"NEWEST", "nlln", {20, 12, 8, 8}},
        {"newest stats", "n\r\r", {20, 12, 4}},  // any other key is the next page
        {"OLDEST", "nnn", {1, 9, 17}},
        {"Oldest", "pq", {1, 1}},
        {"OLDEST", "lpfq", {1, 13, 5, 1}},  // the last page ends with the newest
        {"OLDEST", "nnpq", {1, 9, 17, 9}},
        {"NEWEST OLDEST", "nnn", {1, 9, 17}},  // the last order word counts
        {"oldest\tNEWEST", "nnn", {20, 12, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << ", keys " << c.keys);
        Restart();
        ViewerSettings.ListingOptions = c.options;
        WriteHistory("out.his", HeaderAnd(20));
        CallerTypes(c.keys);
        LastKey = 0;
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_EQ(PageHeads(), c.heads);
        EXPECT_TRUE(line.incoming.empty()) << "keys left over";
        EXPECT_FALSE(IsOpen("out.his"));
        // Q draws the menu from the listing; any other key on the last page leaves it to the
        // menu loop, as the end prompt does.
        const bool quit = UpperKey(LastKey) == 'Q';
        EXPECT_EQ(ScreenRow(20).find("Make your selection please:") != std::string::npos, quit);
        EXPECT_EQ(Count(line.sent, "Press <ENTER>"), 0u);
    }
}

TEST_F(PagedListingTest, EveryPageHasThePromptAndTheLastOneHasNoNext) {
    const struct {
        const char* options;
        int first_head;
    } cases[] = {{"NEWEST", 10}, {"OLDEST", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Restart();
        ViewerSettings.ListingOptions = c.options;
        WriteHistory("in.his", HeaderAnd(10));
        CallerTypes("nx");
        ShowTraffic(TrafficDirection::Inbound);
        ASSERT_EQ(spinner_clock.waits.size(), 2u);
        const ScreenCopy& first = spinner_clock.waits[0];
        const ScreenCopy& last = spinner_clock.waits[1];
        ExpectHeading(first, "InBound Mail Traffic");
        EXPECT_EQ(Shown(first), Run(c.first_head, c.first_head == 1 ? 8 : 3));
        EXPECT_EQ(first.Row(21), Row({}));
        EXPECT_EQ(first.Row(22), Row({{1, kRule}}));
        EXPECT_EQ(first.Row(23), Row({{20, kPagingPrompt + kSpinnerFirst}}));
        ExpectHeading(last, "InBound Mail Traffic");
        EXPECT_EQ(Shown(last), c.first_head == 1 ? Run(9, 10) : Run(2, 1));
        EXPECT_EQ(last.Row(7 + 2 * 1), Row({}));  // two connections, then blank rows
        EXPECT_EQ(last.Row(23), Row({{23, kLastPagePrompt + kSpinnerFirst}}));
        // The prompt in the colours of the one of old: brackets white, letters light red,
        // words red.
        EXPECT_EQ(AttrAt(23, 23), 0x0F);
        EXPECT_EQ(AttrAt(24, 23), 0x0C);
        EXPECT_EQ(AttrAt(26, 23), 0x04);
        EXPECT_EQ(LastKey, 'x');
    }
}

// Record 0 of the 102-byte layout is a header in either order; binkd's first record is a
// session.
TEST_F(PagedListingTest, RecordZeroIsPassedOverInBothOrders) {
    const struct {
        const char* options;
        bool binkd;
        const char* keys;
        std::vector<int> shown;  // on the screen at the last prompt
    } cases[] = {
        {"NEWEST", false, "x", {3, 2, 1}},    {"NEWEST", false, "lx", {3, 2, 1}},
        {"OLDEST", false, "x", {1, 2, 3}},    {"OLDEST", false, "lx", {1, 2, 3}},
        {"NEWEST", true, "lx", {3, 2, 1, 0}},  // binkd: the record at 0 is session "0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << (c.binkd ? " binkd" : "") << " " << c.keys);
        Restart();
        ViewerSettings.ListingOptions = c.options;
        std::vector<HistoryRecord> records = HeaderAnd(3);
        if (c.binkd) {
            ViewerSettings.HistoryLayout = "BINKD";
            std::string bytes;
            for (int n = 0; n <= 3; ++n) {
                BinkdRecord r;
                r.SessionStart = 1000000u * static_cast<uint32_t>(n + 1);
                r.SystemName = Text("System " + std::to_string(n));
                uint8_t raw[kBinkdRecordSize];
                EncodeBinkdRecord(r, raw);
                bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
            }
            WriteFile("out.his", bytes);
        } else {
            WriteHistory("out.his", records);
        }
        CallerTypes(c.keys);
        ShowTraffic(TrafficDirection::Outbound);
        ASSERT_FALSE(spinner_clock.waits.empty());
        EXPECT_EQ(Shown(spinner_clock.waits.back()), c.shown);
        EXPECT_EQ(line.sent.find("HEADER"), std::string::npos);
    }
}

TEST_F(PagedListingTest, AFileWithoutConnectionsEndsWithTheEndPrompt) {
    for (const char* options : {"NEWEST", "OLDEST"}) {
        SCOPED_TRACE(options);
        Restart();
        ViewerSettings.ListingOptions = options;
        WriteHistory("out.his", {Header()}, std::string(60, 'z'));
        CallerTypes("x");
        ShowTraffic(TrafficDirection::Outbound);
        ScreenCopy screen = CopyScreen();
        ExpectConnections(screen, 1, 0);
        ExpectEndPrompt(screen);
        EXPECT_EQ(line.sent.find("HEADER"), std::string::npos);
    }
}

// binkd appends a session while the caller waits at a page prompt: the listing shows it
// where it reaches the newest end, the first page newest first and the last oldest first.
TEST_F(PagedListingTest, ASessionAppendedMeanwhileIsShownWhereTheListingReachesIt) {
    const struct {
        const char* options;
        const char* keys;
        std::vector<int> heads;
        std::vector<int> last_shown;
    } cases[] = {
        {"NEWEST", "nfq", {12, 4, 13}, Run(13, 6)},
        {"NEWEST", "npq", {12, 4, 12}, Run(12, 5)},  // a page back: where it was
        {"NEWEST", "pq", {12, 13}, Run(13, 6)},      // back from the first page
        {"OLDEST", "nx", {1, 9}, Run(9, 13)},
        {"OLDEST", "nnx", {1, 9, 13}, Run(13, 13)},  // the last page gets a next page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << ", keys " << c.keys);
        Restart();
        ViewerSettings.ListingOptions = c.options;
        WriteHistory("out.his", HeaderAnd(12));
        CallerTypes(c.keys);
        const std::size_t append_at = std::string(c.keys) == "nnx" ? 2 : 1;
        spinner_clock.on_wait = [&](std::size_t turn) {
            if (turn != append_at) return;
            std::vector<HistoryRecord> records = HeaderAnd(13);
            WriteHistory("out.his", records);
        };
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_EQ(PageHeads(), c.heads);
        EXPECT_EQ(Shown(spinner_clock.waits.back()), c.last_shown);
    }
}

// A mailer purges its history while the caller waits: the listing goes on at what is left.
TEST_F(PagedListingTest, AFileThatShrinksMeanwhileIsPagedAsItIsNow) {
    const struct {
        const char* options;
        int kept;
        const char* keys;
        std::vector<int> heads;
    } cases[] = {
        {"NEWEST", 5, "nx", {20, 5}},  // the next page would start at 12: the newest now
        {"OLDEST", 5, "n", {1}},       // nothing follows the page now: the listing ends
        {"NEWEST", 0, "n", {20}},      // nothing left: the listing ends
        {"OLDEST", 12, "nx", {1, 9}},  // a shorter second page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << " kept " << c.kept);
        Restart();
        ViewerSettings.ListingOptions = c.options;
        WriteHistory("out.his", HeaderAnd(20));
        CallerTypes(c.keys);
        spinner_clock.on_wait = [&](std::size_t turn) {
            if (turn == 1) WriteHistory("out.his", HeaderAnd(c.kept));
        };
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_EQ(PageHeads(), c.heads);
        EXPECT_FALSE(IsOpen("out.his"));
    }
}

TEST_F(PagedListingTest, WithoutAnsiThePromptIsPlainText) {
    DoorState.AnsiOn = 0;
    ViewerSettings.ListingOptions = "NEWEST";
    WriteHistory("out.his", HeaderAnd(9));
    CallerTypes("nx");
    ShowTraffic(TrafficDirection::Outbound);
    EXPECT_EQ(line.sent.find('\x1B'), std::string::npos);
    EXPECT_NE(line.sent.find(std::string(19, ' ') + kPagingPrompt), std::string::npos);
    EXPECT_NE(line.sent.find(std::string(22, ' ') + kLastPagePrompt), std::string::npos);
    // Newest first: connection 9, then 8.
    EXPECT_LT(line.sent.find("System 9"), line.sent.find("System 8"));
}

// D at the page prompt: the date in the configured order; the page starts with the day's
// first connection oldest first and its last one newest first.
TEST_F(PagedListingTest, ADateTypedAtThePromptIsFoundByItsDay) {
    // Connections 1 to 20 after record 0; connection n on 1997-09-n, except that 5 and 6 share
    // the 5th and nothing is on the 6th.
    std::vector<HistoryRecord> records = HeaderAnd(20);
    records[6].Day = 5;
    const struct {
        const char* options;
        const char* order;
        const char* typed;  // after D, before ENTER
        int head;           // the page's first connection
    } cases[] = {
        {"OLDEST", "D", "5/9/1997", 5},
        {"NEWEST", "D", "5/9/1997", 6},
        {"OLDEST", "D", "6/9/1997", 7},  // no connection that day: the next day's
        {"NEWEST", "D", "6/9/1997", 6},  // newest first: the day before's last
        {"OLDEST", "M", "9-12-1997", 12},
        {"OLDEST", "Y", "1997.12.9", 12},
        {"OLDEST", "O", "1997 9 12", 12},
        {"OLDEST", "x", "1997/9/12", 12},  // no date order: year, month, day
        {"OLDEST", "D", "12/9/97", 12},    // a short year: the newest connection's century
        {"OLDEST", "D", "12/9/0097", 1},   // the year 97: before it all
        {"OLDEST", "D", "1/1/2000", 20},   // after it all: the newest connection
        {"NEWEST", "D", "1/1/2000", 20},
        {"NEWEST", "D", "1/1/1990", 1},    // before it all: the oldest
        {"OLDEST", "D", "31/2/1997", -1},  // no date: the page stays
        {"OLDEST", "D", "", -1},
        {"OLDEST", "D", "3/9/1997\x1B", -1},                            // ESC: no jump
        {"OLDEST", "D", "19/9/1988\b\b\b\b\b\b\b\b\b\b10/9/1997", 10},  // corrected
        {"OLDEST", "D", "1x0a/9/1997", 10},                             // other keys are not taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << " " << c.order << " \"" << c.typed << "\"");
        Restart();
        ViewerSettings.ListingOptions = c.options;
        ViewerSettings.DateOrder = c.order;
        WriteHistory("out.his", records);
        const bool escape = std::string(c.typed).find('\x1B') != std::string::npos;
        CallerTypes(std::string("d") + c.typed + (escape ? "" : "\r") + "q");
        ShowTraffic(TrafficDirection::Outbound);
        const std::vector<int> heads = PageHeads();
        const int before = std::string(c.options) == "NEWEST" ? 20 : 1;
        ASSERT_GE(heads.size(), 2u);
        EXPECT_EQ(heads.front(), before);
        EXPECT_EQ(heads.back(), c.head == -1 ? before : c.head);
        EXPECT_EQ(LastKey, 'q');
    }
}

// The date prompt on row 23 in place of the page prompt, with the date order, the typed
// characters echoed and erased, and the spinner after them.
TEST_F(PagedListingTest, TheDatePromptShowsWhatIsTyped) {
    ViewerSettings.ListingOptions = "NEWEST";
    WriteHistory("out.his", HeaderAnd(20));
    CallerTypes("d12/x9\b9/");
    const std::string prompt = "Go to date (D/M/Y): ";
    const int column = 40 - static_cast<int>(prompt.size()) / 2 + 1;
    std::vector<uint8_t> attrs;  // at the last wait: G, o, the pattern, the typed date
    spinner_clock.on_wait = [&](std::size_t) {
        attrs.clear();
        for (int offset : {0, 1, 11, 20}) attrs.push_back(AttrAt(column + offset, 23));
    };
    EXPECT_HALT(ShowTraffic(TrafficDirection::Outbound), 0);  // out of keys: the idle stop
    ASSERT_GE(spinner_clock.waits.size(), 2u);
    EXPECT_EQ(spinner_clock.waits[1].Row(23), Row({{column, prompt + kSpinnerFirst}}));
    EXPECT_EQ(spinner_clock.waits.back().Row(23),
              Row({{column, prompt + "12/9/" + kSpinnerFirst}}));
    EXPECT_EQ(spinner_clock.waits.back().Row(22), Row({{1, kRule}}));
    EXPECT_EQ(attrs, (std::vector<uint8_t>{0x0C, 0x04, 0x0F, 0x0F}));
}

// binkd's sessions: the day of the start stamp; a year typed short takes the century of the
// newest session.
TEST_F(PagedListingTest, BinkdSessionsAreFoundByTheirStartsDay) {
    ViewerSettings.HistoryLayout = "BINKD";
    std::string bytes;
    for (int n = 0; n < 40; ++n) {  // every 12 hours from 2026-03-01 00:00
        BinkdRecord r;
        ASSERT_TRUE(StampOf({2026, 3, 1, 0, 0, 0}, r.SessionStart));
        r.SessionStart += static_cast<uint32_t>(n) * 43200;
        r.SystemName = Text("System " + std::to_string(n));
        uint8_t raw[kBinkdRecordSize];
        EncodeBinkdRecord(r, raw);
        bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    WriteFile("out.his", bytes);
    const struct {
        const char* options;
        const char* typed;
        int head;
    } cases[] = {
        {"OLDEST", "10/3/2026", 18}, {"NEWEST", "10/3/2026", 19}, {"OLDEST", "10/3/26", 18},
        {"NEWEST", "1/3/26", 1},     {"OLDEST", "1/1/1970", 0},   {"NEWEST", "1/1/1969", 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << " " << c.typed);
        Restart();
        ViewerSettings.HistoryLayout = "BINKD";
        ViewerSettings.ListingOptions = c.options;
        WriteFile("out.his", bytes);
        CallerTypes(std::string("d") + c.typed + "\rq");
        ShowTraffic(TrafficDirection::Outbound);
        EXPECT_EQ(PageHeads().back(), c.head);
    }
}
