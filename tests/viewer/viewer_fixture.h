// A door with a caller on the line, ANSI on, the door's window (rows 1 to 24), the viewer's
// state cleared, a scratch directory as the current directory, and a clock that keeps a copy
// of the screen at every spinner wait.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/state/door_state.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"
#include "support/fakes.h"
#include "viewer/history_record.h"
#include "viewer/traffic_listing.h"
#include "viewer/viewer_settings.h"

// The whole screen, row by row (index 0 is row 1).
struct ScreenCopy {
    std::vector<std::string> rows;
    const std::string& Row(int row) const { return rows[static_cast<std::size_t>(row - 1)]; }
};

inline ScreenCopy CopyScreen() {
    ScreenCopy copy;
    for (int row = 1; row <= kScreenRows; ++row) copy.rows.push_back(ScreenRow(row));
    return copy;
}

// Every 40 ms delay is one turn of the spinner: the screen is copied at each, and on_wait
// may hand the door a key at a chosen turn.
class SpinnerClock : public FakeClock {
  public:
    void Sleep(uint32_t ms, bool wake_on_input) override {
        FakeClock::Sleep(ms, wake_on_input);
        if (ms != 40) return;
        waits.push_back(CopyScreen());
        if (on_wait) on_wait(waits.size());
    }
    std::vector<ScreenCopy> waits;
    std::function<void(std::size_t turn)> on_wait;
};

class ViewerTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        line = RecordingFossil{};
        spinner_clock = SpinnerClock{};
        SetClock(&spinner_clock);
        DoorState.LocalMode = 0;
        DoorState.AnsiOn = 1;
        DoorState.LineCount = 1;
        DoorState.CurrentFore = 7;
        DoorState.EmuFore = 15;
        // Limit 0: a wait that finds no key at once ends the program (as the inactivity
        // stop, exit code 0), so a test that runs out of keys cannot hang.
        DoorState.IdleLimitMinutes = 0;
        ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows - 1);
        ViewerSettings = ViewerSettingsRecord{};
        LastKey = 0;
        char pattern[] = "/tmp/quorbel-viewer-XXXXXX";
        dir_ = mkdtemp(pattern);
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
        DoorTest::TearDown();
    }

    // A fresh start for the next case of a table.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Keys the caller types, in order.
    void CallerTypes(const std::string& keys) {
        line.incoming.insert(line.incoming.end(), keys.begin(), keys.end());
    }

    static void WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    // A history file: the records in order (the first is record 0), then extra bytes.
    static void WriteHistory(const std::string& name, const std::vector<HistoryRecord>& records,
                             const std::string& extra = "") {
        std::string bytes;
        for (const HistoryRecord& record : records) {
            uint8_t raw[kHistoryRecordSize];
            EncodeHistoryRecord(record, raw);
            bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
        }
        WriteFile(name, bytes + extra);
    }

    // A header record and n connections numbered 1 to n.
    static std::vector<HistoryRecord> HeaderAnd(int n) {
        std::vector<HistoryRecord> records{Header()};
        for (int i = 1; i <= n; ++i) records.push_back(Connection(i));
        return records;
    }

    static HistoryRecord Header() {
        HistoryRecord header;
        header.SystemName = "HEADER";
        return header;
    }

    // Connection n: "System n" at 2:280/n.0 on 1997-09-n, 9:5:3, n*1000 received, n*10 sent.
    static HistoryRecord Connection(int n) {
        HistoryRecord record;
        record.Year = 1997, record.Month = 9, record.Day = static_cast<uint16_t>(n);
        record.Hour = 9, record.Minute = 5, record.Second = 3;
        record.Zone = 2, record.Net = 280, record.Node = static_cast<uint16_t>(n);
        record.SystemName = Text("System " + std::to_string(n));
        record.Location = Text("Place " + std::to_string(n));
        record.ConnectSeconds = static_cast<uint16_t>(100 + n);
        record.Received = n * 1000;
        record.Sent = n * 10;
        return record;
    }

    // An 80-column row: blanks with each text placed at its 1-based column.
    static std::string Row(std::initializer_list<std::pair<int, std::string>> parts) {
        std::string row(kScreenColumns, ' ');
        for (const auto& [column, text] : parts) {
            row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
        }
        return row;
    }

    static std::size_t Count(const std::string& haystack, const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t p = haystack.find(needle); p != std::string::npos;
             p = haystack.find(needle, p + 1)) {
            ++n;
        }
        return n;
    }

    SpinnerClock spinner_clock;

  private:
    std::string dir_;
    std::filesystem::path old_dir_;
};
