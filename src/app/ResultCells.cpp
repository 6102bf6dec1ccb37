#include "app/ResultCells.h"

#include <array>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Cell memory. The cells come from blocks of 2 MiB that the kernel may back
// with huge pages: faulting in a full run's cells 4 KiB at a time cost tens of
// thousands of page faults, which are expensive on virtual machines, and the
// blocks carry no allocator header per cell. Each cell size has its own
// blocks; they are given back once none of their cells is left (the tables
// are emptied at every run's start), and kept while cells come and go.
class CellMemory
{
public:
    static constexpr std::size_t kBlock = std::size_t(2) << 20;
    static constexpr std::size_t kLargest = 128;

    static void* allocate(std::size_t size)
    {
        if (size > kLargest)
            return ::operator new(size);
        Pool& pool = pools()[slot(size)];
        ++pool.live;
        if (pool.free) {
            void* p = pool.free;
            pool.free = *static_cast<void**>(p);
            return p;
        }
        const std::size_t step = slot(size) * 8;
        if (std::size_t(pool.end - pool.next) < step) {
            char* block = static_cast<char*>(newBlock());
            pool.blocks.push_back(block);
            pool.next = block;
            pool.end = block + kBlock;
        }
        void* p = pool.next;
        pool.next += step;
        return p;
    }

    static void release(void* p, std::size_t size)
    {
        if (size > kLargest) {
            ::operator delete(p);
            return;
        }
        Pool& pool = pools()[slot(size)];
        *static_cast<void**>(p) = pool.free;
        pool.free = p;
        if (--pool.live == 0) {
            for (void* block : pool.blocks)
                freeBlock(block);
            pool = Pool();
        }
    }

private:
    struct Pool
    {
        void* free = nullptr;
        char* next = nullptr;
        char* end = nullptr;
        std::size_t live = 0;
        std::vector<void*> blocks;
    };

    static std::size_t slot(std::size_t size) { return (size + 7) / 8; }

    static std::array<Pool, kLargest / 8 + 1>& pools()
    {
        static std::array<Pool, kLargest / 8 + 1> all;
        return all;
    }

#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A block aligned to its size, so that the kernel can map it as one page.
    static void* newBlock()
    {
        void* raw = mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kBlock - 1) & ~(kBlock - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (aligned + kBlock < start + 2 * kBlock)
            munmap(reinterpret_cast<void*>(aligned + kBlock), start + 2 * kBlock - aligned - kBlock);
        madvise(reinterpret_cast<void*>(aligned), kBlock, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(aligned);
    }
    static void freeBlock(void* block)
    {
        munmap(block, kBlock);
    }
#else
    static void* newBlock()
    {
        return ::operator new(kBlock);
    }
    static void freeBlock(void* block)
    {
        ::operator delete(block);
    }
#endif
};

bool isInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool isReal(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

} // namespace

QVariant CompactCell::data(int role) const
{
    QVariant set = QTableWidgetItem::data(role);
    if (set.isValid())
        return set;
    return value(role == Qt::EditRole ? Qt::DisplayRole : role);
}

void* CompactCell::operator new(std::size_t size)
{
    return CellMemory::allocate(size);
}

void CompactCell::operator delete(void* p, std::size_t size)
{
    CellMemory::release(p, size);
}

QVariant TextCell::value(int role) const
{
    if (role == Qt::DisplayRole)
        return m_text;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kLeft);
    return QVariant();
}

NumberCell::NumberCell(const QVariant& number) : CompactCell(Type)
{
    if (isReal(number.typeId())) {
        m_real = true;
        m_value.real = number.toDouble();
    } else {
        m_value.integer = number.toLongLong();
    }
}

QVariant NumberCell::value(int role) const
{
    if (role == Qt::DisplayRole)
        return m_real ? QVariant(m_value.real) : QVariant(m_value.integer);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kRight);
    return QVariant();
}

// What the base item's comparison gives, without building two variants per
// comparison: sorting the tables at the end of a run compares a lot.
bool NumberCell::operator<(const QTableWidgetItem& other) const
{
    if (other.type() == Type && !QTableWidgetItem::data(Qt::DisplayRole).isValid() &&
        !other.QTableWidgetItem::data(Qt::DisplayRole).isValid()) {
        const auto& that = static_cast<const NumberCell&>(other);
        if (m_real && that.m_real)
            return m_value.real < that.m_value.real;
        if (!m_real && !that.m_real)
            return m_value.integer < that.m_value.integer;
    }
    return QTableWidgetItem::operator<(other);
}

QVariant FileCell::value(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return m_file.baseName;
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
        return m_file.path;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kLeft);
    default:
        return QVariant();
    }
}

QTableWidgetItem* numberCell(const QVariant& value)
{
    if (isInteger(value.typeId()) || isReal(value.typeId()))
        return new NumberCell(value);
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setTextAlignment(kRight);
    return item;
}
