#include "tavik/core/masked_array.h"

#include <cstring>

namespace tavik {

namespace {
constexpr u64 kFull = ~u64(0);
constexpr u64 Bit(u32 b) { return u64(1) << b; }
u32 LowestBit(u64 w) { return static_cast<u32>(__builtin_ctzll(w)); }
}  // namespace

u32 MaskedArrayBase::ComputeLayers(u32 size, u32 (&words)[MAX_LAYERS]) {
    // At least one word, so an empty array still has a top word to look at.
    u64 n = (u64(size) + 63) / 64;
    if (n == 0) n = 1;
    u32 layers = 0;
    for (;;) {
        if (layers < MAX_LAYERS) words[layers] = static_cast<u32>(n);
        ++layers;
        if (n == 1) return layers;
        n = (n + 63) / 64;
    }
}

MaskedArrayBase::MaskedArrayBase(Scope& scope, u32 capacity) {
    if (!tqVerifyMsg(capacity <= kMaxCapacity, "numLayers <= MAX_LAYERS")) capacity = static_cast<u32>(kMaxCapacity);
    m_size = capacity;
    m_numLayers = ComputeLayers(capacity, m_layerWords);
    u32 total = 0;
    for (u32 l = 0; l < m_numLayers; ++l) {
        m_layerOffset[l] = total;
        total += m_layerWords[l];
    }
    m_masks = scope.Alloc<u64>(total);
    memset(m_masks, 0, u64(total) * sizeof(u64));
}

bool MaskedArrayBase::Enabled(u32 index) const {
    if (index >= m_size) return false;
    return (m_masks[index >> 6] & Bit(index & 63)) != 0;
}

int MaskedArrayBase::Enable() {
    const u32 words = (m_size + 63) / 64;
    for (u32 w = 0; w < words; ++w) {
        const u64 word = m_masks[w];
        if (word == kFull) continue;
        const u32 slot = w * 64 + LowestBit(~word);
        if (slot >= m_size) return -1;
        // Mark the word in each layer above while the word below was empty.
        u32 idx = slot;
        for (u32 l = 0; l < m_numLayers; ++l) {
            u64& m = Layer(l)[idx >> 6];
            const bool wasZero = m == 0;
            m |= Bit(idx & 63);
            if (!wasZero) break;
            idx >>= 6;
        }
        return static_cast<int>(slot);
    }
    return -1;
}

int MaskedArrayBase::Allocate() {
    const int free = Enable();
    tqAssertMsg(free >= 0 && free < static_cast<int>(m_size), "free < (int)size");
    return free;
}

void MaskedArrayBase::Disable(u32 index) {
    if (!tqVerifyMsg(m_size, "size")) return;
    if (!tqVerifyMsg(index < m_size, "index < size")) return;
    if (!tqVerifyMsg((m_masks[index >> 6] & Bit(index & 63)) != 0, "(masks[off] & (u64(1)<<bit)) != 0")) return;
    u32 idx = index;
    for (u32 l = 0; l < m_numLayers; ++l) {
        u64& m = Layer(l)[idx >> 6];
        m &= ~Bit(idx & 63);
        if (m != 0) break;
        idx >>= 6;
    }
}

void MaskedArrayBase::EnableOnly(ArrayView<const u16> indices, ArrayView<u64> added, ArrayView<u64> removed) {
    const u32 words = (m_size + 63) / 64;
    if (!tqVerifyMsg(added.Size() >= words && removed.Size() >= words,
                     "added.Size() >= words && removed.Size() >= words"))
        return;
    // Check the whole list first: a half-applied list would leave the masks
    // matching neither the old set nor the new one.
    u32 i = 0;
    for (u32 m = 0; m < words; ++m) {
        while (i < indices.Size() && indices.Data()[i] < (m + 1) * 64) {
            if (!tqVerifyMsg(indices.Data()[i] >= m * 64, "nextIndex >= m*64")) return;
            // The last word has bits past the size: a slot there would be
            // walked like any other.
            if (!tqVerifyMsg(indices.Data()[i] < m_size, "index < size")) return;
            ++i;
        }
    }
    if (!tqVerifyMsg(i == indices.Size(), "i == indices.Size()")) return;

    bool changed = false;
    i = 0;
    for (u32 m = 0; m < words; ++m) {
        u64 word = 0;
        while (i < indices.Size() && indices.Data()[i] < (m + 1) * 64) word |= Bit(indices.Data()[i++] - m * 64);
        const u64 old = m_masks[m];
        added.Data()[m] = word & ~old;
        removed.Data()[m] = old & ~word;
        if (word != old) {
            m_masks[m] = word;
            changed = true;
        }
    }
    if (changed) RebuildUpperLayers();
}

void MaskedArrayBase::RebuildUpperLayers() {
    for (u32 l = 1; l < m_numLayers; ++l) {
        const u64* below = Layer(l - 1);
        u64* layer = Layer(l);
        memset(layer, 0, u64(m_layerWords[l]) * sizeof(u64));
        for (u32 j = 0; j < m_layerWords[l - 1]; ++j)
            if (below[j]) layer[j >> 6] |= Bit(j & 63);
    }
}

MaskedArrayIteratorBase::MaskedArrayIteratorBase(u32 size, const u64* masks) {
    u32 words[MaskedArrayBase::MAX_LAYERS] = {};
    const u32 numLayers = MaskedArrayBase::ComputeLayers(size, words);
    if (!tqVerifyMsg(numLayers <= MaskedArrayBase::MAX_LAYERS, "numLayers <= MAX_LAYERS")) return;
    if (size == 0 || !masks) return;
    m_numLayers = numLayers;
    u32 offset = 0;
    for (u32 l = 0; l < numLayers; ++l) {
        m_layers[l] = masks + offset;
        offset += words[l];
        m_currentOffset[l] = -1;
        m_currentMask[l] = 0;
    }
    const u32 top = numLayers - 1;
    m_currentLayer = top;
    m_currentOffset[top] = 0;
    m_currentMask[top] = m_layers[top][0];
    m_ended = false;
    if (top == 0 && m_currentMask[0] != 0)
        m_currentResult = static_cast<int>(LowestBit(m_currentMask[0]));
    else
        while (m_currentResult == -1 && !m_ended) Step();
}

void MaskedArrayIteratorBase::Step() {
    const u32 l = m_currentLayer;
    if (m_currentMask[l] != 0) {
        const u32 b = LowestBit(m_currentMask[l]);
        m_currentMask[l] &= m_currentMask[l] - 1;
        if (l > 0) {
            const int child = m_currentOffset[l] * 64 + static_cast<int>(b);
            m_currentOffset[l - 1] = child;
            m_currentMask[l - 1] = m_layers[l - 1][child];
            m_currentLayer = l - 1;
        }
    } else if (l + 1 == m_numLayers) {
        m_ended = true;
        m_currentResult = -1;
        return;
    } else {
        m_currentLayer = l + 1;
    }
    // A slot is the result while its bit is still in layer 0's current mask.
    if (m_currentLayer == 0 && m_currentMask[0] != 0)
        m_currentResult = static_cast<int>(LowestBit(m_currentMask[0])) + m_currentOffset[0] * 64;
    else
        m_currentResult = -1;
}

void MaskedArrayIteratorBase::Advance() {
    if (!tqVerifyMsg(!m_ended, "!m_ended")) return;
    do Step();
    while (m_currentResult == -1 && !m_ended);
}

int MaskedArrayIteratorBase::Index() const {
    if (!tqVerifyMsg(!m_ended && m_currentResult >= 0, "!m_ended && m_currentResult>=0")) return -1;
    return m_currentResult;
}

}  // namespace tavik
