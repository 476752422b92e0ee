// Ppmd8Model: the PPMd variant I (revision 1) context model and range decoder behind ZIP method 98.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdlib>
#include <memory>

// The model lives in one block of the size the stream states, allocated once; its sub-allocator
// hands out 12-byte units inside that block and refers to them by offset. Every offset read back
// from the block is checked against its bounds before use, so a hostile stream (or a flaw here)
// ends the entry as damaged and never reaches memory outside the block.
//
// Decoding can stop wherever the input runs out, even inside a symbol: the range decoder counts
// the bytes it still owes its code value and asks for them only when the next decision needs
// them, so the bytes after the last symbol of the entry are never waited for.
class Ppmd8Model
{
public:
    enum class Result {
        out_full, // all the room given was filled
        need_input, // the next decision needs bytes not given yet
        end_mark, // the stream escaped past the order-0 context: its end mark
        damaged,
    };

    static constexpr unsigned min_order = 2;
    static constexpr unsigned max_order = 16;

    Ppmd8Model();
    ~Ppmd8Model();
    Ppmd8Model(const Ppmd8Model&) = delete;
    Ppmd8Model& operator=(const Ppmd8Model&) = delete;

    // Allocates the model's block of memory_size bytes and starts an empty model of the given
    // order; cut_off chooses how a full model makes room (cut off its oldest branches, or start
    // afresh). False when the block cannot be allocated.
    bool start(unsigned order, quint32 memory_size, bool cut_off);

    // Decodes bytes into [out, out + out_left), taking stream bytes from [in, in + in_left);
    // moves both pointers and counts past what was used.
    Result decode(const uchar*& in, size_t& in_left, uchar*& out, size_t& out_left);

private:
    struct See
    {
        quint16 summ;
        uchar shift;
        uchar count;
    };
    struct FreeDeleter
    {
        void operator()(uchar* block) const noexcept { std::free(block); }
    };
    enum class Step { symbol, escaped };
    static constexpr int index_count = 38;

    // range decoder
    bool fill_code(const uchar*& in, size_t& in_left);
    quint32 threshold(quint32 total);
    void take(quint32 start, quint32 size, quint32 total);

    // symbol decoding
    int decode_in_first_context();
    int decode_in_binary_context(uchar* context);
    int decode_after_escape();
    int climb_after_escape();
    See* escape_estimator(const uchar* context, quint32& escape_freq);

    // model updates
    void update_first(uchar* state);
    void update_later(uchar* state);
    void update_binary(uchar* state);
    void update_escaped();
    void next_context();
    void rescale();
    void update_model();
    quint32 create_successors(bool skip, quint32 suffix_state, quint32 context);
    quint32 reduce_order(quint32 suffix_state, quint32 context);
    void restore_model(quint32 stop);
    void restart_model();
    void refresh(uchar* context, unsigned old_units, unsigned scale);
    quint32 cut_off(quint32 context, unsigned order);

    // sub-allocator
    void insert_node(quint32 node, unsigned index);
    quint32 remove_node(unsigned index);
    void split_block(quint32 block, unsigned old_index, unsigned new_index);
    void glue_free_blocks();
    quint32 alloc_units_rare(unsigned index);
    quint32 alloc_units(unsigned index);
    quint32 alloc_context();
    quint32 shrink_units(quint32 block, unsigned old_units, unsigned new_units);
    void special_free_unit(quint32 unit);
    void copy_units(quint32 to, quint32 from, unsigned units);
    void expand_text_area();
    quint32 used_memory() const;

    // checked access to the block (inlined: they are on every path of every symbol)
    [[gnu::always_inline]] uchar* at(quint32 offset, quint32 bytes) const;
    [[gnu::always_inline]] uchar* context_at(quint32 offset) const;
    [[gnu::always_inline]] uchar* states_at(quint32 offset, unsigned count) const;
    uchar* find_state(uchar* context, uchar symbol) const;
    quint32 offset_of(const uchar* p) const { return quint32(p - m_heap.get()); }
    [[noreturn, gnu::cold, gnu::noinline]] static void broken();

    std::unique_ptr<uchar, FreeDeleter> m_heap;
    quint32 m_heap_size = 0;
    quint32 m_size = 0; // the stated model size; the block is a few bytes larger
    quint32 m_text_start = 0;

    // range decoder
    quint32 m_low = 0;
    quint32 m_range = 0;
    quint32 m_code = 0;
    unsigned m_owed = 0; // bytes still to shift into m_code

    // model
    unsigned m_max_order = 0;
    bool m_cut_off = false;
    quint32 m_min_context = 0;
    quint32 m_max_context = 0;
    quint32 m_found = 0;
    unsigned m_order_fall = 0;
    unsigned m_init_escape = 0;
    unsigned m_prev_success = 0;
    unsigned m_masked = 0;
    qint32 m_run_length = 0;
    qint32 m_init_run_length = 0;
    Step m_step = Step::symbol;
    uchar m_allowed[256] = {};
    quint16 m_bin_summ[25][64] = {};
    See m_see[24][32] = {};
    See m_dummy_see = {};

    // sub-allocator
    quint32 m_text = 0;
    quint32 m_units_start = 0;
    quint32 m_lo_unit = 0;
    quint32 m_hi_unit = 0;
    quint32 m_glue_count = 0;
    quint32 m_free_head[index_count] = {};
    quint32 m_free_count[index_count] = {};
};
