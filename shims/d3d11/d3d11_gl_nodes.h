#pragma once
// Map nodes the render thread gives back are kept for the next ones: GPU
// copies come and go with what a frame draws (evicted when idle, made again
// when seen), and a steady frame takes nothing from the heap for them.
#include <cstddef>
#include <new>

namespace d3d11shim::detail {

// One free list per node type, on the render thread that owns the maps;
// what it holds goes back to the heap when that thread ends.
template <class T>
class NodeFreeList {
public:
    ~NodeFreeList() {
        while (m_head) {
            Free* next = m_head->next;
            ::operator delete(m_head);
            m_head = next;
        }
    }
    void* Take() {
        if (!m_head) return ::operator new(Size());
        Free* f = m_head;
        m_head = f->next;
        return f;
    }
    void Give(void* p) { m_head = new (p) Free{m_head}; }
    static NodeFreeList& ThisThread() {
        thread_local NodeFreeList s_list;
        return s_list;
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t Size() { return sizeof(T) > sizeof(Free) ? sizeof(T) : sizeof(Free); }
    Free* m_head = nullptr;
};

template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(NodeFreeList<T>::ThisThread().Take());
    }
    void deallocate(T* p, std::size_t n) {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        NodeFreeList<T>::ThisThread().Give(p);
    }
    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const {
        return true;
    }
};

}  // namespace d3d11shim::detail
