// The registry against a naive model written straight from its rules (plain vectors,
// linear scans), over long random sequences with reused numbers; and the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "registry.h"
#include "registry_cases.h"

namespace {

using ObjectGroups::ObjectEntry;
using ObjectGroups::Registry;

// The model keeps no counts: a source's count is, by definition, the number of registered
// objects whose link to it was made while the source had its present generation (a new
// registration or a move to another group starts a new one).
class Model {
public:
    // The number, group and links of one registered object, plus the generations that decide which
    // links count toward a source's totals.
    struct Object {
        int32_t number;
        int32_t group;
        int32_t cloneOf = 0, instanceOf = 0;
        // A fresh value from the model-wide counter, set at registration and renewed when the
        // object moves to another group.
        uint64_t generation;
        // The source's generation at the moment the link was made, or 0 when the source was 0 or
        // unregistered. Generations start at 1, so 0 never matches and such a link counts for
        // nothing.
        uint64_t cloneGeneration = 0, instanceGeneration = 0;
    };
    // Members are kept in placement order. The cursor is the index of the member last returned by
    // FirstIn or NextIn, and -1 before any call.
    struct Group {
        int32_t number;
        std::vector<int32_t> members;
        int32_t cursor = -1;
    };

    // Kept ascending so that Next can return the first number above the cursor and Unregister can
    // step the cursor back to the predecessor.
    std::vector<Object> objects;  // ascending numbers
    std::vector<Group> groups;
    // active: a walk over all objects has begun. atEnd: that walk has passed the last object, and
    // only then is cursor meaningless.
    bool active = false, atEnd = true;
    int32_t cursor = 0;  // the number under the object cursor, unless at the end
    int32_t defaultGroup = 0;
    uint64_t generations = 0;

    Object* find(int32_t n) {
        for (Object& o : objects)
            if (o.number == n) return &o;
        return nullptr;
    }
    Group* group(int32_t g) {
        for (Group& e : groups)
            if (e.number == g) return &e;
        return nullptr;
    }
    // Creates a missing entry empty, with cursor -1. An entry emptied by Place keeps existing,
    // which Compare checks through HasGroupEntry; only Unregister erases an emptied entry.
    Group& groupFor(int32_t g) {
        if (Group* e = group(g)) return *e;
        groups.push_back({g, {}, -1});
        return groups.back();
    }
    // n must be a member of g. Removing the member at or before the cursor moves the cursor back
    // one, so the next NextIn lands on the member that followed it. With members {1,2,3} and the
    // cursor on 2 (index 1), removing 2 sets the cursor to 0, and NextIn then returns members[1] =
    // 3. Removing the first member at cursor 0 gives -1, so NextIn returns the new first.
    void leave(Group& g, int32_t n) {
        const auto i = std::find(g.members.begin(), g.members.end(), n) - g.members.begin();
        if (g.cursor >= i) --g.cursor;
        g.members.erase(g.members.begin() + i);
    }
    // Source number -> {clones, instances}, counted by the definition.
    std::map<int32_t, std::pair<int32_t, int32_t>> counts() const {
        // Maps each registered number to its present generation. A link counts only when its
        // source is still registered with the generation recorded in the link.
        std::map<int32_t, uint64_t> generationOf;
        for (const Object& o : objects) generationOf[o.number] = o.generation;
        std::map<int32_t, std::pair<int32_t, int32_t>> c;
        for (const Object& o : objects) {
            auto clone = generationOf.find(o.cloneOf), instance = generationOf.find(o.instanceOf);
            if (o.cloneOf && clone != generationOf.end() && clone->second == o.cloneGeneration) ++c[o.cloneOf].first;
            if (o.instanceOf && instance != generationOf.end() && instance->second == o.instanceGeneration)
                ++c[o.instanceOf].second;
        }
        return c;
    }

    // A number that is already registered is left alone, its group included. A new one is inserted
    // in ascending position, is put in the present default group and gets a new generation.
    void Register(int32_t n) {
        if (find(n)) return;
        size_t at = 0;
        while (at < objects.size() && objects[at].number < n) ++at;
        objects.insert(objects.begin() + at, Object{n, defaultGroup, 0, 0, ++generations});
        groupFor(defaultGroup).members.push_back(n);
    }
    void Unregister(int32_t n) {
        Object* o = find(n);
        if (!o) return;
        const size_t at = o - objects.data();
        const int32_t g = o->group;
        // If the object walk sits on the number being deleted, the cursor steps back to its
        // predecessor, so Next still returns the successor. Deleting the first object ends the
        // walk instead. With objects 3 5 7 and the cursor on 3, deleting 3 sets active to false,
        // and Next then calls First and returns 5.
        if (active && !atEnd && cursor == n) {
            if (at == 0)
                active = false;
            else
                cursor = objects[at - 1].number;
        }
        objects.erase(objects.begin() + at);
        // The entry exists because every registered object is a member of its group's entry. It is
        // erased when this delete empties it.
        Group* e = group(g);
        leave(*e, n);
        if (e->members.empty()) groups.erase(groups.begin() + (e - groups.data()));
    }
    // Does nothing for an unregistered object. A link to an unregistered source is stored, but its
    // generation is 0, so it never counts.
    void Link(int32_t n, int32_t source, bool clone) {
        Object* o = find(n);
        if (!o) return;
        Object* s = source ? find(source) : nullptr;  // 0 names no source, even when object 0 exists
        (clone ? o->cloneOf : o->instanceOf) = source;
        (clone ? o->cloneGeneration : o->instanceGeneration) = s ? s->generation : 0;
    }
    // Returns false only for an unregistered object. Placing an object into its own group changes
    // nothing. A move clears the object's own links and appends it last in the new group.
    bool Place(int32_t n, int32_t g) {
        Object* o = find(n);
        if (!o) return false;
        if (o->group == g) return true;
        leave(*group(o->group), n);
        o->group = g;
        o->cloneOf = o->instanceOf = 0;
        // A new generation means links made earlier to this object stop counting, as in the case
        // "a clone of a source that was moved since".
        o->generation = ++generations;
        groupFor(g).members.push_back(n);
        return true;
    }
    int32_t FirstIn(int32_t g) {
        Group* e = group(g);
        if (!e || e->members.empty()) return 0;
        e->cursor = 0;
        return e->members[0];
    }
    // Without FirstIn the cursor goes from -1 to 0, so the first member is returned. The cursor
    // stops at the size, one past the end. With members {1} and the cursor at 1, adding 2 and 3
    // makes the size 3, and NextIn then moves the cursor to 2 and returns 3.
    int32_t NextIn(int32_t g) {
        Group* e = group(g);
        if (!e) return 0;
        const auto n = static_cast<int32_t>(e->members.size());
        if (e->cursor < n) ++e->cursor;
        return e->cursor < n ? e->members[e->cursor] : 0;
    }
    // Positions count from 1. Position 0, negative positions, positions past the end and missing
    // groups give 0.
    int32_t From(int32_t g, int32_t i) {
        Group* e = group(g);
        return e && i >= 1 && size_t(i) <= e->members.size() ? e->members[i - 1] : 0;
    }
    // Starts a walk even on an empty table; the walk is then already at its end.
    int32_t First() {
        active = true;
        atEnd = objects.empty();
        if (atEnd) return 0;
        cursor = objects[0].number;
        return cursor;
    }
    // Without a walk this behaves as First. Otherwise it scans for the lowest number above the
    // cursor, so objects registered above the cursor during a walk are visited and those below it
    // are not.
    int32_t Next() {
        if (!active) return First();
        if (atEnd) return 0;
        for (const Object& o : objects)
            if (o.number > cursor) {
                cursor = o.number;
                return cursor;
            }
        atEnd = true;
        return 0;
    }
};

// Thrown by Expect so that a run stops at its first difference; RandomRun catches it.
struct Mismatch {
    std::string what;
};

void Expect(bool same, const std::string& what) {
    if (!same) throw Mismatch{what};
}

// The cursors and counts, and with `full` everything both sides can be asked.
void Compare(Registry& r, Model& m, const std::vector<int32_t>& numbers, const std::vector<int32_t>& groupNumbers,
             bool full) {
    // The counts and cursors are compared after every step. The cursor number is compared only
    // while a walk is active and not at its end.
    Expect(r.ObjectCount() == int32_t(m.objects.size()), "object count");
    Expect(r.ObjectWalkActive() == m.active, "walk active");
    if (m.active) {
        Expect(r.ObjectCursorAtEnd() == m.atEnd, "object cursor at the end");
        if (!m.atEnd) Expect(r.ObjectCursorNumber() == m.cursor, "object cursor");
    }
    // groupNumbers holds every group a run can use, so each group entry, count and member cursor
    // is checked.
    for (int32_t g : groupNumbers) {
        Model::Group* e = m.group(g);
        Expect(r.HasGroupEntry(g) == (e != nullptr), "entry of group " + std::to_string(g));
        Expect(r.GroupCount(g) == (e ? int32_t(e->members.size()) : 0), "count of group " + std::to_string(g));
        if (e) Expect(r.MemberCursor(g) == e->cursor, "cursor of group " + std::to_string(g));
    }
    if (!full) return;
    // Computed once for this comparison. counts[n] inserts {0,0} for a number that no counted link
    // names.
    auto counts = m.counts();
    for (int32_t n : numbers) {
        const ObjectEntry* e = r.Find(n);
        Model::Object* o = m.find(n);
        Expect((e != nullptr) == (o != nullptr), "registered " + std::to_string(n));
        if (!e) continue;
        Expect(e->group == o->group, "group of " + std::to_string(n));
        Expect(e->cloneOf == o->cloneOf, "cloneOf of " + std::to_string(n));
        Expect(e->instanceOf == o->instanceOf, "instanceOf of " + std::to_string(n));
        Expect(e->cloneCount == counts[n].first, "cloneCount of " + std::to_string(n));
        Expect(e->instanceCount == counts[n].second, "instanceCount of " + std::to_string(n));
    }
    for (int32_t g : groupNumbers) {
        Model::Group* e = m.group(g);
        if (!e) continue;
        // The loop runs up to the size inclusive, so the position one past the end is also checked
        // and must give 0.
        for (size_t i = 0; i <= e->members.size(); ++i)
            Expect(r.FromGroup(g, int32_t(i) + 1) == m.From(g, int32_t(i) + 1), "member of group " + std::to_string(g));
        std::vector<int32_t> sorted = e->members, got;
        std::sort(sorted.begin(), sorted.end());
        // Member order is compared through FromGroup above; this checks the sorted member list the
        // registry builds.
        r.GroupMembersAscending(g, got);
        Expect(got == sorted, "sorted members of group " + std::to_string(g));
    }
    // Compared with the model's ascending numbers, which matches the order the registry copy is
    // expected to hold.
    const std::vector<int32_t> all = *r.AllObjects();
    std::vector<int32_t> expected;
    for (const auto& o : m.objects) expected.push_back(o.number);
    Expect(all == expected, "all objects");
    // Nothing else takes numbers here: a number is out of the pool exactly while registered.
    for (int32_t n : numbers)
        if (n >= 1) Expect(r.pool().IsFreeNumber(uint32_t(n)) == (m.find(n) == nullptr), "pool number " + std::to_string(n));
}

// One random run: `numberRange` object numbers (reused many times) and a few groups; the
// whole state is compared every `fullEvery` steps.
void RandomRun(uint32_t seed, int steps, int32_t numberRange, int32_t groupRange, int fullEvery) {
    // Seeded, so a failure reported with its seed runs the same way again.
    std::mt19937 rng(seed);
    Registry r;
    Model m;
    std::vector<int32_t> numbers, groupNumbers;
    // Numbers from -1 up to numberRange include 0 and -1, which are registered but take no pool
    // number (the pool check below skips n < 1).
    for (int32_t n = -1; n <= numberRange; ++n) numbers.push_back(n);
    for (int32_t g = -2; g < groupRange; ++g) groupNumbers.push_back(g);
    auto number = [&] { return numbers[rng() % numbers.size()]; };
    auto groupNumber = [&] { return groupNumbers[rng() % groupNumbers.size()]; };
    std::string trail;
    try {
        for (int step = 0; step < steps; ++step) {
            // Operation weights out of 100: register 22, unregister 14, clone 8, instance 6, place
            // 10, default 3, first in 7, next in 10, first object 4, next object 10, from 6.
            const int op = int(rng() % 100);
            const int32_t a = number(), g = groupNumber();
            std::string did;
            if (op < 22) {
                r.Register(a), m.Register(a), did = "register " + std::to_string(a);
            } else if (op < 36) {
                r.Unregister(a), m.Unregister(a), did = "unregister " + std::to_string(a);
            } else if (op < 44) {
                const int32_t s = number();
                // Registers first, as NativeDriver does. Registering an existing number is a
                // no-op, so this also relinks objects that already exist.
                r.Register(a), m.Register(a), r.SetCloneOf(a, s), m.Link(a, s, true);
                did = "clone " + std::to_string(a) + " of " + std::to_string(s);
            } else if (op < 50) {
                const int32_t s = number();
                r.Register(a), m.Register(a), r.SetInstanceOf(a, s), m.Link(a, s, false);
                did = "instance " + std::to_string(a) + " of " + std::to_string(s);
            } else if (op < 60) {
                Expect(r.Place(a, g) == m.Place(a, g), "place result");
                did = "place " + std::to_string(a) + " in " + std::to_string(g);
            } else if (op < 63) {
                r.SetDefaultGroup(g), m.defaultGroup = g, did = "default " + std::to_string(g);
            } else if (op < 70) {
                did = "first in " + std::to_string(g);
                Expect(r.FirstInGroup(g) == m.FirstIn(g), did);
            } else if (op < 80) {
                did = "next in " + std::to_string(g);
                Expect(r.NextInGroup(g) == m.NextIn(g), did);
            } else if (op < 84) {
                did = "first object";
                Expect(r.FirstObject() == m.First(), did);
            } else if (op < 94) {
                did = "next object";
                Expect(r.NextObject() == m.Next(), did);
            } else {
                // Positions from -1 to 6 cover 0, negative and past-the-end positions as well as
                // valid ones.
                const int32_t i = int32_t(rng() % 8) - 1;
                did = "from " + std::to_string(g) + " " + std::to_string(i);
                Expect(r.FromGroup(g, i) == m.From(g, i), did);
            }
            trail += did + "; ";
            // Keeps only the last 600 characters of the step history for the failure message.
            if (trail.size() > 600) trail.erase(0, trail.size() - 600);
            // With fullEvery 1 the whole state is compared after every step.
            Compare(r, m, numbers, groupNumbers, step % fullEvery == 0);
        }
    } catch (const Mismatch& x) {
        FAIL() << "seed " << seed << ": " << x.what << " differs after ..." << trail;
    }
}

TEST(RegistryModel, RandomSequencesMatchTheModel) {
    // Few numbers: reuse, links to deleted and re-registered objects, emptied groups.
    for (uint32_t seed = 1; seed <= 300; ++seed) RandomRun(seed, 400, 12, 4, 1);
    // More numbers and longer runs: member lists with many holes between squeezes.
    for (uint32_t seed = 1000; seed < 1005; ++seed) RandomRun(seed, 5000, 150, 3, 20);
}

// Runs the edge-case scripts directly on a Registry.
class NativeDriver : public RegistryCases::Driver {
public:
    Registry r;
    void Make(int32_t n) override { r.Register(n); }
    void Delete(int32_t n) override { r.Unregister(n); }
    // Registering before linking means an object that already exists keeps its group, as in the
    // case "a clone is registered by its creation".
    void Clone(int32_t n, int32_t s) override {
        r.Register(n);
        r.SetCloneOf(n, s);
    }
    void Instance(int32_t n, int32_t s) override {
        r.Register(n);
        r.SetInstanceOf(n, s);
    }
    void Place(int32_t n, int32_t g) override { r.Place(n, g); }
    void SetDefault(int32_t g) override { r.SetDefaultGroup(g); }
    // The first two arguments default to 0 when a query gives fewer.
    std::string Query(const std::string& q, const std::vector<int32_t>& a) override {
        const int32_t x = a.empty() ? 0 : a[0], y = a.size() > 1 ? a[1] : 0;
        if (q == "first_in") return std::to_string(r.FirstInGroup(x));
        if (q == "next_in") return std::to_string(r.NextInGroup(x));
        if (q == "count_in") return std::to_string(r.GroupCount(x));
        if (q == "from") return std::to_string(r.FromGroup(x, y));
        if (q == "count") return std::to_string(r.ObjectCount());
        if (q == "first") return std::to_string(r.FirstObject());
        if (q == "next") return std::to_string(r.NextObject());
        // Every remaining query is about one object and answers "!" when it is not registered.
        const ObjectEntry* e = r.Find(x);
        if (!e) return "!";
        if (q == "group") return std::to_string(e->group);
        if (q == "clone_of") return std::to_string(e->cloneOf);
        if (q == "instance_of") return std::to_string(e->instanceOf);
        if (q == "clones") return std::to_string(e->cloneCount);
        if (q == "instances") return std::to_string(e->instanceCount);
        return "unknown query " + q;
    }
};

TEST(Registry, EdgeCases) {
    for (const RegistryCases::Case& c : RegistryCases::cases) {
        // A fresh driver, and so a fresh registry, for each case, so no case sees another's
        // objects.
        NativeDriver d;
        EXPECT_EQ(RegistryCases::Run(d, c.script), "") << c.what;
    }
}

TEST(Registry, NumbersLeaveAndReturnToThePool) {
    Registry r;
    r.Register(1);
    r.Register(3);
    // Numbers 1 and 3 are taken, so the lowest free number is 2.
    EXPECT_EQ(r.pool().FindFreeNumber(), 2u);
    r.Register(-4);  // registered, but no pool number
    EXPECT_NE(r.Find(-4), nullptr);
    r.Unregister(1);
    // Unregistering 1 returns it to the pool, and it is again the lowest free number.
    EXPECT_EQ(r.pool().FindFreeNumber(), 1u);
    // A reserved number that the host used goes back when the object is deleted.
    EXPECT_EQ(r.pool().TakeNumber(7), 7u);
    r.Register(7);
    r.Unregister(7);
    EXPECT_TRUE(r.pool().IsFreeNumber(7));
    // Unregistering a number that was never registered still frees it.
    EXPECT_EQ(r.pool().TakeNumber(9), 9u);
    r.Unregister(9);
    EXPECT_TRUE(r.pool().IsFreeNumber(9));
}

// A pass keeps the copy it started with while its calls change the table.
TEST(Registry, AllObjectsCopyStaysWhileTheTableChanges) {
    Registry r;
    for (int32_t n : {4, 2}) r.Register(n);
    // While the numbers stay the same, equality shows that the same copy is handed out again.
    const Registry::Snapshot first = r.AllObjects();
    EXPECT_EQ(r.AllObjects(), first) << "unchanged table, same copy";
    r.Place(2, 5);
    EXPECT_EQ(r.AllObjects(), first) << "moves do not change the numbers";
    r.Register(3);
    r.Unregister(4);
    // The earlier copy still holds {2,4} after the table changed, while a new call gives {2,3}.
    EXPECT_EQ(*first, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(*r.AllObjects(), (std::vector<int32_t>{2, 3}));
}

// Long groups emptied from the front, the back and in random order, with walks between:
// the member list's holes and squeezes must keep positions exact.
TEST(Registry, LargeGroupsEmptiedInEveryOrder) {
    // Order 0 removes from the front, order 1 from the back, and order 2 in a shuffle seeded with
    // 7.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        Registry r;
        std::vector<int32_t> members;
        for (int32_t n = 1; n <= 3000; ++n) {
            r.Register(n);
            members.push_back(n);
        }
        std::vector<int32_t> removal = members;
        if (order == 1) std::reverse(removal.begin(), removal.end());
        if (order == 2) std::shuffle(removal.begin(), removal.end(), std::mt19937(7));
        for (size_t k = 0; k < removal.size(); ++k) {
            r.Unregister(removal[k]);
            members.erase(std::find(members.begin(), members.end(), removal[k]));
            // Every 97th removal checks the count, the first member, every 13th position and the
            // last position against the plain vector.
            if (k % 97 == 0 && !members.empty()) {
                ASSERT_EQ(r.GroupCount(0), int32_t(members.size()));
                ASSERT_EQ(r.FirstInGroup(0), members[0]);
                for (size_t i = 1; i < members.size(); i += 13) ASSERT_EQ(r.FromGroup(0, int32_t(i) + 1), members[i]);
                ASSERT_EQ(r.FromGroup(0, int32_t(members.size())), members.back());
            }
        }
        // Unregistering the last member erases the group's entry.
        EXPECT_FALSE(r.HasGroupEntry(0));
    }
}

} // namespace
