// A process for the interpreter without Windows: fake plug-in commands written in C++,
// host strings from malloc with a record of the live ones, output into a string.
#pragma once
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compiler.h"
#include "interpreter.h"

namespace Runner {

class FakeMachine : public Machine {
public:
    using Export = std::function<void(FakeMachine&, const Arg*, size_t, Registers&)>;

    ~FakeMachine() override {
        for (char* s : live) std::free(s);
    }

    // Adds a fake plug-in form: "NAME[%types" in command-table style ("[" for a function).
    void add(Catalogue& catalogue, const std::string& entry, Export body) {
        // Parses an entry such as "ABS[%II": the name is "ABS[", a trailing "[" marks a function,
        // so the name becomes "ABS", the result type "I" and the parameters "I"; a parameter list
        // of "0" means none.
        Signature s;
        const size_t percent = entry.find('%');
        s.name = entry.substr(0, percent);
        std::string types = entry.substr(percent + 1);
        if (s.name.back() == '[') {
            s.name.pop_back();
            s.result = types[0];
            types.erase(0, 1);
        }
        s.parameters = types == "0" ? "" : types;
        s.library = "fake.dll";
        s.exportName = s.name;
        exports.push_back(std::move(body));
        // The fake's 1-based index into `exports` stands in for the address, and callExport
        // subtracts 1 to find the body.
        s.address = reinterpret_cast<void*>(exports.size());  // which fake, from 1
        (s.result ? catalogue.functions : catalogue.commands)[s.name].push_back(s);
    }

    void callExport(const Signature& form, const Arg* args, size_t count, char* oldString, const Frame&,
                    Registers& out) override {
        // Records the string the call replaces before freeing it, so tests can check which value
        // each call received.
        oldStrings.push_back(oldString ? oldString : "(null)");
        if (oldString) freeHostString(oldString);
        // Clears the registers so that a fake body sets only the ones it returns.
        out = Registers{};
        exports[reinterpret_cast<size_t>(form.address) - 1](*this, args, count, out);
    }
    void callFunction(int32_t unit, const Arg* args, size_t, const Frame&, Registers& out) override {
        // Counts nested script-function calls so that stackLow can report runaway recursion once
        // it passes maxDepth.
        ++depth;
        interpreter->runFunction(unit, args, 0, nullptr, out);
        --depth;
    }
    int32_t hostError() override { return error; }
    void showHostError(int line) override {
        errors += "host error " + std::to_string(error) + " at line " + std::to_string(line) + "\n";
        // Clears the error once shown, so a later hostError reads 0 until a fake sets it again.
        error = 0;
    }
    void showError(int line, const std::string& message) override {
        errors += message + " at line " + std::to_string(line) + "\n";
    }
    void print(const char* text, bool lineBreak) override {
        prints.push_back({text ? text : "(null)", lineBreak});
        if (text) output += text;
        if (lineBreak) output += '\n';
    }
    // The cast is needed only because the set holds non-const pointers.
    bool isHostString(const char* text) override { return live.count(const_cast<char*>(text)) != 0; }
    char* makeHostString(const std::string& text) override {
        char* s = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(s, text.c_str(), text.size() + 1);
        live.insert(s);
        return s;
    }
    void freeHostString(char* text) override {
        // A pointer not in `live`, whether never made here or already freed, is counted in
        // badFrees instead of freed.
        if (live.erase(text)) std::free(text);
        else ++badFrees;
    }
    bool stackLow() override { return depth > maxDepth; }
    // A fixed time keeps runs repeatable.
    uint32_t milliseconds() override { return 1000; }

    Interpreter* interpreter = nullptr;
    std::vector<Export> exports;
    std::set<char*> live;
    std::vector<std::string> oldStrings;
    std::vector<std::pair<std::string, bool>> prints;  // each print call: text, line break
    std::string output, errors;
    int32_t error = 0;
    int badFrees = 0;
    int depth = 0, maxDepth = 100;
};

} // namespace Runner
