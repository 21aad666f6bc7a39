// The registry of the host's 3D objects and of the numbered groups they belong to, kept in
// step with the host by the interceptions. Portable: nothing here needs Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "number_pool.h"

namespace ObjectGroups {

constexpr uint32_t HighestObjectNumber = 22000000;

// What the commands can ask about an object.
struct ObjectEntry {
    int32_t group = 0;
    int32_t cloneOf = 0;        // 0: not a clone
    int32_t cloneCount = 0;     // registered objects whose cloneOf link to this one holds
    int32_t instanceOf = 0;     // 0: not an instance
    int32_t instanceCount = 0;  // the same for instances
};

// Blocks of one size carved from large chunks, with a free list: the object table's nodes
// lie together in memory instead of among the host's records, so walks and passes over
// the table stay in the cache, and inserting or erasing needs no trip to the heap.
class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    // The first size asked for is the pool's; other sizes go to the heap.
    bool Serves(size_t size) {
        if (!blockSize_) blockSize_ = size;
        return size == blockSize_;
    }
    void* Take();
    void Give(void* block);

private:
    size_t blockSize_ = 0, stride_ = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    unsigned char *next_ = nullptr, *end_ = nullptr;
    void* free_ = nullptr;
};

template <class T> class PoolAllocator {
public:
    using value_type = T;
    explicit PoolAllocator(BlockPool* pool) : pool_(pool) {}
    template <class U> PoolAllocator(const PoolAllocator<U>& other) : pool_(other.pool()) {}
    T* allocate(size_t n) {
        if (n == 1 && pool_->Serves(sizeof(T))) return static_cast<T*>(pool_->Take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) {
        if (n == 1 && pool_->Serves(sizeof(T)))
            pool_->Give(p);
        else
            ::operator delete(p);
    }
    BlockPool* pool() const { return pool_; }
    template <class U> bool operator==(const PoolAllocator<U>& other) const { return pool_ == other.pool(); }
    template <class U> bool operator!=(const PoolAllocator<U>& other) const { return pool_ != other.pool(); }

private:
    BlockPool* pool_;
};

// The members of one group in the order they joined, with positions counted from 0.
// Removal leaves a hole that a count tree (built on the first removal) skips, so that
// finding a member's position, removing it and reaching the n-th member stay logarithmic
// however the group is emptied; the holes are squeezed out once they outnumber the members.
class MemberList {
public:
    uint32_t size() const { return live_; }
    // Makes room for one more member, so that neither Append nor Remove can fail.
    void Reserve();
    // Appends after Reserve; the member's slot, which Remove and PositionOf take.
    uint32_t Append(int32_t number, uint32_t* slotOwner);
    void Remove(uint32_t slot);
    uint32_t PositionOf(uint32_t slot) const;
    int32_t At(uint32_t position) const;
    template <class F> void ForEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.owner) f(s.number);
    }

private:
    struct Slot {
        int32_t number;
        uint32_t* owner;  // where the member keeps its slot; null for a hole
    };
    uint32_t CountBefore(uint32_t slot) const;
    void BuildTree();
    void Squeeze();
    std::vector<Slot> slots_;
    std::vector<uint32_t> tree_;  // Fenwick tree of live slots, 1-based; empty while there is no hole
    uint32_t live_ = 0;
};

class Registry {
public:
    Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // An unregistered number joins the default group and leaves the number pool; a
    // registered one keeps everything, its group included.
    void Register(int32_t object);
    // Forgets a registered object; the number goes back to the pool in every case.
    void Unregister(int32_t object);
    // Null for an unregistered number.
    const ObjectEntry* Find(int32_t object) const;
    // Links a registered object to the one it was cloned or instanced from (a source that
    // is not registered is named but not counted).
    void SetCloneOf(int32_t object, int32_t source);
    void SetInstanceOf(int32_t object, int32_t source);
    // Moves a registered object into a group; false when it is not registered.
    bool Place(int32_t object, int32_t group);
    void SetDefaultGroup(int32_t group) { defaultGroup_ = group; }

    int32_t FirstInGroup(int32_t group);
    int32_t NextInGroup(int32_t group);
    int32_t GroupCount(int32_t group) const;
    // Position counted from 1; 0 outside the group.
    int32_t FromGroup(int32_t group, int32_t position) const;

    int32_t ObjectCount() const { return static_cast<int32_t>(objects_.size()); }
    int32_t FirstObject();
    int32_t NextObject();
    // The object walk's position goes back to the start of the table.
    void RewindObjectCursor();

    // The numbers a pass visits: a group's members in ascending order, or every object.
    // Passes see a copy made before their first call; the copy of all objects is kept
    // (and shared with passes still running) until the table changes.
    void GroupMembersAscending(int32_t group, std::vector<int32_t>& out) const;
    using Snapshot = std::shared_ptr<const std::vector<int32_t>>;
    Snapshot AllObjects() const;

    NumberPool& pool() { return pool_; }

    // State the commands never show, for tests.
    bool HasGroupEntry(int32_t group) const { return groups_.count(group) != 0; }
    int32_t MemberCursor(int32_t group) const;
    bool ObjectWalkActive() const { return walkActive_; }
    bool ObjectCursorAtEnd() const {
        return walkNumbers_ ? walkIndex_ == walkNumbers_->size() : objectCursor_ == objects_.end();
    }
    int32_t ObjectCursorNumber() const {  // unless at the end
        return walkNumbers_ ? (*walkNumbers_)[walkIndex_] : objectCursor_->first;
    }

private:
    struct Group {
        MemberList members;
        int32_t cursor = -1;  // position of the member last returned by a walk
    };
    // Small, so that the upper levels of the table stay in the cache.
    struct Record {
        ObjectEntry entry;
        uint32_t slot = 0;  // in its group's member list
        // A link counts only while the source still has the serial it had when the link
        // was made: a new registration or a move renews it, so stale links never lower
        // the count of a different or reset object. (A serial comes back only after 2^32
        // registrations and moves.)
        uint32_t serial = 0;
        uint32_t cloneSerial = 0, instanceSerial = 0;
    };
    using Table = std::map<int32_t, Record, std::less<int32_t>, PoolAllocator<std::pair<const int32_t, Record>>>;

    Record* FindRecord(int32_t object);
    Group* FindGroup(int32_t group);
    const Group* FindGroup(int32_t group) const;
    Group& GroupFor(int32_t group);
    void EraseGroup(int32_t group);
    // Takes a member out of its group, keeping the walk's cursor on the same member.
    void LeaveGroup(Group& group, Record& record);
    void DropLink(int32_t source, uint32_t serial, int32_t ObjectEntry::*count);
    void Link(Record& record, int32_t source, int32_t ObjectEntry::*link, uint32_t Record::*serial,
              int32_t ObjectEntry::*count);
    uint32_t NewSerial();

    BlockPool nodes_;  // before the table, which returns its nodes when it goes
    Table objects_;
    std::unordered_map<int32_t, Group> groups_;
    // The group asked about last: walks ask about the same one again and again.
    mutable int32_t cachedNumber_ = 0;
    mutable Group* cached_ = nullptr;
    // From the copy of the numbers to the table, where a change of the table finds the walk.
    void StepTable();

    // The walk of all objects stands on an entry of the table (or its end), or, while the
    // table has not changed since the walk began, at a position in the copy of all
    // numbers: there a step needs no load that waits for the one before.
    Table::iterator objectCursor_;
    Snapshot walkNumbers_;
    size_t walkIndex_ = 0;
    bool walkActive_ = false;
    mutable Snapshot allObjects_;  // null once the table has changed
    int32_t defaultGroup_ = 0;
    uint32_t nextSerial_ = 0;
    NumberPool pool_;
};

} // namespace ObjectGroups
