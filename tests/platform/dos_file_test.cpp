// DOS files: name mapping with drives and mixed case, text files read by lines, record
// files, and the run-time error stop for a file that opened but cannot be read.
#include "platform/pc/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/fakes.h"

namespace {

namespace fs = std::filesystem;

class DosFileTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        char pattern[] = "/tmp/dosfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        unsetenv("DOOR_DRIVE_C");
        fs::remove_all(dir);
        DoorTest::TearDown();
    }

    std::string Make(const std::string& relative, const std::string& bytes) {
        fs::path path = fs::path(dir) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::string dir;
};

std::vector<std::string> ReadLines(const std::string& name, int count) {
    TextFile file;
    EXPECT_TRUE(file.Open(name)) << name;
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(file.ReadLine().str());
    return lines;
}

TEST_F(DosFileTest, TextLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"CR LF", "one\r\ntwo\r\n\r\nfour", {"one", "two", "", "four", "", ""}},
        {"lone LF", "a\nb\n", {"a", "b", "", ""}},
        {"mixed, lone CR kept", "a\r\nb\nc\rd\r\n", {"a", "b", "c\rd", ""}},
        {"long line", std::string(300, 'x') + "\r\nnext\n", {std::string(255, 'x'), "next", ""}},
        {"exactly 255", std::string(255, 'y') + "\nz", {std::string(255, 'y'), "z"}},
        {"Ctrl-Z ends the file", "a\r\nb\x1A\r\nc\r\n", {"a", "b", "", ""}},
        {"empty file", "", {"", ""}},
        {"code page 437 bytes", "\xC4\xB3\x01\n", {"\xC4\xB3\x01", ""}},
        {"very long line", std::string(60000, 'x') + "\nnext", {std::string(255, 'x'), "next"}},
        {"no line end in 64 KiB: the file ends there",
         std::string(70000, 'x') + "\nnext\n",
         {std::string(255, 'x'), "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Make("t.txt", c.bytes);
        EXPECT_EQ(ReadLines(path, static_cast<int>(c.lines.size())), c.lines);
    }
}

TEST_F(DosFileTest, WhatCannotBeOpened) {
    TextFile text;
    EXPECT_FALSE(text.Open(""));  // never standard input
    EXPECT_FALSE(text.Open(dir + "/missing.txt"));
    EXPECT_FALSE(text.Open(dir));  // a directory cannot be opened, as on DOS
    EXPECT_FALSE(text.IsOpen());
    EXPECT_TRUE(text.ReadLine().empty());
    RecordFile records;
    EXPECT_FALSE(records.OpenRead("", 4));
    EXPECT_FALSE(records.OpenRead(dir, 4));
    EXPECT_FALSE(records.OpenRead(Make("r.dat", "abcd"), 0));
}

// Only regular files open: a device or a FIFO could block the door or never end.
TEST_F(DosFileTest, OnlyRegularFilesOpen) {
    const std::string fifo = dir + "/idle.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // an idle writer holds it open
    ASSERT_GE(writer, 0);
    const std::string link = dir + "/zero.cfg";
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& name :
         {fifo, link, std::string("/dev/zero"), std::string("/dev/null")}) {
        TextFile text;
        EXPECT_FALSE(text.Open(name)) << name;
        RecordFile records;
        EXPECT_FALSE(records.OpenRead(name, 4)) << name;
    }
    close(writer);
    const std::string file_link = dir + "/file.cfg";
    ASSERT_EQ(symlink(Make("real.cfg", "line\r\n").c_str(), file_link.c_str()), 0);
    EXPECT_EQ(ReadLines(file_link, 1),
              std::vector<std::string>{"line"});  // a link to a file is fine
}

TEST_F(DosFileTest, NameMapping) {
    Make("BBS/Door.Sys", "x");
    Make("bbs2/DATA.TXT", "x");
    Make("bbs2/data.txt", "x");
    setenv("DOOR_DRIVE_C", dir.c_str(), 1);
    struct Case {
        std::string dos, expected;
    };
    const Case cases[] = {
        {"C:\\BBS\\DOOR.SYS", dir + "/BBS/Door.Sys"},
        {"c:\\bbs\\door.sys", dir + "/BBS/Door.Sys"},
        {"C:/bbs/door.sys", dir + "/BBS/Door.Sys"},
        {"C:\\\\bbs\\\\door.sys", dir + "/BBS/Door.Sys"},  // doubled separators
        {dir + "\\bbs\\DOOR.SYS", dir + "/BBS/Door.Sys"},  // Linux root, DOS separators
        {dir + "/bbs2/data.txt", dir + "/bbs2/data.txt"},  // an exact match wins
        {dir + "/bbs2/DATA.TXT", dir + "/bbs2/DATA.TXT"},
        {dir + "/bbs2/Data.Txt", dir + "/bbs2/DATA.TXT"},  // else the first in byte order
        {"C:\\NOPE\\Door.Sys", dir + "/NOPE/Door.Sys"},    // missing parts stay as given
        {"C:\\BBS\\NOPE\\X", dir + "/BBS/NOPE/X"},
    };
    for (const Case& c : cases) EXPECT_EQ(MapDosPath(c.dos), c.expected) << c.dos;

    unsetenv("DOOR_DRIVE_C");
    EXPECT_EQ(MapDosPath("C:\\"), "/");
    EXPECT_EQ(MapDosPath("C:\\TMP"), fs::exists("/tmp") ? "/tmp" : "/TMP");
    EXPECT_EQ(MapDosPath(""), "");
}

TEST_F(DosFileTest, RelativeNamesFollowTheCurrentDirectory) {
    Make("Node1/DORINFO1.DEF", "x");
    fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(MapDosPath("node1\\dorinfo1.def"), "Node1/DORINFO1.DEF");
    EXPECT_EQ(MapDosPath("NODE1\\..\\node1\\Dorinfo1.Def"), "Node1/../Node1/DORINFO1.DEF");
    TextFile file;
    EXPECT_TRUE(file.Open("NODE1\\DORINFO1.def"));
    fs::current_path(before);
}

TEST_F(DosFileTest, ReadsThroughAMappedName) {
    Make("BBS/DORINFO2.DEF", "FIDO BBS\r\nJOHN\r\n");
    setenv("DOOR_DRIVE_C", dir.c_str(), 1);
    EXPECT_EQ(ReadLines("C:\\bbs\\dorinfo2.def", 2),
              (std::vector<std::string>{"FIDO BBS", "JOHN"}));
}

TEST_F(DosFileTest, RecordsUntilLessThanOneWholeRecordRemains) {
    RecordFile file;
    ASSERT_TRUE(file.OpenRead(Make("h.dat", "AAAABBBBCC"), 4));
    uint8_t record[4];
    EXPECT_FALSE(file.AtEnd());
    file.Read(record);
    EXPECT_EQ(std::string(record, record + 4), "AAAA");
    EXPECT_FALSE(file.AtEnd());
    file.Read(record);
    EXPECT_EQ(std::string(record, record + 4), "BBBB");
    EXPECT_TRUE(file.AtEnd());  // two bytes left: not a whole record
    EXPECT_FALSE(file.Read(record));

    ASSERT_TRUE(file.OpenRead(Make("empty.dat", ""), 4));
    EXPECT_TRUE(file.AtEnd());
    ASSERT_TRUE(file.OpenRead(Make("one.dat", "ABCD"), 4));
    EXPECT_FALSE(file.AtEnd());
    file.Read(record);
    EXPECT_TRUE(file.AtEnd());
}

// A mailer purges or rewrites its history while it is read: each record comes from the
// file as it is then, and a file that now ends inside a record ends the reading.
TEST_F(DosFileTest, RecordsComeFromTheFileAsItIsNow) {
    RecordFile file;
    const std::string path = Make("h.dat", "AAAABBBBCCCCDDDD");
    ASSERT_TRUE(file.OpenRead(path, 4));
    uint8_t record[4];
    ASSERT_TRUE(file.Read(record));
    Make("h.dat", "AAAAXXXXYY");  // rewritten in place, shorter
    ASSERT_TRUE(file.Read(record));
    EXPECT_EQ(std::string(record, record + 4), "XXXX");
    EXPECT_FALSE(file.Read(record));  // two bytes of a record: the file ends here
    EXPECT_TRUE(file.AtEnd());
}

// Records read where they stand, in runs or one by one, each from the file as it is then;
// the sequential reading's place is not moved.
TEST_F(DosFileTest, RecordsReadAtTheirNumbers) {
    RecordFile file;
    const std::string path = Make("h.dat", "AAAABBBBCCCCDD");
    ASSERT_TRUE(file.OpenRead(path, 4));
    EXPECT_EQ(file.Count(), 3u);  // the two bytes at the end are no record
    uint8_t runs[16] = {};
    EXPECT_EQ(file.ReadRunAt(1, 4, runs), 2u);  // B and C; D is no whole record
    EXPECT_EQ(std::string(runs, runs + 8), "BBBBCCCC");
    uint8_t record[4];
    ASSERT_TRUE(file.ReadAt(2, record));
    EXPECT_EQ(std::string(record, record + 4), "CCCC");
    EXPECT_FALSE(file.ReadAt(3, record));
    EXPECT_EQ(file.ReadRunAt(UINT64_MAX - 1, 2, runs), 0u);  // past any offset
    ASSERT_TRUE(file.Read(record));
    EXPECT_EQ(std::string(record, record + 4), "AAAA");
    Make("h.dat", "AAAABBBBCCCCDDDDEEEE");  // appended
    EXPECT_EQ(file.Count(), 5u);
    ASSERT_TRUE(file.ReadAt(4, record));
    EXPECT_EQ(std::string(record, record + 4), "EEEE");
    file.Close();
    EXPECT_EQ(file.Count(), 0u);
    EXPECT_FALSE(file.ReadAt(0, record));
}

// A file that opens but cannot be read: the process's own memory file gives EIO at
// address 0, even for root (who reads files without read permission).
TEST_F(DosFileTest, ReadErrorIsARunTimeErrorStop) {
    if (access("/proc/self/mem", F_OK) != 0) GTEST_SKIP() << "no /proc";
    TextFile text;
    ASSERT_TRUE(text.Open("/proc/self/mem"));
    EXPECT_HALT(text.ReadLine(), 100);
    EXPECT_EQ(ScreenRow(1).substr(0, 18), "Runtime error 100 ");
    EXPECT_EQ(ScreenRow(2).substr(0, 15), "/proc/self/mem ");

    RecordFile records;
    ASSERT_TRUE(records.OpenRead("/proc/self/mem", 102));
    uint8_t record[102];
    EXPECT_HALT(records.Read(record), 100);
}

}  // namespace
