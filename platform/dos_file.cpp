// STUB: to be replaced by the platform core.
#include "platform/dos_file.h"

// Leaves DOS names unchanged and opens no file: both opens return false, and AtEnd is true before
// the first Read.
std::string MapDosPath(std::string_view dos_name) { return std::string(dos_name); }
bool TextFile::Open(std::string_view) { return false; }
Text TextFile::ReadLine() { return {}; }
void TextFile::Close() {}
bool RecordFile::OpenRead(std::string_view, std::size_t) { return false; }
bool RecordFile::AtEnd() { return true; }
void RecordFile::Read(uint8_t*) {}
void RecordFile::Close() {}
