#include "params/ParamIo.h"
#include "params/Switch.h"

#include <type_traits>

#include "text/Quantities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lt
{

namespace
{
juce::String whole(float v)
{
    return juce::String(juce::roundToInt(static_cast<double>(v)));
}

} // namespace

juce::String formatValue(const ParamSpec& spec, float v)
{
    if (!std::isfinite(v))
        v = spec.def; // what a value that is not a number stands for, here as in a saved state
    switch (spec.unit)
    {
        case Unit::db:
            return signedDbText(v);
        case Unit::hz:
            return formatHz(v);
        case Unit::hzOff:
            if (v <= 20.5f)
                return std::strcmp(spec.id, "sa_x") == 0 ? "Full band" : "Off";
            return formatHz(v);
        case Unit::ms:
            return msText(v);
        case Unit::percent:
            return whole(v) + " %";
        case Unit::bipolar:
            return juce::String(v > 0.5f ? "+" : "") + whole(v) + " %";
        case Unit::ratio:
            return (v < 9.95f ? oneDecimalText(v) : juce::String(v)) + " : 1";
        case Unit::q:
            return fixed(static_cast<double>(v), 2);
        case Unit::choice:
        {
            if (spec.choices == nullptr || *spec.choices == 0)
                return {};
            juce::StringArray list;
            list.addTokens(spec.choices, "|", "");
            const int index = juce::jlimit(0, list.size() - 1, juce::roundToInt(static_cast<double>(v)));
            return list[index];
        }
        case Unit::toggle:
            return v > 0.5f ? "On" : "Off";
        case Unit::lufs:
            return lufsText(v);
        case Unit::dbtp:
            return dbtpText(v);
    }
    return {};
}

float parseValue(const ParamSpec& spec, const juce::String& text)
{
    if (spec.unit == Unit::hzOff && (text.containsIgnoreCase("off") || text.containsIgnoreCase("full")))
        return spec.min;

    // A ratio reads as the number before its " : 1".
    const auto number = spec.unit == Unit::ratio && text.containsChar(':') ? text.upToFirstOccurrenceOf(":", false, false)
                                                                            : text;
    const auto digits = number.retainCharacters("0123456789.-+");
    auto ptr = digits.getCharPointer();
    auto value = static_cast<float>(juce::CharacterFunctions::readDoubleValue(ptr));
    if (!std::isfinite(value))
        value = 0.0f;

    if ((spec.unit == Unit::hz || spec.unit == Unit::hzOff) && text.containsIgnoreCase("k"))
        value *= 1000.0f;

    return juce::jlimit(spec.min, spec.max, value);
}

namespace
{
std::uint32_t bitsOf(float q) noexcept
{
    std::uint32_t b = 0;
    std::memcpy(&b, &q, sizeof b);
    return b;
}

float floatOf(std::uint32_t b) noexcept
{
    float q = 0.0f;
    std::memcpy(&q, &b, sizeof q);
    return q;
}

// The proportion whose value is exactly v, where one has it; else the one
// whose value is nearest v. `approx` is the proportion by the formula, whose
// value can be a few steps of a float away from v; `from` gives the value of a
// proportion and never decreases as it grows. Proportions of 0 to 1 are
// searched in the order of their bits, which is their order as numbers.
//
// Without it a value went through the formula and back to another value, and
// on the next round trip to another again: a saved state restored and saved
// came back with its knobs moved by a few steps each time. A value a knob can
// hold is now its own round trip, and any value reaches one in a single trip.
template <typename From>
float exactProportion(float v, float approx, const From& from) noexcept
{
    float q0 = juce::jlimit(0.0f, 1.0f, approx);
    if (!(q0 == q0))
        q0 = 0.0f;
    const float at0 = from(q0);
    if (at0 == v)
        return q0;
    const std::uint32_t top = bitsOf(1.0f);
    // A bracket lo < hi with from(lo) < v <= from(hi), found by steps that
    // double from the formula's proportion.
    std::uint32_t lo = 0, hi = 0;
    if (at0 < v)
    {
        lo = bitsOf(q0);
        for (std::uint32_t step = 1;; step *= 2)
        {
            if (lo == top)
                return 1.0f;
            const std::uint32_t next = top - lo > step ? lo + step : top;
            if (from(floatOf(next)) >= v)
            {
                hi = next;
                break;
            }
            lo = next;
        }
    }
    else
    {
        hi = bitsOf(q0);
        for (std::uint32_t step = 1;; step *= 2)
        {
            if (hi == 0)
                return 0.0f;
            const std::uint32_t next = hi > step ? hi - step : 0;
            if (from(floatOf(next)) < v)
            {
                lo = next;
                break;
            }
            hi = next;
        }
    }
    while (hi - lo > 1)
    {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (from(floatOf(mid)) < v)
            lo = mid;
        else
            hi = mid;
    }
    const float above = from(floatOf(hi)), below = from(floatOf(lo));
    if (above == v || above - v <= v - below)
        return floatOf(hi);
    return floatOf(lo);
}
} // namespace

juce::NormalisableRange<float> rangeFor(const ParamSpec& spec)
{
    const float lo = spec.min;
    const float hi = spec.max;
    if (!spec.log)
    {
        // The framework's own linear mapping, with the proportion found exactly.
        auto from0to1 = [lo, hi](float, float, float p) { return lo + (hi - lo) * juce::jlimit(0.0f, 1.0f, p); };
        auto to0to1 = [lo, hi, from0to1](float, float, float v)
        {
            const float c = juce::jlimit(lo, hi, v);
            return exactProportion(c, (c - lo) / (hi - lo), [&](float q) { return from0to1(0.0f, 0.0f, q); });
        };
        return juce::NormalisableRange<float>(lo, hi, from0to1, to0to1);
    }

    auto from0to1 = [lo, hi](float, float, float p)
    {
        const float q = juce::jlimit(0.0f, 1.0f, p);
        return lo * std::pow(hi / lo, q);
    };
    auto to0to1 = [lo, hi, from0to1](float, float, float v)
    {
        const float c = juce::jlimit(lo, hi, v);
        return exactProportion(c, std::log(c / lo) / std::log(hi / lo),
                               [&](float q) { return from0to1(0.0f, 0.0f, q); });
    };
    auto snap = [](float, float, float v) { return v; };
    return juce::NormalisableRange<float>(lo, hi, from0to1, to0to1, snap);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : kSpecs)
    {
        const juce::ParameterID pid { row.id, 1 };
        const juce::String name { row.name };
        if (row.unit == Unit::choice)
        {
            juce::StringArray list;
            list.addTokens(row.choices, "|", "");
            layout.add(std::make_unique<ChoiceParameter>(
                pid, name, list, static_cast<int>(row.def),
                juce::AudioParameterChoiceAttributes().withAutomatable(row.automatable)));
        }
        else if (row.unit == Unit::toggle)
        {
            layout.add(std::make_unique<SwitchParameter>(pid, name, row.def > 0.5f, row.automatable));
        }
        else
        {
            const ParamSpec& spec = row;
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withAutomatable(row.automatable)
                                  .withLabel(unitLabel(row.unit))
                                  .withStringFromValueFunction([&spec](float v, int) { return formatValue(spec, v); })
                                  .withValueFromStringFunction([&spec](const juce::String& t)
                                                               { return parseValue(spec, t); });
            layout.add(std::make_unique<FloatParameter>(pid, name, rangeFor(row), row.def, attributes));
        }
    }
    return layout;
}

void captureParams(const AllP& p, ParamMap& map)
{
    AllP copy = p;
    visitParams(copy, [&map](const char* id, auto& field) { map[juce::String(id)] = fieldToFloat(field); });
}

ParamMap captureParams(const AllP& p)
{
    ParamMap map;
    captureParams(p, map);
    return map;
}

void copyParams(AllP& to, const AllP& from, const juce::StringArray& ids)
{
    if (ids.isEmpty())
        return;
    ParamMap map;
    captureParams(from, map);
    visitParams(to,
                [&](const char* id, auto& field)
                {
                    const juce::String key(id);
                    if (ids.contains(key))
                        floatToField(map[key], field);
                });
}

void writeParamProps(juce::ValueTree& tree, const AllP& p)
{
    if (!tree.isValid())
        return;
    AllP copy = p;
    visitParams(copy,
                [&tree](const char* id, auto& field)
                { tree.setProperty(juce::Identifier(id), static_cast<double>(fieldToFloat(field)), nullptr); });
}

void clampToRows(AllP& p)
{
    visitParams(p,
                [](const char* id, auto& field)
                {
                    using T = std::remove_reference_t<decltype(field)>;
                    if constexpr (!std::is_same_v<T, bool>)
                        floatToField(sanitiseStored(id, static_cast<double>(field)), field);
                });
}

float sanitiseStored(const char* id, double value)
{
    const ParamSpec* row = findSpec(id);
    if (row == nullptr)
        return static_cast<float>(value);
    if (!std::isfinite(value))
        return row->def;
    return static_cast<float>(juce::jlimit(static_cast<double>(row->min), static_cast<double>(row->max), value));
}

bool storedOutsideRow(const char* id, double value)
{
    const ParamSpec* row = findSpec(id);
    if (row == nullptr)
        return false;
    if (!std::isfinite(value))
        return true;
    const double slack = changeTolerance(id);
    return value < static_cast<double>(row->min) - slack || value > static_cast<double>(row->max) + slack;
}

float heldByHost(const char* id, float value)
{
    const ParamSpec* row = findSpec(id);
    if (row == nullptr || row->unit == Unit::choice || row->unit == Unit::toggle || !std::isfinite(value))
        return value;
    const juce::NormalisableRange<float> range = rangeFor(*row);
    return range.convertFrom0to1(range.convertTo0to1(value));
}

float changeTolerance(const char* id) noexcept
{
    if (const ParamSpec* spec = findSpec(id))
        return 0.0001f * std::max(spec->max - spec->min, 1.0f);
    return 0.0001f;
}

bool changedFrom(const char* id, float now, float recorded) noexcept
{
    return std::abs(now - recorded) > changeTolerance(id);
}

namespace
{
template <bool missingGivesDefault>
void readProps(const juce::ValueTree& tree, AllP& p)
{
    visitParams(p,
                [&tree](const char* id, auto& field)
                {
                    const juce::Identifier name(id);
                    if (!tree.hasProperty(name))
                    {
                        if constexpr (missingGivesDefault)
                            if (const auto* row = findSpec(id))
                                floatToField(row->def, field);
                        return;
                    }
                    const double d = static_cast<double>(tree.getProperty(name));
                    floatToField(sanitiseStored(id, d), field);
                });
}
} // namespace

void readParamProps(const juce::ValueTree& tree, AllP& p)
{
    readProps<false>(tree, p);
}

void readParamPropsOrDefault(const juce::ValueTree& tree, AllP& p)
{
    readProps<true>(tree, p);
}

} // namespace lt
