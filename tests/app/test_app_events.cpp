// The events script reader and writer: accepted forms, every rejection with its line and
// reason, and the round trip through the recorder's format.
#include "app/app_events.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// The expectation is not fatal: after a failed parse the test goes on and compares whatever the
// parser left in the vector, with the parser's message already reported.
std::vector<app_event_rec> parse_ok(const std::string& text) {
    std::vector<app_event_rec> out;
    std::string error;
    EXPECT_TRUE(parse_events(text, "ev.txt", out, error)) << error;
    return out;
}

// Fields run FRAME CODE X Y KEY SHIFT. The sample mixes leading spaces, a tab, a trailing comment,
// a CRLF ending and both 0x and 0X, and repeats frames 1 and 3, since several events may share a
// frame.
TEST(AppEvents, ReadsDecimalAndHexShiftCommentsAndBlankLines) {
    const auto ev = parse_ok("# header\n\n  1 7 400 300 0 0x2000  # wheel up\r\n"
                             "1\t6 400 300 0 0\n3 4 0 0 229 3\n3 5 -5 1079 0 0X0a00\n");
    // Fatal, because the lines below index four elements.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0], (app_event_rec{1, 7, 400, 300, 0, 0x2000}));
    EXPECT_EQ(ev[1], (app_event_rec{1, 6, 400, 300, 0, 0}));
    EXPECT_EQ(ev[2], (app_event_rec{3, 4, 0, 0, 229, 3}));
    EXPECT_EQ(ev[3], (app_event_rec{3, 5, -5, 1079, 0, 0x0A00}));
}

TEST(AppEvents, ReshapesAndTheRecordedSizeLine) {
    std::vector<app_event_rec> out;
    std::string error;
    app_script_size size;
    // The size pointer is an optional last argument; the other tests leave it out.
    ASSERT_TRUE(parse_events("# FRAME CODE X Y KEY SHIFT\n# size 640x480\n1 100 800 0 0 0\n", "ev",
                             out, error, &size))
        << error;
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    ASSERT_EQ(out.size(), 1u);
    // A reshape carries its width and height in the X and Y fields, and a height of 0 is accepted.
    EXPECT_EQ(out[0], (app_event_rec{1, app_ev_reshape, 800, 0, 0, 0}));
    EXPECT_EQ(events_size_line(640, 480), "# size 640x480");
    // No size line, or one that does not read, names no size.
    for (const char* text : {"1 4 0 0 97 0\n", "# size 640\n", "# size 0x480\n", "#size\n"}) {
        // The size still holds 640x480 from the parse above, so the zeros show that the parser
        // resets it rather than leaving it alone.
        ASSERT_TRUE(parse_events(text, "ev", out, error, &size)) << error;
        EXPECT_EQ(size.width, 0) << text;
        EXPECT_EQ(size.height, 0) << text;
    }
}

TEST(AppEvents, EmptyTextHasNoEvents) {
    EXPECT_TRUE(parse_ok("").empty());
    EXPECT_TRUE(parse_ok("# nothing\n   \n").empty());
}

struct bad_case {
    const char* text;
    const char* error; // expected message, "ev.txt:LINE: REASON"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// bad_case. Without it a failing case would be printed as the raw bytes of two pointers.
void PrintTo(const bad_case& c, std::ostream* os) { *os << c.text; }

class AppEventsBad : public ::testing::TestWithParam<bad_case> {};

TEST_P(AppEventsBad, NamesFileLineAndReason) {
    std::vector<app_event_rec> out;
    std::string error;
    EXPECT_FALSE(parse_events(GetParam().text, "ev.txt", out, error));
    // The whole message is compared, so any change to the parser's wording has to be made in the
    // table below too.
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AppEventsBad,
    ::testing::Values(
        bad_case{"1 4 0 0 97\n", "ev.txt:1: expected 6 fields (FRAME CODE X Y KEY SHIFT), found 5"},
        bad_case{"1 4 0 0 97 0 7\n",
                 "ev.txt:1: expected 6 fields (FRAME CODE X Y KEY SHIFT), found more"},
        bad_case{"# ok\n0 4 0 0 97 0\n", "ev.txt:2: frame \"0\" is out of range (1 to 2147483647)"},
        bad_case{"x 4 0 0 97 0\n", "ev.txt:1: frame \"x\" is not a decimal integer"},
        bad_case{"1.5 4 0 0 97 0\n", "ev.txt:1: frame \"1.5\" is not a decimal integer"},
        bad_case{"1 2 0 0 0 0\n", "ev.txt:1: event code 2 is not one of 1, 3, 4, 5, 6, 7, 100"},
        bad_case{"1 5 99999999999 0 0 0\n",
                 "ev.txt:1: x \"99999999999\" is out of range (-2147483648 to 2147483647)"},
        bad_case{"1 4 0 0 65536 0\n", "ev.txt:1: key \"65536\" is out of range (0 to 65535)"},
        bad_case{"1 4 0 0 -1 0\n", "ev.txt:1: key \"-1\" is out of range (0 to 65535)"},
        bad_case{"1 4 0 0 1 0x10000\n", "ev.txt:1: shift \"0x10000\" is out of range (0 to 65535)"},
        bad_case{"1 4 0 0 1 0x\n",
                 "ev.txt:1: shift \"0x\" is not a decimal or 0x hexadecimal number"},
        bad_case{"1 4 0 0 1 12ab\n",
                 "ev.txt:1: shift \"12ab\" is not a decimal or 0x hexadecimal number"},
        bad_case{"1 100 9000 480 0 0\n", "ev.txt:1: width \"9000\" is out of range (0 to 8192)"},
        bad_case{"1 100 640 -1 0 0\n", "ev.txt:1: height \"-1\" is out of range (0 to 8192)"},
        bad_case{"5 4 0 0 97 0\n4 3 0 0 97 0\n",
                 "ev.txt:2: frame 4 comes after frame 5 (frames must not decrease)"}),
    [](const auto& info) { return "line" + std::to_string(info.index); });

TEST(AppEvents, FormatReadsBackToTheSameEvent) {
    // Frames must rise for the text to read back. The last event holds the extremes of the ranges;
    // its x is INT_MIN, written as a subtraction because 2147483648 alone does not fit an int.
    const std::vector<app_event_rec> events = {{1, 7, 10, 1055, 0, 0x0200},
                                               {3, 1, 0, 0, 0, 0},
                                               {2147483647, 5, -2147483647 - 1, 7, 65535, 0xFFFF}};
    std::string text = events_header() + "\n";
    for (const auto& e : events) text += format_event(e) + "\n";
    EXPECT_EQ(parse_ok(text), events);
    // The round trip cannot pin the spelling, since 0x200 would read back equally well; this fixes
    // the shift at four hex digits.
    EXPECT_EQ(format_event(events[0]), "1 7 10 1055 0 0x0200");
}

TEST(AppEvents, FileReaderNamesAMissingFile) {
    std::vector<app_event_rec> out;
    std::string error;
    EXPECT_FALSE(read_events_file("/nonexistent/ev.txt", out, error));
    // No line number here, as no line was read; the reason is the system's text for the error.
    EXPECT_EQ(error, "/nonexistent/ev.txt: No such file or directory");
}

TEST(AppEvents, FileReaderUsesThePathInLineErrors) {
    const auto path = std::filesystem::temp_directory_path() / "tessaly_test_events.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "1 4 0 0 97 0\nbad\n";
    std::vector<app_event_rec> out;
    std::string error;
    EXPECT_FALSE(read_events_file(path.string(), out, error));
    EXPECT_EQ(error, path.string() + ":2: expected 6 fields (FRAME CODE X Y KEY SHIFT), found 1");
    std::filesystem::remove(path);
}

// A file beyond the size limit (a sparse one, and the endless /dev/zero) is refused with its
// name, and nothing of it is kept; a file of exactly the limit is read.
TEST(AppEvents, FileBeyondTheSizeLimitIsRefused) {
    // The process id keeps test processes running at the same time off each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaly_test_big_events_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(path) << "1 4 0 0 97 0\n";
    std::filesystem::resize_file(path, max_events_file_bytes + 1);
    std::vector<std::string> paths{path.string()};
    // This device never ends, so the reader has to stop by counting what it reads, not by waiting
    // for the end.
    if (std::filesystem::exists("/dev/zero")) paths.push_back("/dev/zero");
    for (const std::string& p : paths) {
        // Starts with one event, so that the empty check below proves the reader cleared it.
        std::vector<app_event_rec> out{{1, 4, 0, 0, 97, 0}};
        std::string error;
        EXPECT_FALSE(read_events_file(p, out, error)) << p;
        EXPECT_EQ(error, p + ": file too large (more than 64 MiB)");
        EXPECT_TRUE(out.empty()) << p;
    }
    // At the limit: the zero bytes after the first line are one line that is not an event.
    std::filesystem::resize_file(path, max_events_file_bytes);
    std::vector<app_event_rec> out;
    std::string error;
    EXPECT_FALSE(read_events_file(path.string(), out, error));
    EXPECT_EQ(error.rfind(path.string() + ":2: ", 0), 0u) << error;
    std::filesystem::remove(path);
}

} // namespace
