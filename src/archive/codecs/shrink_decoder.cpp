// ShrinkDecoder: a Shrink stream (method 1), dynamic LZW with partial clearing, decoded piece by piece.
#include "archive/codecs/shrink_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brindle::archive::codecs {

namespace {

    template <typename Set> void set_bit(Set& set, unsigned code, bool on)
    {
        const std::uint64_t bit = std::uint64_t(1) << (code % 64);
        set[code / 64] = on ? set[code / 64] | bit : set[code / 64] & ~bit;
    }

} // namespace

ShrinkDecoder::ShrinkDecoder(std::uint64_t declared_size)
    : m_left(declared_size)
{
    // The single bytes are always there; 256 is never a string.
    std::fill_n(m_in_use.begin(), control_code, true);
    for (unsigned code = first_free_code; code < code_count; ++code) {
        set_bit(m_free, code, true);
    }
}

StreamDecoder::Status ShrinkDecoder::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                            std::size_t& out_left)
{
    if (m_damaged) {
        return Status::damaged;
    }
    for (;;) {
        if (m_pending < m_string.size()) {
            const std::size_t n
                = std::size_t(std::min<std::uint64_t>(std::min(m_string.size() - m_pending, out_left), m_left));
            if (n > 0) {
                std::memcpy(out, m_string.data() + m_pending, n);
            }
            out += n;
            out_left -= n;
            m_pending += n;
            m_left -= n;
        }
        if (m_left == 0) {
            return Status::finished;
        }
        if (m_pending < m_string.size()) {
            return Status::more; // no room left
        }
        if (!m_bits.has(m_code_size, in, in_left)) {
            return Status::more;
        }
        const unsigned code = m_bits.take(m_code_size);
        bool good = true;
        if (m_after_control) {
            good = take_control(code);
        } else if (code == control_code) {
            m_after_control = true;
        } else {
            good = take_code(code);
        }
        if (!good) {
            m_damaged = true;
            return Status::damaged;
        }
    }
}

bool ShrinkDecoder::take_control(unsigned value)
{
    m_after_control = false;
    if (value == 1 && m_code_size < 13) {
        ++m_code_size;
        return true;
    }
    if (value == 2) {
        clear_leaves();
        return true;
    }
    return false;
}

bool ShrinkDecoder::take_code(unsigned code)
{
    if (m_previous == no_code) {
        // Nothing is defined yet but the single bytes.
        if (code >= control_code) {
            return false;
        }
        m_string.back() = std::uint8_t(code);
        m_pending = m_string.size() - 1;
        m_previous = code;
        return true;
    }
    // The writer defined a code (the previous code's string plus one byte) before it wrote this
    // one, which may use it: as the code itself, or as a link of its string when the code is
    // defined again after a clearing. It is defined here first, its byte being the first byte
    // of this code's string, which only the links decide.
    if (!m_in_use[code] && code != m_next_free) {
        return false;
    }
    const unsigned added = m_next_free;
    if (added != no_code) {
        define(added, m_previous);
    }
    std::size_t at = m_string.size();
    std::size_t added_at = 0; // where the added code's byte goes when its string passes through it (0: it does not)
    unsigned walk = code;
    while (walk > 255) {
        // Links that loop (only a forged stream makes them) run out of room here.
        if (at == 1) {
            return false;
        }
        --at;
        if (walk == added) {
            added_at = at;
        } else {
            m_string[at] = m_suffix[walk];
        }
        walk = m_prefix[walk];
    }
    m_string[--at] = std::uint8_t(walk);
    if (added != no_code) {
        m_suffix[added] = std::uint8_t(walk);
        if (added_at != 0) {
            m_string[added_at] = std::uint8_t(walk);
        }
        m_next_free = free_code_from(added + 1);
    }
    m_previous = code;
    m_pending = at;
    return true;
}

void ShrinkDecoder::define(unsigned code, unsigned prefix)
{
    m_prefix[code] = std::uint16_t(prefix);
    m_in_use[code] = true;
    set_bit(m_free, code, false);
    ++m_links_to[prefix];
    if (prefix >= first_free_code) {
        set_bit(m_leaves, prefix, false);
    }
    // Codes in use may link to it already: they were linked to an earlier string of this code.
    set_bit(m_leaves, code, m_links_to[code] == 0);
}

// Frees every code in use that no code in use links to. Which codes those are is decided before
// any is freed: a code whose only extensions go now stays until the next clearing.
void ShrinkDecoder::clear_leaves()
{
    const CodeSet leaves = m_leaves;
    m_leaves = {};
    for (unsigned word = 0; word < leaves.size(); ++word) {
        for (std::uint64_t bits = leaves[word]; bits != 0; bits &= bits - 1) {
            const unsigned code = word * 64 + unsigned(std::countr_zero(bits));
            m_in_use[code] = false;
            set_bit(m_free, code, true);
            const unsigned prefix = m_prefix[code];
            if (--m_links_to[prefix] == 0 && prefix >= first_free_code && m_in_use[prefix]) {
                set_bit(m_leaves, prefix, true);
            }
        }
    }
    m_next_free = free_code_from(first_free_code);
}

unsigned ShrinkDecoder::free_code_from(unsigned from) const
{
    for (unsigned word = from / 64; word < m_free.size(); ++word) {
        std::uint64_t bits = m_free[word];
        if (word == from / 64) {
            bits &= ~std::uint64_t(0) << (from % 64);
        }
        if (bits != 0) {
            return word * 64 + unsigned(std::countr_zero(bits));
        }
    }
    return no_code;
}

} // namespace brindle::archive::codecs
