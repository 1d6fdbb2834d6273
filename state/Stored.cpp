/*
 * Turns the values of stored trees into usable numbers, flags, lists and module indexes, and
 * writes lists and orders back as text. The numeric readers by key check that the key is there and
 * then go through toNumber, which turns whatever is not finite into 0; integers are also held to
 * the int range by saturate. Lists are cut up by forPieces, which serves both readList and
 * parseOrder. parseOrder and convertMod apply the same renumbering of older module indexes, so a
 * change to one calls for the same change in the other. No state is kept between calls.
 */
#include "state/Stored.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lt::stored
{

// Trees read from XML hold their properties as text, hence the string branch; a void, array or
// object value gives 0.
double rawNumber(const juce::var& v)
{
    if (v.isString())
        return v.toString().getDoubleValue();
    if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
        return static_cast<double>(v);
    return 0.0;
}

double toNumber(const juce::var& v)
{
    const double d = rawNumber(v);
    return std::isfinite(d) ? d : 0.0;
}

namespace
{
// Casting a double outside the int range is undefined, so both ends are tested first. NaN would
// pass both tests, so callers must hand in a number that is not NaN, as toInt and leadingInt do.
int saturate(double d)
{
    if (d >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

// Calls f(index, piece) for the first `limit` pieces of a "," list.
template <typename F>
void forPieces(const juce::String& text, int limit, F&& f)
{
    if (text.isEmpty() || limit <= 0)
        return;
    int k = 0;
    auto start = text.getCharPointer();
    auto p = start;
    for (;;)
    {
        const auto c = *p;
        // The end of the text closes a piece just as a comma does, so "1,,3" gives "1", an empty
        // piece and "3".
        if (c == ',' || c == 0)
        {
            f(k, juce::String(start, p));
            if (++k >= limit || c == 0)
                return;
            ++p;
            start = p;
            continue;
        }
        ++p;
    }
}

// An order is a permutation of 0..8 whose last two places are fixed at 7 and 8.
bool isOrder(const int o[9])
{
    bool seen[9] = {};
    for (int k = 0; k < 9; ++k)
    {
        // The range tests come first, as they guard the index into seen.
        if (o[k] < 0 || o[k] > 8 || seen[o[k]])
            return false;
        seen[o[k]] = true;
    }
    return o[7] == 7 && o[8] == 8;
}
} // namespace

// A trailing comma counts as one more, empty piece, just as forPieces delivers it; parseOrder
// relies on the two agreeing.
int pieceCount(const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    int n = 1;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p == ',')
            ++n;
    return n;
}

int toInt(const juce::var& v)
{
    return saturate(std::trunc(toNumber(v)));
}

double readDouble(const juce::ValueTree& t, const juce::Identifier& key, double def)
{
    return t.hasProperty(key) ? toNumber(t.getProperty(key)) : def;
}

float readFloat(const juce::ValueTree& t, const juce::Identifier& key, float def)
{
    if (!t.hasProperty(key))
        return def;
    const auto f = static_cast<float>(toNumber(t.getProperty(key)));
    return std::isfinite(f) ? f : 0.0f; // beyond the float range
}

int readInt(const juce::ValueTree& t, const juce::Identifier& key, int def)
{
    return t.hasProperty(key) ? toInt(t.getProperty(key)) : def;
}

// The limits apply to def too, so a default outside them comes back clamped.
int readInt(const juce::ValueTree& t, const juce::Identifier& key, int def, int lo, int hi)
{
    return juce::jlimit(lo, hi, readInt(t, key, def));
}

bool readBool(const juce::ValueTree& t, const juce::Identifier& key, bool def)
{
    if (!t.hasProperty(key))
        return def;
    const auto& v = t.getProperty(key);
    if (v.isString())
    {
        const auto s = v.toString().trim();
        // Text goes by its leading integer, so "1" and "-1" are true while "0.5" and "yes" are
        // false; a stored number 0.5 is true.
        return s.equalsIgnoreCase("true") || leadingInt(s) != 0;
    }
    return toNumber(v) != 0.0;
}

juce::String readText(const juce::ValueTree& t, const juce::Identifier& key, const juce::String& def)
{
    return t.hasProperty(key) ? t.getProperty(key).toString() : def;
}

int leadingInt(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    // Once v reaches ten digits' worth it stops growing but the digits are still consumed: it
    // cannot overflow, and saturate then gives the int limit.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 10000000000LL)
            v = v * 10 + static_cast<long long>(*p - '0');
    return saturate(static_cast<double>(negative ? -v : v));
}

juce::String formatList(const float* values, int count, int decimals)
{
    juce::String out;
    out.preallocateBytes(static_cast<size_t>(count) * static_cast<size_t>(decimals + 6));
    for (int k = 0; k < count; ++k)
    {
        if (k > 0)
            out << ",";
        const double v = std::isfinite(values[k]) ? static_cast<double>(values[k]) : 0.0;
        out << juce::String(v, decimals);
    }
    return out;
}

void readList(const juce::String& text, float* out, int count)
{
    forPieces(text, count,
              [out](int k, const juce::String& piece)
              {
                  const auto f = static_cast<float>(toNumber(piece));
                  out[k] = std::isfinite(f) ? f : 0.0f;
              });
}

// Eight pieces lack the Sculptor (2), seven lack Repair (0) as well; both are raised to today's
// numbers and completed. "0,2,1,3,4,5,6,7" becomes 0,3,1,4,5,6,7,8 and, with 2 put in after 1,
// 0,3,1,2,4,5,6,7,8.
bool parseOrder(const juce::String& text, int out[9])
{
    const int n = pieceCount(text);
    if (n == 9)
    {
        forPieces(text, 9, [out](int k, const juce::String& piece) { out[k] = leadingInt(piece); });
        return isOrder(out);
    }
    if (n != 8 && n != 7)
        return false;

    int list[9] = {};
    int size = 0;
    if (n == 7)
        list[size++] = 0; // Repair first
    bool ok = true;
    forPieces(text, n,
              [&](int, const juce::String& piece)
              {
                  int v = leadingInt(piece);
                  // Refused before any increment, since leadingInt can return the largest int.
                  // Negative values pass through unchanged and isOrder refuses them.
                  if (v > 8)
                      ok = false;
                  else if (v >= 0)
                  {
                      if (n == 7)
                          ++v;
                      if (v >= 2)
                          ++v;
                  }
                  list[size++] = v;
              });
    if (!ok)
        return false;

    int at = 0; // the Sculptor goes right after the first Eq, or first
    for (int k = 0; k < size; ++k)
        if (list[k] == 1)
        {
            at = k + 1;
            break;
        }
    int k = 0;
    // The list holds eight entries in both cases, so with the inserted 2 all nine places are
    // filled.
    for (int i = 0; i < 9; ++i)
        out[i] = i == at ? 2 : list[k++];
    return isOrder(out);
}

juce::String orderText(const int order[9])
{
    juce::String s;
    for (int k = 0; k < 9; ++k)
    {
        if (k > 0)
            s << ",";
        s << order[k];
    }
    return s;
}

int convertMod(int stored, int version)
{
    if (stored < 0 || stored > 8)
        return -1;
    int m = stored;
    if (version < 2)
        ++m;
    // Works on the index already raised above, so the order matters: a version 1 index 1 becomes 2
    // and then 3. Run first, this step would leave it at 2, the Sculptor's own number.
    if (version < 3 && m >= 2)
        ++m;
    // An index pushed past the table names no module: 7 from version 1 ends at 9 and gives -1.
    return m <= 8 ? m : -1;
}

int noteMod(const juce::ValueTree& note, int version)
{
    return convertMod(readInt(note, "mod", -1), version);
}

} // namespace lt::stored
