#include "viewer/remote_text.h"

#include "quorbel/pipe_writer.h"
#include "quorbel/whole_number.h"

namespace {

// A control byte (00h-1Fh, 7Fh) is shown as a blank, so no sequence in these texts reaches
// a terminal. Their colour codes keep their colours; nothing in them moves the cursor.
Text ShownText(Text text) {
    constexpr uint8_t kFirstPrintable = 0x20;
    constexpr uint8_t kDelete = 0x7F;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.at(i) < kFirstPrintable || text.at(i) == kDelete) text[i] = ' ';
    }
    return text;
}

}  // namespace

void WriteRemoteText(const Text& text) {
    DoorWriteColoursOnly(ShownText(text));
}

std::size_t RemoteTextWidth(const Text& text) {
    const std::string_view bytes = text.view();
    std::size_t width = 0;
    for (std::size_t p = 0; p < bytes.size();) {
        const std::string_view code = bytes.substr(p + 1, 2);
        int32_t value = 0;
        // A colour code takes no column; "|CR" is shown as text.
        if (bytes[p] == '|' && !code.empty() && ParseWholeNumber(code, value)) {
            p += 3;
            continue;
        }
        ++width;
        ++p;
    }
    return width;
}
