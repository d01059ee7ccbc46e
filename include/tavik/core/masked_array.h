#pragma once
// A fixed-capacity slot array whose occupancy lives in layered 64-bit masks:
// layer 0 has one bit per slot, each higher layer one bit per non-zero word
// of the layer below, up to a single word. Finding a free slot, enabling,
// disabling and visiting the enabled slots in index order stay cheap for
// large sparse arrays. A masked array belongs to one thread at a time.
#include <iterator>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class MaskedArrayBase {
public:
    static constexpr u32 MAX_LAYERS = 5;
    // 64^MAX_LAYERS slots: what the iterator can walk.
    static constexpr u64 kMaxCapacity = u64(1) << (6 * MAX_LAYERS);

    // Masks come from the scope, zeroed: every slot starts disabled.
    MaskedArrayBase(Scope& scope, u32 capacity);
    MaskedArrayBase(const MaskedArrayBase&) = delete;
    MaskedArrayBase& operator=(const MaskedArrayBase&) = delete;

    // Enables the lowest disabled slot; -1 when every slot is enabled.
    int Enable();
    // Enable, where a full array is a programmer error.
    int Allocate();
    void Disable(u32 index);
    bool Enabled(u32 index) const;
    // Replaces the enabled set by an ascending index list and reports, per
    // layer-0 word, the bits added and removed. A list that is not ascending
    // or holds an index out of range is reported and changes nothing.
    void EnableOnly(ArrayView<const u16> indices, ArrayView<u64> added, ArrayView<u64> removed);

    u32 Size() const { return m_size; }
    const u64* Masks() const { return m_masks; }
    u32 NumLayers() const { return m_numLayers; }
    u32 LayerWords(u32 layer) const { return layer < m_numLayers ? m_layerWords[layer] : 0; }

    // Words per layer for a capacity; returns the number of layers, which may
    // exceed MAX_LAYERS (only the first MAX_LAYERS counts are written).
    static u32 ComputeLayers(u32 size, u32 (&words)[MAX_LAYERS]);

private:
    u64* Layer(u32 layer) const { return m_masks + m_layerOffset[layer]; }
    void RebuildUpperLayers();

    u64* m_masks = nullptr;
    u32 m_size = 0;
    u32 m_numLayers = 0;
    u32 m_layerWords[MAX_LAYERS] = {};
    u32 m_layerOffset[MAX_LAYERS] = {};
};

// Visits the enabled slots in increasing index order, each once.
class MaskedArrayIteratorBase {
public:
    MaskedArrayIteratorBase(u32 size, const u64* masks);

    void Advance();
    int Index() const;
    bool Ended() const { return m_ended; }

private:
    void Step();

    const u64* m_layers[MaskedArrayBase::MAX_LAYERS] = {};
    int m_currentOffset[MaskedArrayBase::MAX_LAYERS] = {};
    u64 m_currentMask[MaskedArrayBase::MAX_LAYERS] = {};
    u32 m_currentLayer = 0;
    u32 m_numLayers = 0;
    int m_currentResult = -1;
    bool m_ended = true;
};

template <class T>
class MaskedArray {
public:
    // Elements are value-initialised in the scope; a disabled slot's element
    // has no meaning.
    MaskedArray(Scope& scope, u32 capacity) : m_base(scope, capacity), m_data(scope.New<T[]>(m_base.Size())) {}

    MaskedArrayBase& Base() { return m_base; }
    const MaskedArrayBase& Base() const { return m_base; }
    u32 Size() const { return m_base.Size(); }
    int Allocate() { return m_base.Allocate(); }
    bool Enabled(u32 index) const { return m_base.Enabled(index); }

    T& operator[](u32 i) const {
        if (!tqVerifyMsg(i < m_base.Size(), "i<base.Size()")) return internal::OutOfRangeSink<T>();
        return m_data[i];
    }
    // -1, after the report, for an element outside the array.
    int IndexOf(const T& item) const {
        if (!tqVerifyMsg(&item >= m_data && &item < (m_data + m_base.Size()),
                         "&item >= data && &item < (data+base.Size())"))
            return -1;
        const int idx = static_cast<int>(&item - m_data);
        tqAssertMsg(m_base.Enabled(static_cast<u32>(idx)), "base.Enabled(idx)");
        return idx;
    }
    void Release(u32 idx) {
        if (!tqVerifyMsg(idx < m_base.Size(), "m_data.IndexIsValid(idx)")) return;
        if (!tqVerifyMsg(m_base.Enabled(idx), "base.Enabled(idx)")) return;
        m_base.Disable(idx);
    }

    class Iterator {
    public:
        Iterator(const MaskedArray& array) : m_array(&array), m_it(array.m_base.Size(), array.m_base.Masks()) {}
        T& operator*() const { return (*m_array)[static_cast<u32>(m_it.Index())]; }
        T* operator->() const { return &**this; }
        Iterator& operator++() {
            m_it.Advance();
            return *this;
        }
        int Index() const { return m_it.Index(); }
        bool Ended() const { return m_it.Ended(); }
        bool operator!=(std::default_sentinel_t) const { return !m_it.Ended(); }

    private:
        const MaskedArray* m_array;
        MaskedArrayIteratorBase m_it;
    };
    Iterator begin() const { return Iterator(*this); }
    std::default_sentinel_t end() const { return {}; }

private:
    MaskedArrayBase m_base;
    T* m_data;
};

}  // namespace tavik
