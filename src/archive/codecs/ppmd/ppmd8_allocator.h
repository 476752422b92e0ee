// Ppmd8Allocator: the PPMd variant I model's one block of memory, its text area and its 12-byte units.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace brindle::archive::codecs {

// The block is allocated once, at the size the stream states. The text area (the symbols seen,
// which contexts not built yet point into) grows up from the bottom; above it the units area
// hands out blocks of 1 to 128 units, contexts from the top down and lists of states from its
// start up, and keeps blocks given back on free lists by size class. Everything in the block is
// referred to by offset, 0 meaning none. Every offset is checked against the block before use
// (at()), and every free list walk is bounded: an inconsistency throws the model's ModelBroken,
// so a hostile stream (or a flaw here) ends the entry as damaged and never reaches memory
// outside the block.
class Ppmd8Allocator
{
public:
    // Allocates the block for a model of memory_size bytes; false when it cannot be.
    bool allocate(std::uint32_t memory_size);
    // Empties the block: no text, no unit handed out.
    void restart();
    // The model size the stream stated; the block is a few bytes larger.
    std::uint32_t size() const { return m_size; }

    // The bytes [offset, offset + bytes) of the block (inlined: on every path of every symbol).
    [[gnu::always_inline]] unsigned char* at(std::uint32_t offset, std::uint32_t bytes) const;
    std::uint32_t offset_of(const unsigned char* p) const { return std::uint32_t(p - m_heap.get()); }

    // The text area: text() is where the next symbol goes; the units area starts at units_start().
    std::uint32_t text() const { return m_text; }
    std::uint32_t units_start() const { return m_units_start; }
    bool text_full() const { return m_text >= m_units_start; }
    [[gnu::always_inline]] void append_text(unsigned char symbol);
    void step_text_back() { --m_text; }
    void clear_text() { m_text = m_text_start; }
    // Gives the free blocks at the start of the units area to the text area.
    void expand_text_area();

    // A block of size class index (a context is one unit, class 0); 0 when memory is full.
    std::uint32_t alloc_units(unsigned index);
    std::uint32_t alloc_context();
    // Puts a block of class index on its free list.
    void free_units(std::uint32_t block, unsigned index);
    // Frees one unit; one at the start of the units area goes back to the text area instead.
    void free_unit(std::uint32_t unit);
    // The block cut down from old_units to new_units, moved to a smaller free block if there is one.
    std::uint32_t shrink_units(std::uint32_t block, unsigned old_units, unsigned new_units);
    void copy_units(std::uint32_t to, std::uint32_t from, unsigned units);
    // Moves a block of `units` units that lies close above the text area up into a free block of
    // its class, when one lies above it, so that the text area can take the place it leaves.
    // Returns where the block is now.
    std::uint32_t move_away_from_text(std::uint32_t block, unsigned units);
    // The next shortage of units joins adjacent free blocks first.
    void glue_at_next_shortage() { m_glue_count = 0; }
    // The bytes of the model size in use: neither free, nor the gap between the two ends of the
    // units handed out, nor the room left to the text.
    std::uint32_t used_memory() const;

private:
    struct FreeDeleter
    {
        void operator()(unsigned char* block) const noexcept { std::free(block); }
    };
    static constexpr int index_count = 38; // size classes of blocks

    std::uint32_t remove_node(unsigned index);
    void split_block(std::uint32_t block, unsigned old_index, unsigned new_index);
    void glue_free_blocks();
    std::uint32_t alloc_units_rare(unsigned index);
    [[noreturn, gnu::cold, gnu::noinline]] static void broken();

    std::unique_ptr<unsigned char, FreeDeleter> m_heap;
    std::uint32_t m_heap_size = 0;
    std::uint32_t m_size = 0;
    std::uint32_t m_text_start = 0;
    std::uint32_t m_text = 0;
    std::uint32_t m_units_start = 0;
    std::uint32_t m_lo_unit = 0; // the units between m_lo_unit and m_hi_unit were never handed out
    std::uint32_t m_hi_unit = 0;
    std::uint32_t m_glue_count = 0;
    std::uint32_t m_free_head[index_count] = {};
    std::uint32_t m_free_count[index_count] = {};
};

} // namespace brindle::archive::codecs
