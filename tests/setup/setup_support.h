// Shared by the door set-up tests: a DoorTest that runs in its own empty directory, file
// writers and the fixture files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "platform/pc/screen.h"
#include "support/fakes.h"

// Lines joined with CR LF, each line ended, as DOS programs write them.
inline std::string DosLines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Found through the tests' folder as the build names it, not __FILE__: a compiler cache may
// build with relative paths, and the tests run in their own empty directories.
inline std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(QUORBEL_TESTS_DIR) / "setup" / "fixtures" / name;
}

// All 25 screen rows, each followed by a line end.
inline std::string ScreenText() {
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) text += ScreenRow(row) + "\n";
    return text;
}

// The row that holds text, or 0.
inline int RowWith(const std::string& text) {
    for (int row = 1; row <= kScreenRows; ++row) {
        if (ScreenRow(row).find(text) != std::string::npos) return row;
    }
    return 0;
}

// A DoorTest whose current directory is a new empty directory, removed afterwards.
class SetupTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-setup-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }

    void TearDown() override {
        std::filesystem::current_path(previous_dir_);
        std::filesystem::remove_all(dir_);
        unsetenv("DOOR_DRIVE_C");
        DoorTest::TearDown();
    }

    // Writes a file under the test directory, making its directories.
    void WriteFile(const std::string& relative, const std::string& content) {
        std::filesystem::path path = dir_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    void CopyFixture(const std::string& fixture, const std::string& relative) {
        std::filesystem::path path = dir_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(FixturePath(fixture), path,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::filesystem::path dir_;

  private:
    std::filesystem::path previous_dir_;
};
