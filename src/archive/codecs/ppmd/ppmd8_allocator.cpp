// Ppmd8Allocator: the PPMd variant I model's one block of memory, its text area and its 12-byte units.
#include "archive/codecs/ppmd/ppmd8_allocator.h"
#include "archive/codecs/ppmd/ppmd8_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace brindle::archive::codecs {

using namespace ppmd8;

void Ppmd8Allocator::broken()
{
    throw ModelBroken{};
}

bool Ppmd8Allocator::allocate(std::uint32_t memory_size)
{
    // A few bytes in front keep offset 0 free as "none" and the units 4-byte aligned.
    m_text_start = 4 - (memory_size & 3);
    // The text starts 1 to 4 bytes in and the sum is a multiple of 4: a memory_size of 1003 leaves
    // remainder 3, so the text starts at 1 and the block is 1004 bytes. restart() ends the units
    // there, which is what aligns them.
    m_heap_size = m_text_start + memory_size;
    // calloc: the pages the model never reaches are never touched.
    m_heap.reset(static_cast<unsigned char*>(std::calloc(m_heap_size, 1)));
    if (!m_heap) {
        return false;
    }
    m_size = memory_size;
    return true;
}

// The text area starts with an eighth of the block; the units take the rest.
void Ppmd8Allocator::restart()
{
    std::fill(std::begin(m_free_head), std::end(m_free_head), 0);
    std::fill(std::begin(m_free_count), std::end(m_free_count), 0);
    m_text = m_text_start;
    m_hi_unit = m_text + m_size;
    // Dividing first rounds to whole units and keeps the product in 32 bits. For 1048576 bytes:
    // 131072, then 10922 units, times 7 is 76454 units or 917448 bytes, which leaves 131128 to the
    // text.
    m_lo_unit = m_units_start = m_hi_unit - m_size / 8 / unit_size * 7 * unit_size;
    m_glue_count = 0;
}

// Writes the free mark, the link to the next free block and the length in units into the block's
// first 12 bytes, so a caller must have copied out what it still needs. The glue and text passes
// recognise free blocks by that mark.
void Ppmd8Allocator::free_units(std::uint32_t node, unsigned index)
{
    unsigned char* p = at(node, unit_size);
    store32(p, empty_node);
    store32(p + 4, m_free_head[index]);
    store32(p + 8, units_of(index));
    m_free_head[index] = node;
    ++m_free_count[index];
}

// Pops the head of the list, which callers have found to be nonzero. The free mark stays in the
// unit until the new owner overwrites it.
std::uint32_t Ppmd8Allocator::remove_node(unsigned index)
{
    const std::uint32_t node = m_free_head[index];
    m_free_head[index] = load32(at(node, unit_size) + 4);
    --m_free_count[index];
    return node;
}

// Returns the part of a block of class old_index beyond its first units_of(new_index) units to
// the free lists.
void Ppmd8Allocator::split_block(std::uint32_t block, unsigned old_index, unsigned new_index)
{
    const unsigned rest = units_of(old_index) - units_of(new_index);
    const std::uint32_t at_rest = block + units_of(new_index) * unit_size;
    unsigned i = index_of(rest);
    // With no class of exactly rest units, the next smaller class takes the first k and the
    // remaining rest - k units go to class rest - k - 1. That relies on the lowest classes growing
    // by one unit each, from class 0 with one.
    if (units_of(i) != rest) {
        const unsigned k = units_of(--i);
        free_units(at_rest + k * unit_size, rest - k - 1);
    }
    free_units(at_rest, i);
}

// Joins free blocks that lie next to each other and sorts the results into the free lists again.
void Ppmd8Allocator::glue_free_blocks()
{
    // Counts down by one whenever alloc_units_rare() finds no larger free block; the next join
    // comes after 8192 such shortages, or earlier through glue_at_next_shortage().
    m_glue_count = 1u << 13;
    std::fill(std::begin(m_free_count), std::end(m_free_count), 0);
    if (m_lo_unit != m_hi_unit) {
        store32(at(m_lo_unit, 4), 0); // stops a join at the unused gap
    }
    const std::uint32_t steps_allowed = m_heap_size / unit_size + 1;
    std::uint32_t steps = 0;

    // one list of every free block, joined with the free blocks that follow it
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    for (std::uint32_t& list : m_free_head) {
        std::uint32_t next = list;
        list = 0;
        while (next != 0) {
            if (++steps > steps_allowed) {
                broken();
            }
            unsigned char* node = at(next, unit_size);
            std::uint32_t units = load32(node + 8);
            const std::uint32_t following = load32(node + 4);
            // A length of 0 means an earlier block has already absorbed this one, so it is left
            // out of the joined list.
            if (units != 0) {
                if (tail == 0) {
                    head = next;
                } else {
                    store32(at(tail, unit_size) + 4, next);
                }
                tail = next;
                for (;;) {
                    // Checked before the multiplication below, so that the offset of the following
                    // unit can neither wrap nor leave the block.
                    if (units > (m_heap_size - next) / unit_size) {
                        broken();
                    }
                    unsigned char* after = at(next + units * unit_size, unit_size);
                    if (load32(after) != empty_node) {
                        break;
                    }
                    const std::uint32_t more = load32(after + 8);
                    if (more == 0) {
                        broken();
                    }
                    units += more;
                    // The absorbed block may still wait on a list or already be in the joined one;
                    // length 0 makes both passes skip it.
                    store32(after + 8, 0);
                }
                store32(node + 8, units);
            }
            next = following;
        }
    }
    if (tail != 0) {
        store32(at(tail, unit_size) + 4, 0);
    }

    steps = 0;
    while (head != 0) {
        if (++steps > steps_allowed) {
            broken();
        }
        unsigned char* node = at(head, unit_size);
        std::uint32_t block = head;
        // The link and length are read before free_units() below overwrites these same words.
        head = load32(node + 4);
        std::uint32_t units = load32(node + 8);
        if (units == 0) {
            continue;
        }
        // Cuts a joined run into blocks of the largest class: 300 units become 128, 128 and a rest
        // of 44, which is sorted in below.
        for (; units > 128; units -= 128, block += 128 * unit_size) {
            free_units(block, index_count - 1);
        }
        unsigned i = index_of(units);
        if (units_of(i) != units) {
            const unsigned k = units_of(--i);
            free_units(block + k * unit_size, units - k - 1);
        }
        free_units(block, i);
    }
}

std::uint32_t Ppmd8Allocator::alloc_units_rare(unsigned index)
{
    // Reached when the class has no free block and the gap cannot serve the request. It joins
    // neighbours if due, then splits the next larger free block, and last takes room from the text
    // area.
    if (m_glue_count == 0) {
        glue_free_blocks();
        if (m_free_head[index] != 0) {
            return remove_node(index);
        }
    }
    unsigned i = index;
    do {
        if (++i == index_count) {
            const std::uint32_t bytes = units_of(index) * unit_size;
            --m_glue_count;
            // The strict comparison leaves at least one byte between the text and the lowered
            // start of the units.
            if (m_units_start - m_text > bytes) {
                m_units_start -= bytes;
                return m_units_start;
            }
            return 0;
        }
    } while (m_free_head[i] == 0);
    const std::uint32_t block = remove_node(i);
    split_block(block, i, index);
    return block;
}

std::uint32_t Ppmd8Allocator::alloc_units(unsigned index)
{
    if (m_free_head[index] != 0) {
        return remove_node(index);
    }
    const std::uint32_t bytes = units_of(index) * unit_size;
    // Comparing with the difference avoids an overflowing sum; m_lo_unit does not pass m_hi_unit.
    if (bytes <= m_hi_unit - m_lo_unit) {
        const std::uint32_t block = m_lo_unit;
        m_lo_unit += bytes;
        return block;
    }
    return alloc_units_rare(index);
}

std::uint32_t Ppmd8Allocator::alloc_context()
{
    // Unlike alloc_units(), this tries the gap before the free list, taking from its upper end so
    // that contexts and state lists grow towards each other.
    if (m_hi_unit != m_lo_unit) {
        m_hi_unit -= unit_size;
        return m_hi_unit;
    }
    if (m_free_head[0] != 0) {
        return remove_node(0);
    }
    return alloc_units_rare(0);
}

std::uint32_t Ppmd8Allocator::shrink_units(std::uint32_t block, unsigned old_units, unsigned new_units)
{
    // The block stays put if both counts fall in one class. Otherwise the data moves to a free
    // block of the smaller class, or the tail is split off in place. The caller must store the
    // returned offset, as it may differ.
    const unsigned i0 = index_of(old_units);
    const unsigned i1 = index_of(new_units);
    if (i0 == i1) {
        return block;
    }
    if (m_free_head[i1] != 0) {
        const std::uint32_t smaller = remove_node(i1);
        copy_units(smaller, block, new_units);
        free_units(block, i0);
        return smaller;
    }
    split_block(block, i0, i1);
    return block;
}

// A unit at the start of the units area goes back to the text area; any other to the free list.
void Ppmd8Allocator::free_unit(std::uint32_t unit)
{
    if (unit != m_units_start) {
        free_units(unit, 0);
    } else {
        m_units_start += unit_size;
    }
}

void Ppmd8Allocator::copy_units(std::uint32_t to, std::uint32_t from, unsigned units)
{
    const std::uint32_t bytes = units * unit_size;
    std::memmove(at(to, bytes), at(from, bytes), bytes);
}

// Gives the free blocks at the start of the units area to the text area.
void Ppmd8Allocator::expand_text_area()
{
    // Blocks taken off the front, by class. Their list nodes are unlinked afterwards, in one walk
    // per affected list.
    std::uint32_t count[index_count] = {};
    if (m_lo_unit != m_hi_unit) {
        store32(at(m_lo_unit, 4), 0);
    }
    for (;;) {
        unsigned char* node = at(m_units_start, unit_size);
        if (load32(node) != empty_node) {
            break;
        }
        const std::uint32_t units = load32(node + 8);
        if (units == 0 || units > 128) {
            broken();
        }
        // Clearing the mark tells the second pass which list nodes have gone to the text area.
        store32(node, 0);
        m_units_start += units * unit_size;
        ++count[index_of(units)];
    }
    const std::uint32_t steps_allowed = m_heap_size / unit_size + 1;
    for (unsigned i = 0; i < unsigned(index_count); ++i) {
        std::uint32_t left = count[i];
        if (left == 0) {
            continue;
        }
        // The walk below ends once this many cleared nodes are unlinked, so it need not reach the
        // end of the list.
        m_free_count[i] -= left;
        std::uint32_t previous = 0;
        std::uint32_t node = m_free_head[i];
        for (std::uint32_t steps = 0;; ++steps) {
            if (steps > steps_allowed) {
                broken();
            }
            unsigned char* p = at(node, unit_size);
            const std::uint32_t next = load32(p + 4);
            if (load32(p) != 0) {
                previous = node;
            } else {
                if (previous == 0) {
                    m_free_head[i] = next;
                } else {
                    store32(at(previous, unit_size) + 4, next);
                }
                if (--left == 0) {
                    break;
                }
            }
            node = next;
        }
    }
}

std::uint32_t Ppmd8Allocator::move_away_from_text(std::uint32_t block, unsigned units)
{
    const unsigned index = index_of(units);
    // A block more than 16384 bytes above the start stays, as does one above the head of its free
    // list. An empty list has head 0, below any block, so it ends here too and remove_node() finds
    // a node.
    if (block - m_units_start > (1u << 14) || block > m_free_head[index]) {
        return block;
    }
    const std::uint32_t moved = remove_node(index);
    copy_units(moved, block, units);
    if (block != m_units_start) {
        free_units(block, index);
    } else {
        m_units_start += units_of(index) * unit_size;
    }
    return moved;
}

std::uint32_t Ppmd8Allocator::used_memory() const
{
    std::uint32_t free_units = 0;
    for (unsigned i = 0; i < unsigned(index_count); ++i) {
        free_units += m_free_count[i] * units_of(i);
    }
    // Right after restart() the gap and the text's room add up to m_size, giving 0. Text already
    // written counts as used.
    return m_size - (m_hi_unit - m_lo_unit) - (m_units_start - m_text) - free_units * unit_size;
}

} // namespace brindle::archive::codecs
