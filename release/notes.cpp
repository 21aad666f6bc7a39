/*
 * Parses a plug-in's hand-written data file line by line into Notes, and compares an example's
 * expected output with actual lines. Keyword lines (library, about, group, command, example,
 * error, norun, also) and the marker lines "> ", "= " and "~ " set fields. The current command and
 * current example decide where each following line lands, and group, command and example lines
 * reset them. Each line the rules reject becomes a "<path>:<line>: ..." problem and parsing goes
 * on, so one pass reports every rejected line.
 */
#include "notes.h"

#include <cctype>

namespace Release {
namespace {

// std::string::compare clamps the length, so a line shorter than the prefix simply does not match.
bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0; }

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "> text", "= text", "~ text": the text after the marker and one blank; the marker
// alone is an empty line.
std::string AfterMarker(const std::string& line) { return line.size() > 2 ? line.substr(2) : std::string(); }

// Replaces each run of digits with one '#': "took 120 ms, 3 tries" gives "took # ms, # tries".
std::string DigitsAsOne(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            out += '#';
            while (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// Linear search by exact name; nullptr when absent. ParseNotes uses it to refuse a second command
// of the same name.
const CommandNotes* Notes::find(const std::string& name) const {
    for (const CommandNotes& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

bool OutputLineMatches(const Example& example, size_t index, const std::string& actual) {
    if (index >= example.output.size()) return false;
    // ParseNotes pushes one varies flag with each output line, so index is valid for both. A
    // varying line matches when only its digit runs differ: expected "took 12 ms" accepts "took 7
    // ms" but not "took 7 s".
    if (!example.varies[index]) return actual == example.output[index];
    return DigitsAsOne(actual) == DigitsAsOne(example.output[index]);
}

void ParseNotes(const std::string& text, const std::string& path, Notes& notes, std::vector<std::string>& problems) {
    // Resets notes, so nothing from an earlier file survives; problems is only appended to.
    notes = Notes{};
    notes.path = path;
    // command and example point into notes. They are taken again from commands.back() after each
    // push_back, because the vector's growth can move earlier elements.
    CommandNotes* command = nullptr;
    Example* example = nullptr;  // the current command's or the program's
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // start moves past the newline before any check below, so a continue cannot loop on the
        // same line; a final line without a newline is still read.
        start = end + 1;
        ++number;
        // Drops the carriage return of a CRLF line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto problem = [&](const std::string& what) {
            problems.push_back(path + ":" + std::to_string(number) + ": " + what);
        };
        // Blank lines and lines starting with '#' are skipped everywhere, even inside an example.
        // An empty program or output line is therefore written as its marker alone.
        if (Trimmed(line).empty() || line[0] == '#') continue;

        if (StartsWith(line, "library ")) {
            // The second value is reported and still replaces the first.
            if (!notes.library.empty()) problem("a second \"library\" line");
            notes.library = Trimmed(line.substr(8));
        } else if (StartsWith(line, "about ")) {
            notes.about = Trimmed(line.substr(6));
        } else if (StartsWith(line, "group ")) {
            const std::string rest = line.substr(6);
            const size_t colon = rest.find(':');
            if (colon == std::string::npos) {
                problem("a group is \"group <source file>: <title>\"");
                continue;
            }
            notes.groups.push_back({Trimmed(rest.substr(0, colon)), Trimmed(rest.substr(colon + 1))});
            // Clearing both pointers keeps later description, error and example lines from joining
            // the previous command.
            command = nullptr;
            example = nullptr;
        } else if (StartsWith(line, "command ")) {
            const std::string name = Trimmed(line.substr(8));
            command = nullptr;
            example = nullptr;
            if (notes.groups.empty()) {
                problem("command " + name + " before the first group");
            } else if (notes.find(name)) {
                problem("command " + name + " a second time");
            } else {
                // A command belongs to the most recent group's source file; its line number is
                // kept for reports.
                notes.commands.push_back({number, name, notes.groups.back().file, "", {}, {}});
                command = &notes.commands.back();
                example = &command->example;
            }
        } else if (StartsWith(line, "example ")) {
            const std::string rest = line.substr(8);
            const size_t colon = rest.find(':');
            command = nullptr;
            example = nullptr;
            if (colon == std::string::npos) {
                problem("the example program is \"example <file name>: <title>\"");
            } else if (!notes.programFile.empty()) {
                problem("a second example program");
            } else {
                notes.programFile = Trimmed(rest.substr(0, colon));
                notes.programTitle = Trimmed(rest.substr(colon + 1));
                example = &notes.program;
                // The program's line is this "example" line until its first program line replaces
                // it below.
                example->line = number;
            }
        } else if (StartsWith(line, "error")) {
            const size_t colon = line.find(':');
            // For "error 5: ..." between is "5" and gives number 5; for "error: ..." it is empty
            // and gives 0, a message. Anything but digits there, as in "errorX: ...", is rejected.
            const std::string between = colon == std::string::npos ? "" : Trimmed(line.substr(5, colon - 5));
            const std::string what = colon == std::string::npos ? "" : Trimmed(line.substr(colon + 1));
            if (!command) {
                problem("an error outside a command");
            } else if (colon == std::string::npos || what.empty() ||
                       between.find_first_not_of("0123456789") != std::string::npos) {
                problem("an error is \"error: <message>\" or \"error <number>: <when>\"");
            } else {
                command->errors.push_back({between.empty() ? 0 : std::stoi(between), what});
            }
        } else if (StartsWith(line, "norun:")) {
            if (!example) problem("\"norun\" outside a command or the example program");
            else if (Trimmed(line.substr(6)).empty()) problem("\"norun:\" needs the reason the example cannot run");
            else example->notRun = Trimmed(line.substr(6));
        } else if (StartsWith(line, "also ")) {
            if (!example) problem("\"also\" outside a command or the example program");
            else example->also.push_back(Trimmed(line.substr(5)));
        } else if (line[0] == '>' || line[0] == '=' || line[0] == '~') {
            // A marker alone is allowed and stands for an empty line.
            if (line.size() > 1 && line[1] != ' ') {
                problem("a blank must follow \"" + line.substr(0, 1) + "\"");
            } else if (!example) {
                problem("an example line outside a command or the example program");
            } else if (line[0] == '>') {
                // A program line after output is reported but still appended.
                if (!example->output.empty()) problem("a program line after the output");
                if (example->program.empty()) example->line = number;
                example->program.push_back(AfterMarker(line));
            } else {
                if (example->program.empty()) problem("output before the program");
                example->output.push_back(AfterMarker(line));
                // Pushing the flag with each output line keeps varies and output the same length.
                example->varies.push_back(line[0] == '~');
            }
        } else if (command && command->example.program.empty() && command->errors.empty()) {
            command->description += (command->description.empty() ? "" : " ") + Trimmed(line);
        } else {
            problem(command ? "description text after the errors or the example" : "text outside a command: " + Trimmed(line));
        }
    }
    // This problem carries no line number, since it concerns the whole file.
    if (notes.library.empty()) problems.push_back(path + ": no \"library\" line");
}

} // namespace Release
