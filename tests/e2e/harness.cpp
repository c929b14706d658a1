// End-to-end harness: the program on a pseudo-terminal, the screen through libvterm.
#include "tests/e2e/harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/pc/cp437.h"
#include "platform/pc/pc_colour.h"

// Runs a program on a pseudo-terminal and plays the person at its screen and, over a socket, the
// remote caller. The DoorProcess constructor readies a libvterm emulator before it forks the
// program. After that, what the program writes is read in ReadAvailable, which feeds terminal
// bytes to the emulator and pipe bytes to strings. Nothing is read in the background: the screen
// catches up when a test calls something that reads, so the waits loop over Pump in short slices.
// LineCaller's waits pump its door as well, so that neither stream stalls the other.
extern char** environ;

namespace e2e {

namespace {

// Descriptors the child can have open; everything above 2 that it is not given is closed.
constexpr int kMaxChildFd = 1024;
// Where given descriptors are parked in the child before they move to their numbers.
constexpr int kParkingFd = 900;
// Longest single poll inside a wait. The test holds the pty's slave side open, so the program's
// exit does not wake a poll on the master; short slices let CheckExit notice it soon.
constexpr int kPumpSliceMs = 20;
// After this long SendKeys gives up and drops the bytes not yet written.
constexpr int kWriteTimeoutMs = 2000;

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Part milliseconds are
// cut, so 0.6 ms left already counts as none.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// ReadAvailable reads until a read fails, so a blocking descriptor would hang it as soon as the
// data ran out.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
// Copies made with dup2 do not inherit this flag, so the child's descriptors 0 to 2 survive the
// exec while the originals go.
void SetCloseOnExec(int fd) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Says which inherited "NAME=value" entries BuildEnvironment leaves out. The whole name up to the
// first '=' is compared, so "LINES=50" is dropped but "LINESX=50" is kept.
bool DroppedFromEnvironment(const std::string& entry, const LaunchOptions& options) {
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DOOR_CONSOLE" || name == "LINES" || name == "COLUMNS" || name == "TERM") {
        return true;
    }
    if (std::find(options.unset_env.begin(), options.unset_env.end(), name) !=
        options.unset_env.end()) {
        return true;
    }
    // BuildEnvironment appends these itself; keeping the inherited entry would leave two with the
    // same name, the old one first.
    for (const auto& [set_name, value] : options.env) {
        if (set_name == name) return true;
    }
    return false;
}

// Filters the inherited entries first and appends the new ones after, so a name in both unset_env
// and env ends up set.
std::vector<std::string> BuildEnvironment(const LaunchOptions& options, const char* pty_path) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!DroppedFromEnvironment(*entry, options)) env.emplace_back(*entry);
    }
    // With an empty term the program gets no TERM unless options.env sets one, since the inherited
    // one was dropped.
    if (!options.term.empty()) env.push_back("TERM=" + options.term);
    if (options.console == ConsoleMode::Device)
        env.push_back(std::string("DOOR_CONSOLE=") + pty_path);
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
    return env;
}

// The pointers lead into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged. execve finds the end of the list by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
void MoveGivenFds(const std::vector<std::pair<int, int>>& fds) {
    // Two passes, because one descriptor's target may be another's source. With {5, 3} and {3, 4},
    // moving 5 to 3 directly would overwrite 3 before it had been copied to 4; here they wait at
    // 900 and 901 first.
    for (size_t i = 0; i < fds.size(); ++i) {
        dup2(fds[i].first, kParkingFd + static_cast<int>(i));
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        dup2(kParkingFd + static_cast<int>(i), fds[i].second);
        close(kParkingFd + static_cast<int>(i));
    }
    // This also closes the child's originals of the pty and pipes. A number that is not open just
    // makes close fail, which does no harm.
    for (int fd = 3; fd < kMaxChildFd; ++fd) {
        bool given = false;
        for (const auto& pair : fds) given = given || pair.second == fd;
        if (!given) close(fd);
    }
}

// Splits a palette index into a base colour (low three bits) and a bright bit. Index 12 gives base
// 4 plus bright; index 4 as a bold foreground gives the same number, while as a background it
// stays dark.
int PcColour(const VTermColor& colour, bool bold, bool foreground) {
    // Tested first because a default colour in libvterm also carries an indexed or RGB value,
    // which would otherwise be taken for a chosen colour.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return kDefaultColour;
    }
    // The index may be read only after the type test, as it shares a union with the RGB values.
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16) return kOtherColour;
    const int index = colour.indexed.idx;
    const bool bright = index >= 8 || (foreground && bold);
    return SwapRedBlue(static_cast<uint8_t>(index & 7)) | (bright ? 8 : 0);
}

}  // namespace

// libvterm's callbacks, with the DoorProcess as user data.
struct VTermCallbacks {
    // The emulator's answers to queries, such as a cursor position report, go back to the program
    // as if typed. This runs inside vterm_input_write. After HangUp there is no master, and the
    // answer is dropped.
    static void Output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<DoorProcess*>(user);
        if (self->master_ >= 0) {
            [[maybe_unused]] ssize_t ignored = write(self->master_, bytes, length);
        }
    }
    static int Bell(void* user) {
        ++static_cast<DoorProcess*>(user)->bells_;
        return 1;
    }
    // Other properties are accepted and ignored; cursor visibility is kept here because
    // CursorVisible reports it from the field.
    static int TermProp(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<DoorProcess*>(user)->cursor_visible_ = value->boolean != 0;
        }
        return 1;
    }
};

namespace {
// The entries go by position in libvterm's order: damage, moverect, movecursor, settermprop, bell,
// resize and the two scrollback calls. Drawing needs no callback, since cells are looked up on
// demand. libvterm keeps the pointer, so the table must have static lifetime.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, VTermCallbacks::TermProp, VTermCallbacks::Bell,
    nullptr, nullptr, nullptr,
};
}  // namespace

// A variable that is set but empty counts as unset; otherwise the path would become "/quorbel".
std::string QuorbelBinary() {
    const char* dir = std::getenv("QUORBEL_BINARY_DIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : "./build") + "/quorbel";
}

std::string HistoryToolBinary() {
    return QuorbelBinary() + "-history";
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string DosLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Compares field by field, as a memcmp of the whole structure would also compare any padding.
bool SameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeTermios(const termios& t) {
    char text[160];
    std::snprintf(text, sizeof text, "iflag %06o oflag %06o cflag %06o lflag %06o VMIN %d VTIME %d",
                  t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]);
    return text;
}

DoorProcess::DoorProcess(const LaunchOptions& options)
    : rows_(options.rows), columns_(options.columns) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, VTermCallbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    // With the alternate screen emulated, a program that used it would lose its picture
    // at the end, as on a real terminal.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // A hard reset, done after the callbacks are registered so that the properties it sets reach
    // TermProp.
    vterm_screen_reset(screen_, 1);
    Start(options);
}

// Everything that allocates memory is built before the fork, so the child has little left to do
// but rearrange descriptors and exec.
void DoorProcess::Start(const LaunchOptions& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    char pty_path[256] = {};
    // Passing the size here means the program finds the right dimensions at its very first query.
    if (openpty(&master_, &slave_, pty_path, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    SetCloseOnExec(master_);
    // The test keeps its own slave descriptor for the object's whole life: Resize, TerminalFull
    // and TermiosNow work through it, even after the program has ended.
    SetCloseOnExec(slave_);
    SetNonBlocking(master_);
    // Taken before the fork, so it cannot contain a change made by the program.
    tcgetattr(slave_, &termios_before_);

    int pipe_fds[2] = {-1, -1};
    int errors_fds[2] = {-1, -1};
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Stdio needs no pipe, Device one for both output and errors, Headless a second one for
    // errors.
    if (options.console != ConsoleMode::Stdio && pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.console == ConsoleMode::Headless && pipe2(errors_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args{options.binary.empty() ? QuorbelBinary() : options.binary};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = BuildEnvironment(options, pty_path);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    pid_ = fork();
    if (pid_ == 0) {
        // Only a session leader without a terminal can take the pty as its controlling terminal
        // below. In the other modes the new session leaves the program with none.
        setsid();
        if (options.console == ConsoleMode::Stdio) {
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
        } else {
            dup2(null_fd, 0);
            dup2(pipe_fds[1], 1);
            // Without an errors pipe (Device) standard error joins standard output in the same
            // pipe.
            dup2(errors_fds[1] >= 0 ? errors_fds[1] : pipe_fds[1], 2);
        }
        // Must follow the dup2 calls above, because it closes the pty and pipe descriptors they
        // copy from.
        MoveGivenFds(options.fds);
        // Done after 0 to 2 are wired up, since an earlier close would be undone by the dup2
        // calls.
        for (const int fd : options.closed) close(fd);
        // The directory changes before execve, so a relative program path is looked up from
        // working_dir. A failure shows up in WaitForExit as 126, and a failed exec as 127. _exit
        // keeps the child from running the test's exit handlers or flushing its copied buffers.
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
        // A signal mask survives exec, so signals blocked in the test would otherwise stay blocked
        // in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(null_fd);
    // While the test held a write end, the pipe could not reach its end when the program closed
    // its own.
    if (pipe_fds[1] >= 0) close(pipe_fds[1]);
    if (errors_fds[1] >= 0) close(errors_fds[1]);
    output_pipe_ = pipe_fds[0];
    if (output_pipe_ >= 0) SetNonBlocking(output_pipe_);
    errors_pipe_ = errors_fds[0];
    if (errors_pipe_ >= 0) SetNonBlocking(errors_pipe_);
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

DoorProcess::~DoorProcess() {
    if (pid_ > 0 && !CheckExit()) {
        // SIGKILL also ends a stopped program; the blocking waitpid then reaps it so that no
        // zombie remains.
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    for (int fd : {master_, slave_, output_pipe_, errors_pipe_}) {
        if (fd >= 0) close(fd);
    }
    // Cleared before the emulator is freed, so that Output cannot write to a closed descriptor.
    master_ = -1;
    vterm_free(vt_);
}

// Polls without blocking and remembers the result. Once waitpid has reaped the child its number
// may be reused, so it must not be waited for or signalled again.
bool DoorProcess::CheckExit() {
    if (exited_ || pid_ <= 0) return exited_;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
}

bool DoorProcess::Running() {
    return !CheckExit();
}

// Reads everything the pty and the output pipe hold now. True when anything came.
bool DoorProcess::ReadAvailable() {
    bool any = false;
    char buffer[4096];
    // Pausing affects the terminal alone; the pipes below are still read. A count of 0 or less
    // covers empty, ended and failed alike.
    while (master_ >= 0 && !paused_) {
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) break;
        vterm_input_write(vt_, buffer, static_cast<size_t>(count));
        terminal_bytes_.append(buffer, static_cast<size_t>(count));
        any = true;
    }
    while (output_pipe_ >= 0) {
        const ssize_t count = read(output_pipe_, buffer, sizeof buffer);
        if (count <= 0) break;
        output_.append(buffer, static_cast<size_t>(count));
        any = true;
    }
    while (errors_pipe_ >= 0) {
        const ssize_t count = read(errors_pipe_, buffer, sizeof buffer);
        if (count <= 0) break;
        errors_.append(buffer, static_cast<size_t>(count));
        any = true;
    }
    return any;
}

// poll skips negative descriptors, so a paused or hung-up terminal and an absent pipe need no
// special case.
void DoorProcess::Pump(int timeout_ms) {
    pollfd fds[3] = {
        {paused_ ? -1 : master_, POLLIN, 0}, {output_pipe_, POLLIN, 0}, {errors_pipe_, POLLIN, 0}};
    poll(fds, 3, timeout_ms);
    ReadAvailable();
}

// Rows are searched one at a time, so text that wraps on to the next row is not found.
bool DoorProcess::RowHas(int row, std::string_view text) {
    if (row != kAnyRow) return RowText(row).find(text) != std::string::npos;
    for (int r = 1; r <= rows_; ++r) {
        if (RowText(r).find(text) != std::string::npos) return true;
    }
    return false;
}

bool DoorProcess::WaitForText(int row, std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Reading before the first check lets a timeout of 0 test what is already there.
        ReadAvailable();
        if (RowHas(row, text)) return true;
        if (CheckExit()) {
            Pump(kPumpSliceMs);  // the last of its output
            return RowHas(row, text);
        }
        if (MsLeft(deadline) == 0) return false;
        Pump(std::min(MsLeft(deadline), kPumpSliceMs));
    }
}

std::optional<int> DoorProcess::WaitForExit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Pumping while waiting matters: a program blocked on a full terminal would not reach its
    // exit.
    while (!CheckExit()) {
        if (MsLeft(deadline) == 0) return std::nullopt;
        Pump(std::min(MsLeft(deadline), kPumpSliceMs));
    }
    Pump(kPumpSliceMs);
    while (ReadAvailable()) {
    }
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // The shell's convention: SIGKILL, number 9, gives 137.
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return std::nullopt;
}

std::string DoorProcess::RowText(int row) {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        // A cell nothing was written to holds 0 and becomes a blank, which keeps the columns
        // aligned.
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        // A cell can hold a base character followed by combining marks.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            AppendUtf8(text, cell.chars[i]);
        }
    }
    return text;
}

// One byte per column, so the glyph of column c stands at index c - 1, which RowText's UTF-8 does
// not promise. Combining marks are left out.
std::string DoorProcess::RowCp437(int row) {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
        const int byte = cell.chars[0] == 0 ? ' ' : UnicodeToCp437(cell.chars[0]);
        text += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return text;
}

// The bars at both ends make trailing blanks visible.
std::string DoorProcess::ScreenText() {
    std::ostringstream out;
    for (int row = 1; row <= rows_; ++row) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", row);
        out << number << RowText(row) << "|\n";
    }
    return out.str();
}

// Takes column before row, while VTermPos takes row before column and counts from 0. Bold is
// passed as false for the background, as it brightens the foreground alone.
Colours ScreenCellColours(VTermScreen* screen, int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return Colours{PcColour(cell.fg, cell.attrs.bold, true), PcColour(cell.bg, false, false)};
}

Colours DoorProcess::CellColours(int column, int row) {
    return ScreenCellColours(screen_, column, row);
}

bool DoorProcess::CellBlinks(int column, int row) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.attrs.blink != 0;
}

std::pair<int, int> DoorProcess::CursorPosition() {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
}

// Looks at bold, blink, reverse and the two colours; other attributes, such as underline, do not
// affect the answer.
bool DoorProcess::PenIsDefault() {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue value{};
    bool is_default = true;
    for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
        vterm_state_get_penattr(state, attr, &value);
        is_default = is_default && value.boolean == 0;
    }
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    is_default = is_default && VTERM_COLOR_IS_DEFAULT_FG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    return is_default && VTERM_COLOR_IS_DEFAULT_BG(&value.color);
}

// The master does not block, so a write may take part of the bytes or none; the loop goes on with
// the rest.
void DoorProcess::SendKeys(std::string_view bytes) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (master_ >= 0 && !bytes.empty() && MsLeft(deadline) > 0) {
        const ssize_t written = write(master_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
        } else {
            Pump(kPumpSliceMs);  // the program may be waiting for us to read its output
        }
    }
}

void DoorProcess::Kill(int signal) {
    // Checking first keeps the signal from going to a process number that has already been reaped.
    if (!CheckExit()) kill(pid_, signal);
}

void DoorProcess::Resize(int rows, int columns) {
    // Output already written was meant for the old size, so it is drawn before the emulator
    // changes.
    ReadAvailable();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(slave_, TIOCSWINSZ, &size);
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
}

void DoorProcess::HangUp() {
    // What is still unread would be lost with the master.
    ReadAvailable();
    if (master_ >= 0) close(master_);
    master_ = -1;
}

// The kernel moves a pty's output on to the reading side in the background, so room can
// appear a moment after a write found none: full means no room comes for a while.
bool DoorProcess::TerminalFull() const {
    constexpr int kSettleMs = 200;
    pollfd p{slave_, POLLOUT, 0};
    return poll(&p, 1, kSettleMs) == 0;
}

// Changes the emulated screen without adding to TerminalBytes, which holds the program's own
// output.
void DoorProcess::TerminalReceives(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

bool DoorProcess::Stopped() const {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (stat == nullptr) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The last ')' is sought because the name may itself contain spaces and brackets.
    const char* end_of_name = read ? std::strrchr(line, ')') : nullptr;  // "pid (name) S ..."
    return end_of_name != nullptr && end_of_name[1] == ' ' && end_of_name[2] == 'T';
}

termios DoorProcess::TermiosNow() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

// Both kinds are close-on-exec, so the program gets a descriptor only through HandTo. For TCP the
// port is left at 0: the kernel picks a free one, and getsockname reads it back for Target.
LineCaller::LineCaller(Kind kind) {
    if (kind == Kind::SocketPair) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        fd_ = sv[0];
        door_end_ = sv[1];
        return;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("no listener on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LineCaller::LineCaller(int fd) : fd_(fd) {}

LineCaller::~LineCaller() {
    for (int fd : {fd_, door_end_, listener_}) {
        if (fd >= 0) close(fd);
    }
}

// Call this before the DoorProcess is constructed, as the descriptors are handed over at launch.
// The test's own copy stays open until CloseDoorEnd or the destructor.
void LineCaller::HandTo(LaunchOptions& options, int number) {
    options.fds.push_back({door_end_, number});
    number_ = number;
}

std::string LineCaller::Target() const {
    if (number_ >= 0) return "fd:" + std::to_string(number_);
    return "tcp:127.0.0.1:" + std::to_string(port_);
}

void LineCaller::CloseDoorEnd() {
    if (door_end_ >= 0) close(door_end_);
    door_end_ = -1;
}

// Reads the door's terminal between slices, so a door that draws before it connects is not held
// up. The listener is closed after the first connection, so one object takes one call.
bool LineCaller::Accept(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd p{listener_, POLLIN, 0};
    while (poll(&p, 1, std::min(MsLeft(deadline), kPumpSliceMs)) == 0) {
        if (door_ != nullptr) door_->Pump(0);
        if (MsLeft(deadline) == 0) return false;
    }
    fd_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener_);
    listener_ = -1;
    return fd_ >= 0;
}

void LineCaller::Type(std::string_view bytes) {
    // A failed ASSERT returns from this method alone; the calling test is marked failed but runs
    // on.
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()))
        << "the caller's keys did not all go out";
}

void LineCaller::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = true;
}

// Reads what arrives within wait_ms, then what the door's terminal holds. True when the
// line brought bytes.
bool LineCaller::ReadSome(int wait_ms) {
    bool got = false;
    // After the line closes, poll gets -1 and merely waits out wait_ms.
    pollfd p{closed_ ? -1 : fd_, POLLIN, 0};
    // One read for each successful poll, because the socket is blocking and a second read could
    // hang.
    if (poll(&p, 1, wait_ms) > 0) {
        char buffer[65536];
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        if (count <= 0) {
            closed_ = true;
        } else {
            received_.append(buffer, static_cast<size_t>(count));
            got = true;
        }
    }
    if (door_ != nullptr) door_->Pump(0);
    return got;
}

bool LineCaller::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Asked before closed_ is looked at, so bytes that arrived just before the line closed
        // still count.
        if (done()) return true;
        if (closed_ || MsLeft(deadline) == 0) return false;
        ReadSome(std::min(MsLeft(deadline), kPumpSliceMs));
    }
}

bool LineCaller::WaitFor(std::string_view text, int timeout_ms, int count) {
    return WaitUntil([&] { return Count(text) >= count; }, timeout_ms);
}

// On a timeout or a closed line the result may be shorter than count. It refers to the live
// buffer, which later reads extend.
const std::string& LineCaller::ReadAtLeast(std::size_t count, int timeout_ms) {
    WaitUntil([&] { return received_.size() >= count; }, timeout_ms);
    return received_;
}

void LineCaller::ReadToEnd(int timeout_ms) {
    // The condition is never true, so the wait ends on a closed line or on the timeout; Closed()
    // tells which.
    WaitUntil([] { return false; }, timeout_ms);
}

void LineCaller::Drain() {
    while (!closed_ && ReadSome(0)) {
    }
}

int LineCaller::Count(std::string_view text) const {
    int count = 0;
    for (auto at = received_.find(text); at != std::string::npos;
         at = received_.find(text, at + 1)) {
        ++count;
    }
    return count;
}

TempDir::TempDir() {
    std::string pattern = "/tmp/quorbel-e2e-XXXXXX";
    // mkdtemp writes the real name over the six X's, so the path is taken afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

namespace {
void RemoveTree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat info {};
            // lstat does not follow links, so a symbolic link to a directory is itself unlinked
            // and the contents it points to stay.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                RemoveTree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}
}  // namespace

TempDir::~TempDir() {
    RemoveTree(path_);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
    // For "a/b/c.txt" this makes "a", then "a/b". A folder that already exists is no error; a
    // folder that could not be made shows up when fopen fails.
    for (auto slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        mkdir((path_ + "/" + name.substr(0, slash)).c_str(), 0755);
    }
    FILE* file = std::fopen((path_ + "/" + name).c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + name);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void WriteJohnPublicCall(const TempDir& dir) {
    // DosLines turns the empty entry into a bare CR LF, which keeps the lines after it in their
    // places.
    dir.Write("quorbel.cfg", DosLines({"Quorbel Test BBS", "Sam Sysop", "DORINFO.DEF", "0", "",
                                       "inbound.his", "outbound.his", "D", "O"}));
    dir.Write("DORINFO1.DEF",
              DosLines({"QUORBEL TEST BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "John",
                        "Public", "SPRINGFIELD", "1", "110", "45", "-1"}));
}

}  // namespace e2e
