// Listing a 100,000-record history file to a caller who answers every page prompt at once,
// over the Linux FOSSIL driver on a socket pair: CPU time per page (the spinner's 40 ms
// waits cost nothing here, as the clock only counts them) and the bytes per write system
// call on the caller's line. The local screen is kept in memory (no terminal drawing).
// items_per_second counts pages: CPU microseconds per page = 1e6 / items_per_second.
// Run with the line as it is (utf8:0) and with the ",utf8" line option (utf8:1), which sends
// every box-drawing byte as its three bytes of UTF-8.
//
// The CPU time is the door thread's own, user and kernel time together. The caller is a
// second thread here (another process on a real system); its CPU time is not counted, but
// the kernel work of waking it at each write is, as it is spent inside the door's write
// system calls. The counters split the door thread's time into user and kernel
// microseconds per page and give the caller's time apart.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/screen.h"
#include "viewer/history_record.h"
#include "viewer/traffic_listing.h"
#include "viewer/viewer_settings.h"

namespace {

constexpr int kRecords = 100000;                // record 0 and 99,999 connections
constexpr int kPages = (kRecords - 1 + 7) / 8;  // eight connections a page

// Time that moves only by the waits it is asked for, so that a delay costs no time.
class NoWaitClock : public Clock {
  public:
    TimeOfDay Now() override {
        uint64_t s = 12 * 3600 + now_ms_ / 1000;
        return TimeOfDay{static_cast<uint16_t>(s / 3600 % 24), static_cast<uint16_t>(s / 60 % 60),
                         static_cast<uint16_t>(s % 60), static_cast<uint16_t>(now_ms_ / 10 % 100)};
    }
    uint64_t MonotonicMs() override { return now_ms_; }
    void Sleep(uint32_t ms, bool) override { now_ms_ += ms; }

  private:
    uint64_t now_ms_ = 0;
};

std::string WriteHistoryFile() {
    const char* names[] = {"Nordlicht Mailbox", "The Byte Barn", "Prairie Wind BBS",
                           "Southern Cross Online", "Pampa Digital"};
    const char* places[] = {"Hamburg, Germany", "Norwich, England", "Regina, SK, Canada",
                            "Perth, WA, Australia", "Bahia Blanca, Argentina"};
    std::string path = std::filesystem::temp_directory_path() / "quorbel-bench-listing.his";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kRecords; ++i) {
        HistoryRecord r;
        r.Year = 1997, r.Month = 9, r.Day = static_cast<uint16_t>(1 + i % 30);
        r.Hour = static_cast<uint16_t>(i % 24), r.Minute = static_cast<uint16_t>(i % 60);
        r.Second = static_cast<uint16_t>(i * 7 % 60);
        r.Zone = static_cast<uint16_t>(1 + i % 4), r.Net = static_cast<uint16_t>(200 + i % 5000);
        r.Node = static_cast<uint16_t>(i % 1000), r.Point = 0;
        r.SystemName = names[i % 5];
        r.Location = places[i % 5];
        r.ConnectSeconds = static_cast<uint16_t>(30 + i % 600);
        r.Received = 1000 + i * 37 % 500000;
        r.Sent = 500 + i * 11 % 90000;
        uint8_t bytes[kHistoryRecordSize];
        EncodeHistoryRecord(r, bytes);
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    return path;
}

// User and kernel CPU time of the calling thread so far.
struct ThreadUsage {
    double user_us = 0, system_us = 0;
};

ThreadUsage UsageOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto us = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
    return {us(usage.ru_utime), us(usage.ru_stime)};
}

// The caller: reads everything the door sends until the line closes; notes its own CPU
// time at the end.
void DrainCaller(int fd, std::atomic<uint64_t>& received, ThreadUsage& usage) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received += static_cast<uint64_t>(n);
    }
    usage = UsageOfThisThread();
}

// A remote caller with ANSI on the given driver (nullptr: the Linux driver), a clock whose
// waits cost nothing, and the viewer set to list the benchmark's outbound history file.
void PrepareCall(NoWaitClock& clock, FossilDriver* driver) {
    SetClock(&clock);
    SetFossilDriver(driver);
    SetConsoleBackend(nullptr);
    ResetDoorState();
    ResetConsole();
    ConsoleSetWindow(1, 1, kScreenColumns, kScreenRows - 1);
    DoorState.ComPort = 0;
    DoorState.BaudRate = 38400;
    DoorState.AnsiOn = 1;
    DoorState.LocalMode = 0;
    DoorState.LineCount = 1;
    DoorState.EmuFore = 15;
    DoorState.IdleLimitMinutes = 5;
    DoorState.StatusLineOn = 1;  // refreshed at every key wait, as in a call
    DoorState.StatusNeedsFrame = 1;
    DoorState.StartHour = 12;
    DoorState.MinutesAllowed = 32000;
    DoorState.TimeCheckOn = 1;
    DoorState.LowTimeLimit = 1;
    DoorState.UserName = "Bench Caller";
    ViewerSettings.OutboundHistoryFile = Text(WriteHistoryFile());
    ViewerSettings.DateOrder = "D";
    ViewerSettings.ConnectTimeColumn = "O";
}

void BM_ListHundredThousandRecords(benchmark::State& state) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const std::string options = state.range(0) ? ",utf8" : "";
    setenv("FOSSIL_COM1", ("fd:" + std::to_string(fds[0]) + options).c_str(), 1);
    std::atomic<uint64_t> received{0};
    ThreadUsage caller_usage;
    std::thread caller(DrainCaller, fds[1], std::ref(received), std::ref(caller_usage));

    NoWaitClock clock;
    PrepareCall(clock, nullptr);
    if (!FossilInit()) {
        std::remove(ViewerSettings.OutboundHistoryFile.str().c_str());
        state.SkipWithError("FOSSIL port did not open");
        return;
    }
    const std::string keys = std::string(kPages - 1, 'N') + "\r";

    FossilLineStats before = GetFossilLineStats(0);
    const ThreadUsage door_before = UsageOfThisThread();
    for (auto _ : state) {
        state.PauseTiming();
        // The caller's answers, all there before the first prompt.
        if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            state.SkipWithError("could not queue the caller's keys");
            break;
        }
        state.ResumeTiming();
        ShowTraffic(TrafficDirection::Outbound);
    }
    FossilDriverFlushPending();
    const ThreadUsage door_after = UsageOfThisThread();
    FossilLineStats after = GetFossilLineStats(0);

    const double pages = static_cast<double>(state.iterations() * kPages);
    uint64_t writes = after.writes - before.writes;
    uint64_t bytes = after.bytes_written - before.bytes_written;
    state.SetItemsProcessed(state.iterations() * kPages);  // items: pages
    state.counters["writes_per_page"] = static_cast<double>(writes) / pages;
    state.counters["bytes_per_write"] = writes ? static_cast<double>(bytes) / writes : 0.0;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / pages;
    state.counters["reads_per_page"] = static_cast<double>(after.reads - before.reads) / pages;
    state.counters["door_user_us_per_page"] = (door_after.user_us - door_before.user_us) / pages;
    state.counters["door_kernel_us_per_page"] =
        (door_after.system_us - door_before.system_us) / pages;

    FossilDeinit();
    shutdown(fds[0], SHUT_RDWR);  // the caller sees the line close
    caller.join();
    // The caller's whole run; it does nothing but wait before the first page.
    state.counters["caller_us_per_page"] = (caller_usage.user_us + caller_usage.system_us) / pages;
    close(fds[0]);
    close(fds[1]);
    std::remove(ViewerSettings.OutboundHistoryFile.str().c_str());
    SetClock(nullptr);
}
BENCHMARK(BM_ListHundredThousandRecords)
    ->ArgName("utf8")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A line that takes every byte and always has the caller's N waiting: the CPU time of the
// listing and the door's output alone, without the Linux driver and its system calls.
class AnsweringFossil : public FossilDriver {
  public:
    void Interrupt14(FossilRegisters& regs) override {
        switch (regs.ah()) {
            case fossil_fn::kInit:
                regs.ax = fossil_fn::kSignature;
                break;
            case fossil_fn::kStatus:
                regs.ax = 0x6180;  // data ready, transmitter empty, carrier
                break;
            case fossil_fn::kReceive:
                regs.ax = 'N';
                break;
            case fossil_fn::kTransmitWait:
                ++sent;
                regs.ax = 0x6080;
                break;
            default:
                regs.ax = 0;
        }
    }
    uint64_t sent = 0;
};

void BM_ListHundredThousandRecordsNoLine(benchmark::State& state) {
    static AnsweringFossil line;
    NoWaitClock clock;
    PrepareCall(clock, &line);
    line.sent = 0;
    for (auto _ : state) ShowTraffic(TrafficDirection::Outbound);
    state.SetItemsProcessed(state.iterations() * kPages);
    state.counters["bytes_per_page"] =
        static_cast<double>(line.sent) / static_cast<double>(state.iterations() * kPages);
    std::remove(ViewerSettings.OutboundHistoryFile.str().c_str());
    SetFossilDriver(nullptr);
    SetClock(nullptr);
}
BENCHMARK(BM_ListHundredThousandRecordsNoLine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
