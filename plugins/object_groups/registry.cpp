/*
 * Keeps the registry of objects and groups. Objects sit in an ordered table whose nodes come from
 * a block pool. Groups sit in a hash map, and each group has a member list that keeps join order
 * and finds positions through a count tree once the list has holes. Register, Unregister and Place
 * keep the table, the groups, the clone and instance counts and the number pool in step. A serial
 * on each record lets a link count only against the registration it was made for. Each group walk
 * keeps its own cursor, which LeaveGroup adjusts. The walk over all objects reads a shared copy of
 * the numbers until the table changes, and then StepTable moves it onto a table iterator.
 */
#include "registry.h"

#include <algorithm>

namespace ObjectGroups {

namespace {

// Lowest set bit by two's complement: 12 (binary 1100) gives 4, an odd number gives 1, and 0 gives
// 0.
uint32_t LowBit(uint32_t i) { return i & (~i + 1); }

} // namespace

// ---- BlockPool ----

void* BlockPool::Take() {
    // A freed block is reused first. Its first pointer-sized bytes hold the next free block, which
    // is why the stride is at least a pointer wide.
    if (free_) {
        void* block = free_;
        free_ = *static_cast<void**>(block);
        return block;
    }
    if (next_ == end_) {
        // Chunks grow with the table, from a few hundred blocks to about a megabyte.
        constexpr size_t align = 8;  // enough for the nodes' 32- and 64-bit fields
        // Rounded up to a multiple of 8: a 40-byte node keeps a stride of 40, and a 41-byte node
        // takes 48.
        stride_ = (std::max(blockSize_, sizeof(void*)) + align - 1) / align * align;
        // The first chunk holds 256 blocks and each new chunk doubles that. From the seventh chunk
        // on (shift capped at 6) every chunk holds 256 << 6 = 16384 blocks.
        const size_t blocks = std::min<size_t>(size_t(256) << std::min<size_t>(chunks_.size(), 6), 16384);
        std::unique_ptr<unsigned char[]> chunk(new unsigned char[blocks * stride_]);
        chunks_.push_back(std::move(chunk));
        next_ = chunks_.back().get();
        end_ = next_ + blocks * stride_;
    }
    void* block = next_;
    next_ += stride_;
    return block;
}

// Pushes the block onto the free list. Chunk memory goes back to the heap only when the pool
// itself is destroyed.
void BlockPool::Give(void* block) {
    *static_cast<void**>(block) = free_;
    free_ = block;
}

// ---- MemberList ----

void MemberList::Reserve() {
    if (slots_.size() < slots_.capacity()) return;
    // Growth by doubling: reserving one more at a time would copy the list on every append.
    // The tree gets its room now, so that a removal, which may build it, needs no memory.
    const size_t capacity = std::max<size_t>(8, slots_.capacity() * 2);
    // The tree is 1-based, so it needs one entry more than the slots. This lets BuildTree's assign
    // fit without allocating.
    tree_.reserve(capacity + 1);
    slots_.reserve(capacity);
}

uint32_t MemberList::Append(int32_t number, uint32_t* slotOwner) {
    const auto slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({number, slotOwner});
    ++live_;
    if (!tree_.empty()) {
        // The new node covers (i - lowbit(i), i]: the live slots of that span before it, and itself.
        const uint32_t i = slot + 1;
        // Example: slot 5 gives i = 6 and lowbit 2, so the node covers 0-based slots 4 and 5. It
        // stores 1 for the new slot plus CountBefore(5) - CountBefore(4), which is 1 if slot 4 is
        // live. With no tree (no holes), nothing is kept.
        tree_.push_back(1 + CountBefore(i - 1) - CountBefore(i - LowBit(i)));
    }
    return slot;
}

// Counts live slots among 0..slot-1 by adding nodes while stripping the low bit. For slot 6 it
// adds tree[6] (slots 4–5) and then tree[4] (slots 0–3).
uint32_t MemberList::CountBefore(uint32_t slot) const {
    uint32_t sum = 0;
    for (uint32_t i = slot; i > 0; i -= LowBit(i)) sum += tree_[i];
    return sum;
}

// Linear build: each node adds its own slot's liveness, then passes its total to the parent i +
// lowbit(i), whose range contains its own.
void MemberList::BuildTree() {
    const auto n = static_cast<uint32_t>(slots_.size());
    tree_.assign(n + 1, 0);
    for (uint32_t i = 1; i <= n; ++i) {
        tree_[i] += slots_[i - 1].owner ? 1 : 0;
        const uint32_t parent = i + LowBit(i);
        if (parent <= n) tree_[parent] += tree_[i];
    }
}

void MemberList::Remove(uint32_t slot) {
    // On the first hole the tree is built while this slot still counts as live, and the loop below
    // takes it out.
    if (tree_.empty()) BuildTree();
    slots_[slot].owner = nullptr;
    --live_;
    const auto n = static_cast<uint32_t>(slots_.size());
    // Every node whose range contains the slot loses one.
    for (uint32_t i = slot + 1; i <= n; i += LowBit(i)) --tree_[i];
    const auto holes = n - live_;
    // Squeezes only with at least 16 holes and more holes than members. Example: 20 slots with 4
    // live (16 holes) squeeze; 40 slots with 20 live do not.
    if (holes >= 16 && holes > live_) Squeeze();
}

// In place, so that a removal never needs memory.
void MemberList::Squeeze() {
    // Live slots slide down in order, and each member's Record::slot is rewritten through its
    // stored pointer. Clearing the tree then returns to the no-hole state, where position equals
    // slot.
    uint32_t kept = 0;
    for (const Slot& s : slots_)
        if (s.owner) {
            *s.owner = kept;
            slots_[kept++] = s;
        }
    slots_.resize(kept);
    tree_.clear();
}

// Without holes a slot is its own position.
uint32_t MemberList::PositionOf(uint32_t slot) const { return tree_.empty() ? slot : CountBefore(slot); }

int32_t MemberList::At(uint32_t position) const {
    if (tree_.empty()) return slots_[position].number;
    // Descend the tree to the slot before which exactly `position` members stand.
    const auto n = static_cast<uint32_t>(slots_.size());
    // Descends to the longest prefix holding fewer than position+1 live slots; the 1-based length
    // reached is the wanted 0-based slot. Example: slots [live, hole, live] and position 1:
    // tree[2]=1<2 moves to 2, tree[3]=1 is not <1, so slot 2 is returned.
    uint32_t at = 0, remaining = position + 1;
    // The step starts at the highest power of two not above n.
    for (uint32_t step = 1u << (31 - __builtin_clz(n)); step; step >>= 1)
        if (at + step <= n && tree_[at + step] < remaining) {
            at += step;
            remaining -= tree_[at];
        }
    return slots_[at].number;
}

// ---- Registry ----

Registry::Registry()
    : objects_(Table::allocator_type(&nodes_)), objectCursor_(objects_.end()), pool_(HighestObjectNumber) {}

Registry::Record* Registry::FindRecord(int32_t object) {
    auto it = objects_.find(object);
    return it == objects_.end() ? nullptr : &it->second;
}

const ObjectEntry* Registry::Find(int32_t object) const {
    auto it = objects_.find(object);
    return it == objects_.end() ? nullptr : &it->second.entry;
}

const Registry::Group* Registry::FindGroup(int32_t group) const {
    // A repeat lookup skips the hash. Rehashing never moves unordered_map elements, so the pointer
    // holds until EraseGroup clears it.
    if (cached_ && cachedNumber_ == group) return cached_;
    auto it = groups_.find(group);
    if (it == groups_.end()) return nullptr;
    cachedNumber_ = group;
    cached_ = const_cast<Group*>(&it->second);
    return cached_;
}

Registry::Group* Registry::FindGroup(int32_t group) {
    // Shares the const lookup and its cache; this Registry is not const here.
    return const_cast<Group*>(static_cast<const Registry*>(this)->FindGroup(group));
}

Registry::Group& Registry::GroupFor(int32_t group) {
    if (Group* g = FindGroup(group)) return *g;
    // operator[] creates the group with an empty member list and cursor -1.
    Group& g = groups_[group];
    cachedNumber_ = group;
    cached_ = &g;
    return g;
}

void Registry::EraseGroup(int32_t group) {
    if (cached_ && cachedNumber_ == group) cached_ = nullptr;
    groups_.erase(group);
}

void Registry::LeaveGroup(Group& group, Record& record) {
    // The position is taken before Remove, while the member still counts.
    const auto position = static_cast<int32_t>(group.members.PositionOf(record.slot));
    // A cursor at or past the leaving member moves back one, so the next increment lands on the
    // member that followed. Example: cursor 3, member at position 1 leaves, cursor becomes 2,
    // still on the same member.
    if (group.cursor >= position) --group.cursor;
    group.members.Remove(record.slot);
}

uint32_t Registry::NewSerial() {
    if (++nextSerial_ == 0) ++nextSerial_;  // 0 is the serial of a link to an unregistered source
    return nextSerial_;
}

void Registry::DropLink(int32_t source, uint32_t serial, int32_t ObjectEntry::*count) {
    // Source 0 means there is no link.
    if (source == 0) return;
    Record* s = FindRecord(source);
    // Lowers the count only if the source still carries the serial recorded when the link was
    // made, and never below zero.
    if (s && s->serial == serial && s->entry.*count > 0) --(s->entry.*count);
}

void Registry::Link(Record& record, int32_t source, int32_t ObjectEntry::*link, uint32_t Record::*serial,
                    int32_t ObjectEntry::*count) {
    // The old link is dropped first, so relinking to the same source leaves its count unchanged.
    DropLink(record.entry.*link, record.*serial, count);
    record.entry.*link = source;
    // Serial 0 stays for an unregistered source. NewSerial never hands out 0, so DropLink never
    // matches such a link.
    record.*serial = 0;
    if (Record* s = source ? FindRecord(source) : nullptr) {
        ++(s->entry.*count);
        record.*serial = s->serial;
    }
}

void Registry::StepTable() {
    // Acts only while a walk reads the copy. The cursor moves to the table entry of the number the
    // walk stands on, or to end when it is past the copy. It must run before the table changes,
    // because the copy is then dropped.
    if (!walkNumbers_) return;
    objectCursor_ = walkIndex_ < walkNumbers_->size() ? objects_.find((*walkNumbers_)[walkIndex_]) : objects_.end();
    walkNumbers_.reset();
}

void Registry::RewindObjectCursor() {
    walkNumbers_.reset();
    objectCursor_ = objects_.begin();
}

void Registry::Register(int32_t object) {
    // The lower_bound result is also the insertion hint for emplace_hint.
    auto at = objects_.lower_bound(object);
    if (at != objects_.end() && at->first == object) return;
    StepTable();
    // Everything that needs memory comes first, so a failure leaves no half-made entry.
    Group& group = GroupFor(defaultGroup_);
    group.members.Reserve();
    // Map nodes never move, so &record.slot stays valid as the member list's slot owner until the
    // entry is erased.
    Record& record = objects_.emplace_hint(at, object, Record{})->second;
    allObjects_.reset();
    record.entry.group = defaultGroup_;
    record.serial = NewSerial();
    record.slot = group.members.Append(object, &record.slot);
    pool_.TakeNumber(static_cast<uint32_t>(object));
}

void Registry::Unregister(int32_t object) {
    auto it = objects_.find(object);
    if (it != objects_.end()) {
        // Moves the walk onto the table before the erase, so the check below can find it on this
        // entry.
        StepTable();
        Record& record = it->second;
        DropLink(record.entry.cloneOf, record.cloneSerial, &ObjectEntry::cloneCount);
        DropLink(record.entry.instanceOf, record.instanceSerial, &ObjectEntry::instanceCount);
        // A cursor on the erased entry would dangle. It steps back so the next ++ reaches the
        // successor. From the first entry there is nothing before it, so the walk restarts
        // instead.
        if (objectCursor_ == it) {
            if (walkActive_ && it != objects_.begin())
                --objectCursor_;  // the next NEXT OBJECT returns the entry that followed
            else {
                walkActive_ = false;  // the next NEXT OBJECT starts at the new first entry
                objectCursor_ = objects_.end();
            }
        }
        const int32_t groupNumber = record.entry.group;
        Group* group = FindGroup(groupNumber);
        LeaveGroup(*group, record);
        // An emptied group's entry is erased here, unlike in Place.
        if (group->members.size() == 0) EraseGroup(groupNumber);
        objects_.erase(it);
        allObjects_.reset();
    }
    pool_.ReleaseNumber(static_cast<uint32_t>(object));
}

void Registry::SetCloneOf(int32_t object, int32_t source) {
    if (Record* r = FindRecord(object)) Link(*r, source, &ObjectEntry::cloneOf, &Record::cloneSerial, &ObjectEntry::cloneCount);
}

void Registry::SetInstanceOf(int32_t object, int32_t source) {
    if (Record* r = FindRecord(object))
        Link(*r, source, &ObjectEntry::instanceOf, &Record::instanceSerial, &ObjectEntry::instanceCount);
}

bool Registry::Place(int32_t object, int32_t group) {
    Record* record = FindRecord(object);
    if (!record) return false;
    // Placing in its own group changes nothing, and its links are kept.
    if (record->entry.group == group) return true;
    Group& target = GroupFor(group);
    // Memory comes first: GroupFor and Reserve may throw before anything has changed.
    target.members.Reserve();
    LeaveGroup(*FindGroup(record->entry.group), *record);  // the old entry stays, even empty
    DropLink(record->entry.cloneOf, record->cloneSerial, &ObjectEntry::cloneCount);
    DropLink(record->entry.instanceOf, record->instanceSerial, &ObjectEntry::instanceCount);
    // A moved object starts afresh: its links are cleared and its counts return to zero.
    record->entry = ObjectEntry{};
    record->entry.group = group;
    record->serial = NewSerial();  // its clones and instances no longer count for it
    record->cloneSerial = record->instanceSerial = 0;
    record->slot = target.members.Append(object, &record->slot);
    return true;
}

int32_t Registry::FirstInGroup(int32_t group) {
    Group* g = FindGroup(group);
    // 0 means no member, for an unknown group as well as an empty one.
    if (!g || g->members.size() == 0) return 0;
    g->cursor = 0;
    return g->members.At(0);
}

int32_t Registry::NextInGroup(int32_t group) {
    Group* g = FindGroup(group);
    if (!g) return 0;
    const auto count = static_cast<int32_t>(g->members.size());
    // Raised no further than one past the end, so it can never wrap.
    if (g->cursor < count) ++g->cursor;
    // The cursor is a position, so At finds the member across holes.
    return g->cursor < count ? g->members.At(static_cast<uint32_t>(g->cursor)) : 0;
}

int32_t Registry::GroupCount(int32_t group) const {
    const Group* g = FindGroup(group);
    return g ? static_cast<int32_t>(g->members.size()) : 0;
}

int32_t Registry::FromGroup(int32_t group, int32_t position) const {
    const Group* g = FindGroup(group);
    // The position is 1-based: 1 is the first member and size() the last.
    if (!g || position < 1 || static_cast<uint32_t>(position) > g->members.size()) return 0;
    return g->members.At(static_cast<uint32_t>(position - 1));
}

int32_t Registry::MemberCursor(int32_t group) const {
    const Group* g = FindGroup(group);
    // -1 for an unknown group, the same value a fresh group's cursor holds.
    return g ? g->cursor : -1;
}

int32_t Registry::FirstObject() {
    // Set even on an empty table, so a later NextObject returns 0 instead of restarting.
    walkActive_ = true;
    RewindObjectCursor();
    if (objectCursor_ == objects_.end()) return 0;
    try {
        // The copy is shared with the AllObjects cache. If it cannot be made, objectCursor_
        // already stands on begin() and the walk steps the table.
        walkNumbers_ = AllObjects();
        walkIndex_ = 0;
    } catch (...) {
        // Without memory for the copy, the walk steps through the table.
    }
    // The copy's first number and begin() agree: both are the smallest key.
    return objectCursor_->first;
}

int32_t Registry::NextObject() {
    if (!walkActive_) return FirstObject();
    if (walkNumbers_) {
        const std::vector<int32_t>& numbers = *walkNumbers_;
        if (walkIndex_ < numbers.size()) ++walkIndex_;  // at the end, it stays there
        return walkIndex_ < numbers.size() ? numbers[walkIndex_] : 0;
    }
    // Without a copy, the walk steps the table iterator and stays at end once there.
    if (objectCursor_ == objects_.end()) return 0;
    ++objectCursor_;
    return objectCursor_ == objects_.end() ? 0 : objectCursor_->first;
}

void Registry::GroupMembersAscending(int32_t group, std::vector<int32_t>& out) const {
    out.clear();
    const Group* g = FindGroup(group);
    if (!g) return;
    out.reserve(g->members.size());
    // Members come in join order, so they are sorted afterwards.
    g->members.ForEach([&](int32_t number) { out.push_back(number); });
    std::sort(out.begin(), out.end());
}

Registry::Snapshot Registry::AllObjects() const {
    // Rebuilt only after a change of the table has reset the cache.
    if (!allObjects_) {
        auto numbers = std::make_shared<std::vector<int32_t>>();
        numbers->reserve(objects_.size());
        for (const auto& object : objects_) numbers->push_back(object.first);
        allObjects_ = std::move(numbers);
    }
    return allObjects_;
}

} // namespace ObjectGroups
