// End-to-end harness: runs the real quorbel program with a pseudo-terminal as its local
// console and reads that terminal's screen through libvterm, a real terminal emulator.
//
// Rows and columns are 1-based, as on the door's screen. Every wait has a timeout; the
// destructor kills a program that is still running.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Where the program's local console is.
enum class ConsoleMode {
    // Standard input, output and error are the pty (its controlling terminal);
    // DOOR_CONSOLE is unset.
    Stdio,
    // DOOR_CONSOLE names the pty; standard input is /dev/null, standard output and error
    // go to a pipe that Output() returns. The program has no controlling terminal.
    Device,
    // No terminal at all, as under a BBS that runs doors headless: standard input is
    // /dev/null, standard output goes to a pipe that Output() returns and standard error
    // to another that Errors() returns; DOOR_CONSOLE is unset.
    Headless,
};

struct LaunchOptions {
    std::vector<std::string> args;  // after the program's name
    // Environment: the test's own, without DOOR_CONSOLE, LINES and COLUMNS, with TERM set
    // to term, then these set and those unset.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    std::string term = "xterm-256color";
    std::string working_dir;  // empty: the test's own
    // Descriptors the program inherits: {descriptor in the test, number in the program}
    // (say a socketpair end for FOSSIL_COM1=fd:N). Numbers 3 and up.
    std::vector<std::pair<int, int>> fds;
    // Standard descriptors (0, 1, 2) the program starts without (closed after its set-up).
    std::vector<int> closed;
    ConsoleMode console = ConsoleMode::Stdio;
    int rows = 25, columns = 80;
    std::string binary;  // empty: QuorbelBinary()
};

// $QUORBEL_BINARY_DIR/quorbel (set by CTest), else ./build/quorbel.
std::string QuorbelBinary();
// The history tool beside it: .../quorbel-history.
std::string HistoryToolBinary();

// A file's whole contents, byte for byte ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);

// A colour as a PC colour number (0-15); kDefaultColour when the cell has the terminal's
// own colour, kOtherColour for a colour outside the 16 (256-colour or RGB).
constexpr int kDefaultColour = -1;
constexpr int kOtherColour = -2;
struct Colours {
    int fore;
    int back;
    friend bool operator==(const Colours&, const Colours&) = default;
};

// The PC colours of a cell (1-based) of a libvterm screen.
Colours ScreenCellColours(VTermScreen* screen, int column, int row);

// A DOS text file's bytes: each line followed by CR LF, as BBS packages write them.
std::string DosLines(const std::vector<std::string>& lines);

bool SameTermios(const termios& a, const termios& b);
std::string DescribeTermios(const termios& t);

class DoorProcess {
  public:
    static constexpr int kAnyRow = 0;

    explicit DoorProcess(const LaunchOptions& options);
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Reads the terminal until text (UTF-8) appears in row (or any row), the program has
    // ended and its output is read, or the timeout passes. True when the text is there.
    bool WaitForText(int row, std::string_view text, int timeout_ms);
    // Reads the terminal until the program ends (and its output is read) or the timeout
    // passes. The exit code, 128 + the signal's number if a signal ended it, nothing on
    // timeout.
    std::optional<int> WaitForExit(int timeout_ms);
    // Reads whatever the program has written, waiting up to timeout_ms for the first byte.
    void Pump(int timeout_ms);

    // The screen as the terminal shows it.
    std::string RowText(int row);   // UTF-8, one glyph per column, blanks kept
    std::string RowCp437(int row);  // the same mapped back to code page 437 ('?': none)
    std::string ScreenText();       // every row, numbered, for failure messages
    Colours CellColours(int column, int row);
    bool CellBlinks(int column, int row);
    std::pair<int, int> CursorPosition();  // column, row
    bool CursorVisible() const { return cursor_visible_; }
    // The terminal's current drawing colours and attributes are its defaults (what a
    // program that reset them leaves behind).
    bool PenIsDefault();
    int Bells() const { return bells_; }

    // Keys typed at the terminal, as raw bytes ("\x1B[A" for Up).
    void SendKeys(std::string_view bytes);
    void Kill(int signal);
    bool Running();
    // The terminal window changes size (the program may learn of it at its next drawing).
    void Resize(int rows, int columns);
    // The terminal goes away: the pty's master side is closed (the program's reads end,
    // its session gets SIGHUP). The screen stays as it was last read.
    void HangUp();

    // The terminal stops reading what the program writes (true) or reads again (false),
    // as a sysop's terminal that hangs and comes back. Waits still see the program end.
    void PauseReading(bool paused) { paused_ = paused; }
    // The program's side of the terminal has no room left for output, and none comes
    // within a fifth of a second.
    bool TerminalFull() const;
    // Bytes that reach the terminal from elsewhere (a shell drawing over the picture).
    void TerminalReceives(std::string_view bytes);
    // The program is stopped (by SIGTSTP or SIGSTOP).
    bool Stopped() const;

    // The pty's mode before the program started, and now.
    const termios& TermiosBefore() const { return termios_before_; }
    termios TermiosNow() const;
    // Device mode: what the program wrote to standard output and error so far; headless
    // mode: standard output alone.
    const std::string& Output() const { return output_; }
    // Every byte the program wrote to the terminal so far.
    const std::string& TerminalBytes() const { return terminal_bytes_; }
    // Headless mode: what the program wrote to standard error so far.
    const std::string& Errors() const { return errors_; }

  private:
    void Start(const LaunchOptions& options);
    bool ReadAvailable();
    bool CheckExit();
    bool RowHas(int row, std::string_view text);
    friend struct VTermCallbacks;

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    int master_ = -1, slave_ = -1, output_pipe_ = -1, errors_pipe_ = -1;
    int rows_, columns_;
    termios termios_before_{};
    std::string output_;
    std::string terminal_bytes_;
    std::string errors_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    bool cursor_visible_ = true;
    bool paused_ = false;
    int bells_ = 0;
};

// The caller's end of the line: a stream socket the test types the caller's keys into and
// reads the door's bytes from, either one end of a socket pair whose other end the program
// inherits, or the connection the door makes to a TCP listener on 127.0.0.1. While it waits
// it reads the door's terminal too (SetDoor), so that a door writing to both is never held
// up by the test. Every wait has a deadline and ends early when the line is closed.
class LineCaller {
  public:
    enum class Kind {
        SocketPair,  // the program gets the door's end through HandTo
        Tcp,         // the door connects to Target(); Accept takes the call
    };
    explicit LineCaller(Kind kind = Kind::SocketPair);
    // A line that is already there (say a pty's master side), closed with the caller.
    explicit LineCaller(int fd);
    ~LineCaller();
    LineCaller(const LineCaller&) = delete;
    LineCaller& operator=(const LineCaller&) = delete;

    // Socket pair: the program inherits the door's end as descriptor number.
    void HandTo(LaunchOptions& options, int number = 3);
    // The line as FOSSIL_COMn names it: "fd:N" once handed over, else "tcp:127.0.0.1:PORT".
    std::string Target() const;
    // Socket pair: the test's own copy of the door's end (-1 once closed). Close it once the
    // program has started, unless the test plays the BBS that keeps its copy: the caller
    // sees the line close only when no copy is left.
    int DoorEnd() const { return door_end_; }
    void CloseDoorEnd();
    // TCP: waits for the door's connection and takes it. True when it came.
    bool Accept(int timeout_ms);
    // The door whose terminal is read while the caller waits; nullptr (the default): none,
    // as for a door with no terminal of its own.
    void SetDoor(DoorProcess* door) { door_ = door; }

    // Keys the caller types, as raw bytes.
    void Type(std::string_view bytes);
    // The caller hangs up.
    void Close();

    // Reads until done() holds (asked before every read), the line is closed or the time
    // is up. True when done() held.
    bool WaitUntil(const std::function<bool()>& done, int timeout_ms);
    // Until text has arrived count times in all.
    bool WaitFor(std::string_view text, int timeout_ms, int count = 1);
    // Until at least count bytes have arrived in all; what has.
    const std::string& ReadAtLeast(std::size_t count, int timeout_ms);
    // Until the door closes the line.
    void ReadToEnd(int timeout_ms);
    // Reads what is waiting now, without waiting for more.
    void Drain();

    // How often text stands in what has arrived (overlaps counted).
    int Count(std::string_view text) const;
    const std::string& Received() const { return received_; }
    // The line is closed: by the door (the read ended) or by the caller (Close).
    bool Closed() const { return closed_; }

  private:
    bool ReadSome(int wait_ms);

    int fd_ = -1, door_end_ = -1, listener_ = -1;
    int port_ = 0, number_ = -1;
    DoorProcess* door_ = nullptr;
    std::string received_;
    bool closed_ = false;
};

// A temporary directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Writes a file (name relative to the directory, folders made as needed) with exactly
    // these bytes.
    void Write(const std::string& name, std::string_view bytes) const;

  private:
    std::string path_;
};

// A remote call's files in dir: quorbel.cfg (DORINFO.DEF drop files, the histories
// inbound.his and outbound.his, date order D, the connect-time column) and DORINFO1.DEF
// for John Public of Springfield on COM1, 19200 baud, ANSI, 45 minutes.
void WriteJohnPublicCall(const TempDir& dir);

}  // namespace e2e
