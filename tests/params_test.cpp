// The parameter model: table, records, visitor, value texts, host layout,
// bindings and write-back, maps, copying by id and tree properties.

#include "params/ParamIo.h"
#include "params/Switch.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <type_traits>

namespace
{

// Counts the entries of a choice row by splitting its text at the bars, so a|b|c gives 3 and the
// highest legal index is 2. The row needs a choices text, which the table test asserts before it
// calls this.
int choiceCount(const lt::ParamSpec& s)
{
    juce::StringArray list;
    list.addTokens(s.choices, "|", "");
    return list.size();
}

// Looks up a row that the test relies on. An unknown id throws, which GoogleTest reports as a
// failure of that one test, instead of going on with a null pointer. The result refers to the
// table's own row, so a test that wants to alter it has to take a copy.
const lt::ParamSpec& spec(const char* id)
{
    const auto* s = lt::findSpec(id);
    if (s == nullptr)
        throw std::runtime_error(std::string("no row ") + id);
    return *s;
}

// One step of a walk over a record, flattened so that fields of three types can sit in one list
// and be compared.
struct Visit
{
    std::string id;
    int kind; // 0 float, 1 int, 2 bool
    float value;
};

// Lists the parameters of a record in visiting order. The record is taken by value because the
// visitor hands out writable references; the caller's record stays as it was.
std::vector<Visit> walk(lt::AllP p)
{
    std::vector<Visit> out;
    lt::visitParams(p,
                    [&](const char* id, auto& field)
                    {
                        using T = std::remove_reference_t<decltype(field)>;
                        // The kind comes from the field's own type, not from the table, so the
                        // tests can check one against the other. A type that is neither float nor
                        // int counts as bool.
                        const int kind = std::is_same_v<T, float> ? 0 : (std::is_same_v<T, int> ? 1 : 2);
                        out.push_back({ id, kind, lt::fieldToFloat(field) });
                    });
    return out;
}

// Sets every parameter of a record to a distinct legal non-default value.
lt::AllP scrambled(unsigned salt)
{
    lt::AllP p;
    // Counts the fields as they are visited, so the value a parameter gets depends on its place in
    // the visiting order as well as on the salt.
    int k = 0;
    lt::visitParams(p,
                    [&](const char* id, auto& field)
                    {
                        const auto& s = spec(id);
                        // Spreads the values without a random source. With salt 3 the first field
                        // gets (3 % 97 + 1) / 99 = 4/99 and the second (40 % 97 + 1) / 99 = 41/99.
                        // The fraction runs from 1/99 to 97/99, so a continuous value stays off
                        // both ends of its range.
                        const float t = static_cast<float>(((k++ * 37 + static_cast<int>(salt)) % 97) + 1) / 99.0f;
                        float v = s.min + (s.max - s.min) * t;
                        if (s.unit == lt::Unit::choice || s.unit == lt::Unit::toggle)
                            v = std::round(v);
                        // A rounded value lands on the default easily, and then a copy that was
                        // skipped could go unnoticed. A toggle takes its other state, the other
                        // units their maximum.
                        if (v == s.def)
                            v = s.unit == lt::Unit::toggle ? 1.0f - s.def : s.max;
                        lt::floatToField(v, field);
                    });
    return p;
}

} // namespace

//==============================================================================
TEST(ParamTable, EveryRowKeepsTheInvariants)
{
    // A repeated id collapses in the set, so the size check after the loop also proves that the
    // ids are unique.
    std::set<std::string> ids;
    int choices = 0, switches = 0, continuous = 0, logs = 0, notAutomatable = 0;
    for (const auto& s : lt::kSpecs)
    {
        SCOPED_TRACE(s.id);
        ids.insert(s.id);
        EXPECT_LE(s.min, s.def);
        EXPECT_LE(s.def, s.max);
        // A logarithmic range divides by its minimum or takes its logarithm, so zero or a negative
        // minimum cannot work.
        EXPECT_TRUE(!s.log || s.min > 0.0f);
        EXPECT_NE(s.label, nullptr);
        // Plain ASCII in the three texts keeps them the same whatever encoding reads them.
        for (const char* t : { s.id, s.name, s.label })
            for (const char* c = t; *c != 0; ++c)
                EXPECT_LT(static_cast<unsigned char>(*c), 128u);
        if (s.unit == lt::Unit::choice)
        {
            ++choices;
            // Asserted rather than expected, because the count two lines below reads this text.
            ASSERT_NE(s.choices, nullptr);
            EXPECT_EQ(s.min, 0.0f);
            // The value of a choice is its index, so the maximum must move along when an entry is
            // added: eight entries end at 7.
            EXPECT_EQ(s.max, static_cast<float>(choiceCount(s) - 1));
        }
        else
        {
            EXPECT_EQ(s.choices, nullptr);
        }
        if (s.unit == lt::Unit::toggle)
        {
            ++switches;
            EXPECT_EQ(s.min, 0.0f);
            EXPECT_EQ(s.max, 1.0f);
            EXPECT_TRUE(s.def == 0.0f || s.def == 1.0f);
            // Compares two conditions for equality, which checks both directions: li_on must
            // default to on, and no other switch may.
            EXPECT_EQ(s.def == 1.0f, std::strcmp(s.id, "li_on") == 0);
        }
        if (s.unit != lt::Unit::choice && s.unit != lt::Unit::toggle)
            ++continuous;
        logs += s.log ? 1 : 0;
        notAutomatable += s.automatable ? 0 : 1;
    }
    // The three groups must add up to the whole table: 22 + 17 + 90 = 129.
    EXPECT_EQ(ids.size(), 129u);
    EXPECT_EQ(choices, 22);
    EXPECT_EQ(switches, 17);
    EXPECT_EQ(continuous, 90);
    EXPECT_EQ(logs, 42);
    EXPECT_EQ(notAutomatable, 2);
    EXPECT_FALSE(spec("eq_phase").automatable);
    EXPECT_FALSE(spec("tgt_lufs").automatable);
    // Fixes the first, a middle and the last row. Host parameters are matched to rows by index, so
    // an inserted or moved row shifts the ones after it.
    EXPECT_STREQ(lt::kSpecs[0].id, "in");
    EXPECT_STREQ(lt::kSpecs[74].id, "tgt_lufs");
    EXPECT_STREQ(lt::kSpecs[128].id, "sc_max");
    EXPECT_EQ(choiceCount(spec("sc_focus")), 8);
    EXPECT_EQ(spec("sc_focus").max, 7.0f);
}

TEST(ParamTable, LookupByIdIsExact)
{
    struct Case
    {
        const char* id;
        int row;
    };
    // The misses each differ from a real id in one way: capitals, a trailing space, nothing at
    // all, or a shortened id. A miss gives -1 from specIndex and null from findSpec.
    for (const auto& c : { Case { "eq_hp_f", 10 }, Case { "in", 0 }, Case { "sc_max", 128 }, Case { "EQ_HP_F", -1 },
                           Case { "eq_hp_f ", -1 }, Case { "", -1 }, Case { "eq_hp", -1 } })
    {
        EXPECT_EQ(lt::specIndex(c.id), c.row) << c.id;
        EXPECT_EQ(lt::findSpec(c.id) == nullptr, c.row < 0) << c.id;
    }
    // A null id is answered like an unknown one, so callers need no check of their own.
    EXPECT_EQ(lt::specIndex(nullptr), -1);
}

TEST(ParamTable, ModuleTablesNameTheSwitches)
{
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        // Builds the switch id from the module's code, so code, row, panel name and the visitor's
        // id list are tied together under one module index.
        const auto id = std::string(lt::kModCode[m]) + "_on";
        const auto& s = spec(id.c_str());
        EXPECT_EQ(s.unit, lt::Unit::toggle);
        EXPECT_STREQ(s.label, lt::kModName[m]);
        // The default order is the identity: position m holds module m.
        EXPECT_EQ(lt::kDefaultOrder[m], m);
        EXPECT_STREQ(lt::VisitIds::onIds[m], id.c_str());
    }
}

//==============================================================================
TEST(Visitor, WalksAll129InTheFixedOrderWithTypedFields)
{
    const auto visits = walk(lt::AllP {});
    // The checks below index the list up to visit 129, so a wrong length has to end the test here.
    ASSERT_EQ(visits.size(), 129u);

    std::set<std::string> seen;
    int kinds[3] = {};
    for (const auto& v : visits)
    {
        // insert reports false for an id that was already seen, so a field visited twice fails by
        // name.
        EXPECT_TRUE(seen.insert(v.id).second) << v.id;
        const auto& s = spec(v.id.c_str());
        // The field type has to suit the unit: an int for a choice, a bool for a toggle and a
        // float for the rest.
        const int expected = s.unit == lt::Unit::choice ? 1 : (s.unit == lt::Unit::toggle ? 2 : 0);
        EXPECT_EQ(v.kind, expected) << v.id;
        ++kinds[v.kind];
        // A new record holds the row defaults, with every module switched off.
        EXPECT_EQ(v.value, v.id == "li_on" ? 0.0f : s.def) << v.id;
    }
    EXPECT_EQ(kinds[0], 90);
    EXPECT_EQ(kinds[1], 22);
    EXPECT_EQ(kinds[2], 17);

    // The visiting order is not the table order: the second visit is row 74 and the third is row
    // 77. A visit number must therefore not be used as a row number; the id connects the two.
    const int firstRows[] = { 0, 74, 77, 1, 114, 2, 3, 4, 5, 6, 7 };
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(lt::specIndex(visits[static_cast<size_t>(k)].id.c_str()), firstRows[k]);

    struct At
    {
        int visit; // 1-based
        const char* id;
    };
    // The picks sit mostly where one group of fields ends and the next begins. Six repair bands of
    // six fields fill visits 12 to 47, and an EQ band takes four in the order gain, frequency, Q,
    // ms, so band 1 covers 56 to 59 and band 2 starts at 60.
    for (const auto& a : { At { 12, "rp_1_on" }, At { 47, "rp_6_ms" }, At { 48, "eq_phase" }, At { 56, "eq_b1_g" },
                           At { 57, "eq_b1_f" }, At { 58, "eq_b1_q" }, At { 59, "eq_b1_ms" }, At { 60, "eq_b2_g" },
                           At { 74, "eq_lp_sl" }, At { 75, "sc_mode" }, At { 88, "sc_max" }, At { 89, "mb_x1" },
                           At { 105, "mb_hi_g" }, At { 106, "sa_type" }, At { 129, "di_shape" } })
        EXPECT_EQ(visits[static_cast<size_t>(a.visit - 1)].id, a.id) << a.visit;
}

TEST(Visitor, HandsOverTheRightFieldsAndNeverTheTargetBlock)
{
    // Writes fields directly and reads them back by id. Arrays count from 0 and ids from 1, so
    // bf[1] must appear as eq_b2_f and rp[2] as rp_3_d. The values differ from one another, so a
    // field handed over under the wrong id shows up.
    lt::AllP p;
    p.eq.bf[1] = 777.0f;
    p.eq.bm[0] = 2;
    p.rp[2].d = -7.0f;
    p.mb.band[2].rel = 321.0f;
    p.scCurve.hasGenre = true;
    p.scCurve.genre[5] = 3.0f;
    const auto visits = walk(p);
    // Searches by id. A missing id gives -1e9, which none of the expected values equals, so it
    // fails the comparison.
    auto valueOf = [&](const char* id)
    {
        for (const auto& v : visits)
            if (v.id == id)
                return v.value;
        return -1e9f;
    };
    EXPECT_EQ(valueOf("eq_b2_f"), 777.0f);
    EXPECT_EQ(valueOf("eq_b1_ms"), 2.0f);
    EXPECT_EQ(valueOf("rp_3_d"), -7.0f);
    EXPECT_EQ(valueOf("mb_hi_rel"), 321.0f);

    // Two records that differ only in the target block walk alike; writing
    // every field leaves the block alone.
    const auto plain = walk(lt::AllP {});
    lt::AllP q;
    q.scCurve = p.scCurve;
    const auto withBlock = walk(q);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i].value, withBlock[i].value);
    // Writes 1 through each visited reference, converted to the field's type. If the visitor
    // reached into the target block, the 3 stored there would be lost.
    lt::visitParams(q, [](const char*, auto& f) { lt::floatToField(1.0f, f); });
    EXPECT_TRUE(q.scCurve.hasGenre);
    EXPECT_EQ(q.scCurve.genre[5], 3.0f);
}

TEST(Records, DefaultsMatchTheirRows)
{
    const lt::AllP p;
    // The six repair bands share their other defaults and differ in frequency alone.
    const float repairHz[] = { 150, 300, 700, 1500, 3500, 8000 };
    for (int b = 0; b < 6; ++b)
    {
        EXPECT_FALSE(p.rp[b].on);
        EXPECT_EQ(p.rp[b].f, repairHz[b]);
        EXPECT_EQ(p.rp[b].q, 8.0f);
        EXPECT_EQ(p.rp[b].d, -3.0f);
        EXPECT_EQ(p.rp[b].thr, -30.0f);
        EXPECT_EQ(p.rp[b].ms, 0);
    }
    EXPECT_EQ(p.tgt_lufs, -8.5f); // the first run's target, until a genre is measured
    for (bool on : p.on)
        EXPECT_FALSE(on);
    EXPECT_FALSE(p.scCurve.hasGenre);
    EXPECT_FALSE(p.scCurve.hasRef);
    // The split starts to count just above 20.5, the same limit at which the value text changes
    // from Full band to a number.
    EXPECT_TRUE(lt::splitInUse(20.6f));
    EXPECT_FALSE(lt::splitInUse(20.5f));
}

//==============================================================================
TEST(ValueText, FormatsEveryUnit)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Ties that a float holds exactly go to the even digit: 0.25 dB shows +0.2, 10.5 ms shows 10
    // and 11.5 ms shows 12. A small positive keeps its plus (+0.0 dB) while a negative that rounds
    // to zero loses its sign. Times switch to whole numbers once they would round to 10.0, so 9.94
    // shows 9.9 and 9.95 shows 10. Choices are rounded and then held to the list, so 3.6 gives the
    // last slope.
    const Case cases[] = {
        { "in", 0, "0.0 dB" },             { "in", 3, "+3.0 dB" },           { "in", -6, "-6.0 dB" },
        { "in", -0.04f, "0.0 dB" },        { "in", 0.0495f, "+0.0 dB" },     { "in", 0.05f, "+0.1 dB" },
        { "in", -0.05f, "-0.1 dB" },       { "in", 0.25f, "+0.2 dB" },       { "eq_hp_f", 20, "20.0 Hz" },
        { "eq_b1_f", 250, "250 Hz" },      { "eq_b2_f", 1200, "1.20 kHz" },  { "eq_lp_f", 19000, "19.0 kHz" },
        { "sa_x", 20, "Full band" },       { "sa_x", 20.5f, "Full band" },   { "sa_x", 20.6f, "20.6 Hz" },
        { "st_mono", 20, "Off" },          { "st_mono", 120, "120 Hz" },     { "mb_hi_att", 3, "3.0 ms" },
        { "mb_lo_att", 30, "30 ms" },      { "li_look", 2, "2.0 ms" },       { "li_look", 0.5f, "0.5 ms" },
        { "li_rel", 9.94f, "9.9 ms" },     { "li_rel", 9.95f, "10 ms" },     { "li_rel", 10.5f, "10 ms" },
        { "li_rel", 11.5f, "12 ms" },      { "sa_mix", 100, "100 %" },       { "sa_mix", 12.5f, "12 %" },
        { "sa_tone", 25, "+25 %" },        { "st_bal", -40, "-40 %" },       { "st_bal", 0.5f, "0 %" },
        { "st_bal", 0.51f, "+1 %" },       { "st_bal", -0.5f, "0 %" },       { "st_bal", -0.6f, "-1 %" },
        { "st_bal", 100, "+100 %" },       { "mb_lo_rat", 4, "4.0 : 1" },    { "eq_b1_q", 0.7f, "0.70" },
        { "rp_1_q", 8, "8.00" },           { "eq_b1_q", 0.125f, "0.12" },    { "eq_hp_sl", 1, "12 dB/oct" },
        { "eq_hp_sl", 3.6f, "48 dB/oct" }, { "eq_hp_sl", -0.4f, "6 dB/oct" }, { "eq_hp_sl", 2.5f, "24 dB/oct" },
        { "eq_hp_sl", 0.5f, "6 dB/oct" },  { "li_on", 1, "On" },             { "li_on", 0.5f, "Off" },
        { "tgt_lufs", -9, "-9.0 LUFS" },   { "li_ceil", -1, "-1.0 dBTP" },   { "li_ceil", -0.04f, "0.0 dBTP" },
        { "sc_focus", 3, "Lead & vocal" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lt::formatValue(spec(c.id), c.value), juce::String(c.text)) << c.id << " " << c.value;

    // The ratio unit above 9.95 uses the plain number text.
    lt::ParamSpec wide = spec("mb_lo_rat");
    // The real row ends at 8, so 10 and 12.5 need a wider range. The change is made to a copy and
    // leaves the table alone.
    wide.max = 20.0f;
    EXPECT_EQ(lt::formatValue(wide, 10.0f), "10 : 1");
    EXPECT_EQ(lt::formatValue(wide, 12.5f), "12.5 : 1");
    // A unit value the formatter has no text for gives an empty string.
    lt::ParamSpec odd = spec("in");
    odd.unit = static_cast<lt::Unit>(12);
    EXPECT_EQ(lt::formatValue(odd, 1.0f), "");
}

TEST(ValueText, ParsesTypedTexts)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // The result is clamped to the row, so 30k becomes 20000 and -30 dB becomes -24. The k
    // multiplies for frequencies only: 2k in dB is 2. Characters that are not part of a number are
    // dropped and the digits close up, so 1e3 reads 13, and 1,5 reads 15, which the Q row cuts to
    // 8. A text with no digits reads 0 and is then clamped, giving 20 for a frequency.
    const Case cases[] = {
        { "eq_b2_f", "1.2 kHz", 1200 }, { "eq_b2_f", "440", 440 }, { "eq_b2_f", "30k", 20000 }, { "sa_x", "full", 20 },
        { "st_mono", "OFF", 20 },       { "st_mono", "120 Hz", 120 }, { "in", "+3.5 dB", 3.5f },  { "in", "-30", -24 },
        { "in", "2k", 2 },              { "in", "1e3", 13 },          { "li_rel", "1.5k", 5 },    { "eq_b1_q", "1,5", 8 },
        { "eq_b2_f", "abc", 20 },       { "eq_b2_f", "Full band", 20 }, { "in", "", 0 },
        // A ratio reads the number before its " : 1".
        { "mb_lo_rat", "1.1 : 1", 1.1f }, { "mb_lo_rat", "4:1", 4 },  { "mb_hi_rat", "2.5", 2.5f },
        { "mb_mi_rat", "12.5 : 1", 8 },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lt::parseValue(spec(c.id), c.text), c.value) << c.id << " '" << c.text << "'";
}

// Every host parameter at a spread of its range: the text it shows, typed
// back in, gives a value that shows the same text again.
TEST(ValueText, EveryParameterReadsItsOwnTextBack)
{
    // Goes through a real processor, so the texts and parsers tested are the ones attached to the
    // host parameters.
    auto p = lt::test::makeProcessor();
    const auto& params = p->getParameters();
    ASSERT_EQ(params.size(), lt::kNumParams);
    int checked = 0;
    for (int k = 0; k < lt::kNumParams; ++k)
    {
        auto* hp = params[k];
        // A stepped parameter reports a small count and is tried at each step: four choices give
        // 0, 1/3, 2/3 and 1. A continuous one reports a very large count and is sampled at 41 even
        // positions.
        const int steps = hp->getNumSteps();
        std::vector<float> positions;
        if (steps > 1 && steps < 1000)
            for (int i = 0; i < steps; ++i)
                positions.push_back(static_cast<float>(i) / static_cast<float>(steps - 1));
        else
            for (int i = 0; i <= 40; ++i)
                positions.push_back(static_cast<float>(i) / 40.0f);
        // Two positions off the even grid, close to the ends, where a logarithmic range shows
        // different formats and digits.
        positions.push_back(0.0123f);
        positions.push_back(0.987f);
        for (float v : positions)
        {
            const auto text = hp->getText(v, 64);
            // The parser answers with a proportion from 0 to 1, not a value in the row's unit.
            // Texts are compared instead of proportions, because rounding for display has already
            // lost digits.
            const float back = hp->getValueForText(text);
            const auto again = hp->getText(back, 64);
            EXPECT_EQ(again, text) << lt::kSpecs[k].id << " at " << v << ": '" << text << "' reads back as " << back;
            ++checked;
            // A number shown is the number read: the text's leading number
            // (times 1000 for kHz; the off words are the minimum), clamped.
            const auto& row = lt::kSpecs[k];
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(hp);
            // Choices and toggles show words, which have no leading number to compare.
            if (ranged == nullptr || row.unit == lt::Unit::choice || row.unit == lt::Unit::toggle)
                continue;
            const std::string str = text.toStdString();
            // Starts at the minimum, the meaning of the off words; the number read below replaces
            // it for other texts.
            double stated = row.min;
            if (str != "Off" && str != "Full band")
            {
                stated = std::strtod(str.c_str(), nullptr);
                if (str.find("kHz") != std::string::npos)
                    stated *= 1000.0;
            }
            // Rounding can carry a printed number past the end of the range, while the value read
            // is kept inside it.
            stated = std::clamp(stated, static_cast<double>(row.min), static_cast<double>(row.max));
            const double read = ranged->convertFrom0to1(back);
            // The tolerance is relative for large values and absolute below 1, since float
            // precision shrinks as frequencies grow.
            EXPECT_NEAR(read, stated, 2e-6 * std::max(1.0, std::abs(stated))) << row.id << ": '" << text << "'";
        }
    }
    // Guards against a loop that checks nothing. Even a two-step switch gives four positions, its
    // two steps and the two extra ones.
    EXPECT_GT(checked, 129 * 2);
}

TEST(HostRange, LogarithmicAndLinearRanges)
{
    struct Case
    {
        const char* id;
        float proportion;
        float value;
    };
    // Halfway along a logarithmic range lies the geometric mean: sqrt(20 * 20000) = 632.46. A
    // linear range from -100 to 100 gives -50 at a quarter. Proportions of -1 and 2 are held to
    // the ends instead of running on.
    for (const auto& c : { Case { "eq_b1_f", 0.5f, 632.4555f }, Case { "eq_hp_f", 0.5f, 63.24555f },
                           Case { "rp_1_q", 0.5f, 4.0f }, Case { "mb_lo_rat", 0.5f, 2.828427f },
                           Case { "in", 0.5f, 0.0f }, Case { "sa_tone", 0.25f, -50.0f }, Case { "eq_b1_f", 0.0f, 20.0f },
                           Case { "eq_b1_f", -1.0f, 20.0f }, Case { "eq_b1_f", 2.0f, 20000.0f } })
    {
        const auto range = lt::rangeFor(spec(c.id));
        EXPECT_NEAR(range.convertFrom0to1(c.proportion), c.value, 1e-4f * std::max(1.0f, std::abs(c.value))) << c.id;
    }
    const auto f = lt::rangeFor(spec("eq_b1_f"));
    // Checks the way back by the same law: ln(1000 / 20) / ln(20000 / 20) = 0.56632. Values
    // outside the range give 0 or 1.
    EXPECT_NEAR(f.convertTo0to1(1000.0f), 0.56632f, 1e-5f);
    EXPECT_EQ(f.convertTo0to1(10.0f), 0.0f);
    EXPECT_EQ(f.convertTo0to1(30000.0f), 1.0f);
    const auto rp = lt::rangeFor(spec("rp_1_f"));
    // The top of the range must come back close enough to its end value to print as a round 16.0
    // kHz.
    EXPECT_EQ(lt::formatValue(spec("rp_1_f"), rp.convertFrom0to1(1.0f)), "16.0 kHz");
}

// A value a knob can hold goes to its proportion and back unchanged, and any
// other value settles on one in a single round trip. Restoring a state takes
// every saved value to its proportion and back (twice, through the parameter
// and its tree): values moved by a few steps on every save and reopen
// (mb_lo_rel 250.02585, 250.02573, 250.02562, 250.02556) and the bytes
// settled only after the third save.
TEST(HostRange, EveryValueSettlesInOneRoundTrip)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random rng(58);
    for (const auto& row : lt::kSpecs)
    {
        if (row.unit == lt::Unit::choice || row.unit == lt::Unit::toggle)
            continue;
        const auto range = lt::rangeFor(row);
        // One save and restore in miniature: value to proportion and back.
        const auto trip = [&range](float v) { return range.convertFrom0to1(range.convertTo0to1(v)); };
        int moved = 0, unsettled = 0;
        for (int i = 0; i < 6000; ++i)
        {
            // Proportions over the whole range and near both ends, where
            // they are densest and sparsest.
            const float r = rng.nextFloat();
            // A third of the draws lies within 0.001 of the bottom, a third within 0.001 of the
            // top, and the rest are spread over the whole range.
            const float q = i % 3 == 0 ? r * 1.0e-3f : (i % 3 == 1 ? 1.0f - r * 1.0e-3f : r);
            const float held = range.convertFrom0to1(q);
            // Compared exactly on purpose. A tolerance would hide the small steps that add up over
            // repeated saves.
            moved += trip(held) != held ? 1 : 0;
            // An arbitrary value may shift on the first trip, so the second trip is compared with
            // the result of the first, not with the value itself.
            const float any = row.min + (row.max - row.min) * rng.nextFloat();
            unsettled += trip(trip(any)) != trip(any) ? 1 : 0;
        }
        // The failures are counted and reported once for the row, instead of up to 6000 messages.
        EXPECT_EQ(moved, 0) << row.id << ": values a knob holds that come back moved";
        EXPECT_EQ(unsettled, 0) << row.id << ": values that move again on a second round trip";
    }
    const auto rel = lt::rangeFor(spec("mb_lo_rel"));
    // The first of the drifting values listed above; it must now come back bit for bit.
    const float saved = 250.02585f;
    EXPECT_EQ(rel.convertFrom0to1(rel.convertTo0to1(saved)), saved);
}

//==============================================================================
// A processor with the layout: 129 parameters in table order with their classes.
TEST(HostLayout, ParametersFollowTheTable)
{
    auto p = lt::test::makeProcessor();
    const auto& params = p->getParameters();
    ASSERT_EQ(params.size(), 129);
    for (int k = 0; k < 129; ++k)
    {
        const auto& s = lt::kSpecs[k];
        // The cast is asserted because the checks below use the id and the range, which the base
        // parameter class does not offer.
        auto* rp = dynamic_cast<juce::RangedAudioParameter*>(params[k]);
        ASSERT_NE(rp, nullptr);
        EXPECT_EQ(rp->getParameterID(), juce::String(s.id));
        EXPECT_EQ(rp->getName(100), juce::String(s.name));
        EXPECT_EQ(rp->isAutomatable(), s.automatable);
        EXPECT_EQ(rp->getVersionHint(), 1);
        // The host's label is the unit (host_values_test), never the panel's caption.
        EXPECT_NE(rp->getLabel(), juce::String(s.label)) << s.id;
        if (s.unit == lt::Unit::choice)
            EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(rp), nullptr) << s.id;
        else if (s.unit == lt::Unit::toggle)
            EXPECT_NE(dynamic_cast<lt::SwitchParameter*>(rp), nullptr) << s.id;
        else
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(rp), nullptr) << s.id;
        // The host keeps the default as a proportion, so it is converted back to the row's unit
        // and compared with a tolerance that grows with the value.
        EXPECT_NEAR(rp->convertFrom0to1(rp->getDefaultValue()), s.def, 1e-4f * std::max(1.0f, std::abs(s.def))) << s.id;
    }
    // Typing into the host lands inside the range.
    auto* b2 = p->apvts.getParameter("eq_b2_f");
    // getValueForText answers with a proportion: 30k is clamped to 20000, the top of the range, so
    // the result is exactly 1.
    EXPECT_EQ(b2->getValueForText("30k"), 1.0f);
    EXPECT_EQ(p->apvts.getParameter("st_mono")->getValueForText("Off"), 0.0f);
}

//==============================================================================
TEST(Bindings, OnePerParameterInVisitingOrder)
{
    auto p = lt::test::makeProcessor();
    ASSERT_EQ(p->engine.bindings.size(), 129u);
    int k = 0;
    // Walks the live record with the same visitor and counts along, which proves that binding k
    // belongs to visit k. Each binding must join the tree's raw value for that id to the address
    // of the very field inside engine.live.
    lt::visitParams(p->engine.live,
                    [&](const char* id, auto& field)
                    {
                        const auto& b = p->engine.bindings[static_cast<size_t>(k++)];
                        EXPECT_EQ(b.raw, p->apvts.getRawParameterValue(id)) << id;
                        // Adds up three null tests. A binding carries one typed pointer, and the
                        // pointer that is set says how to convert the raw value.
                        const int targets = (b.f != nullptr) + (b.i != nullptr) + (b.b != nullptr);
                        EXPECT_EQ(targets, 1) << id;
                        using T = std::remove_reference_t<decltype(field)>;
                        // The branch is chosen at compile time, because comparing a pointer of one
                        // type with the address of a field of another would not compile.
                        if constexpr (std::is_same_v<T, float>)
                            EXPECT_EQ(b.f, &field) << id;
                        else if constexpr (std::is_same_v<T, int>)
                            EXPECT_EQ(b.i, &field) << id;
                        else
                            EXPECT_EQ(b.b, &field) << id;
                    });
    // Fixed points by plain index, independent of the visitor used above. Binding 47 is visit 48,
    // eq_phase.
    EXPECT_EQ(p->engine.bindings[0].f, &p->engine.live.in);
    EXPECT_EQ(p->engine.bindings[1].f, &p->engine.live.tgt_lufs);
    EXPECT_EQ(p->engine.bindings[2].b, &p->engine.live.on[0]);
    EXPECT_EQ(p->engine.bindings[47].i, &p->engine.live.eq.phase);
    EXPECT_EQ(p->engine.bindings[128].i, &p->engine.live.di.shape);
}

TEST(Bindings, ListMissingAParameterIsRefused)
{
    // The shell below is built by hand and not by the harness, so JUCE has to be set up first.
    lt::test::ensureJuce();
    // A tree that lacks one parameter cannot be read by position.
    struct Shell : juce::AudioProcessor
    {
        Shell() : tree(*this, nullptr, "PARAMS", layout()) {}
        // Static because it runs while the tree member is still being constructed.
        static juce::AudioProcessorValueTreeState::ParameterLayout layout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout l;
            l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "in", 1 }, "Input",
                                                              juce::NormalisableRange<float>(-24, 24), 0.0f));
            return l;
        }
        const juce::String getName() const override { return {}; }
        void prepareToPlay(double, int) override {}
        void releaseResources() override {}
        using AudioProcessor::processBlock;
        void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram(int) override {}
        const juce::String getProgramName(int) override { return {}; }
        void changeProgramName(int, const juce::String&) override {}
        void getStateInformation(juce::MemoryBlock&) override {}
        void setStateInformation(const void*, int) override {}
        juce::AudioProcessorValueTreeState tree;
    } shell;
    lt::AllP target;
    std::vector<LumentraceProcessor::Field> list;
    // The list is filled by position, so one missing parameter would shift the following fields
    // onto wrong values. The call must report failure, here with one parameter where 129 are
    // wanted.
    EXPECT_FALSE(LumentraceProcessor::bindParams(shell.tree, target, list));
}

TEST(Bindings, ChunksAndReadParamsConvertByKind)
{
    auto p = lt::test::makeProcessor();
    struct Case
    {
        const char* id;
        float raw;
        float expected;
    };
    // Halves round up here: 1.5 gives 2 and 2.5 gives 3, unlike the value texts, where 2.5 shows
    // entry 2. A switch needs more than 0.5 to be on, and a float passes through unchanged.
    const Case cases[] = { { "eq_hp_sl", 1.5f, 2 }, { "sc_target", 2.5f, 3 }, { "eq_lp_sl", 0.49f, 0 },
                           { "eq_on", 0.5f, 0 },    { "mb_on", 0.51f, 1 },   { "in", 0.123456f, 0.123456f } };
    for (const auto& c : cases)
        p->apvts.getRawParameterValue(c.id)->store(c.raw);

    lt::AllP read;
    p->readParams(read);
    // The raw values are stored before this, and one block is then processed, so that engine.live
    // is filled from the bindings. The same cases thus check both ways of reading: readParams and
    // the audio path.
    p->prepareToPlay(48000.0, 512);
    auto copy = lt::test::noise(64);
    lt::test::runBlocks(*p, copy, 64);
    for (const auto& c : cases)
    {
        const auto fromRead = lt::captureParams(read)[c.id];
        const auto fromChunk = lt::captureParams(p->engine.live)[c.id];
        EXPECT_EQ(fromRead, c.expected) << c.id;
        EXPECT_EQ(fromChunk, c.expected) << c.id;
    }
}

//==============================================================================
namespace
{
// Records the change gestures and values a host receives.
struct GestureLog : juce::AudioProcessorListener
{
    std::vector<std::string> events;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // The host index can be used on the table directly because the processor lists its
        // parameters in table order.
        events.push_back("set " + std::string(lt::kSpecs[index].id));
    }
    // Changes that are not tied to a parameter are left out, so the expected lists hold parameter
    // events alone.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + std::string(lt::kSpecs[index].id));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + std::string(lt::kSpecs[index].id));
    }
};
} // namespace

TEST(WriteParams, OneGesturePerMovedParameterInVisitingOrder)
{
    auto p = lt::test::makeProcessor();
    lt::AllP current;
    p->readParams(current);

    struct Case
    {
        const char* what;
        std::function<void(lt::AllP&)> change;
        std::vector<std::string> expected;
    };
    // The cases run in this order on one processor and their changes stay in place. In the third
    // case tgt_lufs is assigned first, yet the events for in must come first, as the visiting
    // order decides. Switching off on[7] gives events because li_on starts switched on in the
    // processor.
    const std::vector<Case> cases = {
        { "unchanged", [](lt::AllP&) {}, {} },
        { "one", [](lt::AllP& a) { a.eq.bf[1] = 900.0f; }, { "begin eq_b2_f", "set eq_b2_f", "end eq_b2_f" } },
        { "two in visiting order",
          [](lt::AllP& a)
          {
              a.tgt_lufs = -12.0f;
              a.in = 2.0f;
          },
          { "begin in", "set in", "end in", "begin tgt_lufs", "set tgt_lufs", "end tgt_lufs" } },
        { "a choice and a switch",
          [](lt::AllP& a)
          {
              a.eq.phase = 1;
              a.on[7] = false;
          },
          { "begin li_on", "set li_on", "end li_on", "begin eq_phase", "set eq_phase", "end eq_phase" } },
        { "tiny move ignored", [](lt::AllP& a) { a.li.ceil += 1e-9f; }, {} },
        { "out of range lands at the end", [](lt::AllP& a) { a.in = 100.0f; }, { "begin in", "set in", "end in" } },
    };
    for (const auto& c : cases)
    {
        lt::AllP base;
        // Reads the record afresh, so a case is measured against what the cases before it left and
        // not against the defaults.
        p->readParams(base);
        lt::AllP target = base;
        c.change(target);
        GestureLog log;
        // The listener is attached just around the write. The log is a local object, so it has to
        // be removed again before the log goes out of scope.
        p->juce::AudioProcessor::addListener(&log);
        p->writeParams(target);
        p->juce::AudioProcessor::removeListener(&log);
        EXPECT_EQ(log.events, c.expected) << c.what;
    }
    // The 100 written last was held to the top of the range, which is the proportion 1.
    EXPECT_EQ(p->apvts.getParameter("in")->getValue(), 1.0f);

    // Writing the record that already stands at 1 makes nothing.
    lt::AllP again;
    p->readParams(again);
    // Asks for 100 once more. The comparison has to use the value after clamping; comparing 100
    // with the value read back would send a new gesture on each write.
    again.in = 100.0f;
    GestureLog log;
    p->juce::AudioProcessor::addListener(&log);
    p->writeParams(again);
    p->juce::AudioProcessor::removeListener(&log);
    EXPECT_TRUE(log.events.empty());
}

//==============================================================================
TEST(ParamMaps, CaptureHoldsEveryParameterAsAFloat)
{
    lt::AllP p;
    p.on[1] = true;
    p.eq.phase = 1;
    p.sc.focus = 2;
    // Set to show that the target block adds no entry to the map.
    p.scCurve.hasRef = true;
    lt::ParamMap map;
    // One key that is a parameter and one that is not. The first must be overwritten with the
    // record's 0, the second must stay.
    map["in"] = 99.0f;
    map["not a parameter"] = 5.0f;
    lt::captureParams(p, map);
    // The 129 parameters and the one foreign key.
    EXPECT_EQ(map.size(), 130u);
    EXPECT_EQ(map["eq_on"], 1.0f);
    EXPECT_EQ(map["mb_on"], 0.0f);
    EXPECT_EQ(map["eq_phase"], 1.0f);
    EXPECT_EQ(map["sc_focus"], 2.0f);
    EXPECT_EQ(map["in"], 0.0f);
    EXPECT_EQ(map["not a parameter"], 5.0f);
    EXPECT_EQ(lt::captureParams(p).size(), 129u);
}

TEST(ParamMaps, CopyParamsCopiesListedIdsOnly)
{
    // The source differs from the defaults held in the base record, so a copied value can be told
    // from one left alone.
    const lt::AllP from = scrambled(3);
    const auto fromMap = lt::captureParams(from);
    lt::AllP base;
    // A mark in the target block, which the copy must leave in place even when the list names all
    // parameters.
    base.scCurve.genre[0] = 4.0f;
    const auto baseMap = lt::captureParams(base);

    struct Case
    {
        juce::StringArray ids;
        std::set<std::string> copied;
    };
    juce::StringArray all;
    std::set<std::string> allIds;
    for (const auto& s : lt::kSpecs)
    {
        all.add(s.id);
        allIds.insert(s.id);
    }
    // An empty list copies nothing. Wrong capitals and unknown names are passed over without
    // stopping the rest, and an id listed twice does no harm.
    const Case cases[] = {
        { {}, {} },
        { { "eq_hp_f", "EQ_HP_F", "nothing" }, { "eq_hp_f" } },
        { { "sc_focus", "eq_on", "sc_focus" }, { "sc_focus", "eq_on" } },
        { all, allIds },
    };
    for (const auto& c : cases)
    {
        lt::AllP to = base;
        lt::copyParams(to, from, c.ids);
        const auto got = lt::captureParams(to);
        // Goes through the whole record and not just the listed ids, so a value copied by mistake
        // fails as well.
        for (const auto& [id, v] : got)
        {
            const bool listed = c.copied.count(id.toStdString()) > 0;
            EXPECT_EQ(v, listed ? fromMap.at(id) : baseMap.at(id)) << id;
        }
        EXPECT_EQ(to.scCurve.genre[0], 4.0f);
    }
    EXPECT_EQ(lt::captureParams(from), fromMap);
}

//==============================================================================
TEST(TreeProperties, RoundTripInMemoryAndThroughXml)
{
    const lt::AllP written = scrambled(5);
    juce::ValueTree tree("BASIS");
    // A property that is already there must survive the write and keep its first place: 1 + 129 =
    // 130.
    tree.setProperty("name", "x", nullptr);
    lt::writeParamProps(tree, written);
    EXPECT_EQ(tree.getNumProperties(), 130);
    EXPECT_EQ(tree.getPropertyName(0).toString(), "name");
    EXPECT_TRUE(tree.getProperty("eq_b2_f").isDouble());

    const auto expected = lt::captureParams(written);
    // Properties come back from XML as strings, so the second pass checks that the readers take
    // text as well as numbers.
    const auto xmlTree = juce::ValueTree::fromXml(tree.toXmlString());
    for (const juce::ValueTree* source : std::array<const juce::ValueTree*, 2> { &tree, &xmlTree })
    {
        // Starts from a different salt, so that a property the reader skipped would tend to show
        // up as a leftover value.
        lt::AllP back = scrambled(11);
        lt::readParamProps(*source, back);
        EXPECT_EQ(lt::captureParams(back), expected);
        lt::AllP back2;
        // With nothing missing from the tree, the reader that fills in defaults must give the same
        // result.
        lt::readParamPropsOrDefault(*source, back2);
        EXPECT_EQ(lt::captureParams(back2), expected);
    }

    // A float is stored as its own double, not the decimal it was typed as.
    lt::AllP q;
    q.sa.trim = 0.3f;
    juce::ValueTree t("T");
    lt::writeParamProps(t, q);
    // 0.3f is about 0.3000000119 as a double. Keeping that number instead of 0.3 means the cast
    // back to float gives the same bits.
    EXPECT_EQ(static_cast<double>(t.getProperty("sa_trim")), static_cast<double>(0.3f));
}

TEST(TreeProperties, StoredValuesAreClampedAndMadeFinite)
{
    struct Case
    {
        const char* id;
        juce::var stored;
        float expected; // read into a default record
    };
    // Values that are not finite, as numbers or as words, leave the record's default standing,
    // while finite ones are clamped to the row. Clamping comes before rounding for choices, so 7
    // gives 3, the last slope. A switch is judged after the value has become a float: 0.50000001
    // is then exactly 0.5, which is not above the limit, and stays off.
    const Case cases[] = {
        { "sc_amount", 75.0, 75.0f },
        { "in", std::numeric_limits<double>::quiet_NaN(), 0.0f },
        { "eq_b1_f", std::numeric_limits<double>::infinity(), 250.0f },
        { "eq_b1_f", "nan", 250.0f },
        { "eq_b1_f", "inf", 250.0f },
        { "eq_b1_f", 1e9, 20000.0f },
        { "eq_b1_f", -5.0, 20.0f },
        { "rp_2_q", 0.0, 1.0f },
        { "eq_hp_sl", 7.0, 3.0f },
        { "sc_focus", -3.0, 0.0f },
        { "sc_target", 1.5, 2.0f },
        { "sc_target", 2.4999999999, 2.0f }, // clamped to 2 first
        { "eq_hp_on", 0.5, 0.0f },
        { "eq_hp_on", 0.50000001, 0.0f },
        { "eq_hp_on", 0.6, 1.0f },
        { "eq_hp_on", "1", 1.0f },
        { "eq_hp_on", juce::var(), 0.0f },
        { "mb_lo_rat", juce::var(), 1.0f },
    };
    for (const auto& c : cases)
    {
        // The tree holds this single property, so the reader has no reason to touch the other
        // fields.
        juce::ValueTree t("SCFIX");
        t.setProperty(c.id, c.stored, nullptr);
        lt::AllP p;
        const auto before = lt::captureParams(p);
        lt::readParamProps(t, p);
        const auto after = lt::captureParams(p);
        EXPECT_EQ(after.at(c.id), c.expected) << c.id << " " << c.stored.toString();
        for (const auto& [id, v] : after)
        {
            if (id != c.id)
            {
                EXPECT_EQ(v, before.at(id)) << "only " << c.id << " may change, " << id << " did";
            }
        }
    }
}

TEST(TreeProperties, MissingPropertiesKeepOrTakeTheDefault)
{
    juce::ValueTree empty("BASIS");
    // A record away from the defaults, so that a reader which reset missing fields would be
    // caught. The test repeats this with an invalid tree, which has to behave like an empty one.
    lt::AllP kept = scrambled(7);
    const auto before = lt::captureParams(kept);
    lt::readParamProps(empty, kept);
    EXPECT_EQ(lt::captureParams(kept), before);
    lt::readParamProps(juce::ValueTree(), kept);
    EXPECT_EQ(lt::captureParams(kept), before);

    // The basis reader gives a missing property its row's default, never 0 Hz or Q 0.
    lt::AllP basis = scrambled(9);
    lt::readParamPropsOrDefault(empty, basis);
    // The comparison is with the row and not with a new record, and the two differ for li_on: the
    // row says on, a new AllP holds it off.
    for (const auto& [id, v] : lt::captureParams(basis))
        EXPECT_EQ(v, spec(id.toRawUTF8()).def) << id;
}
