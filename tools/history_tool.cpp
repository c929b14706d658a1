// quorbel-history: writes a mailer history file from its text form and prints an existing
// file in that form (see viewer/history_text.h for the form).
//
//   quorbel-history write OUT.his [IN.txt]   (reads standard input without IN.txt)
//   quorbel-history print IN.his
//
// Exit codes: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.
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
                 "       quorbel-history print IN.his             print a history file as text\n";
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

int PrintCommand(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot open " + path + ": " + std::strerror(errno));
    RecordBytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail("cannot read " + path);
    std::size_t count = all.size() / kHistoryRecordSize;
    std::cout << "# " << path << ": " << count << " records of " << kHistoryRecordSize
              << " bytes. The first record line is record 0, the file's header, which the "
                 "viewer passes over.\n";
    for (std::size_t n = 0; n < count; ++n) {
        uint8_t bytes[kHistoryRecordSize];
        std::memcpy(bytes, all.data() + n * kHistoryRecordSize, kHistoryRecordSize);
        if (n == 1) std::cout << "# the connections, from record 1\n";
        NoteLongLength(bytes, 20, kSystemNameCapacity, "name", n);
        NoteLongLength(bytes, 51, kLocationCapacity, "loc", n);
        std::cout << FormatHistoryLine(DecodeHistoryRecord(bytes)) << "\n";
    }
    if (std::size_t rest = all.size() % kHistoryRecordSize; rest != 0) {
        std::cout << "# " << rest << " bytes at the end (less than one record) are left out\n";
    }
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
