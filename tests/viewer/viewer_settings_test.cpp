/*
 * Checks how the viewer's settings are read from quorbel.cfg. Each test that needs the file writes
 * it into the fixture's scratch directory, which is the current directory, then calls
 * ReadViewerSettings and looks at the global ViewerSettings or at the functions that interpret it.
 * Settings are found by line number alone, so the texts are built to put each value on its exact
 * line. Loops over several cases call Restart first, which clears ViewerSettings and gives an
 * empty directory.
 */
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

// Line 10 names the history layout: BINKD in any case, blanks around it ignored; any
// other text, or no line 10, keeps the 102-byte records.
TEST_F(ViewerSettingsTest, LineTenNamesBinkdRecordsOrNothing) {
    const struct {
        std::string line10;
        bool binkd;
    } cases[] = {
        {"BINKD\r\n", true},
        {"binkd", true},
        {" \tBinkD \t\r\n", true},
        {"BINKD\r\nFD\r\n", true},
        {"", false},
        {"\r\n", false},
        {"BINK\r\n", false},
        {"BINKD2\r\n", false},
        {"B INKD\r\n", false},
        {"FD\r\nBINKD\r\n", false},
        {"\"BINKD\"\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line 10 \"" << c.line10 << "\"");
        Restart();
        WriteFile("quorbel.cfg", kDoorLines + "\r\nin.his\r\nout.his\r\nD\r\nO\r\n" + c.line10);
        ReadViewerSettings();
        EXPECT_EQ(BinkdHistoryLayout(), c.binkd);
        EXPECT_EQ(ViewerSettings.ConnectTimeColumn, "O");
    }
}

// Line 11: words separated by blanks, any case; the last order word counts, unknown words
// are ignored, and a missing or empty line asks for nothing.
TEST_F(ViewerSettingsTest, LineElevenAsksForAnOrderAndTheStatistics) {
    const struct {
        std::string lines;  // line 10 and on
        ListingOrder order;
        bool stats;
    } cases[] = {
        {"", ListingOrder::Unset, false},
        {"\r\n", ListingOrder::Unset, false},
        {"BINKD\r\n\r\n", ListingOrder::Unset, false},
        {"\r\nNEWEST STATS\r\n", ListingOrder::NewestFirst, true},
        {"\r\n\tstats  oldest \r\n", ListingOrder::OldestFirst, true},
        {"\r\nNewest\r\n", ListingOrder::NewestFirst, false},
        {"\r\nnewest oldest\r\n", ListingOrder::OldestFirst, false},
        {"\r\nOLDEST NEWEST\r\n", ListingOrder::NewestFirst, false},
        {"\r\nNEWEST,STATS\r\n", ListingOrder::Unset, false},
        {"\r\nNEWESTSTATS NEW STAT\r\n", ListingOrder::Unset, false},
        {"\r\n\r\nNEWEST STATS\r\n", ListingOrder::Unset, false},  // line 12
        {"NEWEST STATS\r\n", ListingOrder::Unset, false},          // line 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lines 10 on \"" << c.lines << "\"");
        Restart();
        WriteFile("quorbel.cfg", kDoorLines + "\r\nin.his\r\nout.his\r\nD\r\nO\r\n" + c.lines);
        ReadViewerSettings();
        EXPECT_EQ(ListingOrderSetting(), c.order);
        EXPECT_EQ(StatisticsOffered(), c.stats);
    }
}

// SetUp has just made the scratch directory, so it holds no quorbel.cfg.
TEST_F(ViewerSettingsTest, AMissingFileIsARunTimeErrorStop) {
    EXPECT_HALT(ReadViewerSettings(), 2);
}

}  // namespace
