// The release as a user unpacks it into the runtime's folder, checked against the DLLs
// it holds: every command-table entry has a keyword line and a page, nothing names a
// command that no DLL has, every command is described with an example, and every link
// of the reference resolves.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "host_runtime.h"
#include "release_tests.h"

namespace fs = std::filesystem;

namespace {

// One plug-in library of the release, read as data: its file stem, its version-resource texts and
// its command-table entries.
struct Dll {
    std::string stem, description, version;
    std::vector<StandIn::CommandEntry> entries;
    std::map<std::string, size_t> forms;  // command name without "!" -> its entries
};

// A missing or unreadable file comes back as an empty string, so callers see "no content" and fail
// on that rather than stop.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Unescaped(std::string s) {
    // &amp; is replaced last, so an escaped entity such as "&amp;lt;" comes out as the text "&lt;"
    // and not as "<".
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
        for (size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, std::strlen(entity), c);
    return s;
}

std::string Escaped(const std::string& s) {
    std::string out;
    // & is escaped per character, so the result is never escaped twice; the result is compared
    // against the page text as written, where a description's "&" appears as "&amp;".
    for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

// Returns "" when there is no version resource, it cannot be read, or the key is missing from the
// one StringFileInfo block this queries.
std::string VersionValue(const std::string& file, const char* key) {
    DWORD ignored = 0;
    std::vector<char> data(GetFileVersionInfoSizeA(file.c_str(), &ignored));
    char* value = nullptr;
    UINT length = 0;
    if (data.empty() || !GetFileVersionInfoA(file.c_str(), 0, data.size(), data.data()) ||
        !VerQueryValueA(data.data(), (std::string("\\StringFileInfo\\080904b0\\") + key).c_str(),
                        reinterpret_cast<void**>(&value), &length))
        return "";
    return value;
}

fs::path Root() { return ReleaseTests::root; }
fs::path Help() { return Root() / "Help" / ReleaseTests::helpFolder; }

const std::vector<Dll>& Dlls() {
    // Built once, on first use, and shared by every test; expectations that fail here are charged
    // to whichever test calls first.
    static const std::vector<Dll> dlls = [] {
        std::vector<Dll> list;
        for (const fs::directory_entry& e : fs::directory_iterator(Root() / "Compiler" / "plugins-user")) {
            Dll d;
            d.stem = e.path().stem().string();
            d.description = VersionValue(e.path().string(), "FileDescription");
            d.version = VersionValue(e.path().string(), "FileVersion");
            // Loaded as a data file, so none of the library's code runs and its dependencies need
            // not be present; only the command table is read.
            HMODULE module = LoadLibraryExA(e.path().string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            EXPECT_NE(module, nullptr) << e.path();
            std::string problems;
            if (module) d.entries = StandIn::ReadCommandTable(module, problems);
            FreeLibrary(module);
            for (const StandIn::CommandEntry& entry : d.entries)
                ++d.forms[entry.name[0] == '!' ? entry.name.substr(1) : entry.name];
            list.push_back(d);
        }
        return list;
    }();
    return dlls;
}

// A keyword file's lines NAME=page, in file order; malformed lines are reported.
std::vector<std::pair<std::string, std::string>> Keywords(const std::string& stem) {
    // A missing keyword file reads as empty, leaves header false and is reported below.
    std::istringstream in(ReadText(Root() / "Editor" / "Keywords" / (stem + ".ini")));
    std::vector<std::pair<std::string, std::string>> lines;
    std::string line;
    bool header = false;
    while (std::getline(in, line)) {
        // Files written with CRLF line ends would otherwise leave "\r" on each page path and on
        // the header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!header) {
            EXPECT_EQ(line, "[KEYWORDS]") << stem << ": the first line";
            header = true;
            continue;
        }
        const size_t eq = line.find('=');
        // A line without "=", an empty one included, is reported and dropped.
        EXPECT_NE(eq, std::string::npos) << stem << ": " << line;
        if (eq != std::string::npos) lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    EXPECT_TRUE(header) << stem << ": no keyword file";
    return lines;
}

// The keyword's page, from the runtime's Help folder.
fs::path PageOf(const std::string& keywordPath) {
    // Keyword lines give paths relative to the runtime's Help folder, with backslashes; e.g.
    // "Ref\Cmd.html" becomes Root/Help/Ref/Cmd.html.
    std::string path = keywordPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return Root() / "Help" / path;
}

// Returns capture group 1 of the first match, or "" when nothing matches.
std::string First(const std::string& html, const std::regex& pattern) {
    std::smatch m;
    return std::regex_search(html, m, pattern) ? m[1].str() : std::string();
}

// The part of a command page under one heading.
std::string Section(const std::string& html, const std::string& heading) {
    // The section runs from this heading up to the next <h2> or the end of the page, and is ""
    // when the heading is absent.
    const size_t start = html.find("<h2>" + heading + "</h2>");
    if (start == std::string::npos) return "";
    // Searching from start + 4 skips this heading's own "<h2>".
    const size_t end = html.find("<h2>", start + 4);
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every .html below the reference folder, the index and per-plug-in pages included.
std::vector<fs::path> Pages() {
    std::vector<fs::path> pages;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Help()))
        if (e.path().extension() == ".html") pages.push_back(e.path());
    return pages;
}

} // namespace

TEST(Release, HoldsThePacksDlls) {
    ASSERT_FALSE(Dlls().empty());
    for (const Dll& d : Dlls()) {
        EXPECT_FALSE(d.entries.empty()) << d.stem;
        EXPECT_FALSE(d.version.empty()) << d.stem;
    }
}

// For each command name a DLL has, the keyword file must map it to an existing page whose title is
// that name and whose Forms table has one row per entry.
TEST(Release, EveryEntryHasAKeywordLineAndAPage) {
    for (const Dll& d : Dlls()) {
        SCOPED_TRACE(d.stem);
        std::map<std::string, std::string> keywords;
        for (const auto& [name, page] : Keywords(d.stem))
            EXPECT_TRUE(keywords.emplace(name, page).second) << "a second line for " << name;
        for (const auto& [name, count] : d.forms) {
            SCOPED_TRACE(name);
            const auto keyword = keywords.find(name);
            // ASSERT ends the whole test, so after the first missing keyword line the remaining
            // names and DLLs go unchecked.
            ASSERT_NE(keyword, keywords.end()) << "no keyword line";
            const fs::path page = PageOf(keyword->second);
            ASSERT_TRUE(fs::is_regular_file(page)) << "no page " << page;
            const std::string html = ReadText(page);
            // The page title is HTML-escaped, the command name is not, so the title is unescaped
            // before comparing.
            EXPECT_EQ(Unescaped(First(html, std::regex("<h1>(.*?)</h1>"))), name);
            const std::string forms = Section(html, "Forms");
            size_t rows = 0;
            // Each find restarts one character past the last hit, so every row opening is counted
            // once.
            for (size_t at = 0; (at = forms.find("<tr><td><code>", at)) != std::string::npos; ++at) ++rows;
            EXPECT_EQ(rows, count) << "one form for each entry";
        }
    }
}

TEST(Release, NothingNamesACommandThatNoDllHas) {
    std::set<fs::path> keywordPages;
    for (const Dll& d : Dlls()) {
        for (const auto& [name, page] : Keywords(d.stem)) {
            EXPECT_TRUE(d.forms.count(name)) << d.stem << ".ini names " << name;
            // weakly_canonical lets paths that differ only in separators or "." and ".." parts
            // compare equal.
            keywordPages.insert(fs::weakly_canonical(PageOf(page)));
        }
    }
    std::set<std::string> stems;
    for (const Dll& d : Dlls()) stems.insert(d.stem);
    // Pages are the index, one per plug-in, and one per command (each a keyword's page).
    for (const fs::path& page : Pages()) {
        const fs::path relative = page.lexically_relative(Help());
        // Pages directly in the reference folder must be named after a DLL; pages in subfolders
        // must be opened by some keyword line.
        if (relative == "index.html") continue;
        if (relative.parent_path().empty()) {
            EXPECT_TRUE(stems.count(relative.stem().string())) << "a page for no DLL: " << relative;
            continue;
        }
        EXPECT_TRUE(keywordPages.count(fs::weakly_canonical(page))) << "a page no keyword opens: " << relative;
    }
    // A plug-in's page lists its own commands; a description on it may also link to a
    // command of another plug-in, which that plug-in must have.
    std::map<std::string, const Dll*> byStem;
    for (const Dll& d : Dlls()) byStem[d.stem] = &d;
    // A table row whose first cell links into a subfolder; on a plug-in's page that folder must be
    // the plug-in's own stem.
    const std::regex listed("<tr><td><a href=\"([^\"/]*)/[^\"]*\"><code>(.*?)</code></a></td>");
    // Any link into a subfolder with code text, rows included: the folder names the owning DLL,
    // the text names the command.
    const std::regex linked("<a href=\"([^\"/]*)/[^\"]*\"><code>(.*?)</code></a>");
    for (const Dll& d : Dlls()) {
        const std::string page = ReadText(Help() / (d.stem + ".html"));
        std::smatch m;
        size_t rows = 0;
        // m.suffix() continues after each match; "rest" keeps a copy the match refers to while it
        // is read.
        for (std::string rest = page; std::regex_search(rest, m, listed); rest = m.suffix(), ++rows)
            EXPECT_EQ(m[1].str(), d.stem) << d.stem << ".html lists " << m[2] << " as its own";
        EXPECT_GT(rows, 0u) << d.stem << ".html lists no command";
        for (std::string rest = page; std::regex_search(rest, m, linked); rest = m.suffix()) {
            const auto owner = byStem.find(m[1].str());
            ASSERT_NE(owner, byStem.end()) << d.stem << ".html links to " << m[2] << " of " << m[1] << ", which is no DLL";
            // The link text is HTML-escaped, the form names are not.
            EXPECT_TRUE(owner->second->forms.count(Unescaped(m[2].str())))
                << d.stem << ".html names " << m[2] << ", which " << m[1] << " does not have";
        }
    }
}

TEST(Release, EveryCommandIsDescribedWithErrorsAndAnExample) {
    for (const Dll& d : Dlls()) {
        for (const auto& [name, page] : Keywords(d.stem)) {
            const std::string html = ReadText(PageOf(page));
            const std::string description = Section(html, "Description"), example = Section(html, "Example");
            std::string missing;
            // All missing parts are gathered, so one failure names every part the page lacks.
            if (description.find("<p>") == std::string::npos) missing += " description";
            if (Section(html, "Runtime errors").empty()) missing += " errors";
            if (example.find("<pre class=\"program\">") == std::string::npos) missing += " example";
            // An example with no shown output passes only when marked with the "unrun" note.
            if (example.find("<pre class=\"output\">") == std::string::npos &&
                example.find("<p class=\"note unrun\">") == std::string::npos)
                missing += " output";
            EXPECT_EQ(missing, "") << d.stem << " " << name << ": the page has no";
        }
    }
}

TEST(Release, EveryLinkResolves) {
    // Collects every href and src value, style-sheet and image references included.
    const std::regex reference(R"((?:href|src)="([^"]*)\")");
    size_t links = 0;
    for (const fs::path& page : Pages()) {
        const std::string html = ReadText(page);
        std::smatch m;
        for (std::string rest = html; std::regex_search(rest, m, reference); rest = m.suffix()) {
            const std::string target = Unescaped(m[1].str());
            ++links;
            // Any colon is rejected, which covers URL schemes and drive-letter paths alike.
            EXPECT_EQ(target.find(':'), std::string::npos) << page << ": a link out of the reference: " << target;
            // A fragment is cut off; a link that is only "#name" leaves an empty file part and
            // passes.
            const std::string file = target.substr(0, target.find('#'));
            EXPECT_TRUE(file.empty() || fs::is_regular_file(page.parent_path() / file)) << page << ": " << target;
        }
    }
    // Total links must exceed the page count, so on average each page has more than one link.
    EXPECT_GT(links, Pages().size()) << "every page links to the style sheet and the index at least";
}

TEST(Release, IndexListsEachDllWithItsDescriptionVersionAndCommands) {
    const std::string index = ReadText(Help() / "index.html");
    for (const Dll& d : Dlls()) {
        // The description cell is escaped as the index writes it; version and count are then
        // looked for only inside this row.
        const std::string row = "<tr><td><a href=\"" + d.stem + ".html\">" + d.stem + "</a></td><td>" + Escaped(d.description) + "</td>";
        const size_t at = index.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        const std::string rest = index.substr(at, index.find("</tr>", at) - at);
        EXPECT_NE(rest.find("<td class=\"version\">" + d.version + "</td>"), std::string::npos) << rest;
        // The count is the number of distinct command names, not of entries: a name with two forms
        // counts once.
        EXPECT_NE(rest.find("<td class=\"count\">" + std::to_string(d.forms.size()) + "</td>"), std::string::npos) << rest;
    }
}

// Each example program in the runtime's Projects folder is shown on its plug-in's page.
TEST(Release, ExampleProgramsAppearOnTheirPluginPages) {
    // Each file in the project folder is one example program; the count is checked against the
    // DLLs below.
    size_t programs = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(Root() / "Projects" / ReleaseTests::helpFolder)) {
        ++programs;
        std::string text = ReadText(e.path());
        // Carriage returns are removed so a CRLF program file can match page text with bare
        // newlines.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        ASSERT_FALSE(text.empty()) << e.path();
        size_t shownOn = 0;
        for (const Dll& d : Dlls())
            if (ReadText(Help() / (d.stem + ".html")).find(Escaped(text)) != std::string::npos) ++shownOn;
        EXPECT_EQ(shownOn, 1u) << e.path();
    }
    EXPECT_EQ(programs, Dlls().size()) << "one example program per plug-in";
}

TEST(Release, ReadmeNamesEachDll) {
    // Each DLL must appear as "stem.dll  (description, version V", with two spaces before the
    // parenthesis.
    const std::string readme = ReadText(Root() / ReleaseTests::helpFolder / "README.txt");
    for (const Dll& d : Dlls())
        EXPECT_NE(readme.find(d.stem + ".dll  (" + d.description + ", version " + d.version), std::string::npos) << d.stem;
}
