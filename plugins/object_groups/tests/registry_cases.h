// The registry's edge cases as short scripts, run natively against the registry itself and
// under Wine against the plug-in's exports with objects made by the stand-in host.
//
// A script is statements separated by ";". Actions: "make 1 2 3", "delete 2", "clone 4 1"
// (4 cloned from 1), "instance 5 1", "place 4 7" (object 4 into group 7), "default 7".
// Checks: "<query> <arguments> = <value>", where the value "!" means that the query
// reports the object as not existing. Queries: group, clone_of, instance_of, clones,
// instances (of one object); first_in, next_in, count_in (of a group); from <group>
// <position>; count, first, next (of all objects).
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace RegistryCases {

// Pairs a description, printed when the case fails, with a script in the statement language above;
// Run interprets the script.
struct Case {
    const char* what;
    const char* script;
};

// Each script assumes an empty registry whose default group is 0: objects from its first "make"
// land in group 0, and checks such as "count_in 0" and "from 0 1" rely on that.
const Case cases[] = {
    {"NEXT IN GROUP before FIRST returns the first member", "make 1 2 3; next_in 0 = 1; next_in 0 = 2"},
    {"after the last member NEXT keeps returning 0 and FIRST starts again",
     "make 1 2; first_in 0 = 1; next_in 0 = 2; next_in 0 = 0; next_in 0 = 0; first_in 0 = 1; next_in 0 = 2"},
    {"deleting the member just returned: NEXT returns the one that followed it",
     "make 1 2 3; first_in 0 = 1; next_in 0 = 2; delete 2; next_in 0 = 3; next_in 0 = 0"},
    {"moving away the member just returned: NEXT returns the one that followed it",
     "make 1 2 3; first_in 0 = 1; next_in 0 = 2; place 2 5; next_in 0 = 3; count_in 5 = 1; first_in 5 = 2"},
    {"deleting the first member just returned: NEXT returns the new first",
     "make 1 2 3; first_in 0 = 1; delete 1; next_in 0 = 2"},
    {"deleting a member after the cursor changes nothing for the walk",
     "make 1 2 3 4; first_in 0 = 1; delete 3; next_in 0 = 2; next_in 0 = 4; next_in 0 = 0"},
    {"FIRST of a missing group and OBJECT FROM GROUP leave the walk alone",
     "make 1 2 3; first_in 0 = 1; first_in 8 = 0; from 0 3 = 3; next_in 0 = 2"},
    {"OBJECT FROM GROUP counts from 1; 0, negative and too large give 0",
     "make 4 5; from 0 1 = 4; from 0 2 = 5; from 0 0 = 0; from 0 -1 = 0; from 0 3 = 0; from 9 1 = 0"},
    {"PLACE into its own group keeps links, counts and order",
     "make 1 2; clone 3 1; instance 4 1; place 3 0; place 4 0; clone_of 3 = 1; instance_of 4 = 1; "
     "clones 1 = 1; instances 1 = 1; from 0 3 = 3; from 0 4 = 4"},
    {"PLACE into another group clears links and counts and puts the object last",
     "make 1; default 5; make 8; default 0; clone 3 1; instance 4 3; place 3 5; group 3 = 5; clone_of 3 = 0; "
     "clones 3 = 0; instances 3 = 0; instance_of 4 = 3; from 5 1 = 8; from 5 2 = 3; clones 1 = 0"},
    {"PLACE into a group that has no entry creates it; group numbers may be 0 or negative",
     "make 1 2; place 2 -3; count_in -3 = 1; first_in -3 = 2; count_in 0 = 1; group 2 = -3"},
    {"groups emptied by a move or by a delete both answer like missing ones",
     "make 1 2; place 1 4; place 2 4; count_in 0 = 0; first_in 0 = 0; next_in 0 = 0; from 0 1 = 0; "
     "delete 1; delete 2; count_in 4 = 0; first_in 4 = 0; next_in 4 = 0"},
    {"a group emptied by a delete starts a new walk at its first member",
     "make 1 2; next_in 0 = 1; next_in 0 = 2; next_in 0 = 0; delete 1; delete 2; make 3 4; next_in 0 = 3"},
    {"NEXT IN GROUP stops at one past the end, so members added later are reached",
     "make 1; next_in 0 = 1; next_in 0 = 0; next_in 0 = 0; next_in 0 = 0; make 2 3; next_in 0 = 3"},
    {"SET DEFAULT OBJECT GROUP places objects registered later",
     "make 1; default 6; make 2; default 0; make 3; group 1 = 0; group 2 = 6; group 3 = 0; count_in 6 = 1"},
    {"registering a registered number changes nothing, its group included",
     "make 1; default 4; make 1; group 1 = 0; count = 1; count_in 4 = 0"},
    {"a clone is registered by its creation and keeps that group when it gains cloneOf",
     "make 1 2; default 5; clone 2 1; group 2 = 0; clone_of 2 = 1; clones 1 = 1"},
    {"NEXT OBJECT without FIRST OBJECT returns the lowest number", "make 9 2 5; next = 2; next = 5; next = 9; next = 0"},
    {"OBJECT COUNT, FIRST and NEXT OBJECT on an empty table", "count = 0; first = 0; next = 0; make 1; next = 0"},
    {"deleting the object FIRST OBJECT returned: NEXT OBJECT returns the new first entry",
     "make 3 5 7; first = 3; delete 3; next = 5; next = 7; next = 0"},
    {"deleting the object a later NEXT OBJECT returned: the next one returns its successor",
     "make 3 5 7; first = 3; next = 5; delete 5; next = 7; next = 0; next = 0"},
    {"objects registered during a walk above the cursor are visited, those below are not",
     "make 2 4; first = 2; make 3 1; next = 3; next = 4; next = 0; count = 4"},
    {"deleting an object lowers its source's count and leaves its own clones' cloneOf",
     "make 1; clone 2 1; clone 3 2; clones 1 = 1; clones 2 = 1; delete 2; clones 1 = 0; clone_of 3 = 2; "
     "instance 4 1; instances 1 = 1; delete 4; instances 1 = 0"},
    {"a second link replaces the first and moves the count",
     "make 1 2; instance 3 1; instance 3 2; instance_of 3 = 2; instances 1 = 0; instances 2 = 1"},
    {"a clone of a source that was moved since does not take its count below 0",
     "make 1; clone 2 1; place 1 4; clones 1 = 0; delete 2; clones 1 = 0; clone 3 1; clones 1 = 1"},
    {"a clone moved to another group lowers its source's count",
     "make 1; clone 2 1; clone 3 1; clones 1 = 2; place 2 4; clones 1 = 1; clone_of 2 = 0"},
    {"an old clone of a reused number does not lower the new object's count",
     "make 1; clone 2 1; delete 1; make 1; clones 1 = 0; clone 3 1; clones 1 = 1; delete 2; clones 1 = 1; "
     "clone_of 2 = !; delete 3; clones 1 = 0"},
    {"queries of an unregistered number report it",
     "make 1; group 9 = !; clone_of 9 = !; instance_of 9 = !; clones 9 = !; instances 9 = !; delete 1; group 1 = !"},
};

// What a script needs of the registry it runs against.
class Driver {
public:
    // Virtual so that a driver can be destroyed through a Driver reference or pointer.
    virtual ~Driver() = default;
    // Called once per number after "make", in the order written, so "make 9 2 5" registers 9
    // first.
    virtual void Make(int32_t object) = 0;
    virtual void Delete(int32_t object) = 0;
    // Clone and Instance take the new object first and the source second, as "clone 4 1" makes 4 a
    // clone of 1.
    virtual void Clone(int32_t object, int32_t source) = 0;
    virtual void Instance(int32_t object, int32_t source) = 0;
    // Object first, then the group it moves to.
    virtual void Place(int32_t object, int32_t group) = 0;
    // The group given to objects registered after this call.
    virtual void SetDefault(int32_t group) = 0;
    // The query's result as text: the number, or "!" when it reported a missing object.
    virtual std::string Query(const std::string& query, const std::vector<int32_t>& arguments) = 0;
};

// Runs a script; returns "" or a description of the first check that failed.
inline std::string Run(Driver& driver, const std::string& script) {
    // Statements are split on ';'. The leading space that follows each ';' is skipped by the >>
    // extraction below, so "make 1; next_in 0 = 1" parses cleanly.
    std::istringstream statements(script);
    for (std::string statement; std::getline(statements, statement, ';');) {
        std::istringstream words(statement);
        std::string verb;
        words >> verb;
        // A blank statement, such as the text after a trailing ';', has no verb and is skipped.
        if (verb.empty()) continue;
        std::vector<int32_t> numbers;
        std::string expected;
        // Every word before "=" is converted with std::stol. The one word after "=" is kept as
        // text, so "!" can be compared like a number.
        for (std::string w; words >> w;) {
            if (w == "=") {
                // Only one word is read after "="; anything after it in the statement is ignored.
                words >> expected;
                break;
            }
            // std::stol takes a sign, so "-3" in "place 2 -3" gives the group number -3.
            numbers.push_back(static_cast<int32_t>(std::stol(w)));
        }
        // Arguments that are not written read as 0, so "clone 4" calls Clone(4, 0) and "default"
        // calls SetDefault(0).
        auto at = [&](size_t i) { return i < numbers.size() ? numbers[i] : 0; };
        // Action verbs ignore any "= value" written after them.
        if (verb == "make") {
            for (int32_t n : numbers) driver.Make(n);
        } else if (verb == "delete") {
            for (int32_t n : numbers) driver.Delete(n);
        } else if (verb == "clone") {
            driver.Clone(at(0), at(1));
        } else if (verb == "instance") {
            driver.Instance(at(0), at(1));
        } else if (verb == "place") {
            driver.Place(at(0), at(1));
        } else if (verb == "default") {
            driver.SetDefault(at(0));
        } else {
            // Any other verb is passed to the driver as a query and must carry an expected value.
            // "next_in 0" without "=" stops the run here.
            if (expected.empty()) return "malformed statement \"" + statement + "\"";
            const std::string got = driver.Query(verb, numbers);
            // Results are compared as text and the run stops at the first mismatch. For example,
            // "from 0 3 = 3" answered with 0 returns "\" from 0 3 = 3\" gave 0"; the statement
            // keeps its leading space.
            if (got != expected) return "\"" + statement + "\" gave " + got;
        }
    }
    // An empty string means every check in the script passed.
    return "";
}

} // namespace RegistryCases
