#include "viewer/viewer_settings.h"

#include "viewer_fixture.h"

namespace {

using ViewerSettingsTest = ViewerTest;

const std::string kDoorLines = "Harbour Lights BBS\r\nMara Lindqvist\r\nLOCAL\r\n0\r\n";

TEST_F(ViewerSettingsTest, LinesSixToNineAreTakenUnchanged) {
    WriteFile("quorbel.cfg", kDoorLines +
                                 "O\r\n"  // line 5: read by nobody
                                 " c:\\fd\\inbound.his \r\nOUT.HIS\r\nd\r\nO \r\nY\r\nI\r\n");
    ReadViewerSettings();
    EXPECT_EQ(ViewerSettings.InboundHistoryFile, " c:\\fd\\inbound.his ");
    EXPECT_EQ(ViewerSettings.OutboundHistoryFile, "OUT.HIS");
    EXPECT_EQ(ViewerSettings.DateOrder, "d");
    EXPECT_EQ(ViewerSettings.ConnectTimeColumn, "O ");
}

TEST_F(ViewerSettingsTest, MissingLinesReadAsEmpty) {
    for (const std::string& file : {kDoorLines, kDoorLines + "\r\nin.his\r\n"}) {
        Restart();
        WriteFile("quorbel.cfg", file);
        ReadViewerSettings();
        EXPECT_EQ(ViewerSettings.InboundHistoryFile,
                  file.size() > kDoorLines.size() ? "in.his" : "");
        EXPECT_EQ(ViewerSettings.OutboundHistoryFile, "");
        EXPECT_EQ(ViewerSettings.DateOrder, "");
        EXPECT_EQ(ViewerSettings.ConnectTimeColumn, "");
    }
}

TEST_F(ViewerSettingsTest, ALongLineKeepsItsFirst255Bytes) {
    std::string long_path(300, 'p');
    WriteFile("quorbel.cfg", kDoorLines + "\n" + long_path + "\nout.his\nD\nO\n");
    ReadViewerSettings();
    EXPECT_EQ(ViewerSettings.InboundHistoryFile, long_path.substr(0, 255));
    EXPECT_EQ(ViewerSettings.OutboundHistoryFile, "out.his");
    EXPECT_EQ(ViewerSettings.ConnectTimeColumn, "O");
}

TEST_F(ViewerSettingsTest, AMissingFileIsARunTimeErrorStop) {
    EXPECT_HALT(ReadViewerSettings(), 2);
}

}  // namespace
