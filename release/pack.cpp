/*
 * Checks a pack of plug-ins against their data files and collects every disagreement as a line of
 * text, so one run reports all gaps instead of stopping at the first. CheckPack walks each Plugin
 * and compares the commands of its Library with the parsed Notes in both directions. For error
 * messages and numbers it reads the .cpp, .h and .S files beside the data file and in the pack's
 * frame folder. Those sources go through a small scanner that keeps only string literals, and
 * IsReportedBy matches each documented message against them as a printf-style format. PageName
 * gives the help page file of a command, and CheckPack uses it to find two commands that would
 * share one page.
 */
#include "pack.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace Release {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// since nothing is copied from its buffer.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The string literals of C and C++ sources, adjacent ones joined as the compiler joins them.
std::vector<std::string> Literals(const std::string& source) {
    // Set right after a string literal and cleared by any other non-blank character, so only
    // literals separated by blanks or comments are joined: "Name " "exists" gives one literal
    // "Name exists", while "a", "b" gives two.
    std::vector<std::string> literals;
    bool joining = false;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        // A line comment: i lands on its newline and the loop's ++i steps past it. A comment on
        // the last line, with no newline after it, ends the scan.
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
            continue;
        }
        if (c == '\'') {  // a character literal, possibly '"'
            // Skipping the character after an opening backslash lets '\'' find its real closing
            // quote: with i at the first quote, the search starts at i + 3, past the escaped one.
            // For '"' the search starts at i + 2, so the quote inside is never read as the start
            // of a string.
            const size_t close = source.find('\'', i + (source.compare(i, 2, "'\\") == 0 ? 3 : 2));
            if (close == std::string::npos) break;
            i = close;
            joining = false;
            continue;
        }
        if (c == '"') {
            std::string text;
            size_t j = i + 1;
            // The literal ends at its closing quote or at the end of the line. \n and \t become
            // their control characters and any other escaped character stands for itself, so
            // "a\"b" gives a"b.
            for (; j < source.size() && source[j] != '"' && source[j] != '\n'; ++j) {
                if (source[j] == '\\' && j + 1 < source.size()) {
                    const char e = source[++j];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    text += source[j];
                }
            }
            // A literal that follows another with only blanks or comments between them is appended
            // to it, so a message split over several source lines is matched whole.
            if (joining) literals.back() += text;
            else literals.push_back(text);
            joining = true;
            // i rests on the closing quote or the newline, and the loop's ++i passes it.
            i = j;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
    }
    return literals;
}

// Everything read from a plug-in's source folders: the literals, for messages, and the raw text of
// all files joined together, for error numbers.
struct Sources {
    std::vector<std::string> literals;
    std::string text;
};

Sources ReadSources(const std::vector<std::string>& folders) {
    Sources sources;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // The error_code overload leaves a missing or unreadable folder with no entries instead of
        // throwing. Only the folder itself is read, not its subfolders.
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
            const std::string ext = e.path().extension().string();
            // Extensions are compared exactly as written, so only lower-case .cpp and .h and
            // upper-case .S files count.
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".S")) continue;
            const std::string text = ReadFile(e.path());
            for (std::string& l : Literals(text)) sources.literals.push_back(std::move(l));
            sources.text += text;
        }
    }
    return sources;
}

// A reported message is a format of the sources; "%s" in a format may stand for any text
// that the code fills in ("%s %d does not exist" with "Ticker").
bool IsReportedBy(const std::string& message, const std::vector<std::string>& literals) {
    // A message is mostly its own words: "%s" alone would match any report.
    static const std::regex conversion(R"(%[-+ #0]*[0-9]*(\.[0-9]+)?(I64|ll|l|h)?[diuxXsfgec])");
    // Example: "Probe %d is illegal" keeps "Probe  is illegal" and goes on, while "%s" or "%d x"
    // keep fewer than four characters and are refused at once.
    if (std::regex_replace(message, conversion, "").size() < 4) return false;
    for (const std::string& literal : literals) {
        // A literal equal to the whole message is enough. Only literals that hold %s go on to be
        // treated as patterns.
        if (literal == message) return true;
        // Literals without %s, or shorter than four characters (so "%s" alone), never become
        // patterns, which keeps a bare "%s" in the sources from matching every message.
        if (literal.find("%s") == std::string::npos || literal.size() < 4) continue;
        std::string pattern;
        // Builds a regex from the literal: each %s becomes (.+), letters, digits and blanks stay
        // as they are, and every other character is escaped, so a %d in the source must appear as
        // %d in the message. Example: "Ticker %s is gone." gives Ticker (.+) is gone\. which
        // matches "Ticker %d is gone." but not the same text without the dot.
        for (size_t i = 0; i < literal.size(); ++i) {
            if (literal.compare(i, 2, "%s") == 0) {
                pattern += "(.+)";
                ++i;
            } else if (std::isalnum(static_cast<unsigned char>(literal[i])) || literal[i] == ' ') {
                pattern += literal[i];
            } else {
                pattern += std::string("\\") + literal[i];
            }
        }
        // regex_match needs the whole message to fit, so trailing text such as an extra full stop
        // fails.
        if (std::regex_match(message, std::regex(pattern))) return true;
    }
    // A message built by joining literals around the texts it names: each piece between
    // the "%s" is a literal of its own ("Name " + name + " already exists as ...").
    std::vector<std::string> pieces;
    // Splits the message at each %s: "Runtime Error - %s" gives "Runtime Error - " and an empty
    // last piece.
    for (size_t start = 0;;) {
        const size_t at = message.find("%s", start);
        pieces.push_back(message.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 2;
    }
    // With no %s the message is a single piece, and it has already failed against every literal
    // above.
    if (pieces.size() < 2) return false;
    bool some = false;
    for (const std::string& piece : pieces) {
        // Empty pieces, from a %s at either end or two in a row, need no literal. Every other
        // piece must equal a whole literal, blanks included, so "Runtime Error -%s" fails where
        // "Runtime Error - %s" may pass.
        if (piece.empty()) continue;
        if (std::find(literals.begin(), literals.end(), piece) == literals.end()) return false;
        some = true;
    }
    return some;
}

// True when any program line contains the name once the line is upper-cased and each run of blanks
// or tabs is reduced to one space: "print  text\tlength(1)" becomes "PRINT TEXT LENGTH(1)" and so
// holds TEXT LENGTH. The name is used as given, so it must already be upper case with single
// spaces, and the test is a plain substring search.
bool UsesCommand(const std::vector<std::string>& program, const std::string& name) {
    for (const std::string& line : program) {
        std::string upper, spaced;
        for (char c : line) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // any run of blanks between words, as the runner reads names
        for (size_t i = 0; i < upper.size(); ++i)
            if (!(std::isspace(static_cast<unsigned char>(upper[i])) && !spaced.empty() && spaced.back() == ' '))
                spaced += std::isspace(static_cast<unsigned char>(upper[i])) ? ' ' : upper[i];
        if (spaced.find(name) != std::string::npos) return true;
    }
    return false;
}

} // namespace

// The data file need not exist: this is only the parent folder of its path, where the group
// sources and the messages are looked for.
std::string Plugin::sourceDir() const { return fs::path(notesPath).parent_path().string(); }

// Letters and digits are lower-cased, blanks become _, $ and # become _str and _flt, and every
// other character is dropped: "SPLIT WORD$" gives split_word_str.html. Names that differ only in
// dropped characters share a page, which CheckPack reports.
std::string PageName(const std::string& command) {
    std::string page;
    for (char c : command) {
        if (std::isalnum(static_cast<unsigned char>(c))) page += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ') page += '_';
        else if (c == '$') page += "_str";
        else if (c == '#') page += "_flt";
    }
    return page + ".html";
}

std::vector<std::string> CheckPack(const Pack& pack) {
    std::vector<std::string> problems;
    // Gathered over the whole pack first, so a description may link to, and an example may name,
    // any plug-in of the pack and not only its own.
    std::set<std::string> packCommands, stems;
    for (const Plugin& p : pack.plugins) {
        stems.insert(p.library.stem);
        for (const Command& c : p.library.commands) packCommands.insert(c.name);
    }
    // Each name after "also" must be the stem of a plug-in in this pack.
    const auto checkAlso = [&](const Example& e, const std::string& at) {
        for (const std::string& other : e.also)
            if (!stems.count(other)) problems.push_back(at + "the example also uses " + other + ", which is no plug-in of the pack");
    };

    for (const Plugin& p : pack.plugins) {
        const Library& lib = p.library;
        const std::string who = lib.file + ": ";
        // Without a data file, one problem names every command that lacks notes, and the plug-in's
        // other checks are skipped.
        if (!p.hasNotes) {
            std::string names;
            for (const Command& c : lib.commands) names += (names.empty() ? "" : ", ") + c.name;
            problems.push_back(who + "no data file " + p.notesPath + " (release/README.md tells what it holds); its " +
                               std::to_string(lib.commands.size()) + " commands need a description, their errors and an example: " + names);
            continue;
        }
        const Notes& n = p.notes;
        const std::string where = n.path + ": ";
        if (n.library != lib.stem) problems.push_back(where + "\"library " + n.library + "\" but the data file belongs to " + lib.stem);
        if (n.about.empty()) problems.push_back(where + "no \"about\" line");
        std::set<std::string> groupFiles;
        for (const Group& g : n.groups) {
            // set::insert returns false for a file already seen, which flags a second group for
            // that file.
            if (!groupFiles.insert(g.file).second) problems.push_back(where + "a second group for " + g.file);
            if (!fs::is_regular_file(fs::path(p.sourceDir()) / g.file))
                problems.push_back(where + "group " + g.file + ": no such source file beside the data file");
            if (g.title.empty()) problems.push_back(where + "group " + g.file + " has no title");
        }
        // The plug-in's own folder and the frame folder are read again for each plug-in, so a
        // message counts when either of them holds it.
        const Sources sources = ReadSources({p.sourceDir(), pack.frameDir});
        std::set<std::string> pages;
        for (const Command& c : lib.commands) {
            // Two command names that PageName maps to one file name are reported, for example
            // names that differ only in a dropped character.
            if (!pages.insert(PageName(c.name)).second) problems.push_back(who + c.name + ": a second command with the page " + PageName(c.name));
            const CommandNotes* cn = n.find(c.name);
            // A command without notes gets one problem and skips every check that needs its notes.
            if (!cn) {
                problems.push_back(where + "no notes for " + c.name + " (a command of " + lib.file + ")");
                continue;
            }
            const std::string at = n.path + ":" + std::to_string(cn->line) + ": " + c.name + ": ";
            if (cn->description.empty()) problems.push_back(at + "no description");
            // The example checks stop at the first failure. A program is needed first, then
            // exactly one of shown output or a norun reason, and only after that must a line of
            // the program use the command.
            if (cn->example.program.empty()) problems.push_back(at + "no example");
            else if (cn->example.output.empty() && cn->example.notRun.empty()) problems.push_back(at + "the example prints nothing to show");
            else if (!cn->example.output.empty() && !cn->example.notRun.empty())
                problems.push_back(at + "an example that is not run shows no output");
            else if (!UsesCommand(cn->example.program, c.name)) problems.push_back(at + "the example does not use the command");
            checkAlso(cn->example, at);
            for (const ErrorNote& e : cn->errors) {
                // Number 0 marks a message given as "error: <message>", which is checked as a
                // format against the literals. Any other number is looked for as a whole word in
                // the raw text, so 1 is not found inside 12 or 112.
                if (e.number == 0 && !IsReportedBy(e.text, sources.literals))
                    problems.push_back(at + "the message \"" + e.text + "\" is in none of the plug-in's sources");
                if (e.number != 0 && !std::regex_search(sources.text, std::regex("\\b" + std::to_string(e.number) + "\\b")))
                    problems.push_back(at + "error number " + std::to_string(e.number) + " is in none of the plug-in's sources");
            }
            static const std::regex link(R"(\[\[([^\]]*)\]\])");
            // Each [[name]] in a description must be a command of some plug-in in the pack. The
            // text inside the brackets is compared exactly, without upper-casing.
            for (std::sregex_iterator m(cn->description.begin(), cn->description.end(), link), end; m != end; ++m)
                if (!packCommands.count((*m)[1].str())) problems.push_back(at + "links to " + (*m)[1].str() + ", which no plug-in of the pack has");
        }
        // The reverse check: notes written for a name the library does not have.
        for (const CommandNotes& cn : n.commands)
            if (!lib.find(cn.name))
                problems.push_back(n.path + ":" + std::to_string(cn.line) + ": " + cn.name + " is no command of " + lib.file);
        checkAlso(n.program, where);
        // The pack-level example program is required, must run, and needs both program and output
        // lines.
        if (n.programFile.empty()) problems.push_back(where + "no example program (\"example <file name>: <title>\")");
        else if (!n.program.notRun.empty()) problems.push_back(where + "the example program must run");
        else if (n.program.program.empty() || n.program.output.empty()) problems.push_back(where + "the example program or its output is empty");
    }
    return problems;
}

} // namespace Release
