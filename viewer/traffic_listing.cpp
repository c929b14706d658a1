#include "viewer/traffic_listing.h"

#include <algorithm>

#include "quorbel/ansi_control.h"
#include "quorbel/dos_file.h"
#include "quorbel/pipe_writer.h"
#include "quorbel/text_utils.h"
#include "viewer/binkd_record.h"
#include "viewer/date_prompt.h"
#include "viewer/history_record.h"
#include "viewer/history_search.h"
#include "viewer/menu_screen.h"
#include "viewer/remote_text.h"
#include "viewer/viewer_settings.h"

uint8_t LastKey = 0;

namespace {

// Screen plan: title on row 1, column headings on rows 2 and 3, rule line on row 4, two
// rows per connection from row 5, the footer rule line on row 22 and the prompt on row 23.
constexpr uint8_t kFirstRecordRow = 5;
constexpr uint8_t kLastRecordRow = 20;
constexpr uint8_t kFooterRow = 22;
constexpr uint8_t kPromptRow = 23;
constexpr uint8_t kNameColumn = 1;
constexpr uint8_t kDateColumn = 29;
constexpr uint8_t kAddressColumn = 42;
constexpr uint8_t kReceivedColumn = 60;
constexpr uint8_t kSentColumn = 70;
constexpr uint8_t kSpinDelayMs = 40;

constexpr const char* kRuleLineStart =
    "|09\xC4\xC4\xC4\xC4\xC4|10\xC4\xC4\xC4\xC4\xC4|15\xC4\xC4\xC4\xC4\xC4"
    "|12\xC4\xC4\xC4\xC4\xC4|13\xC4\xC4\xC4\xC4\xC4|11\xC4\xC4\xC4\xC4\xC4"
    "|09\xC4\xC4\xC4\xC4\xC4|10\xC4\xC4\xC4\xC4\xC4|15\xC4\xC4\xC4\xC4\xC4"
    "|12\xC4\xC4\xC4\xC4\xC4|13\xC4\xC4\xC4\xC4\xC4|11\xC4\xC4\xC4\xC4\xC4"
    "|04\xC4\xC4\xC4\xC4\xC4|07";
constexpr const char* kRuleLineEnd = "\xC4\xC4\xC4\xC4\xC4|14\xC4\xC4\xC4\xC4\xC4\xC4";

constexpr const char* kColumnHeadings =
    "|13System Name                 |14Date         |12NodeNum           |04Rcvd      Sent     ";
constexpr const char* kSecondHeadings = "|09|11Location                    |09Start Time";
constexpr const char* kConnectHeading = "   |10Connect Time (secs)   ";
constexpr const char* kPagePrompt = "|15(|12N|15)|04ext |15 / (|12Q|15)|04uit|07:";
// With an order word on line 11: the page prompt with the keys to page back and to jump,
// and the same without (N)ext on the listing's last page.
constexpr const char* kPagingPrompt =
    "|15(|12N|15)|04ext |15(|12P|15)|04rev |15(|12F|15)|04irst |15(|12L|15)|04ast "
    "|15(|12D|15)|04ate |15(|12Q|15)|04uit|07:";
constexpr const char* kLastPagePrompt =
    "|15(|12P|15)|04rev |15(|12F|15)|04irst |15(|12L|15)|04ast |15(|12D|15)|04ate "
    "|15(|12Q|15)|04uit|07:";
constexpr uint64_t kConnectionsPerPage = 8;

// One listing run: the open history file, its layout, the record buffer (the one of the
// layout) and the next record's row.
struct Listing {
    const char* title = "";
    bool binkd = false;
    std::size_t record_size = kHistoryRecordSize;
    RecordFile file;
    uint8_t bytes[kHistoryRecordSize] = {};
    uint8_t binkd_bytes[kBinkdRecordSize] = {};
    uint8_t row = kFirstRecordRow;
};

void DrawHeading(Listing& listing) {
    DoorClearScreen();
    DoorWriteLn(CenterText(listing.title));
    DoorWriteLn(kColumnHeadings);
    DoorWrite(kSecondHeadings);
    // Any other setting leaves the line open, so the rule line follows "Start Time".
    if (ViewerSettings.ConnectTimeColumn == "I") {
        DoorNewLine();
    } else if (ViewerSettings.ConnectTimeColumn == "O") {
        DoorWriteLn(kConnectHeading);
    }
    WriteRuleLine();
    listing.row = kFirstRecordRow;
}

// Numbers joined by a separator (a complete pipe-coded text), after an optional lead-in.
Text JoinNumbers(const char* lead, std::initializer_list<uint16_t> numbers, const char* separator) {
    Text text(lead);
    const char* between = "";
    for (uint16_t number : numbers) {
        text.Append(between);
        text.Append(IntToText(number).view());
        between = separator;
    }
    return text;
}

// The date's three numbers in the configured order; empty for an unknown order.
Text DateText(const HistoryRecord& r) {
    constexpr const char* kDateSeparator = "|15/|14";
    const Text& order = ViewerSettings.DateOrder;
    if (order == "D") return JoinNumbers("", {r.Day, r.Month, r.Year}, kDateSeparator);
    if (order == "M") return JoinNumbers("", {r.Month, r.Day, r.Year}, kDateSeparator);
    if (order == "Y") return JoinNumbers("", {r.Year, r.Day, r.Month}, kDateSeparator);
    if (order == "O") return JoinNumbers("", {r.Year, r.Month, r.Day}, kDateSeparator);
    return Text();
}

// An amount as the layout counts it: signed in the 102-byte records, unsigned in binkd's.
Text AmountText(int32_t amount, bool binkd) {
    if (!binkd) return IntToText(amount);
    return Text(std::to_string(static_cast<uint32_t>(amount)));
}

// The numbers need no separate writes: neither they nor the separators hold a partial
// pipe code, so joining them sends the same bytes. The two texts from the file are
// written on their own, as a bar at their end must not join the next code.
void ShowConnection(const HistoryRecord& r, uint8_t row, bool binkd) {
    const auto next_row = static_cast<uint8_t>(row + 1);
    DoorGotoXY(kNameColumn, row);
    DoorWrite("|13");
    WriteRemoteText(r.SystemName);
    DoorSetBack(0);
    DoorGotoXY(kNameColumn, next_row);
    DoorWrite("|11");
    WriteRemoteText(r.Location);
    DoorSetBack(0);
    DoorWrite("|14");
    DoorGotoXY(kDateColumn, row);
    DoorWrite(DateText(r));
    DoorGotoXY(kDateColumn, next_row);
    Text time = JoinNumbers("|09", {r.Hour, r.Minute, r.Second}, "|15:|09");
    DoorWrite(time.Append("|12"));
    DoorGotoXY(kAddressColumn, row);
    DoorWrite(JoinNumbers("", {r.Zone, r.Net}, "|15:|12") + "|15/|12" +
              JoinNumbers("", {r.Node, r.Point}, "|15.|12"));
    if (ViewerSettings.ConnectTimeColumn == "O") {
        DoorGotoXY(kAddressColumn, next_row);
        DoorWrite(JoinNumbers("|10", {r.ConnectSeconds}, ""));
    }
    DoorWrite("|04");
    DoorGotoXY(kReceivedColumn, row);
    DoorWrite(AmountText(r.Received, binkd));
    DoorGotoXY(kSentColumn, row);
    DoorWrite(AmountText(r.Sent, binkd));
    DoorWriteLn("|14");
}

// The page prompt between two pages; false when the caller quit the listing with Q.
bool NextPage(Listing& listing) {
    DoorGotoXY(1, kFooterRow);
    WriteRuleLine();
    DoorGotoXY(1, kPromptRow);
    DoorWrite(CenterText(kPagePrompt));
    LastKey = SpinWaitKey(kSpinDelayMs);
    if (UpperKey(LastKey) == 'Q') {
        listing.file.Close();
        ShowMenu();
        return false;
    }
    DrawHeading(listing);
    return true;
}

// The next record as a connection to show; false when the file now ends before it.
bool ReadConnection(Listing& listing, HistoryRecord& connection) {
    if (listing.binkd) {
        if (!listing.file.Read(listing.binkd_bytes)) return false;
        connection = ListedSession(DecodeBinkdRecord(listing.binkd_bytes));
        return true;
    }
    if (!listing.file.Read(listing.bytes)) return false;
    connection = DecodeHistoryRecord(listing.bytes);
    return true;
}

// Lists every whole record after record 0 (every one in binkd's files, which have no
// header record); false when the caller quit at a page prompt. A record is read only once
// its page is ready, so one that a mailer purged while the page prompt waited is not
// shown; where the file now ends, the listing ends. binkd appends while the file is open:
// its size is asked again near the end, so a session that ended meanwhile is listed.
bool ListRecords(Listing& listing) {
    if (!listing.binkd && (listing.file.AtEnd() || !listing.file.Read(listing.bytes))) {
        return true;  // record 0
    }
    HistoryRecord connection;
    while (!listing.file.AtEnd()) {
        if (listing.row > kLastRecordRow && !NextPage(listing)) return false;
        if (!ReadConnection(listing, connection)) return true;
        ShowConnection(connection, listing.row, listing.binkd);
        listing.row = static_cast<uint8_t>(listing.row + 2);
    }
    return true;
}

void ShowFooterAndWait() {
    DoorGotoXY(1, kFooterRow);
    WriteRuleLine();
    PressEnter();
}

// How a paged listing ends.
enum class PagingEnd {
    Nothing,  // no connection in the file: the footer and the end prompt follow
    Quit,     // Q at a page prompt: the file is closed and the menu drawn
    Left,     // any other key on the last page: the file is closed, the menu loop draws
};

// Paging by record number, records being appended in time order. top is the record at the
// head of the page (rows 5 and 6); newest first, a page runs from top down to older records.
// The file's size is asked wherever the listing reaches its newest end, so a session a
// mailer appends meanwhile is shown there in either order.
struct Pager {
    Listing& listing;
    bool newest;
    uint64_t first;  // the first record that is a connection: record 0 of 102 bytes is not
    uint64_t top = 0;
    uint64_t shown = 0;  // connections on the page
};

// Reads record index as a connection; false when the file now ends before it.
bool ReadConnectionAt(Listing& listing, uint64_t index, HistoryRecord& connection) {
    if (listing.binkd) {
        if (!listing.file.ReadAt(index, listing.binkd_bytes)) return false;
        connection = ListedSession(DecodeBinkdRecord(listing.binkd_bytes));
        return true;
    }
    if (!listing.file.ReadAt(index, listing.bytes)) return false;
    connection = DecodeHistoryRecord(listing.bytes);
    return true;
}

// The page from top on in the listing's order; how many connections it showed.
uint64_t ShowPage(Pager& pager) {
    Listing& listing = pager.listing;
    HistoryRecord connection;
    uint64_t& shown = pager.shown;
    for (shown = 0; shown < kConnectionsPerPage; ++shown) {
        uint64_t index = pager.top;
        if (pager.newest) {
            if (pager.top < pager.first + shown) break;
            index -= shown;
        } else {
            index += shown;
        }
        if (!ReadConnectionAt(listing, index, connection)) break;
        ShowConnection(connection, listing.row, listing.binkd);
        listing.row = static_cast<uint8_t>(listing.row + 2);
    }
    return shown;
}

// The head of the listing's first page and of its last page, with the file as it is now;
// false when it holds no connection.
bool FirstTop(Pager& pager, uint64_t count, uint64_t& top) {
    if (count <= pager.first) return false;
    top = pager.newest ? count - 1 : pager.first;
    return true;
}
uint64_t LastTop(const Pager& pager, uint64_t count) {
    if (pager.newest) return std::min(count - 1, pager.first + kConnectionsPerPage - 1);
    return count - std::min(count - pager.first, kConnectionsPerPage);
}

// Whether a connection follows the page in the listing's order (count: the file now).
bool HasNextPage(const Pager& pager, uint64_t count) {
    if (pager.newest) return pager.top >= pager.first + pager.shown;
    return pager.top + pager.shown < count;
}

// D at the page prompt: the date asked for, found by a binary search; the page starts with
// the first session of that day oldest first, and with the last one newest first (the
// first on or after it in the listing's order). Where there is none, the page nearest the
// date. No date typed: the same page again.
void JumpToDate(Pager& pager, uint64_t count) {
    TypedDate typed;
    if (!AskDate(typed)) return;
    Listing& listing = pager.listing;
    uint8_t newest[kBinkdRecordSize];
    uint16_t reference_year = 0;
    if (listing.file.ReadAt(count - 1, newest)) reference_year = RecordYear(newest, listing.binkd);
    DayKey day = 0;
    if (!DateDayKey(FullYear(typed, reference_year), typed.Month, typed.Day, listing.binkd, day)) {
        return;
    }
    if (!pager.newest) {
        const uint64_t found =
            FirstRecordOnOrAfter(listing.file, listing.binkd, pager.first, count, day);
        pager.top = std::min(found, count - 1);
        return;
    }
    const uint64_t after =
        FirstRecordOnOrAfter(listing.file, listing.binkd, pager.first, count, day + 1);
    pager.top = after > pager.first ? after - 1 : pager.first;
}

// The page prompt's keys: where the next page starts; false when the key leaves the
// listing (the file is closed then, and for Q the menu drawn).
bool TurnPage(Pager& pager, uint8_t key, PagingEnd& end) {
    Listing& listing = pager.listing;
    const uint64_t count = listing.file.Count();
    if (count <= pager.first) {  // purged meanwhile
        listing.file.Close();
        end = PagingEnd::Left;
        return false;
    }
    switch (UpperKey(key)) {
        case 'Q':
            listing.file.Close();
            ShowMenu();
            end = PagingEnd::Quit;
            return false;
        case 'F':
            FirstTop(pager, count, pager.top);
            return true;
        case 'L':
            pager.top = LastTop(pager, count);
            return true;
        case 'D':
            JumpToDate(pager, count);
            return true;
        case 'P':
            if (pager.newest) {
                pager.top = std::min(pager.top + kConnectionsPerPage, count - 1);
            } else {
                pager.top -= std::min(pager.top - pager.first, kConnectionsPerPage);
            }
            return true;
        default:
            break;
    }
    if (!HasNextPage(pager, count)) {
        listing.file.Close();
        end = PagingEnd::Left;
        return false;
    }
    pager.top = pager.newest ? pager.top - pager.shown : pager.top + pager.shown;
    return true;
}

PagingEnd PageRecords(Listing& listing, bool newest) {
    Pager pager{listing, newest, listing.binkd ? 0u : 1u};
    if (!FirstTop(pager, listing.file.Count(), pager.top)) return PagingEnd::Nothing;
    for (;;) {
        if (ShowPage(pager) == 0) {
            // The file has shrunk below the page: the page at its newest end as it is now.
            const uint64_t count = listing.file.Count();
            if (count <= pager.first) return PagingEnd::Nothing;
            const uint64_t top = pager.newest ? count - 1 : LastTop(pager, count);
            if (top == pager.top) return PagingEnd::Nothing;
            pager.top = top;
            DrawHeading(listing);
            continue;
        }
        DoorGotoXY(1, kFooterRow);
        WriteRuleLine();
        DoorGotoXY(1, kPromptRow);
        const bool more = HasNextPage(pager, listing.file.Count());
        DoorWrite(CenterText(more ? kPagingPrompt : kLastPagePrompt));
        LastKey = SpinWaitKey(kSpinDelayMs);
        PagingEnd end = PagingEnd::Left;
        if (!TurnPage(pager, LastKey, end)) return end;
        DrawHeading(listing);
    }
}

}  // namespace

void WriteRuleLine() {
    DoorWrite(kRuleLineStart);
    DoorWriteLn(kRuleLineEnd);
}

void ShowTraffic(TrafficDirection direction) {
    const bool inbound = direction == TrafficDirection::Inbound;
    Listing listing;
    listing.title = inbound ? "|15InBound Mail Traffic" : "|15OutBound Mail Traffic";
    const Text& path =
        inbound ? ViewerSettings.InboundHistoryFile : ViewerSettings.OutboundHistoryFile;
    listing.binkd = BinkdHistoryLayout();
    listing.record_size = listing.binkd ? kBinkdRecordSize : kHistoryRecordSize;
    DrawHeading(listing);
    // Read-only: a mailer's history file need not be writable by the BBS's user. An empty
    // path counts as a file that cannot be opened, never as standard input.
    if (path.empty() || !listing.file.OpenRead(path, listing.record_size)) {
        if (!inbound) ShowFooterAndWait();
        return;
    }
    const ListingOrder order = ListingOrderSetting();
    if (order == ListingOrder::Unset) {
        if (!ListRecords(listing)) return;
    } else if (PageRecords(listing, order == ListingOrder::NewestFirst) != PagingEnd::Nothing) {
        return;
    }
    listing.file.Close();
    ShowFooterAndWait();
}
