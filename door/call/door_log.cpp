// The door's log: the sysop's only record of calls under a BBS that runs doors headless.
#include "door/call/door_log.h"

#include <cstdio>
#include <optional>
#include <string>

#include "door/call/node_switch.h"
#include "door/call/status_line.h"
#include "door/state/door_state.h"
#include "platform/line/fossil_driver.h"
#include "platform/pc/exit_chain.h"
#include "platform/pc/log_file.h"

namespace {

// The Ctrl-Break stop's exit code.
constexpr int kBreakExitCode = 255;

// Text from outside (a drop file) in double quotes: printable ASCII as it is, a quote or
// backslash escaped, every other byte as \xNN.
std::string Quoted(const Text& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text.at(i));
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string DropFileName() {
    switch (DoorState.DropFileKind) {
        case kDropFileLocal:
            return "local log-in";
        case kDropFileDoorSys:
            return "DOOR.SYS";
        case kDropFileDorinfo:
            return "DORINFO" + std::to_string(DoorState.NodeNumber) + ".DEF";
        case kDropFileDoor32:
            return "DOOR32.SYS from " + Quoted(DoorState.BbsSoftware);
        default:
            return "none";
    }
}

std::string LineName() {
    if (DoorState.LocalMode != 0) return "local";
    return "COM" + std::to_string(DoorState.ComPort + 1) + " " +
           FossilPortLineName(DoorState.ComPort);
}

std::string EndName(uint8_t reason, int code) {
    switch (reason) {
        case kEndQuit:
            return "quit";
        case kEndHangUp:
            return "hang-up";
        case kEndSysopHangUp:
            return "sysop's hang-up";
        case kEndOutOfTime:
            return "out of time";
        case kEndInactivity:
            return "inactivity";
        case kEndFatal:
            return "fatal error";
        default:
            break;
    }
    if (code == 0) return "quit";
    if (code == kBreakExitCode) return "break";
    return "error";
}

// The node a line is for, as its text names it and as DOOR_LOG's %N names its file. Before
// the start line the last /N switch counts, also for an error that stops the start-up
// before the switches are applied (the configuration file is read first). A node the door
// refused (from a switch, a drop file or the local log-in) is named as given, and has no
// file of its own: it is no node, and its number cut to 8 bits would be another's.
struct LogNode {
    std::string name;
    std::optional<unsigned> file;
};

LogNode Node() {
    if (!DoorState.RefusedNode.empty()) return {DoorState.RefusedNode.str(), std::nullopt};
    if (DoorState.CallLogged == 0) {
        const NodeSwitch node = LastNodeSwitch();
        if (node.given && node.node != 0) return {std::to_string(node.node), node.node};
        if (node.given) return {node.shown.str(), std::nullopt};
    }
    return {std::to_string(DoorState.NodeNumber), DoorState.NodeNumber};
}

void Line(const std::string& text, bool error = false) {
    const LogNode node = Node();
    AppendLogLine(node.file, "node " + node.name + " " + text, error);
}

// The end line, for the end given.
void LogEnd(uint8_t reason, int code) {
    std::string text = "end: " + EndName(reason, code) + ", exit code " + std::to_string(code);
    if (DoorState.CallLogged != 0) {
        text += ", " + std::to_string(DoorMinutesUsed()) + " minutes used";
    }
    Line(text, code != 0);
}

}  // namespace

void DoorLogStart() {
    DoorState.CallLogged = 1;
    Line("start: caller " + Quoted(DoorState.UserName) + ", " + DropFileName() + ", line " +
         LineName());
}

void DoorLogEnd() {
    // Written ahead already, unless a modem kept the call and it ended some other way.
    if (DoorState.EndLogged != 0 && DoorState.EndReason == kEndSysopHangUp) return;
    LogEnd(DoorState.EndReason, ExitCode());
}

void DoorLogSysopHangUp() {
    LogEnd(kEndSysopHangUp, 0);  // the door's exit code after a hang-up is 0, as now
    DoorState.EndLogged = 1;
}

void DoorLogError(std::string_view message) {
    Line("error: " + std::string(message), true);
}
