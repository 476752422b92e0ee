// Ppmd8Model: the PPMd variant I (revision 1) context model and range decoder behind ZIP method 98.
#include "archive/codecs/ppmd/ppmd8_model.h"
#include "archive/codecs/ppmd/ppmd8_records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace brindle::archive::codecs {

using namespace ppmd8;

// A context is one 12-byte unit: byte 0 is the number of symbols less one, byte 1 flags, bytes 2
// and 3 the frequency sum, then the offset of the state list and, at byte 8, the suffix, the next
// shorter context. With a single symbol its state lies inside the context, in place of the sum and
// the list offset.
inline unsigned char* Ppmd8Model::context_at(std::uint32_t offset) const
{
    return m_memory.at(offset, unit_size);
}

// A state is 6 bytes, two to a unit: symbol, frequency, successor. A successor of 0 means none,
// one below units_start() is a position in the text, and one from there on is a context.
inline unsigned char* Ppmd8Model::states_at(std::uint32_t offset, unsigned count) const
{
    return m_memory.at(offset, count * state_size);
}

Ppmd8Model::Ppmd8Model() = default;
Ppmd8Model::~Ppmd8Model() = default;

void Ppmd8Model::broken()
{
    throw ModelBroken{};
}

// For contexts with a list; a context of one symbol has its state inline, and callers use
// one_state() for it.
unsigned char* Ppmd8Model::find_state(unsigned char* context, unsigned char symbol) const
{
    const unsigned count = num_stats(context) + 1;
    unsigned char* s = states_at(stats_of(context), count);
    for (unsigned i = 0; i < count; ++i, s += state_size) {
        if (s[0] == symbol) {
            return s;
        }
    }
    broken(); // every symbol of a context is in its suffix
}

bool Ppmd8Model::start(unsigned order, std::uint32_t memory_size, bool cut_off)
{
    if (!m_memory.allocate(memory_size)) {
        return false;
    }
    m_max_order = order;
    m_cut_off = cut_off;
    m_low = 0;
    m_range = 0xFFFFFFFF;
    m_code = 0;
    // The first four bytes of the stream are owed like later ones, so fill_code() loads them
    // before the first symbol.
    m_owed = 4;
    m_step = Step::symbol;
    restart_model();
    // A shift of period_bits keeps decode_after_escape() from doubling the sum or counting down.
    // Escapes still add to it, but escape_estimator() gives a fixed frequency of 1 with it and
    // does not read the sum.
    m_dummy_see = { 0, std::uint8_t(period_bits), 64 };
    return true;
}

// ---- range decoder ----

bool Ppmd8Model::fill_code(const unsigned char*& in, std::size_t& in_left)
{
    // Can stop at any byte and go on in a later call, because m_owed records what is missing.
    // After the decrement it is also the byte's place: four owed bytes go to shifts 24, 16, 8 and
    // 0, and with five owed the first is skipped.
    while (m_owed > 0) {
        if (in_left == 0) {
            return false;
        }
        --m_owed;
        if (m_owed < 4) { // a byte owed for longer was shifted out already
            m_code |= std::uint32_t(*in) << (8 * m_owed);
        }
        ++in;
        --in_left;
    }
    return true;
}

// The count the code value points at, on a scale of total.
std::uint32_t Ppmd8Model::threshold(std::uint32_t total)
{
    // The second test keeps the division below from dividing by zero when the range is narrower
    // than the scale.
    if (total == 0 || m_range / total == 0) {
        broken();
    }
    // From here on m_range is the width of one count, which take() relies on. With a range of
    // 1000, a total of 10 and a code of 250 the width is 100 and the result 2. A damaged stream
    // can give a result of total or more, so callers test for that.
    m_range /= total;
    return m_code / m_range;
}

// Takes the interval [start, start + size) of the scale threshold() set.
void Ppmd8Model::take(std::uint32_t start, std::uint32_t size, std::uint32_t total)
{
    if (size == 0 || start > total || size > total - start) {
        broken();
    }
    // Continuing that example, take(2, 3, 10) moves m_low up by 200, leaves a code of 50 and makes
    // the range 300.
    start *= m_range;
    m_low += start;
    m_code -= start;
    m_range *= size;
    for (;;) {
        // While the top byte of both ends agrees it is settled and shifted out. If the ends differ
        // but the range has become too small, it is cut at the next multiple of range_bottom,
        // which makes them agree.
        if ((m_low ^ (m_low + m_range)) >= range_top) {
            if (m_range >= range_bottom) {
                break;
            }
            m_range = (0u - m_low) & (range_bottom - 1);
        }
        // A range of 0 would shift forever. Bytes are just counted here; decode() has fill_code()
        // fetch them before the next step, so m_owed is 0 when take() begins.
        if (m_range == 0 || ++m_owed > 8) {
            broken();
        }
        m_code <<= 8;
        m_range <<= 8;
        m_low <<= 8;
    }
}

// ---- decoding ----

Ppmd8Model::Result Ppmd8Model::decode(const unsigned char*& in, std::size_t& in_left, unsigned char*& out,
                                      std::size_t& out_left)
{
    // The checks in the model and its memory throw, and this is where that becomes a result, so
    // the functions below need no status of their own.
    try {
        while (out_left > 0) {
            if (!fill_code(in, in_left)) {
                return Result::need_input;
            }
            // One step does at most one take(), so the code value is complete again before the
            // next. m_step remembers whether an escape is pending, which lets input run out
            // between the steps of one symbol. A negative result other than -1 means go on in the
            // shorter context.
            const int symbol = m_step == Step::symbol ? decode_in_first_context() : decode_after_escape();
            if (symbol >= 0) {
                *out++ = std::uint8_t(symbol);
                --out_left;
            } else if (symbol == -1) {
                return Result::end_mark;
            }
        }
        return Result::out_full;
    } catch (const ModelBroken&) {
        return Result::damaged;
    }
}

int Ppmd8Model::decode_in_first_context()
{
    unsigned char* context = context_at(m_min_context);
    const unsigned ns = num_stats(context);
    if (ns == 0) {
        return decode_in_binary_context(context);
    }
    unsigned char* s = states_at(stats_of(context), ns + 1);
    const std::uint32_t total = summ_freq(context);
    const std::uint32_t count = threshold(total);
    // high is the running sum of frequencies up to and including s; the list is searched for the
    // first state whose sum exceeds count.
    std::uint32_t high = s[1];
    if (count < high) {
        take(0, high, total);
        // The symbol is read before the update, which may swap or rescale the states under s.
        const unsigned char symbol = s[0];
        update_first(s);
        return symbol;
    }
    m_prev_success = 0;
    for (unsigned i = 0; i < ns; ++i) {
        s += state_size;
        high += s[1];
        if (high > count) {
            take(high - s[1], s[1], total);
            const unsigned char symbol = s[0];
            update_later(s);
            return symbol;
        }
    }
    // Between the sum of the frequencies and total lies the escape; a count beyond total fits no
    // interval.
    if (count >= total) {
        broken();
    }
    take(high, total - high, total);
    std::memset(m_allowed, 1, sizeof m_allowed);
    // The loop above left s on the last state, so going back ns states gives the first.
    const unsigned char* first = s - ns * state_size;
    for (unsigned i = 0; i <= ns; ++i) {
        m_allowed[first[i * state_size]] = 0;
    }
    // Like num_stats(), m_masked is the number of symbols less one, so the two can be compared
    // directly.
    m_masked = ns;
    return climb_after_escape();
}

int Ppmd8Model::decode_in_binary_context(unsigned char* context)
{
    unsigned char* s = one_state(context);
    const unsigned char* suffix = context_at(suffix_of(context));
    // The last term is the sign bit of m_run_length moved to 32: a run length of -7 adds 32, one
    // of 5 adds 0.
    const unsigned column
        = tables.binary_suffix_class[num_stats(suffix)] + m_prev_success + context[1] + ((m_run_length >> 26) & 0x20);
    // A frequency of 0 would index the row table at -1, and a row of m_bin_summ has 64 columns.
    if (s[1] == 0 || column >= 64) {
        broken();
    }
    std::uint16_t& prob = m_bin_summ[tables.stats_class[s[1] - 1]][column];
    // Does the work of threshold() by a shift: m_range becomes the width of one count for the
    // take() calls below.
    m_range >>= 14;
    if (m_range == 0) {
        broken();
    }
    if (m_code / m_range < prob) {
        take(0, prob, bin_scale);
        // Adds a fixed step and takes off a share of the estimate, so it rises fast when low and
        // levels off when high. An escape takes off the same share without the step.
        prob = std::uint16_t(prob + interval - ((prob + 32) >> period_bits));
        const unsigned char symbol = s[0];
        update_binary(s);
        return symbol;
    }
    take(prob, bin_scale - prob, bin_scale);
    prob = std::uint16_t(prob - ((prob + 32) >> period_bits));
    // Uses the lowered estimate: 5000 >> 10 picks entry 4. update_model() adds the value to the
    // sum of a context that grows from one symbol to two.
    m_init_escape = escape_after_binary[prob >> 10];
    std::memset(m_allowed, 1, sizeof m_allowed);
    m_allowed[s[0]] = 0;
    m_prev_success = 0;
    m_masked = 0;
    return climb_after_escape();
}

// After an escape: on to the first shorter context with symbols not seen yet.
int Ppmd8Model::climb_after_escape()
{
    m_step = Step::escaped;
    do {
        ++m_order_fall;
        const std::uint32_t suffix = suffix_of(context_at(m_min_context));
        // An escape from the order-0 context, which has no suffix, ends the data.
        if (suffix == 0) {
            return -1;
        }
        // A shorter context contains the symbols of the longer one, so one with an equal count
        // offers nothing new and is passed over without reading code bits.
        m_min_context = suffix;
    } while (num_stats(context_at(m_min_context)) == m_masked);
    return no_symbol;
}

Ppmd8Model::See* Ppmd8Model::escape_estimator(const unsigned char* context, std::uint32_t& escape_freq)
{
    const unsigned ns = num_stats(context);
    if (ns == 255) {
        escape_freq = 1;
        return &m_dummy_see;
    }
    const unsigned char* suffix = context_at(suffix_of(context));
    // The column joins three things: whether the average frequency is above 11, whether this
    // context adds fewer symbols over the masked ones than its suffix adds over it, and the
    // context's flags.
    const unsigned column = unsigned(summ_freq(context) > 11 * (ns + 1))
        + 2 * unsigned(2 * ns < num_stats(suffix) + m_masked) + context[1];
    if (column >= 32) {
        broken();
    }
    See* see = &m_see[tables.stats_class[ns + 2] - 3][column];
    // The estimate is the sum scaled down, and it is taken out at once: 200 with shift 3 gives 25
    // and leaves 175. An escape adds the total back later, a found symbol does not. The frequency
    // returned is at least 1 so that an escape keeps an interval.
    const unsigned r = see->summ >> see->shift;
    see->summ = std::uint16_t(see->summ - r);
    escape_freq = r + (r == 0);
    return see;
}

int Ppmd8Model::decode_after_escape()
{
    unsigned char* context = context_at(m_min_context);
    const unsigned ns = num_stats(context);
    if (ns <= m_masked) {
        broken();
    }
    // Both numbers are one less than the symbols they stand for, so the difference is exact. Fewer
    // unmasked states than this means the lists contradict each other.
    const unsigned unmasked = ns - m_masked;
    unsigned char* candidates[256];
    unsigned n = 0;
    std::uint32_t high = 0;
    unsigned char* s = states_at(stats_of(context), ns + 1);
    for (unsigned i = 0; i <= ns && n < unmasked; ++i, s += state_size) {
        if (m_allowed[s[0]] != 0) {
            high += s[1];
            candidates[n++] = s;
        }
    }
    if (n != unmasked) {
        broken();
    }
    std::uint32_t escape_freq = 0;
    See* see = escape_estimator(context, escape_freq);
    const std::uint32_t total = escape_freq + high;
    const std::uint32_t count = threshold(total);
    if (count < high) {
        std::uint32_t low = 0;
        unsigned k = 0;
        while (k + 1 < n && low + candidates[k][1] <= count) { // count < high: the last one at the latest
            low += candidates[k][1];
            ++k;
        }
        s = candidates[k];
        take(low, s[1], total);
        // Doubling the sum with one more bit of shift keeps the estimate but makes it change more
        // slowly: 160 at shift 4 and 320 at shift 5 both mean 10. The next change then comes after
        // 3 << 4 = 48 found symbols.
        if (see->shift < period_bits && --see->count == 0) {
            see->summ = std::uint16_t(see->summ * 2);
            see->count = std::uint8_t(3 << see->shift++);
        }
        m_found = m_memory.offset_of(s);
        const unsigned char symbol = s[0];
        // Set before the update, so the next call starts with the first context again.
        m_step = Step::symbol;
        update_escaped();
        return symbol;
    }
    if (count >= total) {
        broken();
    }
    take(high, total - high, total);
    // Raises the escape estimate of similar contexts; the symbols just passed over join the mask
    // for the next shorter context.
    see->summ = std::uint16_t(see->summ + total);
    for (unsigned i = 0; i < n; ++i) {
        m_allowed[candidates[i][0]] = 0;
    }
    m_masked = ns;
    return climb_after_escape();
}

// ---- updates after a symbol ----

// The symbol was the first, most probable one of a context of several.
void Ppmd8Model::update_first(unsigned char* state)
{
    unsigned char* context = context_at(m_min_context);
    m_found = m_memory.offset_of(state);
    // Judged before the frequencies are raised: a frequency of 20 in a sum of 38 counts as a
    // success, since 40 >= 38.
    m_prev_success = 2u * state[1] >= summ_freq(context);
    m_run_length = std::int32_t(std::uint32_t(m_run_length) + m_prev_success); // wraps like a 32-bit counter
    store16(context + 2, summ_freq(context) + 4);
    state[1] = std::uint8_t(state[1] + 4);
    if (state[1] > max_freq) {
        rescale();
    }
    next_context();
}

// The symbol was found further down the first context's list.
void Ppmd8Model::update_later(unsigned char* state)
{
    unsigned char* context = context_at(m_min_context);
    m_found = m_memory.offset_of(state);
    state[1] = std::uint8_t(state[1] + 4);
    store16(context + 2, summ_freq(context) + 4);
    unsigned char* before = state - state_size;
    // Testing the limit after a swap is enough: a state that did not pass its neighbour is no
    // higher than it, and so within max_freq too.
    if (state[1] > before[1]) {
        swap_states(state, before);
        m_found = m_memory.offset_of(before);
        if (before[1] > max_freq) {
            rescale();
        }
    }
    next_context();
}

void Ppmd8Model::update_binary(unsigned char* state)
{
    m_found = m_memory.offset_of(state);
    // The frequency stops at 196 and is not rescaled; it fits its byte and its row lookup.
    state[1] = std::uint8_t(state[1] + (state[1] < 196));
    m_prev_success = 1;
    m_run_length = std::int32_t(std::uint32_t(m_run_length) + 1);
    next_context();
}

// The symbol was found after one or more escapes.
void Ppmd8Model::update_escaped()
{
    unsigned char* context = context_at(m_min_context);
    unsigned char* state = states_at(m_found, 1);
    store16(context + 2, summ_freq(context) + 4);
    state[1] = std::uint8_t(state[1] + 4);
    if (state[1] > max_freq) {
        rescale();
    }
    m_run_length = m_init_run_length;
    // After an escape the longer contexts lack the symbol, so the full update runs without trying
    // the shortcut of next_context().
    update_model();
    m_min_context = m_max_context;
}

void Ppmd8Model::next_context()
{
    const std::uint32_t successor = successor_of(states_at(m_found, 1));
    // At full order, a successor that is already a context is simply entered. A text position, a
    // missing successor or a lowered order needs update_model().
    if (m_order_fall == 0 && successor >= m_memory.units_start()) {
        m_min_context = m_max_context = successor;
    } else {
        update_model();
        m_min_context = m_max_context;
    }
}

// Halves the frequencies of the current context (the found state moved to the front), drops
// the symbols that fall to zero and keeps the list sorted.
void Ppmd8Model::rescale()
{
    unsigned char* context = context_at(m_min_context);
    const unsigned ns = num_stats(context);
    unsigned char* stats = states_at(stats_of(context), ns + 1);
    unsigned char* s = states_at(m_found, 1);
    if (s < stats || s > stats + ns * state_size) {
        broken();
    }
    for (; s != stats; s -= state_size) {
        swap_states(s, s - state_size);
    }
    // Together with the subtractions in the loop this leaves the part of the sum that belongs to
    // the escape.
    std::uint32_t escape_freq = summ_freq(context) - s[1];
    s[1] = std::uint8_t(s[1] + 4);
    // Below full order halving rounds up, so a frequency of 1 survives; at full order it falls to
    // 0 and the symbol is dropped.
    const unsigned adder = m_order_fall != 0;
    s[1] = std::uint8_t((s[1] + adder) >> 1);
    unsigned sum = s[1];
    for (unsigned i = 0; i < ns; ++i) {
        s += state_size;
        escape_freq -= s[1];
        s[1] = std::uint8_t((s[1] + adder) >> 1);
        sum += s[1];
        // Insertion sort: halving can leave a state above its neighbour, as the found state was
        // moved to the front and others were raised without sorting.
        if (s[1] > (s - state_size)[1]) {
            unsigned char moved[state_size];
            std::memcpy(moved, s, state_size);
            unsigned char* to = s;
            do {
                std::memcpy(to, to - state_size, state_size);
                to -= state_size;
            } while (to != stats && moved[1] > (to - state_size)[1]);
            std::memcpy(to, moved, state_size);
        }
    }
    // The list is sorted, so zeros are at its end. The walk back stops at the front state at the
    // latest, which had 4 added. Each dropped symbol gives 1 to the escape.
    if (s[1] == 0) {
        unsigned zeros = 0;
        do {
            ++zeros;
            s -= state_size;
        } while (s[1] == 0);
        escape_freq += zeros;
        const unsigned left = ns - zeros;
        context[0] = std::uint8_t(left);
        if (left == 0) {
            // A local copy is needed because free_units() writes into the block the state lies in.
            // The new frequency is twice the old divided by the escape part, rounded up: 60 and 8
            // give 127 / 8 = 15.
            unsigned char only[state_size];
            std::memcpy(only, stats, state_size);
            only[1]
                = std::uint8_t(std::min<std::uint32_t>((2 * only[1] + escape_freq - 1) / escape_freq, max_freq / 3));
            m_memory.free_units(m_memory.offset_of(stats), index_of((ns + 2) >> 1));
            context[1] = std::uint8_t((context[1] & 0x10) + high_bit_flag(only[0]));
            std::memcpy(one_state(context), only, state_size);
            m_found = m_memory.offset_of(one_state(context));
            return;
        }
        const unsigned old_units = (ns + 2) >> 1;
        const unsigned new_units = (left + 2) >> 1;
        if (old_units != new_units) {
            store32(context + 4, m_memory.shrink_units(m_memory.offset_of(stats), old_units, new_units));
        }
        // shrink_units() may have moved the list, so it is looked up again.
        stats = states_at(stats_of(context), left + 1);
        unsigned char flags = std::uint8_t(context[1] & ~0x08);
        for (unsigned i = 0; i <= left; ++i) {
            flags |= high_bit_flag(stats[i * state_size]);
        }
        context[1] = flags;
    }
    // Half the escape part is kept, rounded up: 9 becomes 5.
    store16(context + 2, sum + escape_freq - (escape_freq >> 1));
    context[1] |= 0x04;
    m_found = stats_of(context);
}

// Adds the found symbol to every context from the longest (m_max_context) down to the one it
// was found in, and moves on to the context that follows it.
void Ppmd8Model::update_model()
{
    unsigned char* found = states_at(m_found, 1);
    const unsigned char symbol = found[0];
    const std::uint32_t found_freq = found[1];
    std::uint32_t found_successor = successor_of(found);
    std::uint32_t suffix_state = 0;
    unsigned char* min_context = context_at(m_min_context);

    // The next shorter context also learns the symbol, unless it is frequent already. The state
    // found there is passed on as suffix_state, which saves create_successors() and reduce_order()
    // the search.
    if (found_freq < max_freq / 4 && suffix_of(min_context) != 0) {
        unsigned char* suffix = context_at(suffix_of(min_context));
        unsigned char* s = nullptr;
        if (num_stats(suffix) == 0) {
            s = one_state(suffix);
            if (s[1] < 32) {
                ++s[1];
            }
        } else {
            s = find_state(suffix, symbol);
            unsigned char* first = states_at(stats_of(suffix), 1);
            if (s != first && s[1] >= (s - state_size)[1]) {
                swap_states(s, s - state_size);
                s -= state_size;
            }
            if (s[1] < max_freq - 9) {
                s[1] = std::uint8_t(s[1] + 2);
                store16(suffix + 2, summ_freq(suffix) + 2);
            }
        }
        suffix_state = m_memory.offset_of(s);
    }

    std::uint32_t c = m_max_context;
    // At full order there is no longer context to add the symbol to; only the contexts that follow
    // it are built. On failure nothing has been added yet, so restore_model() gets m_max_context
    // as its stop.
    if (m_order_fall == 0 && found_successor != 0) {
        const std::uint32_t created = create_successors(true, suffix_state, m_min_context);
        found = states_at(m_found, 1);
        if (created == 0) {
            set_successor(found, 0);
            restore_model(c);
        } else {
            set_successor(found, created);
            m_max_context = created;
        }
        return;
    }

    m_memory.append_text(symbol);
    // The position after the symbol, where the next one will be written. New states point here
    // until contexts are built from the text.
    std::uint32_t successor = m_memory.text();
    if (m_memory.text_full()) {
        restore_model(c);
        return;
    }
    if (found_successor == 0) {
        found_successor = reduce_order(suffix_state, m_min_context);
        if (found_successor == 0) {
            restore_model(c);
            return;
        }
    } else if (found_successor < m_memory.units_start()) {
        found_successor = create_successors(false, suffix_state, m_min_context);
        if (found_successor == 0) {
            restore_model(c);
            return;
        }
    }
    if (m_order_fall == 0) {
        broken();
    }
    // Back at full order, the new states can point at the real context, and the text byte just
    // written is not needed. With equal contexts it is not taken back here, as reduce_order() may
    // have done so.
    if (--m_order_fall == 0) {
        successor = found_successor;
        if (m_max_context != m_min_context) {
            m_memory.step_text_back();
        }
    }

    min_context = context_at(m_min_context);
    const std::uint32_t ns = num_stats(min_context);
    // The sum of the context the symbol was found in, less the symbol's own frequency and one for
    // each further symbol; it weighs the new states' frequencies below.
    const std::uint32_t s0 = summ_freq(min_context) - ns - found_freq;
    const unsigned char flag = high_bit_flag(symbol);
    // From the longest context down to the one that had the symbol. When memory runs out, c is the
    // first context not extended, and restore_model(c) undoes those before it.
    for (unsigned depth = 0; c != m_min_context; c = suffix_of(context_at(c))) {
        if (++depth > max_order + 1) {
            broken();
        }
        unsigned char* context = context_at(c);
        const unsigned ns1 = num_stats(context);
        if (ns1 != 0) {
            if ((ns1 & 1) != 0) {
                // an even number of states fills its units: one more needs a larger block
                const unsigned old_units = (ns1 + 1) >> 1;
                const unsigned i = index_of(old_units);
                if (i != index_of(old_units + 1)) {
                    const std::uint32_t block = m_memory.alloc_units(i + 1);
                    if (block == 0) {
                        restore_model(c);
                        return;
                    }
                    const std::uint32_t old_block = stats_of(context);
                    m_memory.copy_units(block, old_block, old_units);
                    m_memory.free_units(old_block, i);
                    store32(context + 4, block);
                }
            }
            // Raises the escape part a little where the context has far fewer symbols: 2 against
            // 10 gives 7 < 10 and adds 1.
            store16(context + 2, summ_freq(context) + (3 * ns1 + 1 < ns));
        } else {
            const std::uint32_t block = m_memory.alloc_units(0);
            if (block == 0) {
                restore_model(c);
                return;
            }
            unsigned char* s = m_memory.at(block, unit_size);
            // The state is copied out first, because the list offset stored next overwrites it
            // inside the context.
            std::memcpy(s, one_state(context), state_size);
            store32(context + 4, block);
            s[1] = s[1] < max_freq / 4 - 1 ? std::uint8_t(s[1] * 2) : std::uint8_t(max_freq - 4);
            store16(context + 2, s[1] + m_init_escape + (ns > 2));
        }
        // Estimates a first frequency from the symbol's share in the shorter context, 1 to 3 if
        // rare and 4 to 7 otherwise. With found_freq 8, a sum of 20 and s0 12, cf is 416 and sf
        // 32; that exceeds 9 and 12 times sf but not 15, giving 6 and a new sum of 26.
        std::uint32_t cf = 2 * found_freq * (summ_freq(context) + 6);
        const std::uint32_t sf = s0 + summ_freq(context);
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            store16(context + 2, summ_freq(context) + 4);
        } else {
            cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
            store16(context + 2, summ_freq(context) + cf);
        }
        unsigned char* added = states_at(stats_of(context), ns1 + 2) + (ns1 + 1) * state_size;
        set_successor(added, successor);
        added[0] = symbol;
        added[1] = std::uint8_t(cf);
        context[1] |= flag;
        context[0] = std::uint8_t(ns1 + 1);
    }
    m_max_context = m_min_context = found_successor;
}

// Builds the one-symbol contexts that follow the found symbol in each context from `context`
// up, down to the first that already has one; returns the longest.
std::uint32_t Ppmd8Model::create_successors(bool skip, std::uint32_t suffix_state, std::uint32_t context)
{
    const unsigned char* found = states_at(m_found, 1);
    const unsigned char symbol = found[0];
    const std::uint32_t up_branch = successor_of(found);
    std::uint32_t pending[max_order + 2];
    unsigned count = 0;
    // With skip set, the caller links the found state itself. The states in pending receive the
    // new contexts as successors.
    if (!skip) {
        pending[count++] = m_found;
    }
    std::uint32_t c = context;
    while (suffix_of(context_at(c)) != 0) {
        c = suffix_of(context_at(c));
        unsigned char* cp = context_at(c);
        unsigned char* s = nullptr;
        if (suffix_state != 0) {
            s = states_at(suffix_state, 1);
            suffix_state = 0;
        } else if (num_stats(cp) != 0) {
            s = find_state(cp, symbol);
            if (s[1] < max_freq - 9) {
                ++s[1];
                store16(cp + 2, summ_freq(cp) + 1);
            }
        } else {
            s = one_state(cp);
            const unsigned char* suffix = context_at(suffix_of(cp));
            s[1] = std::uint8_t(s[1] + unsigned(num_stats(suffix) == 0 && s[1] < 24));
        }
        const std::uint32_t successor = successor_of(s);
        // States without a context yet share the found state's text position. A different
        // successor is an existing context, and becomes the suffix of the first one built.
        if (successor != up_branch) {
            c = successor;
            if (count == 0) {
                return c;
            }
            break;
        }
        if (count == std::size(pending)) {
            broken();
        }
        pending[count++] = m_memory.offset_of(s);
    }
    if (count == 0) {
        return c;
    }

    unsigned char up[state_size];
    // A new context holds one symbol, the one that followed in the text, and its successor is the
    // text position after that.
    up[0] = *m_memory.at(up_branch, 1);
    set_successor(up, up_branch + 1);
    const unsigned char flags = std::uint8_t((symbol >= 0x40 ? 0x10 : 0) + high_bit_flag(up[0]));
    unsigned char* cp = context_at(c);
    if (num_stats(cp) == 0) {
        up[1] = one_state(cp)[1];
    } else {
        const unsigned char* s = find_state(cp, up[0]);
        // The starting frequency follows the symbol's share in the suffix context. Frequency 21,
        // num_stats 3 and a sum of 40 give cf 20 and s0 17, so (20 + 34 - 3) / 17 = 3 and the
        // result is 4.
        const std::uint32_t cf = s[1] - 1u;
        const std::uint32_t s0 = summ_freq(cp) - num_stats(cp) - cf;
        if (2 * cf > s0 && s0 == 0) {
            broken();
        }
        up[1] = std::uint8_t(1 + (2 * cf <= s0 ? std::uint32_t(5 * cf > s0) : (cf + 2 * s0 - 3) / s0));
    }
    // Works from the shortest context to the longest, as each new one needs the one before as its
    // suffix. A return of 0 has the caller give up the update and restore the model.
    do {
        const std::uint32_t created = m_memory.alloc_context();
        if (created == 0) {
            return 0;
        }
        unsigned char* n = context_at(created);
        n[0] = 0;
        n[1] = flags;
        std::memcpy(one_state(n), up, state_size);
        store32(n + 8, c);
        set_successor(states_at(pending[--count], 1), created);
        c = created;
    } while (count != 0);
    return c;
}

// The found symbol has no successor yet: points it (and the states of shorter contexts without
// one) at the text just written, and returns the context that follows in the shorter contexts.
std::uint32_t Ppmd8Model::reduce_order(std::uint32_t suffix_state, std::uint32_t context)
{
    const std::uint32_t start_context = context;
    const std::uint32_t up_branch = m_memory.text();
    unsigned char* found = states_at(m_found, 1);
    const unsigned char symbol = found[0];
    set_successor(found, up_branch);
    ++m_order_fall;
    std::uint32_t c = context;
    unsigned char* s = nullptr;
    for (unsigned depth = 0;; ++depth) {
        if (depth > max_order + 1) {
            broken();
        }
        // suffix_state is the state for the first suffix, so it is used once and then cleared;
        // later rounds search.
        if (suffix_state != 0) {
            c = suffix_of(context_at(c));
            s = states_at(suffix_state, 1);
            suffix_state = 0;
        } else {
            const std::uint32_t suffix = suffix_of(context_at(c));
            if (suffix == 0) {
                return c;
            }
            c = suffix;
            unsigned char* cp = context_at(c);
            if (num_stats(cp) != 0) {
                s = find_state(cp, symbol);
                if (s[1] < max_freq - 9) {
                    s[1] = std::uint8_t(s[1] + 2);
                    store16(cp + 2, summ_freq(cp) + 2);
                }
            } else {
                s = one_state(cp);
                s[1] = std::uint8_t(s[1] + (s[1] < 32));
            }
        }
        if (successor_of(s) != 0) {
            break;
        }
        // Each shorter context whose state had no successor costs one more step of order.
        set_successor(s, up_branch);
        ++m_order_fall;
    }
    // The successor is still a text position, so contexts are built from it. create_successors()
    // works from m_found, which is pointed at s for the call and put back. If it runs out of
    // memory, the 0 ends up as this function's result.
    if (successor_of(s) <= up_branch) {
        const std::uint32_t saved = m_found;
        m_found = m_memory.offset_of(s);
        const std::uint32_t created = create_successors(false, 0, c);
        set_successor(s, created);
        m_found = saved;
    }
    // Just one order was lost from the longest context: the found state can take the context
    // directly, and the text byte is given back.
    if (m_order_fall == 1 && start_context == m_max_context) {
        set_successor(states_at(m_found, 1), successor_of(s));
        m_memory.step_text_back();
    }
    return successor_of(s);
}

// Memory ran out while the symbol was being added: takes it out of the contexts that got it,
// then starts afresh or cuts the model down.
void Ppmd8Model::restore_model(std::uint32_t stop)
{
    // Text positions held by states are stale from here on. Either the model restarts, or
    // cut_off() removes the states that hold them.
    m_memory.clear_text();
    std::uint32_t c = m_max_context;
    for (unsigned depth = 0; c != stop; c = suffix_of(context_at(c))) {
        if (++depth > max_order + 1) {
            broken();
        }
        unsigned char* context = context_at(c);
        if (num_stats(context) == 0) {
            broken();
        }
        // The added state is the last of its list, so lowering the count removes it. A context
        // back to one symbol takes its state inline again before the unit is freed, with a lower
        // frequency: 60 becomes 71 >> 3 = 8.
        if (--context[0] == 0) {
            const std::uint32_t stats = stats_of(context);
            unsigned char* s = states_at(stats, 1);
            context[1] = std::uint8_t((context[1] & 0x10) + high_bit_flag(s[0]));
            std::memmove(one_state(context), s, state_size);
            m_memory.free_unit(stats);
            one_state(context)[1] = std::uint8_t((one_state(context)[1] + 11) >> 3);
        } else {
            refresh(context, (num_stats(context) + 3) >> 1, 0);
        }
    }
    // The contexts from stop on did not get the symbol; their frequencies are eased or their
    // escape part raised instead.
    for (unsigned depth = 0; c != m_min_context; c = suffix_of(context_at(c))) {
        if (++depth > max_order + 1) {
            broken();
        }
        unsigned char* context = context_at(c);
        if (num_stats(context) == 0) {
            unsigned char* s = one_state(context);
            s[1] = std::uint8_t(s[1] - (s[1] >> 1));
        } else {
            store16(context + 2, summ_freq(context) + 4);
            if (summ_freq(context) > 128 + 4 * num_stats(context)) {
                refresh(context, (num_stats(context) + 2) >> 1, 1);
            }
        }
    }
    // Without the cut-off method, or with less than half the memory in use, the model starts from
    // nothing.
    if (!m_cut_off || m_memory.used_memory() < (m_memory.size() >> 1)) {
        restart_model();
        return;
    }
    for (unsigned depth = 0; suffix_of(context_at(m_max_context)) != 0; ++depth) {
        if (depth > max_order + 1) {
            broken();
        }
        m_max_context = suffix_of(context_at(m_max_context));
    }
    // Each pass drops at least the deepest level, so a few passes always do.
    unsigned passes = 0;
    // Repeats until at most three quarters are in use. Each cut frees blocks, and
    // expand_text_area() then turns those at the front into room for text.
    do {
        if (++passes > 4 * max_order) {
            broken();
        }
        cut_off(m_max_context, 0);
        m_memory.expand_text_area();
    } while (m_memory.used_memory() > 3 * (m_memory.size() >> 2));
    m_memory.glue_at_next_shortage();
    // The model stands at the order-0 context again. Only m_max_context has been moved; the
    // callers of update_model() copy it to m_min_context.
    m_order_fall = m_max_order;
}

void Ppmd8Model::restart_model()
{
    m_memory.restart();

    m_order_fall = m_max_order;
    // Order 6 gives -7 and order 16 gives -13. While the run length is negative, binary contexts
    // use the upper half of their columns.
    m_run_length = m_init_run_length = -std::int32_t(std::min(m_max_order, 12u)) - 1;
    m_prev_success = 0;

    // The order-0 context: every symbol once.
    m_min_context = m_max_context = m_memory.alloc_context();
    const std::uint32_t stats = m_memory.alloc_units(index_of(128));
    unsigned char* root = context_at(m_min_context);
    root[0] = 255;
    root[1] = 0;
    // 256 frequencies of 1, and 1 for the escape.
    store16(root + 2, 256 + 1);
    store32(root + 4, stats);
    store32(root + 8, 0);
    m_found = stats;
    unsigned char* s = states_at(stats, 256);
    for (unsigned i = 0; i < 256; ++i, s += state_size) {
        s[0] = std::uint8_t(i);
        s[1] = 1;
        set_successor(s, 0);
    }

    for (unsigned i = 0, row = 0; row < 25; ++row) {
        while (tables.stats_class[i] == row) {
            ++i;
        }
        for (unsigned k = 0; k < 8; ++k) {
            // The row's estimate starts closer to bin_scale the higher its frequencies are; the
            // inner loop repeats the eight values over the 64 columns.
            const auto value = std::uint16_t(bin_scale - initial_binary_escape[k] / (i + 1));
            for (unsigned m = 0; m < 64; m += 8) {
                m_bin_summ[row][k + m] = value;
            }
        }
    }
    for (unsigned i = 0, row = 0; row < 24; ++row) {
        while (tables.stats_class[i + 3] == row + 3) {
            ++i;
        }
        for (See& see : m_see[row]) {
            // Sum and shift cancel out, so the first estimate is exactly 2 * i + 5, for example 7
            // when i is 1.
            see = { std::uint16_t((2 * i + 5) << (period_bits - 4)), std::uint8_t(period_bits - 4), 7 };
        }
    }
}

// Shrinks the context's block to its symbols and scales its frequencies down when asked.
void Ppmd8Model::refresh(unsigned char* context, unsigned old_units, unsigned scale)
{
    const unsigned ns = num_stats(context);
    if (ns == 0) {
        broken();
    }
    // old_units must be the size the block has now, while the context's count is already the new
    // one. The list may move, so its offset is stored again.
    const std::uint32_t block = m_memory.shrink_units(stats_of(context), old_units, (ns + 2) >> 1);
    store32(context + 4, block);
    unsigned char* s = states_at(block, ns + 1);
    unsigned flags = (context[1] & (0x10 + 0x04 * scale)) + high_bit_flag(s[0]);
    std::uint32_t escape_freq = summ_freq(context) - s[1];
    // With scale 0 this leaves the frequency alone; with scale 1 it halves it, rounding up, so 5
    // becomes 3 and a nonzero one stays nonzero.
    s[1] = std::uint8_t((s[1] + scale) >> scale);
    std::uint32_t sum = s[1];
    for (unsigned i = 0; i < ns; ++i) {
        s += state_size;
        escape_freq -= s[1];
        s[1] = std::uint8_t((s[1] + scale) >> scale);
        sum += s[1];
        flags |= high_bit_flag(s[0]);
    }
    store16(context + 2, sum + ((escape_freq + scale) >> scale));
    context[1] = std::uint8_t(flags);
}

// Drops the states whose successors are text positions (the text area is emptied) and the
// branches deeper than the model's order; returns the context, or 0 when nothing was left of it.
std::uint32_t Ppmd8Model::cut_off(std::uint32_t context, unsigned order)
{
    unsigned char* cp = context_at(context);
    int ns = int(num_stats(cp));
    if (ns == 0) {
        unsigned char* s = one_state(cp);
        std::uint32_t successor = successor_of(s);
        if (successor >= m_memory.units_start()) {
            // Recursion ends at m_max_order, where the link is cut. A one-symbol context without a
            // successor is kept up to deep_order and freed beyond it.
            successor = order < m_max_order ? cut_off(successor, order + 1) : 0;
            set_successor(s, successor);
            if (successor != 0 || order <= deep_order) {
                return context;
            }
        }
        m_memory.free_unit(context);
        return 0;
    }

    const unsigned units = (unsigned(ns) + 2) >> 1;
    // The states move up out of the way of the text area where they can.
    const std::uint32_t stats = m_memory.move_away_from_text(stats_of(cp), units);
    store32(cp + 4, stats);

    unsigned char* first = states_at(stats, unsigned(ns) + 1);
    // Going backwards means the last state, which fills the place of a dropped one, has already
    // been handled.
    for (int k = ns; k >= 0; --k) {
        unsigned char* s = first + k * state_size;
        const std::uint32_t successor = successor_of(s);
        if (successor < m_memory.units_start()) {
            unsigned char* last = first + (ns--) * state_size;
            if (order != 0) {
                if (s != last) {
                    std::memcpy(s, last, state_size);
                }
            } else {
                // The order-0 context keeps its symbols: those without a context move to the end
                // and lose their successor.
                swap_states(s, last);
                set_successor(last, 0);
            }
        } else {
            set_successor(s, order < m_max_order ? cut_off(successor, order + 1) : 0);
        }
    }

    cp = context_at(context);
    if (ns != int(num_stats(cp)) && order != 0) {
        if (ns < 0) {
            m_memory.free_units(stats, index_of(units));
            m_memory.free_unit(context);
            return 0;
        }
        // The count is stored before refresh(), which sizes the list by it. A single state left is
        // copied inline before its block is freed, since freeing overwrites it.
        cp[0] = std::uint8_t(ns);
        if (ns == 0) {
            cp[1] = std::uint8_t((cp[1] & 0x10) + high_bit_flag(first[0]));
            std::memcpy(one_state(cp), first, state_size);
            m_memory.free_units(stats, index_of(units));
            one_state(cp)[1] = std::uint8_t((one_state(cp)[1] + 11) >> 3);
        } else {
            // Frequencies are halved as well when the sum is large for the symbols left: with ns
            // 4, a sum of 70 exceeds 64.
            refresh(cp, units, summ_freq(cp) > 16u * unsigned(ns));
        }
    }
    return context;
}

} // namespace brindle::archive::codecs
