// quorbel-history: writes a mailer history file from its text form and prints an existing
// file in that form (see viewer/history_text.h for the form).
//
//   quorbel-history write OUT.his [IN.txt]   (reads standard input without IN.txt)
//   quorbel-history print IN.his             (a regular file, or - for standard input)
//
// Exit codes: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "viewer/history_record.h"
#include "viewer/history_text.h"

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

using RecordBytes = std::vector<uint8_t>;

int Usage() {
    std::cerr << "usage: quorbel-history write OUT.his [IN.txt]   write a history file from "
                 "text (standard input without IN.txt)\n"
                 "       quorbel-history print IN.his             print a history file as text "
                 "(- for standard input)\n";
    return kExitUsage;
}

int Fail(const std::string& message) {
    std::cerr << "quorbel-history: " << message << "\n";
    return kExitBadInput;
}

// Parses every record line; reports each bad line with its number. False on any error.
bool ParseAll(std::istream& in, const std::string& source, RecordBytes& out) {
    bool ok = true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsHistoryTextComment(line)) continue;
        HistoryRecord record;
        std::string error;
        if (!ParseHistoryLine(line, record, error)) {
            std::cerr << source << ":" << number << ": " << error << "\n";
            ok = false;
            continue;
        }
        uint8_t bytes[kHistoryRecordSize];
        EncodeHistoryRecord(record, bytes);
        out.insert(out.end(), std::begin(bytes), std::end(bytes));
    }
    if (in.bad()) {
        std::cerr << source << ": read error\n";
        return false;
    }
    return ok;
}

// Writes the whole file under a temporary name beside it, then renames it into place, so
// that a failure leaves any earlier file as it was.
int WriteFileAtomically(const std::string& path, const RecordBytes& bytes) {
    std::string temp = path + ".tmpXXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return Fail("cannot create " + temp + ": " + std::strerror(errno));
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool ok = done == bytes.size() && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        std::remove(temp.c_str());
        return Fail("cannot write " + path + ": " + std::strerror(error));
    }
    return 0;
}

int WriteCommand(const std::string& out_path, const char* in_path) {
    RecordBytes bytes;
    bool ok;
    if (in_path == nullptr) {
        ok = ParseAll(std::cin, "<stdin>", bytes);
    } else {
        std::ifstream in(in_path, std::ios::binary);
        if (!in) return Fail(std::string("cannot open ") + in_path + ": " + std::strerror(errno));
        ok = ParseAll(in, in_path, bytes);
    }
    if (!ok) return Fail("bad input; " + out_path + " was not written");
    return WriteFileAtomically(out_path, bytes);
}

// Notes a text whose length byte says more than its field holds.
void NoteLongLength(const uint8_t* bytes, std::size_t offset, std::size_t capacity,
                    const char* field, std::size_t number) {
    if (bytes[offset] <= capacity) return;
    std::cout << "# record " << number << ": " << field << " length byte "
              << unsigned{bytes[offset]} << " is above " << capacity << "; shown as " << capacity
              << " bytes\n";
}

// Opens a history file to print: "-" is standard input; any other name must be a regular
// file. A FIFO or a device (say /dev/zero) is refused: it may never end or never send
// anything, and opening it without O_NONBLOCK could wait for a writer for ever. -1 after
// reporting why.
int OpenForPrinting(const std::string& path) {
    if (path == "-") return STDIN_FILENO;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail("cannot open " + path + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail(path + " is not a regular file (use - for standard input)");
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Fills one record from fd; the bytes read (less than a record only at the end of the
// input), or -1 on a read error.
ssize_t ReadRecord(int fd, uint8_t (&bytes)[kHistoryRecordSize]) {
    std::size_t got = 0;
    while (got < kHistoryRecordSize) {
        const ssize_t count = read(fd, bytes + got, kHistoryRecordSize - got);
        if (count == 0) break;
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        got += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(got);
}

// Prints one record at a time as it is read, so that memory stays bounded whatever the
// input's size; the count of records closes the listing.
int PrintCommand(const std::string& path) {
    const int fd = OpenForPrinting(path);
    if (fd < 0) return kExitBadInput;
    std::cout << "# " << path << ": records of " << kHistoryRecordSize
              << " bytes. The first record line is record 0, the file's header, which the "
                 "viewer passes over.\n";
    std::size_t count = 0;
    uint8_t bytes[kHistoryRecordSize];
    ssize_t got = 0;
    while ((got = ReadRecord(fd, bytes)) == static_cast<ssize_t>(kHistoryRecordSize)) {
        if (count == 1) std::cout << "# the connections, from record 1\n";
        NoteLongLength(bytes, 20, kSystemNameCapacity, "name", count);
        NoteLongLength(bytes, 51, kLocationCapacity, "loc", count);
        std::cout << FormatHistoryLine(DecodeHistoryRecord(bytes)) << "\n";
        ++count;
    }
    const int error = errno;
    if (fd != STDIN_FILENO) close(fd);
    if (got < 0) return Fail("cannot read " + path + ": " + std::strerror(error));
    if (got > 0) {
        std::cout << "# " << got << " bytes at the end (less than one record) are left out\n";
    }
    std::cout << "# " << count << " records\n";
    std::cout.flush();
    return std::cout ? 0 : Fail("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    if (command == "write" && (argc == 3 || argc == 4)) {
        return WriteCommand(argv[2], argc == 4 ? argv[3] : nullptr);
    }
    if (command == "print" && argc == 3) return PrintCommand(argv[2]);
    return Usage();
}
