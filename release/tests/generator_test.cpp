// The generator's parts: the data-file reader, forms in BASIC, the checks that tie a
// data file to its DLL (on the frame's probe plug-in and a fixture data file for it) and
// the files written.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pack.h"
#include "release_tests.h"

using namespace Release;
namespace fs = std::filesystem;

namespace {

// Reads the same way as the generator does, in binary, so the CR LF endings of written files are
// compared as they are.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The complete fixture data file for the frame's probe plug-in, read from the source tree.
std::string ProbeNotes() { return ReadText(ReleaseTests::source + "/release/tests/probe_reference.txt"); }

// The probe with a data file read as if it lay among the probe's sources.
Pack ProbePack(const std::string* notes, std::vector<std::string>& problems) {
    // Problems from ParseNotes and from CheckPack go into the one vector, so every test sees both
    // kinds together.
    Pack pack;
    pack.version = "9.8.7";
    // This folder name opens each keyword path that the Output test checks.
    pack.helpFolder = "brenvik-utilities";
    pack.frameDir = ReleaseTests::source + "/frame";
    Plugin p;
    std::string error;
    // EXPECT rather than ASSERT, since a gtest ASSERT needs a function returning void. A DLL that
    // fails to load is reported and the test goes on.
    EXPECT_TRUE(ReadLibrary("FrameProbeA.dll", p.library, error)) << error;
    // The data file is placed in frame/tests, so sourceDir() is that folder, and its group files
    // and messages are looked for there as well as in the frame folder set above.
    p.notesPath = ReleaseTests::source + "/frame/tests/reference.txt";
    // A null text leaves hasNotes false, which sends CheckPack down its no-data-file branch.
    if (notes) {
        ParseNotes(*notes, "reference.txt", p.notes, problems);
        p.hasNotes = true;
    }
    pack.plugins.push_back(p);
    for (std::string& x : CheckPack(pack)) problems.push_back(x);
    return pack;
}

// Replaces only the first occurrence. A from-text missing from the fixture fails the test here and
// the text is returned unchanged, so a case that no longer fits shows up as a named failure.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Each line ends in a newline, so no problems give an empty string, and
// EXPECT_EQ(Joined(problems), "") prints every problem when it fails.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

} // namespace

// A whole data file with CR LF endings and a comment line. Each EXPECT pins how one kind of line
// is read.
TEST(Notes, ReadsEachKindOfLine) {
    const std::string text =
        "# comment\r\nlibrary BrenvikUtil_02\r\nabout Tickers.\r\n\r\ngroup ticker_table.cpp: Tickers\r\n"
        "command MAKE TICKER\r\nMakes a ticker\r\n  that ticks.\r\nerror: Ticker %d is illegal\r\n"
        "error 112: Size is negative\r\nalso BrenvikUtil_01\r\n> MAKE TICKER 1, 50\r\n>\r\n> PRINT TICKER(1)\r\n= 0\r\n"
        "~ took 12 ms\r\ncommand DELETE TICKER\r\nDeletes.\r\nnorun: it waits for ever\r\n> DELETE TICKER 1\r\n"
        "example tickers.dba: Tickers at work\r\n> PRINT 1\r\n= 1\r\n";
    Notes n;
    std::vector<std::string> problems;
    ParseNotes(text, "t.txt", n, problems);
    EXPECT_EQ(Joined(problems), "");
    EXPECT_EQ(n.library, "BrenvikUtil_02");
    EXPECT_EQ(n.about, "Tickers.");
    ASSERT_EQ(n.groups.size(), 1u);
    EXPECT_EQ(n.groups[0].file, "ticker_table.cpp");
    EXPECT_EQ(n.groups[0].title, "Tickers");
    ASSERT_EQ(n.commands.size(), 2u);
    const CommandNotes& c = n.commands[0];
    // Lines count from 1, and the comment and blank lines count too: the command line is the
    // sixth.
    EXPECT_EQ(c.line, 6);
    // A command belongs to the group above it.
    EXPECT_EQ(c.group, "ticker_table.cpp");
    // Continuation lines are joined with one blank, and their leading blanks are dropped.
    EXPECT_EQ(c.description, "Makes a ticker that ticks.");
    ASSERT_EQ(c.errors.size(), 2u);
    // "error:" gives number 0 and keeps %d in the text, while "error 112:" gives the number and
    // the text after the colon.
    EXPECT_EQ(c.errors[0].number, 0);
    EXPECT_EQ(c.errors[0].text, "Ticker %d is illegal");
    EXPECT_EQ(c.errors[1].number, 112);
    EXPECT_EQ(c.errors[1].text, "Size is negative");
    // A bare ">" is an empty program line, kept in its place.
    EXPECT_EQ(c.example.program, (std::vector<std::string>{"MAKE TICKER 1, 50", "", "PRINT TICKER(1)"}));
    // "=" lines must print exactly and "~" lines may vary. The marker and its blank are stripped,
    // and varies records which was which, index for index with output.
    EXPECT_EQ(c.example.output, (std::vector<std::string>{"0", "took 12 ms"}));
    EXPECT_EQ(c.example.varies, (std::vector<bool>{false, true}));
    EXPECT_EQ(c.example.also, std::vector<std::string>{"BrenvikUtil_01"});
    EXPECT_EQ(c.example.notRun, "");
    EXPECT_EQ(n.commands[1].example.notRun, "it waits for ever");
    EXPECT_EQ(n.commands[1].example.program, std::vector<std::string>{"DELETE TICKER 1"});
    EXPECT_EQ(n.programFile, "tickers.dba");
    EXPECT_EQ(n.programTitle, "Tickers at work");
    EXPECT_EQ(n.program.program, std::vector<std::string>{"PRINT 1"});
}

TEST(Notes, LinesItCannotTake) {
    const std::string head = "library X\ngroup a.cpp: A\ncommand A\nText.\n";
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {"about x\n", "t.txt: no \"library\" line"},
        {"library X\nlibrary Y\n", "t.txt:2: a second \"library\" line"},
        {"library X\ncommand A\n", "t.txt:2: command A before the first group"},
        {"library X\ngroup a.cpp\n", "t.txt:2: a group is \"group <source file>: <title>\""},
        {head + "command A\n", "t.txt:5: command A a second time"},
        {head + "error Ticker %d is illegal\n", "t.txt:5: an error is \"error: <message>\" or \"error <number>: <when>\""},
        {head + "error x1: bad\n", "t.txt:5: an error is"},
        {head + "error:\n", "t.txt:5: an error is"},
        {"library X\nerror: a\n", "t.txt:2: an error outside a command"},
        {head + ">PRINT 1\n", "t.txt:5: a blank must follow \">\""},
        {head + "= 1\n", "t.txt:5: output before the program"},
        {head + "> PRINT 1\n= 1\n> PRINT 2\n", "t.txt:7: a program line after the output"},
        {"library X\n> PRINT 1\n", "t.txt:2: an example line outside a command or the example program"},
        {head + "> PRINT 1\nMore text.\n", "t.txt:6: description text after the errors or the example"},
        {"library X\nStray text.\n", "t.txt:2: text outside a command: Stray text."},
        {"library X\nexample a.dba\n", "t.txt:2: the example program is \"example <file name>: <title>\""},
        {"library X\nexample a.dba: A\nexample b.dba: B\n", "t.txt:3: a second example program"},
        {"library X\nalso BrenvikUtil_01\n", "t.txt:2: \"also\" outside a command or the example program"},
        {"library X\nnorun: why\n", "t.txt:2: \"norun\" outside a command or the example program"},
        {head + "norun:\n", "t.txt:5: \"norun:\" needs the reason the example cannot run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Notes n;
        std::vector<std::string> problems;
        ParseNotes(c.text, "t.txt", n, problems);
        ASSERT_EQ(problems.size(), 1u) << Joined(problems);
        EXPECT_EQ(problems[0].compare(0, std::strlen(c.problem), c.problem), 0) << problems[0];
    }
}

// The first output line varies and the second does not. The cases expect a varying line to allow
// another run of digits where the expected line has one, but not a missing run, a split run or a
// sign. An index past the output never matches.
TEST(Notes, OutputLinesThatVary) {
    Example e;
    e.program = {"PRINT HITIMER()"};
    e.output = {"took 12 ms", "exact 12"};
    e.varies = {true, false};
    const struct {
        size_t line;
        const char* printed;
        bool matches;
    } cases[] = {
        {0, "took 12 ms", true},  {0, "took 3 ms", true},     {0, "took 123456 ms", true}, {0, "took ms", false},
        {0, "took 1 2 ms", false}, {0, "took -3 ms", false},  {1, "exact 12", true},       {1, "exact 13", false},
        {2, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OutputLineMatches(e, c.line, c.printed), c.matches) << c.line << " " << c.printed;
}

// Each entry holds the name, the type letters, the function name and the parameter names,
// separated by %. The cases expect a [ after the name to make a function whose result name shows
// the return type: S gives result$, the floating types give result#, and others give plain result.
// Where names are missing or too few, as in CALL, the parameters become Value, or Value1 and
// Value2. A 0 means no parameters.
TEST(Forms, InBasic) {
    const struct {
        const char* entry;
        const char* form;
    } cases[] = {
        {"MAKE TICKER%LLL%MakeTickerStandard%Ticker No, Time, TickCount",
         "MAKE TICKER Ticker No as integer, Time as integer, TickCount as integer"},
        {"TICKER[%LL%Ticker%Ticker No", "result = TICKER(Ticker No as integer)"},
        {"MID$[%SSLL%Mid%Source, StartPosition, Size", "result$ = MID$(Source as string, StartPosition as integer, Size as integer)"},
        {"HITIMER[%RO%HiTimerFloat", "result = HITIMER(Value as double float)"},
        {"HITIMER[%OR%X%Units", "result# = HITIMER(Units as double integer)"},
        {"CURVE X[%F%CurveX", "result# = CURVE X()"},
        {"BANK DWORD[%DLD%BankDword%Bank, Position", "result = BANK DWORD(Bank as integer, Position as dword)"},
        {"CLOSE CONSOLE%0%CloseConsole%", "CLOSE CONSOLE"},
        {"RELEASE RESERVED TICKER%L%ReleaseReservedTicker", "RELEASE RESERVED TICKER Value as integer"},
        {"CALL%LX%Call%Ptr", "CALL Value1 as integer, Value2 as any type"},
        {"!SPLIT STRING%H*SS%SplitString%Array, String, Delimiters",
         "SPLIT STRING Array as array, String as string, Delimiters as string"},
        {"PRINT CONSOLE%A%PrintConsole%Text", "PRINT CONSOLE Text as print list"},
    };
    for (const auto& c : cases) {
        StandIn::CommandEntry e;
        std::string why;
        ASSERT_TRUE(StandIn::ParseCommandEntry(c.entry, e, why)) << c.entry << ": " << why;
        EXPECT_EQ(FormSyntax(e), c.form) << c.entry;
    }
}

TEST(Forms, PageNames) {
    EXPECT_EQ(PageName("MAKE TICKER"), "make_ticker.html");
    EXPECT_EQ(PageName("MID$"), "mid_str.html");
    EXPECT_EQ(PageName("SPLIT WORD$"), "split_word_str.html");
    EXPECT_EQ(PageName("HITIMER"), "hitimer.html");
}

// The fixture is meant to be complete: any parse or check problem fails here, and the probe has 16
// commands.
TEST(Pack, CompleteDataFileHasNoProblems) {
    const std::string notes = ProbeNotes();
    std::vector<std::string> problems;
    const Pack pack = ProbePack(&notes, problems);
    EXPECT_EQ(Joined(problems), "");
    EXPECT_EQ(pack.plugins[0].library.commands.size(), 16u);
}

// With no data file exactly one problem comes back. It gives the path the data file should have,
// then lists the commands in the library's order.
TEST(Pack, NoDataFileNamesItAndEveryCommand) {
    std::vector<std::string> problems;
    ProbePack(nullptr, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "FrameProbeA.dll: no data file " + ReleaseTests::source +
                               "/frame/tests/reference.txt (release/README.md tells what it holds); its 16 commands "
                               "need a description, their errors and an example: ECHO STRING$, FAIL STRING$, LAST "
                               "MESSAGE$, TEXT LENGTH, REPORT, REPORT REPEATED, THROW AFTER REPORT, GUARDED BODY, "
                               "GUARDED DOUBLE, RAISE HOST ERROR, FIND FREE PROBE, RESERVE FREE PROBE, RELEASE "
                               "RESERVED PROBE, PROBE RESERVED, MAKE PROBE, DELETE PROBE");
}

// Each fault of a data file, made in the complete fixture.
TEST(Pack, Gaps) {
    // Some edits remove more than one line. The REPORT REPEATED case drops its whole block, so the
    // command has no notes at all. The GUARDED BODY case puts another command's name in its
    // example, so the example no longer uses its own command.
    const struct {
        const char* from;
        const char* to;
        const char* problem;
    } cases[] = {
        {"library FrameProbeA", "library FrameProbeB",
         "reference.txt: \"library FrameProbeB\" but the data file belongs to FrameProbeA"},
        {"about Commands that exercise the plug-in frame.\n", "", "reference.txt: no \"about\" line"},
        {"group probe_plugin.cpp:", "group probe.cpp:", "reference.txt: group probe.cpp: no such source file beside the data file"},
        {"command REPORT REPEATED\nReports a message of Count letters x.\n> x = REPORT REPEATED(3)\n> PRINT \"not reached\"\n"
         "= not reached\n",
         "", "reference.txt: no notes for REPORT REPEATED (a command of FrameProbeA.dll)"},
        {"command PROBE RESERVED\n1 when the number is taken.\n", "command PROBE RESERVED\n",
         "PROBE RESERVED: no description"},
        {"> PRINT PROBE RESERVED(1)\n= 0\n", "", "PROBE RESERVED: no example"},
        {"> PRINT TEXT LENGTH(\"four\")\n= 4\n", "", "reference.txt: the example program or its output is empty"},
        {"= 2.5\n", "", "GUARDED DOUBLE: the example prints nothing to show"},
        {"> PRINT GUARDED BODY(0)", "> PRINT GUARDED DOUBLE(0)", "GUARDED BODY: the example does not use the command"},
        {"error: Probe %d is illegal", "error: Probe %d is not legal",
         "MAKE PROBE: the message \"Probe %d is not legal\" is in none of the plug-in's sources"},
        {"error: Unknown exception occurred", "error: Unknown exception",
         "GUARDED BODY: the message \"Unknown exception\" is in none of the plug-in's sources"},
        {"error 1: always", "error 4711: always", "RAISE HOST ERROR: error number 4711 is in none of the plug-in's sources"},
        {"see [[ECHO STRING$]]", "see [[ECHO STRING]]", "TEXT LENGTH: links to ECHO STRING, which no plug-in of the pack has"},
        {"command DELETE PROBE\n", "command DELETE PROBE\nDeletes.\n> PRINT 1\n= 1\ncommand DELETE PROBES\n",
         "DELETE PROBES is no command of FrameProbeA.dll"},
        {"example probe.dba: The probe at work\n> PRINT TEXT LENGTH(\"four\")\n= 4\n", "",
         "reference.txt: no example program (\"example <file name>: <title>\")"},
        {"group probe_plugin.cpp: Probe commands\n", "group probe_plugin.cpp: Probe commands\ngroup probe_plugin.cpp: Again\n",
         "reference.txt: a second group for probe_plugin.cpp"},
        {"> PRINT FIND FREE PROBE()", "also BrenvikUtil_99\n> PRINT FIND FREE PROBE()",
         "FIND FREE PROBE: the example also uses BrenvikUtil_99, which is no plug-in of the pack"},
        {"> PRINT FIND FREE PROBE()", "norun: it cannot\n> PRINT FIND FREE PROBE()",
         "FIND FREE PROBE: an example that is not run shows no output"},
        {"example probe.dba: The probe at work\n", "example probe.dba: The probe at work\nnorun: it cannot\n",
         "reference.txt: the example program must run"},
    };
    const std::string notes = ProbeNotes();
    // Each case edits the complete fixture and runs the whole check. Other problems caused by the
    // same edit are allowed, since only the named one is looked for.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const std::string changed = Replaced(notes, c.from, c.to);
        std::vector<std::string> problems;
        ProbePack(&changed, problems);
        bool found = false;
        // A problem counts when its text contains the expected one, so the path and line prefix
        // need not be spelled out.
        for (const std::string& p : problems) found = found || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << "expected " << c.problem << "\nfound:\n" << Joined(problems);
    }
}

// Messages are checked against the sources as formats: "%s" in the source stands for the
// word the code fills in, and nothing else is loose.
TEST(Pack, MessagesAgainstFormats) {
    // Each message replaces one error line of the fixture, and the run must have no problems
    // exactly when found is true, so the rest of the fixture has to stay clean.
    const struct {
        const char* message;
        bool found;
    } cases[] = {
        {"Probe %d is illegal", true},
        {"Probe %d already exists", true},
        {"Probe %u already exists", false},
        {"Probe %d already exists.", false},
        {"Unknown exception occurred", true},
        {"anything at all", false},  // the probe's "%s" alone matches nothing
        {"%s", false},
        // joined from literals around the texts it names
        {"Runtime Error - %s", true},
        {"Runtime Error -%s", false},
    };
    for (const auto& c : cases) {
        // "Probe %u already exists" fails because only a %s in a source literal stands for other
        // text, and the extra full stop fails the whole-message match. "%s" is refused because
        // fewer than four characters are left once conversions are removed.
        std::string notes = Replaced(ProbeNotes(), "error: Probe %d does not exist", std::string("error: ") + c.message);
        std::vector<std::string> problems;
        ProbePack(&notes, problems);
        EXPECT_EQ(problems.empty(), c.found) << c.message << "\n" << Joined(problems);
    }
}

TEST(Output, KeywordFilePagesAndExamples) {
    const std::string notes = ProbeNotes();
    std::vector<std::string> problems;
    const Pack pack = ProbePack(&notes, problems);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The folder name carries the process id, so test runs at the same time write to different
    // folders.
    const fs::path out = fs::path(temp) / ("release-output-" + std::to_string(GetCurrentProcessId()));
    std::string error;
    // Release files go under pack and the expected outputs under checks, the two folders
    // WriteRelease takes.
    ASSERT_TRUE(WriteRelease(pack, (out / "pack").string(), (out / "checks").string(), error)) << error;

    const std::string keywords = ReadText(out / "pack" / "keywords" / "FrameProbeA.ini");
    // "[KEYWORDS]\r\n" is 12 characters, so searching for '\n' from 12 finds the end of the second
    // line, and the substring is the section line plus the first entry. That entry is DELETE
    // PROBE, not ECHO STRING$, which leads the library's list.
    EXPECT_EQ(keywords.substr(0, keywords.find('\n', 12) + 1),
              "[KEYWORDS]\r\nDELETE PROBE=brenvik-utilities\\FrameProbeA\\delete_probe.html\r\n");
    EXPECT_NE(keywords.find("\r\nECHO STRING$=brenvik-utilities\\FrameProbeA\\echo_string_str.html\r\n"), std::string::npos);
    EXPECT_NE(keywords.find("\r\nTEXT LENGTH=brenvik-utilities\\FrameProbeA\\text_length.html"), std::string::npos);
    // Sixteen commands plus the section line give 17 newlines.
    EXPECT_EQ(std::count(keywords.begin(), keywords.end(), '\n'), 17) << "the section line and one line per command";

    const std::string page = ReadText(out / "pack" / "help" / "FrameProbeA" / "text_length.html");
    EXPECT_NE(page.find("<title>TEXT LENGTH - FrameProbeA</title>"), std::string::npos);
    EXPECT_NE(page.find("<code>result = TEXT LENGTH(Text as string)</code>"), std::string::npos);
    // A [[name]] link in a description becomes a relative link to the target's page, here in the
    // same plug-in's folder.
    EXPECT_NE(page.find("see <a href=\"../FrameProbeA/echo_string_str.html\"><code>ECHO STRING$</code></a>"), std::string::npos);
    // Quotes in example code are written as &quot;.
    EXPECT_NE(page.find("<pre class=\"program\"><code>PRINT TEXT LENGTH(&quot;abc&quot;)\n</code></pre>"), std::string::npos);
    const std::string make = ReadText(out / "pack" / "help" / "FrameProbeA" / "make_probe.html");
    // Error messages are listed with the "Runtime Error - " prefix, and each conversion is wrapped
    // in <var>.
    EXPECT_NE(make.find("<li><code>Runtime Error - Probe <var>%d</var> is illegal</code></li>"), std::string::npos);

    // Example programs are written with CR LF endings, while the expected outputs under checks
    // keep \n and their = or ~ markers.
    EXPECT_EQ(ReadText(out / "pack" / "examples" / "probe.dba"), "PRINT TEXT LENGTH(\"four\")\r\n");
    EXPECT_EQ(ReadText(out / "checks" / "FrameProbeA" / "reserve_free_probe.expected"), "~ 1\n");
    EXPECT_EQ(ReadText(out / "checks" / "FrameProbeA" / "program.expected"), "= 4\n");
    const std::string readme = ReadText(out / "pack" / "README.txt");
    EXPECT_NE(readme.find("FrameProbeA.dll  (DBPro - Frame Probe, version 1.0.0.1, 16 commands)\r\n    Commands that "
                          "exercise the plug-in frame.\r\n"),
              std::string::npos);
    std::error_code ec;
    // remove_all with an error_code, so a leftover file cannot throw at the end of the test.
    fs::remove_all(out, ec);
}
