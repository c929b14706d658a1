#include "viewer/statistics_screen.h"

#include <algorithm>
#include <string>

#include "quorbel/ansi_control.h"
#include "quorbel/door_state.h"
#include "quorbel/pipe_writer.h"
#include "quorbel/text_utils.h"
#include "viewer/date_prompt.h"
#include "viewer/menu_screen.h"
#include "viewer/remote_text.h"
#include "viewer/traffic_listing.h"
#include "viewer/traffic_statistics.h"

namespace {

// Screen plan: the title on row 1; the chart on rows 2 to 9 (eight rows of two half blocks
// each), its axis labels in columns 1 to 6 and the axis in column 7, a column pair a day
// from column 8 (received, then sent) and the legend from column 69; the days' numbers on
// rows 10 and 11, every other day on each; the busiest links on rows 12 to 20; the totals
// on row 21, the rule line on row 22 and the end prompt on row 23.
constexpr uint8_t kTitleRow = 1;
constexpr uint8_t kChartTop = 2;
constexpr int kChartRows = 8;
constexpr int kHalfSteps = 2 * kChartRows;
constexpr uint8_t kDayLabelRow = 10;
constexpr uint8_t kLinksRow = 12;
constexpr uint8_t kTotalsRow = 21;
constexpr uint8_t kFooterRow = 22;
constexpr uint8_t kLabelWidth = 6;
constexpr uint8_t kFirstBarColumn = 8;
constexpr uint8_t kLegendColumn = 69;
constexpr uint8_t kNameColumn = 20;
constexpr uint8_t kNumbersColumn = 41;
constexpr std::size_t kAddressWidth = 19;
constexpr std::size_t kNameWidth = 20;
constexpr int64_t kSecondsPerDay = 86400;

constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kAxis = '\xB3';
constexpr char kAxisTick = '\xB4';
constexpr const char* kReceivedColour = "|10";
constexpr const char* kSentColour = "|14";

Text Padded(Text text, std::size_t width, bool right) {
    Text blanks;
    for (std::size_t n = text.size(); n < width; ++n) blanks.Append(' ');
    return right ? blanks.Append(text.view()) : text.Append(blanks.view());
}

Text Decimal(uint64_t value) {
    return Text(std::to_string(value));
}

Text ClockText(const CalendarMoment& m) {
    const auto two = [](uint16_t n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return Text(std::to_string(m.Hour) + ":" + two(m.Minute) + ":" + two(m.Second));
}

Text MomentText(WallSeconds seconds) {
    const CalendarMoment m = MomentOf(seconds);
    return DateInOrder(m.Year, m.Month, m.Day) + " " + ClockText(m);
}

Text DayDate(const TrafficStatistics& s, int day) {
    const CalendarMoment m = MomentOf(s.FirstDay + day * kSecondsPerDay);
    return DateInOrder(m.Year, m.Month, m.Day);
}

Text AddressText(const LinkTraffic& link) {
    return Text(std::to_string(link.Zone) + ":" + std::to_string(link.Net) + "/" +
                std::to_string(link.Node) + "." + std::to_string(link.Point));
}

Text TitleText(const TrafficStatistics& s) {
    Text title("|15Last 30 days");
    if (s.Capped) title.Append(" (the newest 1000000 sessions a file)");
    if (!s.Any) return title.Append(": |07no sessions");
    return title + ": |07sessions from |14" + MomentText(s.FirstSession) + " |07to |14" +
           MomentText(s.LastSession);
}

// The largest day's amount either way: the chart's top.
uint64_t ChartTop(const TrafficStatistics& s) {
    uint64_t top = 0;
    for (int d = 0; d < kStatisticsDays; ++d) {
        top = std::max({top, s.DayReceived[d], s.DaySent[d]});
    }
    return top;
}

// A bar's height in half rows: any traffic at all shows as at least one.
int HalfSteps(uint64_t amount, uint64_t top) {
    if (amount == 0 || top == 0) return 0;
    const auto steps = static_cast<int>((amount * kHalfSteps + top / 2) / top);
    return std::max(steps, 1);
}

// The cell of a bar of height half_steps on chart row row (0 at the top).
char BarCell(int half_steps, int row) {
    const int floor = (kChartRows - 1 - row) * 2;
    if (half_steps >= floor + 2) return kFullBlock;
    if (half_steps == floor + 1) return kLowerHalf;
    return ' ';
}

void DrawChart(const TrafficStatistics& s) {
    const uint64_t top = ChartTop(s);
    int heights[kStatisticsDays][2];
    for (int d = 0; d < kStatisticsDays; ++d) {
        heights[d][0] = HalfSteps(s.DayReceived[d], top);
        heights[d][1] = HalfSteps(s.DaySent[d], top);
    }
    const char* legend[kChartRows] = {
        "|10\xDB |07Received", "|14\xDB |07Sent", "", "|07Bytes a day", "", "", "", ""};
    for (int row = 0; row < kChartRows; ++row) {
        // The top's amount at the top row and half of it four rows down.
        Text label;
        if (s.Any && row == 0) label = HumanBytes(top);
        if (s.Any && row == kChartRows / 2) label = HumanBytes(top / 2);
        Text text("|15");
        text.Append(Padded(label, kLabelWidth, true).view());
        text.Append("|08");
        text.Append(label.empty() ? kAxis : kAxisTick);
        const char* colour = "";
        for (int d = 0; d < kStatisticsDays; ++d) {
            for (int way = 0; way < 2; ++way) {
                const char cell = BarCell(heights[d][way], row);
                const char* wanted = way == 0 ? kReceivedColour : kSentColour;
                if (cell != ' ' && wanted != colour) {
                    text.Append(wanted);
                    colour = wanted;
                }
                text.Append(cell);
            }
        }
        DoorGotoXY(1, static_cast<uint8_t>(kChartTop + row));
        DoorWrite(text);
        if (*legend[row] != '\0') {
            DoorGotoXY(kLegendColumn, static_cast<uint8_t>(kChartTop + row));
            DoorWrite(legend[row]);
        }
    }
    if (!s.Any) return;
    // Every other day's number on each row, the first of a month in yellow.
    for (int parity = 0; parity < 2; ++parity) {
        Text text("|07");
        text.Append(Padded("", kFirstBarColumn - 1, false).view());
        for (int d = 0; d < kStatisticsDays; ++d) {
            if (d % 2 != parity) {
                text.Append("  ");
                continue;
            }
            const CalendarMoment m = MomentOf(s.FirstDay + d * kSecondsPerDay);
            text.Append(m.Day == 1 ? "|14" : "|07");
            text.Append(Padded(Decimal(m.Day), 2, true).view());
        }
        DoorGotoXY(1, static_cast<uint8_t>(kDayLabelRow + parity));
        DoorWrite(text);
    }
}

// Without ANSI: the days' amounts as a table, ten rows of three days.
void WriteDayTable(const TrafficStatistics& s) {
    constexpr int kTableRows = kStatisticsDays / 3;
    Text heading;
    for (int column = 0; column < 3; ++column) {
        heading.Append(column == 0 ? "" : "  ");
        heading.Append("|15Day        |10  Rcvd|14  Sent");
    }
    DoorWriteLn(heading);
    for (int row = 0; row < kTableRows; ++row) {
        Text line;
        for (int column = 0; column < 3; ++column) {
            const int d = column * kTableRows + row;
            line.Append(column == 0 ? "|07" : "  |07");
            line.Append(Padded(DayDate(s, d), 11, false).view());
            line.Append(kReceivedColour);
            line.Append(Padded(HumanBytes(s.DayReceived[d]), 6, true).view());
            line.Append(kSentColour);
            line.Append(Padded(HumanBytes(s.DaySent[d]), 6, true).view());
        }
        DoorWriteLn(line);
    }
}

Text LinkNumbers(const LinkTraffic& link) {
    Text numbers("|09");
    numbers.Append(Padded(Decimal(link.SessionsIn), 5, true).view());
    numbers.Append(Padded(Decimal(link.SessionsOut), 6, true).view());
    numbers.Append(kReceivedColour);
    numbers.Append(Padded(HumanBytes(link.Received), 7, true).view());
    numbers.Append(kSentColour);
    numbers.Append(Padded(HumanBytes(link.Sent), 7, true).view());
    const CalendarMoment last = MomentOf(link.LastSession);
    return numbers + "  |07" + DateInOrder(last.Year, last.Month, last.Day);
}

// The busiest links, a heading and a row each: the address, the system name (the remote's
// own text, written on its own), then the numbers.
void WriteLinks(const TrafficStatistics& s, bool ansi) {
    DoorGotoXY(1, kLinksRow);
    DoorWriteLn(
        "|12Link               |13System               |09   In   Out   |10Rcvd   |14Sent  "
        "|07Last");
    for (std::size_t i = 0; i < s.BusiestCount; ++i) {
        const LinkTraffic& link = s.Busiest[i];
        const auto row = static_cast<uint8_t>(kLinksRow + 1 + i);
        DoorGotoXY(1, row);
        DoorWrite("|12" + Padded(AddressText(link), kAddressWidth, false).view());
        DoorGotoXY(kNameColumn, row);
        Text name = link.SystemName;
        name.Truncate(kNameWidth);
        DoorWrite("|13");
        WriteRemoteText(name);
        DoorSetBack(0);
        if (ansi) {
            DoorGotoXY(kNumbersColumn, row);
        } else {
            const std::size_t width = RemoteTextWidth(name);
            DoorWrite(
                Padded("", kNumbersColumn - kNameColumn - std::min(width, kNameWidth), false));
        }
        DoorWriteLn(LinkNumbers(link));
    }
}

void WriteTotals(const TrafficStatistics& s) {
    DoorGotoXY(1, kTotalsRow);
    DoorWriteLn("|15Sessions |09" + Decimal(uint64_t{s.SessionsIn} + s.SessionsOut) + " |07(|09" +
                Decimal(s.SessionsIn) + "|07 in, |09" + Decimal(s.SessionsOut) +
                "|07 out)   |15Received |10" + Decimal(s.Received) + "   |15Sent |14" +
                Decimal(s.Sent));
}

}  // namespace

Text HumanBytes(uint64_t bytes) {
    constexpr uint64_t kUnit = 1024;
    if (bytes < kUnit) return Decimal(bytes);
    const char* units = "KMGTPE";
    uint64_t unit = kUnit;
    for (const char* letter = units; *letter != '\0'; ++letter, unit *= kUnit) {
        // Tenths of the unit, rounded; bytes here are below 2^63 / 10 in any real file.
        const uint64_t tenths = (bytes / unit) * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
        if (tenths < 1000) {
            return Decimal(tenths / 10) + "." + Decimal(tenths % 10) + *letter;
        }
        const uint64_t whole = bytes / unit + (bytes % unit >= unit / 2 ? 1 : 0);
        if (whole < kUnit) return Decimal(whole) + *letter;
        if (letter[1] == '\0') return Decimal(whole) + *letter;
    }
    return Decimal(bytes);
}

void ShowStatistics() {
    const TrafficStatistics stats = GatherTrafficStatistics();
    const bool ansi = DoorState.AnsiOn != 0;
    DoorClearScreen();
    DoorGotoXY(1, kTitleRow);
    DoorWriteLn(CenterText(TitleText(stats)));
    if (ansi) {
        DrawChart(stats);
    } else {
        WriteDayTable(stats);
    }
    WriteLinks(stats, ansi);
    WriteTotals(stats);
    if (ansi) {
        DoorGotoXY(1, kFooterRow);
        WriteRuleLine();
    }
    PressEnter();
}
