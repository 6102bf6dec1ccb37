#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace velmora {

// Memory for arrays that grow to hundreds of megabytes (the type tables of a
// run). Large blocks are mapped from the system, zero-filled and untouched
// until written, and grown where they stand or moved by remapping their
// pages: growing never copies the array, so its old and new block are never
// both resident. Pages are marked for huge pages as LargeAllocator's are.
namespace growMemory {
void* allocate(std::size_t& bytes);                                     // zero-filled; rounds bytes up
void* reallocate(void* p, std::size_t oldBytes, std::size_t& newBytes); // keeps the first oldBytes
void release(void* p, std::size_t bytes);
} // namespace growMemory

// Use it for the arrays of a type table: a vector of trivially copyable
// elements whose growth costs no copy and no doubled memory.
template <class T>
class GrowArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowArray() = default;
    ~GrowArray() { reset(); }
    GrowArray(const GrowArray& other) { *this = other; }
    GrowArray(GrowArray&& other) noexcept { swap(other); }
    GrowArray& operator=(const GrowArray& other)
    {
        if (this != &other) {
            clear();
            reserve(other.m_size);
            if (other.m_size)
                std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
            m_size = other.m_size;
        }
        return *this;
    }
    GrowArray& operator=(GrowArray&& other) noexcept
    {
        GrowArray(std::move(other)).swap(*this);
        return *this;
    }
    void swap(GrowArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_bytes, other.m_bytes);
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void push_back(const T& v)
    {
        if (m_size == m_capacity) [[unlikely]]
            reserve(m_capacity < 16 ? 16 : m_capacity * 2);
        m_data[m_size++] = v;
    }
    // Appends n elements copied from p.
    void append(const T* p, std::size_t n)
    {
        if (m_size + n > m_capacity) [[unlikely]]
            reserve(max(m_size + n, m_capacity * 2));
        if (n)
            std::memcpy(m_data + m_size, p, n * sizeof(T));
        m_size += n;
    }
    // New elements are zero.
    void resize(std::size_t n)
    {
        if (n > m_capacity)
            reserve(n);
        if (n > m_size)
            std::memset(static_cast<void*>(m_data + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }
    void reserve(std::size_t n)
    {
        if (n <= m_capacity)
            return;
        std::size_t bytes = n * sizeof(T);
        m_data = static_cast<T*>(m_data ? growMemory::reallocate(m_data, m_bytes, bytes) : growMemory::allocate(bytes));
        m_bytes = bytes;
        m_capacity = bytes / sizeof(T);
    }
    void clear() { m_size = 0; }
    // Gives the memory back.
    void reset()
    {
        if (m_data)
            growMemory::release(m_data, m_bytes);
        m_data = nullptr;
        m_size = m_capacity = m_bytes = 0;
    }

private:
    static std::size_t max(std::size_t a, std::size_t b) { return a < b ? b : a; }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_bytes = 0; // as allocated, which may be more than m_capacity elements
};

} // namespace velmora
