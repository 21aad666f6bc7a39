// The files a user installs: keyword files for the editor, the command reference in
// plain HTML and CSS, the example programs and the pack's README.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "pack.h"

namespace fs = std::filesystem;

namespace Release {
namespace {

// Escapes the four characters that matter in HTML text and double-quoted attributes; single quotes
// pass through.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Description text: [[NAME]] links to a command's page, `text` is code.
std::string Prose(const std::string& text, const std::map<std::string, std::string>& pages, const std::string& toRoot) {
    std::string out;
    // Group 1 is a [[NAME]] link and group 2 a `code` span. Text between and after matches is
    // escaped, and the brackets and backticks themselves are not copied.
    static const std::regex markup(R"(\[\[([^\]]*)\]\]|`([^`]*)`)");
    size_t last = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), markup), end; m != end; ++m) {
        out += Escape(text.substr(last, m->position() - last));
        if ((*m)[1].matched) {
            const auto page = pages.find((*m)[1].str());
            // A name with no page stays as plain escaped text. With pages holding FOO as
            // "Lib/foo.html" and toRoot "../", "see [[FOO]]" becomes "see <a
            // href="../Lib/foo.html"><code>FOO</code></a>".
            out += page == pages.end() ? Escape((*m)[1].str())
                                       : "<a href=\"" + toRoot + page->second + "\"><code>" + Escape((*m)[1].str()) + "</code></a>";
        } else {
            out += "<code>" + Escape((*m)[2].str()) + "</code>";
        }
        last = m->position() + m->length();
    }
    return out + Escape(text.substr(last));
}

// Cuts after the first ". ": "Adds two. Then stops." gives "Adds two." A text with no period
// followed by a blank is returned whole.
std::string FirstSentence(const std::string& text) {
    const size_t stop = text.find(". ");
    return stop == std::string::npos ? text : text.substr(0, stop + 1);
}

// toRoot is "" for pages in the help folder and "../" for command pages one folder down, so the
// stylesheet link resolves from both.
std::string Head(const std::string& title, const std::string& toRoot) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escape(title) +
           "</title>\n<link rel=\"stylesheet\" href=\"" + toRoot + "style.css\">\n</head>\n<body>\n";
}

// Closes the main element that Nav opens, so each page built with Nav ends with it.
const char* const Foot = "</main>\n</body>\n</html>\n";

// Each line is followed by end, the last one included.
std::string Joined(const std::vector<std::string>& lines, const char* end) {
    std::string text;
    for (const std::string& l : lines) text += l + end;
    return text;
}

// Links each other plug-in the program uses and shows the program. It then adds either the reason
// the example is not run, nothing when no output is given, or the output with varying lines in a
// span that the stylesheet sets in italics.
std::string ExampleHtml(const Example& example, const std::string& toRoot) {
    std::string html;
    for (const std::string& other : example.also)
        html += "<p class=\"note\">This example also uses <a href=\"" + toRoot + other + ".html\">" + Escape(other) + "</a>.</p>\n";
    html += "<pre class=\"program\"><code>" + Escape(Joined(example.program, "\n")) + "</code></pre>\n";
    if (!example.notRun.empty())
        return html + "<p class=\"note unrun\">The pack's tests do not run this example: " + Escape(example.notRun) + ".</p>\n";
    if (example.output.empty()) return html;
    html += "<p class=\"prints\">prints</p>\n<pre class=\"output\">";
    bool varies = false;
    for (size_t i = 0; i < example.output.size(); ++i) {
        // varies is read in step with output; ParseNotes pushes one flag per output line.
        varies = varies || example.varies[i];
        html += example.varies[i] ? "<span class=\"varies\">" + Escape(example.output[i]) + "</span>\n" : Escape(example.output[i]) + "\n";
    }
    html += "</pre>\n";
    // One note for the whole block, added only when some line varies.
    if (varies) html += "<p class=\"note\">The numbers in the lines in italics differ from run to run.</p>\n";
    return html;
}

std::string ErrorHtml(const ErrorNote& e) {
    // A numbered error has no message of its own, so its text describes when it is raised.
    if (e.number) {
        return "<li>Error number " + std::to_string(e.number) +
               ", shown with the runtime's own text for that number: " + Escape(e.text) + "</li>\n";
    }
    // The conversions of the message stand out: the runtime fills them in.
    std::string text = Escape(e.text), out;
    // Matches printf-style conversions such as "%d", "%-5s" or "%I64u". Escaping first leaves
    // these conversions unchanged, and each match is wrapped in var.
    static const std::regex conversion(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?(I64|ll|l|h)?[diuxXsfgec])");
    out = std::regex_replace(text, conversion, "<var>$&</var>");
    return "<li><code>Runtime Error - " + out + "</code></li>\n";
}

// Creates missing parent folders and ignores a failure there. Any failure, that one included, then
// shows in the stream state after close, which flushes the text.
bool Write(const fs::path& path, const std::string& text, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) error = "cannot write " + path.string();
    return static_cast<bool>(out);
}

// Text files for Windows: CRLF line ends.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Writes each output line back with its marker, "= " for exact and "~ " for varying, the same form
// the data file uses.
std::string Expected(const Example& example) {
    std::string text;
    for (size_t i = 0; i < example.output.size(); ++i) text += (example.varies[i] ? "~ " : "= ") + example.output[i] + "\n";
    return text;
}

// An example for the tests: the program, what it prints, the other plug-ins it uses.
bool WriteCheck(const fs::path& base, const Example& example, std::string& error) {
    // Stops at the first failed write; the .also file is written only when the example uses other
    // plug-ins. For base "checks/Lib/foo" the files are foo.bas, foo.expected and, if needed,
    // foo.also.
    return Write(base.string() + ".bas", Joined(example.program, "\n"), error) &&
           Write(base.string() + ".expected", Expected(example), error) &&
           (example.also.empty() || Write(base.string() + ".also", Joined(example.also, "\n"), error));
}

// The one stylesheet all pages link to. Its classes match those the page builders emit, such as
// varies, prints, note and source.
const char* const Style = R"(body { font-family: Verdana, Arial, sans-serif; font-size: 15px; line-height: 1.45; color: #1d232a; background: #fdfdfb; margin: 0; }
nav { background: #24435f; color: #c9d7e3; padding: 0.55em 1.5em; }
nav a { color: #ffffff; text-decoration: none; }
nav a:hover { text-decoration: underline; }
main { max-width: 60em; padding: 0.5em 1.5em 2em; }
h1 { font-size: 1.7em; color: #24435f; margin: 0.6em 0 0.1em; }
h2 { font-size: 1.2em; color: #24435f; border-bottom: 1px solid #c9d3dc; padding-bottom: 0.15em; margin-top: 1.6em; }
p.library { color: #5a6570; margin-top: 0; }
code, pre { font-family: Consolas, "DejaVu Sans Mono", monospace; font-size: 0.95em; }
pre { background: #f0f3f6; border: 1px solid #d5dde5; padding: 0.6em 0.9em; overflow-x: auto; }
pre.output { background: #1f2a33; color: #e6edf3; border-color: #1f2a33; }
pre.output .varies { font-style: italic; color: #9fc3e4; }
p.prints { margin: 0.3em 0 0.2em; color: #5a6570; font-size: 0.9em; }
p.note { color: #5a6570; font-size: 0.9em; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 0.35em 0.6em; border-bottom: 1px solid #dde3e8; }
th { background: #e8eef3; }
td.count, td.version { white-space: nowrap; }
ul.errors li { margin-bottom: 0.3em; }
var { font-style: italic; color: #8a3b12; }
span.source { color: #7a8590; font-size: 0.8em; font-weight: normal; }
)";

// Shared by every page builder: the pack plus the page of each command, filled once by
// WriteRelease before any page is built.
struct Site {
    const Pack& pack;
    std::map<std::string, std::string> pages;  // command -> page path from the help root
    std::string title() const { return "Brenvik Utilities " + pack.version; }
};

// trail is the path after the home link; an entry with an empty link is the current page and is
// shown as plain text. The returned HTML opens main, which Foot closes.
std::string Nav(const Site& site, const std::string& toRoot, const std::vector<std::pair<std::string, std::string>>& trail) {
    std::string nav = "<nav><a href=\"" + toRoot + "index.html\">" + Escape(site.title()) + "</a>";
    for (const auto& [text, link] : trail)
        nav += " &rsaquo; " + (link.empty() ? Escape(text) : "<a href=\"" + link + "\">" + Escape(text) + "</a>");
    return nav + "</nav>\n<main>\n";
}

// Builds one table row per plug-in in pack order, linking its page in the same folder. The count
// is of commands after merging hidden lines, not of table lines.
std::string IndexPage(const Site& site) {
    std::string html = Head(site.title() + " - command reference", "") + Nav(site, "", {}) + "<h1>" +
                       Escape(site.title()) + "</h1>\n<p>Plug-ins for the DBPro BASIC runtime. Each one adds the commands "
                       "listed on its page; every command has a page with its forms, what it does, the runtime errors it "
                       "can raise and an example.</p>\n<table class=\"pack\">\n<tr><th>Plug-in</th><th>Description</th>"
                       "<th>Adds</th><th>Version</th><th>Commands</th></tr>\n";
    for (const Plugin& p : site.pack.plugins) {
        const Library& lib = p.library;
        html += "<tr><td><a href=\"" + lib.stem + ".html\">" + Escape(lib.stem) + "</a></td><td>" + Escape(lib.description) +
                "</td><td>" + Escape(p.notes.about) + "</td><td class=\"version\">" + Escape(lib.version) +
                "</td><td class=\"count\">" + std::to_string(lib.commands.size()) + "</td></tr>\n";
    }
    return html + "</table>\n" + Foot;
}

std::string PluginPage(const Site& site, const Plugin& p) {
    const Library& lib = p.library;
    std::string html = Head(lib.stem + " - " + lib.description, "") + Nav(site, "", {{lib.stem, ""}}) + "<h1>" +
                       Escape(lib.stem) + "</h1>\n<p class=\"library\">" + Escape(lib.file) + " &middot; " +
                       Escape(lib.description) + " &middot; version " + Escape(lib.version) + "</p>\n";
    if (!p.notes.about.empty()) html += "<p>" + Escape(p.notes.about) + "</p>\n";
    // The groups of the data file, then whatever the data file does not place.
    std::vector<std::pair<Group, std::vector<const Command*>>> groups;
    // Groups keep the data file's order; each command joins the first group whose source file
    // equals the group in its notes.
    for (const Group& g : p.notes.groups) groups.push_back({g, {}});
    std::vector<const Command*> unplaced;
    for (const Command& c : lib.commands) {
        const CommandNotes* cn = p.notes.find(c.name);
        // A command with no notes has a null cn, matches no group and ends up unplaced.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return cn && x.first.file == cn->group; });
        (g == groups.end() ? unplaced : g->second).push_back(&c);
    }
    // Commands the data file does not place come last, under a group with no source file.
    if (!unplaced.empty()) groups.push_back({{"", "Other commands"}, unplaced});
    for (const auto& [group, commands] : groups) {
        // A data-file group holding none of the library's commands is left out.
        if (commands.empty()) continue;
        html += "<h2>" + Escape(group.title) +
                (group.file.empty() ? "" : " <span class=\"source\">" + Escape(group.file) + "</span>") +
                "</h2>\n<table class=\"commands\">\n";
        for (const Command* c : commands) {
            const CommandNotes* cn = p.notes.find(c->name);
            // pages holds every command of every plug-in, so at() finds this one; only the first
            // sentence of the description is shown.
            html += "<tr><td><a href=\"" + site.pages.at(c->name) + "\"><code>" + Escape(c->name) + "</code></a></td><td>" +
                    (cn ? Prose(FirstSentence(cn->description), site.pages, "") : std::string()) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    if (!p.notes.programFile.empty()) {
        html += "<h2>Example program: " + Escape(p.notes.programTitle) + " <span class=\"source\">" +
                Escape(p.notes.programFile) + "</span></h2>\n" + ExampleHtml(p.notes.program, "");
    }
    return html + Foot;
}

std::string CommandPage(const Site& site, const Plugin& p, const Command& c) {
    const Library& lib = p.library;
    // A command may have no notes, so each section below checks cn and falls back to a "not yet"
    // text or "None.".
    const CommandNotes* cn = p.notes.find(c.name);
    std::string groupTitle;
    // When several groups share a source file, the last one's title is kept.
    for (const Group& g : p.notes.groups)
        if (cn && g.file == cn->group) groupTitle = g.title;
    std::string html = Head(c.name + " - " + lib.stem, "../") +
                       Nav(site, "../", {{lib.stem, "../" + lib.stem + ".html"}, {c.name, ""}}) + "<h1>" + Escape(c.name) +
                       "</h1>\n<p class=\"library\">" + Escape(lib.file) + " &middot; " + Escape(lib.description) +
                       (groupTitle.empty() ? "" : " &middot; " + Escape(groupTitle)) + "</p>\n";
    html += "<h2>Forms</h2>\n<table class=\"forms\">\n<tr><th>Form</th><th>Result</th></tr>\n";
    bool hidden = false;
    for (const StandIn::CommandEntry& e : c.forms) {
        // One note goes under the table whenever any form comes from a hidden line.
        hidden = hidden || IsHidden(e);
        html += "<tr><td><code>" + Escape(FormSyntax(e)) + "</code>" + (IsHidden(e) ? " (hidden line)" : "") + "</td><td>" +
                (e.isFunction ? TypeName(e.resultType()) : "none") + "</td></tr>\n";
    }
    html += "</table>\n";
    if (hidden) html += "<p class=\"note\">A hidden line begins with \"!\" in the command table.</p>\n";
    html += "<h2>Description</h2>\n";
    html += cn && !cn->description.empty() ? "<p>" + Prose(cn->description, site.pages, "../") + "</p>\n"
                                          : "<p class=\"missing\">Not described yet.</p>\n";
    html += "<h2>Runtime errors</h2>\n";
    if (!cn || cn->errors.empty()) {
        html += "<p>None.</p>\n";
    } else {
        html += "<ul class=\"errors\">\n";
        for (const ErrorNote& e : cn->errors) html += ErrorHtml(e);
        html += "</ul>\n";
        // The note after the list is written only when some error is a message. It mentions
        // numbers when a message holds an integer-like conversion, and texts when it holds "%s".
        bool number = false, text = false, message = false;
        // Narrower than the pattern in ErrorHtml: only integer and pointer conversions count as
        // numbers here.
        static const std::regex numberConversion(R"(%[-+ #0]*[0-9]*(I64|l|h)?[diuxXp])");
        for (const ErrorNote& e : cn->errors) {
            message = message || e.number == 0;
            number = number || (e.number == 0 && std::regex_search(e.text, numberConversion));
            text = text || (e.number == 0 && e.text.find("%s") != std::string::npos);
        }
        if (message) {
            html += "<p class=\"note\">The runtime adds \" at line\" and the line number";
            if (number || text) {
                html += "; in a message, ";
                if (number) html += "<var>%d</var> (and the like) stands for a number";
                if (number && text) html += " and ";
                if (text) html += "<var>%s</var> for a text";
                html += " that the command fills in";
            }
            html += ".</p>\n";
        }
    }
    html += "<h2>Example</h2>\n";
    html += cn && !cn->example.program.empty() ? ExampleHtml(cn->example, "../") : "<p class=\"missing\">No example yet.</p>\n";
    return html + Foot;
}

// Plain text that the caller converts to CRLF; the plug-in entries follow pack order.
std::string Readme(const Pack& pack) {
    // The '=' underline is 18 characters plus the version length, the width of the title line:
    // version "1.2" gives 21.
    std::string text = "Brenvik Utilities " + pack.version + "\n" + std::string(18 + pack.version.size(), '=') +
                       "\n\nPlug-ins for the DBPro BASIC runtime: each DLL adds BASIC commands to the language.\n\n"
                       "What each DLL adds\n------------------\n\n";
    for (const Plugin& p : pack.plugins) {
        const Library& lib = p.library;
        text += lib.file + "  (" + lib.description + ", version " + lib.version + ", " +
                std::to_string(lib.commands.size()) + " commands)\n    " + p.notes.about + "\n\n";
    }
    // The extractor program appears here and in the install list only when hasExtractor is set.
    if (pack.hasExtractor)
        text += "SarvikEntpacker.exe\n    A program of its own: extracts the entries of an Albion \".xld\" archive into\n"
                "    numbered files (German user interface).\n\n";
    text += "Installing\n----------\n\n"
            "Unzip brenvik-utilities-" + pack.version + ".zip into the DBPro installation folder (the\n"
            "folder that holds Compiler, Editor and Help), then restart the editor. Or copy the\n"
            "folders of this pack by hand:\n\n"
            "    plugins-user\\*.dll   to  Compiler\\plugins-user\n"
            "    keywords\\*.ini       to  Editor\\Keywords\n"
            "    help\\                to  Help\\" + pack.helpFolder + "\n"
            "    examples\\            to  Projects\\" + pack.helpFolder + "\n";
    if (pack.hasExtractor) text += "    SarvikEntpacker.exe  anywhere (the archive puts it in " + pack.helpFolder + "\\)\n";
    text += "\nThe DLLs need nothing but Windows' own libraries. The editor colours the new\n"
            "commands and opens each one's help page; the whole reference starts at\n"
            "help\\index.html.\n\n"
            "Licence\n-------\n\n"
            "Free to use, copy and pass on, alone or with programs made with it, without\n"
            "warranty of any kind.\n";
    return text;
}

} // namespace

// Builds the whole release from scratch. Both folders are removed first, so no file from an
// earlier run survives. It then writes the stylesheet, the index, a page and keyword file per
// plug-in, a page per command, the test files and the README. The first failed write stops it,
// leaving error set and the folders partly written.
bool WriteRelease(const Pack& pack, const std::string& outDir, const std::string& checksDir, std::string& error) {
    const fs::path out(outDir), checks(checksDir);
    std::error_code ec;
    // Errors from removal are ignored, so a folder that does not exist yet is not a failure.
    fs::remove_all(out, ec);
    fs::remove_all(checks, ec);
    Site site{pack, {}};
    // emplace keeps the first entry for a name, so when two plug-ins share a command name, every
    // link points to the first plug-in's page.
    for (const Plugin& p : pack.plugins)
        for (const Command& c : p.library.commands) site.pages.emplace(c.name, p.library.stem + "/" + PageName(c.name));

    if (!Write(out / "help" / "style.css", Style, error) || !Write(out / "help" / "index.html", IndexPage(site), error))
        return false;
    for (const Plugin& p : pack.plugins) {
        const Library& lib = p.library;
        if (!Write(out / "help" / (lib.stem + ".html"), PluginPage(site, p), error)) return false;
        std::vector<std::string> keywords;
        for (const Command& c : lib.commands) {
            const std::string page = PageName(c.name);
            if (!Write(out / "help" / lib.stem / page, CommandPage(site, p, c), error)) return false;
            // Each keyword line maps the command to its page below the help folder, with
            // backslashes as Windows paths use.
            keywords.push_back(c.name + "=" + pack.helpFolder + "\\" + lib.stem + "\\" + page);
            const CommandNotes* cn = p.notes.find(c.name);
            // Only command examples with a program the tests can run get check files.
            if (cn && !cn->example.program.empty() && cn->example.notRun.empty()) {
                // Drops the last five characters of the page name to form the base of the check
                // files.
                const std::string base = page.substr(0, page.size() - 5);
                if (!WriteCheck(checks / lib.stem / base, cn->example, error)) return false;
            }
        }
        // Sorted so the keyword file does not depend on command order.
        std::sort(keywords.begin(), keywords.end());
        if (!Write(out / "keywords" / (lib.stem + ".ini"), Crlf("[KEYWORDS]\n" + Joined(keywords, "\n")), error)) return false;
        if (!p.notes.programFile.empty()) {
            // The plug-in's example program is copied to examples and gets check files under
            // "program" whenever the data file names one; its notRun is not consulted here.
            if (!Write(out / "examples" / p.notes.programFile, Crlf(Joined(p.notes.program.program, "\n")), error) ||
                !WriteCheck(checks / lib.stem / "program", p.notes.program, error))
                return false;
        }
    }
    // README.txt is written last, with CRLF line ends like the other text files.
    return Write(out / "README.txt", Crlf(Readme(pack)), error);
}

} // namespace Release
