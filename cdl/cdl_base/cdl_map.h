// The library's hash maps: associations taken from blocks of a fixed number of nodes, so a
// map of many small entries makes few allocations; freed nodes go on a free list and are
// taken again before a new block is made. The blocks live until the pool goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vx::cdl {

template <class Key, class Value>
struct SMapAssoc {
    SMapAssoc* next = nullptr;   // the bucket's chain, or the free list
    size_t hash = 0;
    Key key{};
    Value value{};
};

template <class Key, class Value>
struct SMapAssocPool {
    explicit SMapAssocPool(size_t blockSize = 10) : blockSize(blockSize ? blockSize : 1) {}
    using Assoc = SMapAssoc<Key, Value>;
    size_t blockSize;
    size_t count = 0;   // nodes handed out and not yet freed
    std::vector<std::unique_ptr<Assoc[]>> blocks;
    Assoc* freeList = nullptr;
};

// A node with its key and value cleared: from the free list, else from a new block whose
// nodes all join the free list first.
template <class Key, class Value>
SMapAssoc<Key, Value>* cdl_NewMapAssoc(SMapAssocPool<Key, Value>& pool) {
    using Assoc = SMapAssoc<Key, Value>;
    if (!pool.freeList) {
        pool.blocks.push_back(std::make_unique<Assoc[]>(pool.blockSize));
        Assoc* block = pool.blocks.back().get();
        for (size_t i = pool.blockSize; i-- > 0;) {
            block[i].next = pool.freeList;
            pool.freeList = &block[i];
        }
    }
    Assoc* a = pool.freeList;
    pool.freeList = a->next;
    a->next = nullptr;
    a->hash = 0;
    a->key = Key{};
    a->value = Value{};
    ++pool.count;
    return a;
}

// Back on the free list; its value is cleared at once so what it held is let go.
template <class Key, class Value>
void cdl_FreeMapAssoc(SMapAssocPool<Key, Value>& pool, SMapAssoc<Key, Value>* a) {
    if (!a) return;
    a->key = Key{};
    a->value = Value{};
    a->next = pool.freeList;
    pool.freeList = a;
    --pool.count;
}

// An ordinary chained hash map over the pool, from a key to its value.
template <class Key, class Value, class Hash = std::hash<Key>>
class SMap {
public:
    using Assoc = SMapAssoc<Key, Value>;
    explicit SMap(size_t buckets = 17, size_t blockSize = 10) : buckets_(buckets ? buckets : 1), pool_(blockSize) {}
    SMap(const SMap&) = delete;
    SMap& operator=(const SMap&) = delete;
    ~SMap() { RemoveAll(); }

    // The key's value, made empty when the key is new.
    Value& operator[](const Key& key) {
        const size_t h = Hash{}(key);
        if (Assoc* a = Find(key, h)) return a->value;
        Assoc* a = cdl_NewMapAssoc(pool_);
        a->hash = h;
        a->key = key;
        Assoc*& head = buckets_[h % buckets_.size()];
        a->next = head;
        head = a;
        return a->value;
    }
    Value* Lookup(const Key& key) {
        Assoc* a = Find(key, Hash{}(key));
        return a ? &a->value : nullptr;
    }
    bool RemoveKey(const Key& key) {
        const size_t h = Hash{}(key);
        for (Assoc** p = &buckets_[h % buckets_.size()]; *p; p = &(*p)->next) {
            if ((*p)->hash == h && (*p)->key == key) {
                Assoc* a = *p;
                *p = a->next;
                cdl_FreeMapAssoc(pool_, a);
                return true;
            }
        }
        return false;
    }
    void RemoveAll() {
        for (Assoc*& head : buckets_) {
            while (head) {
                Assoc* a = head;
                head = a->next;
                cdl_FreeMapAssoc(pool_, a);
            }
        }
    }
    size_t GetCount() const { return pool_.count; }
    const SMapAssocPool<Key, Value>& Pool() const { return pool_; }

private:
    Assoc* Find(const Key& key, size_t h) const {
        for (Assoc* a = buckets_[h % buckets_.size()]; a; a = a->next)
            if (a->hash == h && a->key == key) return a;
        return nullptr;
    }
    std::vector<Assoc*> buckets_;
    SMapAssocPool<Key, Value> pool_;
};

} // namespace vx::cdl
