// Output through the Linux FOSSIL driver over a socket pair whose far end a reader thread
// drains: a listing page sent byte by byte through FossilSend, a 1 MB stream, and the cost
// of the status call that the key wait makes millions of times.
// Counters: bytes_per_write (bytes per write system call) and ns_per_byte.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/serial/fossil.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"

namespace {

// A socket pair with the door on one end (FOSSIL_COM1=fd:N) and a drain on the other.
class DrainedLine {
  public:
    DrainedLine() {
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds_);
        setenv("FOSSIL_COM1", ("fd:" + std::to_string(fds_[0])).c_str(), 1);
        DoorState.ComPort = 0;
        DoorState.BaudRate = 38400;
        ok_ = FossilInit();
        drain_ = std::thread([fd = fds_[1]] {
            char bytes[65536];
            while (read(fd, bytes, sizeof bytes) > 0) {
            }
        });
    }
    ~DrainedLine() {
        FossilDeinit();
        shutdown(fds_[0], SHUT_RDWR);
        drain_.join();
        close(fds_[0]);
        close(fds_[1]);
        unsetenv("FOSSIL_COM1");
    }
    bool ok() const { return ok_; }

  private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
    std::thread drain_;
};

// About 2 KB: a heading and eight two-line entries placed with cursor moves and colours,
// as the traffic listing draws them.
std::string ListingPage() {
    std::string page = "\x1B[2J\x1B[1;1H\x1B[1;37;44m  Outbound mail traffic  \x1B[0m\r\n";
    for (int entry = 0; entry < 8; ++entry) {
        int row = 5 + entry * 2;
        page += "\x1B[" + std::to_string(row) + ";1H\x1B[1;33m2:280/464" + std::to_string(entry) +
                "  \x1B[0;36mFidoNet Node " + std::to_string(entry) +
                ", Somewhere in the Netherlands  \x1B[1;32m" + "12-03-1996 23:1" +
                std::to_string(entry) + "\r\n";
        page += "\x1B[" + std::to_string(row + 1) +
                ";1H\x1B[0;37m   Sent 12,345 bytes  Received 6,789 bytes  CPS 1,620  "
                "Session 00:00:42  \x1B[0;35mFlags CM,XA,V34,ZYX  Files 3 of 3\x1B[0m\r\n";
    }
    page += "\x1B[21;1H\x1B[1;37m[N]ext page  [Q]uit \x1B[0m";
    return page;
}

void SendAsTheDoorDoes(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 255) {
        FossilSend(std::string_view(bytes).substr(at, 255));
    }
}

void Report(benchmark::State& state, uint64_t bytes, std::chrono::nanoseconds elapsed) {
    FossilLineStats stats = GetFossilLineStats(0);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["bytes_per_write"] =
        stats.writes ? static_cast<double>(stats.bytes_written) / static_cast<double>(stats.writes)
                     : 0.0;
    state.counters["ns_per_byte"] =
        static_cast<double>(elapsed.count()) / static_cast<double>(bytes ? bytes : 1);
}

// A page byte by byte, then the wait for the caller's key writes it out.
void BM_ListingPage(benchmark::State& state) {
    DrainedLine line;
    if (!line.ok()) return state.SkipWithError("no line");
    const std::string page = ListingPage();
    uint64_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SendAsTheDoorDoes(page);
        FossilDriverFlushPending();
        bytes += page.size();
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ListingPage);

// 1 MB in texts of 255 bytes, flushed at the end.
void BM_MegabyteStream(benchmark::State& state) {
    DrainedLine line;
    if (!line.ok()) return state.SkipWithError("no line");
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    uint64_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SendAsTheDoorDoes(block);
        FossilFlushOutput();
        bytes += block.size();
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_MegabyteStream)->Unit(benchmark::kMillisecond);

// The key wait's question "has the caller typed something?" on a quiet line.
void BM_StatusCall(benchmark::State& state) {
    DrainedLine line;
    if (!line.ok()) return state.SkipWithError("no line");
    for (auto _ : state) benchmark::DoNotOptimize(FossilCharReady());
    FossilLineStats stats = GetFossilLineStats(0);
    state.counters["line_reads"] = static_cast<double>(stats.reads);
    state.counters["calls_per_read"] = static_cast<double>(state.iterations()) /
                                       static_cast<double>(stats.reads ? stats.reads : 1);
}
BENCHMARK(BM_StatusCall);

}  // namespace

BENCHMARK_MAIN();
