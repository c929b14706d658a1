// Files a door reads, named the DOS way or the Linux way: "\" is a separator, a drive
// letter ("C:") maps to the directory DOOR_DRIVE_C names (and so on; default "/"), and each
// part of a name is matched exactly first, then without regard to case.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "quorbel/export.h"
#include "quorbel/text.h"

// A text file read line by line: a line ends at CR LF or a lone LF; a line longer than
// 255 bytes keeps its first 255 and the rest of it is passed over; a line the file does
// not have reads as empty. A read error after a successful open is a run-time error stop.
class QUORBEL_DOOR_API TextFile {
  public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() { Close(); }

    bool Open(std::string_view dos_name);  // false when it cannot be opened
    // The file of that name in a directory, matched exactly first, then without regard to
    // case (DOOR.SYS, door.sys); false when it cannot be opened.
    bool Open(std::string_view dos_dir, std::string_view name);
    Text ReadLine();
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
    std::string name_;
};

// A file of fixed-size records, opened for reading only, read from start to end or at
// chosen records. The file may change while it is read (a mailer appends or purges): each
// record is read from the file as it is then, never from a buffer filled earlier.
class QUORBEL_DOOR_API RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { Close(); }

    bool OpenRead(std::string_view dos_name, std::size_t record_size);
    // True when less than one whole record remains after the current position.
    bool AtEnd();
    // Reads record_size bytes; false when the file now ends before a whole record (it
    // has shrunk since AtEnd looked). A read error is a run-time error stop.
    bool Read(uint8_t* record);
    // Whole records in the file as it is now (its size is asked).
    uint64_t Count();
    // Reads record index (from 0) at its own offset, leaving the position of Read as it
    // was; false when the file now ends before that whole record.
    bool ReadAt(uint64_t index, uint8_t* record);
    // Reads up to count records from index on into records, as one read; how many whole
    // records it got (fewer where the file now ends).
    std::size_t ReadRunAt(uint64_t index, std::size_t count, uint8_t* records);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

  private:
    // Bytes from offset on, up to length; fewer only where the file ends.
    std::size_t ReadBytesAt(off_t offset, uint8_t* bytes, std::size_t length);

    std::FILE* file_ = nullptr;
    std::size_t record_size_ = 0;
    std::string name_;
    off_t position_ = 0;    // bytes read so far
    off_t known_size_ = 0;  // the file's size when last asked
};
