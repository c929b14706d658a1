// DOS-style files on a Linux file system: name mapping, text files read by lines and
// files of fixed-size records. Only opening may fail quietly; any later I/O error is a
// run-time error stop with the DOS error number.
#include "platform/pc/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/pc/exit_chain.h"

namespace {

// DOS error numbers for the run-time error stop.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosInvalidHandle = 6;
constexpr int kDosNotEnoughMemory = 8;
constexpr int kDosDiskReadError = 100;

// Ctrl-Z marks the end of a DOS text file; nothing after it is read.
constexpr int kDosEndOfFile = 0x1A;
// The most bytes a text line may run to, its end included. Past 255 bytes the rest of a
// line is passed over; a line that has not ended after this many is no text line, and
// the file counts as ending there, so that a huge file without line ends is not read
// through to its end.
constexpr long kLongestLineBytes = 65536;

int DosErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return kDosFileNotFound;
        case ENOTDIR:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kDosAccessDenied;
        case EBADF:
            return kDosInvalidHandle;
        case ENOMEM:
            return kDosNotEnoughMemory;
        default:
            return kDosDiskReadError;
    }
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals component without regard to case; of several, the
// one first in byte order, so the choice does not depend on the directory's order.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view component) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(d)) {
        std::string_view name = entry->d_name;
        if (SameIgnoringCase(name, component) && (!best || name < *best)) best = std::string(name);
    }
    closedir(d);
    return best;
}

std::string JoinPath(const std::string& base, std::string_view component) {
    if (base.empty()) return std::string(component);
    if (base.back() == '/') return base + std::string(component);
    return base + "/" + std::string(component);
}

// The Linux directory a drive letter stands for: DOOR_DRIVE_C for "C:", default "/".
std::string DriveRoot(char letter) {
    std::string variable = "DOOR_DRIVE_";
    variable += AsciiUpper(letter);
    const char* root = std::getenv(variable.c_str());
    return (root != nullptr && root[0] != '\0') ? std::string(root) : std::string("/");
}

bool IsDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (i > start) components.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return components;
}

bool IsRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode);
}

// Opens a mapped name (a Linux path) for reading. Only a regular file can be opened: a directory, a
// FIFO or a device (/dev/zero, a terminal) counts as a file that cannot be opened, so
// that reading it can neither block nor go on for ever. The name is looked at before the
// open, so that opening a device has no effect of its own; O_NONBLOCK keeps a FIFO put in
// its place meanwhile from hanging the open.
std::FILE* OpenForReading(const std::string& path) {
    if (path.empty()) return nullptr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !IsRegularFile(st)) return nullptr;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0 || !IsRegularFile(st)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) close(fd);
    return file;
}

[[noreturn]] void ReadFailed(const std::string& name) {
    int error = errno;
    RunError(DosErrorFromErrno(error), name);
}

}  // namespace

namespace {

// The start of a mapped name: a drive letter's root, "/" for a name from the root, else
// nothing (the current directory); rest is what follows it.
std::string MappedStart(std::string_view& rest) {
    if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
        std::string root = DriveRoot(rest[0]);  // names after a drive count from its root
        rest.remove_prefix(2);
        return root;
    }
    if (!rest.empty() && IsSeparator(rest[0])) return "/";
    return {};
}

}  // namespace

std::string MapDosPath(std::string_view dos_name) {
    std::string_view rest = dos_name;
    std::string path = MappedStart(rest);
    bool matching = true;  // once a component is missing, the rest is taken as given
    for (std::string_view component : SplitComponents(rest)) {
        std::string exact = JoinPath(path, component);
        if (matching && !Exists(exact)) {
            if (auto found = FindIgnoringCase(path, component)) {
                path = JoinPath(path, *found);
                continue;
            }
            matching = false;
        }
        path = std::move(exact);
    }
    return path;
}

std::string MapDosDirectory(std::string_view dos_dir) {
    std::string_view rest = dos_dir;
    std::string path = MappedStart(rest);
    for (std::string_view component : SplitComponents(rest)) path = JoinPath(path, component);
    return path;
}

std::string MapDosFileIn(std::string_view dos_dir, std::string_view name) {
    const std::string dir = MapDosDirectory(dos_dir);
    const std::string exact = JoinPath(dir, name);
    if (Exists(exact)) return exact;
    if (auto found = FindIgnoringCase(dir, name)) return JoinPath(dir, *found);
    return exact;
}

bool CreateEmptyFileIn(std::string_view dos_dir, std::string_view name) {
    const std::string path = JoinPath(MapDosDirectory(dos_dir), name);
    // Non-blocking: a FIFO in its place is not waited on.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                  0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool TextFile::Open(std::string_view dos_name) {
    Close();
    file_ = OpenForReading(MapDosPath(dos_name));
    name_ = std::string(dos_name);
    return file_ != nullptr;
}

bool TextFile::Open(std::string_view dos_dir, std::string_view name) {
    Close();
    file_ = OpenForReading(MapDosFileIn(dos_dir, name));
    name_ = std::string(dos_dir) + std::string(name);
    return file_ != nullptr;
}

Text TextFile::ReadLine() {
    Text line;
    if (file_ == nullptr) return line;
    for (long taken = 0; taken < kLongestLineBytes; ++taken) {
        int c = std::getc(file_);
        if (c == EOF) {
            if (std::ferror(file_)) ReadFailed(name_);
            return line;
        }
        if (c == kDosEndOfFile) {
            std::fseek(file_, 0, SEEK_END);  // nothing after Ctrl-Z is read
            return line;
        }
        if (c == '\n') return line;
        if (c == '\r') {
            int next = std::getc(file_);
            if (next == '\n') return line;
            if (next == EOF && std::ferror(file_)) ReadFailed(name_);
            if (next != EOF) std::ungetc(next, file_);
        }
        line.Append(static_cast<char>(c));  // past 255 bytes the rest of the line is dropped
    }
    std::fseek(file_, 0, SEEK_END);  // no line end in sight: the file ends here
    return line;
}

void TextFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool RecordFile::OpenRead(std::string_view dos_name, std::size_t record_size) {
    Close();
    if (record_size == 0) return false;
    file_ = OpenForReading(MapDosPath(dos_name));
    record_size_ = record_size;
    name_ = std::string(dos_name);
    position_ = 0;
    known_size_ = 0;
    return file_ != nullptr;
}

bool RecordFile::AtEnd() {
    if (file_ == nullptr) return true;
    // The size is asked again only when the known size says the end is near, so that a
    // listing costs no system call per record and still sees records a mailer appends.
    if (known_size_ - position_ >= static_cast<off_t>(record_size_)) return false;
    struct stat st;
    if (fstat(fileno(file_), &st) != 0) ReadFailed(name_);
    known_size_ = st.st_size;
    return known_size_ - position_ < static_cast<off_t>(record_size_);
}

std::size_t RecordFile::ReadBytesAt(off_t offset, uint8_t* bytes, std::size_t length) {
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count =
            pread(fileno(file_), bytes + got, length - got, offset + static_cast<off_t>(got));
        if (count > 0) {
            got += static_cast<std::size_t>(count);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            ReadFailed(name_);
        }
    }
    return got;
}

// Read at the record's own offset, straight from the file: a short read means the file
// now ends inside this record, and nothing is taken from a buffer filled before a purge.
bool RecordFile::Read(uint8_t* record) {
    if (file_ == nullptr) return false;
    const std::size_t got = ReadBytesAt(position_, record, record_size_);
    if (got < record_size_) {
        known_size_ = position_ + static_cast<off_t>(got);  // where the file now ends
        return false;
    }
    position_ += static_cast<off_t>(record_size_);
    return true;
}

uint64_t RecordFile::Count() {
    if (file_ == nullptr) return 0;
    struct stat st;
    if (fstat(fileno(file_), &st) != 0) ReadFailed(name_);
    return static_cast<uint64_t>(st.st_size) / record_size_;
}

bool RecordFile::ReadAt(uint64_t index, uint8_t* record) {
    return ReadRunAt(index, 1, record) == 1;
}

std::size_t RecordFile::ReadRunAt(uint64_t index, std::size_t count, uint8_t* records) {
    if (file_ == nullptr || count == 0) return 0;
    // An index past what an offset holds is past the end of any file.
    const uint64_t largest = static_cast<uint64_t>(INT64_MAX) / record_size_ - count;
    if (index > largest) return 0;
    const auto offset = static_cast<off_t>(index * record_size_);
    return ReadBytesAt(offset, records, count * record_size_) / record_size_;
}

void RecordFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}
