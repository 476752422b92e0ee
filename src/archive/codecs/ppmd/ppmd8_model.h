// Ppmd8Model: the PPMd variant I (revision 1) context model and range decoder behind ZIP method 98.
#pragma once

#include "archive/codecs/ppmd/ppmd8_allocator.h"

#include <cstddef>
#include <cstdint>

namespace brindle::archive::codecs {

// The model lives in one block of the size the stream states (Ppmd8Allocator), in 12-byte units
// it refers to by offset. Every offset read back from the block is checked against its bounds
// before use, so a hostile stream (or a flaw here) ends the entry as damaged and never reaches
// memory outside the block.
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
    bool start(unsigned order, std::uint32_t memory_size, bool cut_off);

    // Decodes bytes into [out, out + out_left), taking stream bytes from [in, in + in_left);
    // moves both pointers and counts past what was used.
    Result decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out, std::size_t& out_left);

private:
    struct See
    {
        std::uint16_t summ;
        unsigned char shift;
        unsigned char count;
    };
    enum class Step { symbol, escaped };

    // range decoder
    bool fill_code(const unsigned char*& in, std::size_t& in_left);
    std::uint32_t threshold(std::uint32_t total);
    void take(std::uint32_t start, std::uint32_t size, std::uint32_t total);

    // symbol decoding
    int decode_in_first_context();
    int decode_in_binary_context(unsigned char* context);
    int decode_after_escape();
    int climb_after_escape();
    See* escape_estimator(const unsigned char* context, std::uint32_t& escape_freq);

    // model updates
    void update_first(unsigned char* state);
    void update_later(unsigned char* state);
    void update_binary(unsigned char* state);
    void update_escaped();
    void next_context();
    void rescale();
    void update_model();
    std::uint32_t create_successors(bool skip, std::uint32_t suffix_state, std::uint32_t context);
    std::uint32_t reduce_order(std::uint32_t suffix_state, std::uint32_t context);
    void restore_model(std::uint32_t stop);
    void restart_model();
    void refresh(unsigned char* context, unsigned old_units, unsigned scale);
    std::uint32_t cut_off(std::uint32_t context, unsigned order);

    // checked access to the block (inlined: they are on every path of every symbol)
    [[gnu::always_inline]] unsigned char* context_at(std::uint32_t offset) const;
    [[gnu::always_inline]] unsigned char* states_at(std::uint32_t offset, unsigned count) const;
    unsigned char* find_state(unsigned char* context, unsigned char symbol) const;
    [[noreturn, gnu::cold, gnu::noinline]] static void broken();

    Ppmd8Allocator m_memory;

    // range decoder
    std::uint32_t m_low = 0;
    std::uint32_t m_range = 0;
    std::uint32_t m_code = 0;
    unsigned m_owed = 0; // bytes still to shift into m_code

    // model
    unsigned m_max_order = 0;
    bool m_cut_off = false;
    std::uint32_t m_min_context = 0;
    std::uint32_t m_max_context = 0;
    std::uint32_t m_found = 0;
    unsigned m_order_fall = 0;
    unsigned m_init_escape = 0;
    unsigned m_prev_success = 0;
    unsigned m_masked = 0;
    std::int32_t m_run_length = 0;
    std::int32_t m_init_run_length = 0;
    Step m_step = Step::symbol;
    unsigned char m_allowed[256] = {};
    std::uint16_t m_bin_summ[25][64] = {};
    See m_see[24][32] = {};
    See m_dummy_see = {};
};

} // namespace brindle::archive::codecs
