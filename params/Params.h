#pragma once
// The parameter model: the table of the 129 host parameters, the per-module
// records, the all-parameters record and the visitor that walks it.

#include <cstdint>

namespace lt
{

//==============================================================================
// How a value is shown and which kind of host parameter a row becomes.
enum class Unit : std::int32_t
{
    db = 0,
    hz = 1,
    hzOff = 2,
    ms = 3,
    percent = 4,
    bipolar = 5,
    ratio = 6,
    q = 7,
    choice = 8,
    toggle = 9,
    lufs = 10,
    dbtp = 11
};

// One row of the parameter table.
struct ParamSpec
{
    const char* id;
    const char* name;
    const char* label;
    float min;
    float max;
    float def;
    Unit unit;
    bool log;
    const char* choices;
    bool automatable;
};

inline constexpr int kNumParams = 129;
inline constexpr int kNumModules = 9;

namespace detail
{
inline constexpr const char* kChannel = "Stereo|Mid|Side";
inline constexpr const char* kSlope = "6 dB/oct|12 dB/oct|24 dB/oct|48 dB/oct";
} // namespace detail

#define LT_RP_ROWS(N, F)                                                                                     \
    { "rp_" #N "_on", "Repair " #N " On", "BAND " #N, 0, 1, 0, Unit::toggle, false, nullptr, true },         \
    { "rp_" #N "_f", "Repair " #N " Freq", "FREQ", 30, 16000, F, Unit::hz, true, nullptr, true },            \
    { "rp_" #N "_q", "Repair " #N " Q", "Q", 1, 16, 8, Unit::q, true, nullptr, true },                       \
    { "rp_" #N "_d", "Repair " #N " Depth", "DEPTH", -9, 0, -3, Unit::db, false, nullptr, true },            \
    { "rp_" #N "_thr", "Repair " #N " Threshold", "THRESH", -60, 0, -30, Unit::db, false, nullptr, true },   \
    { "rp_" #N "_ms", "Repair " #N " Channel", "CHANNEL", 0, 2, 0, Unit::choice, false, detail::kChannel, true }

#define LT_MB_ROWS(P, NAME, ATT, REL)                                                                        \
    { "mb_" P "_thr", "MB " NAME " Threshold", "THRESH", -50, 0, -20, Unit::db, false, nullptr, true },      \
    { "mb_" P "_rat", "MB " NAME " Ratio", "RATIO", 1, 8, 1, Unit::ratio, true, nullptr, true },             \
    { "mb_" P "_att", "MB " NAME " Attack", "ATTACK", 0.5f, 100, ATT, Unit::ms, true, nullptr, true },       \
    { "mb_" P "_rel", "MB " NAME " Release", "RELEASE", 20, 1000, REL, Unit::ms, true, nullptr, true },      \
    { "mb_" P "_g", "MB " NAME " Gain", "GAIN", -12, 12, 0, Unit::db, false, nullptr, true }

#define LT_EQ_BELL(N, F)                                                                                     \
    { "eq_b" #N "_g", "EQ B" #N " Gain", "BELL " #N, -12, 12, 0, Unit::db, false, nullptr, true },           \
    { "eq_b" #N "_f", "EQ B" #N " Freq", "FREQ", 20, 20000, F, Unit::hz, true, nullptr, true },              \
    { "eq_b" #N "_q", "EQ B" #N " Q", "Q", 0.2f, 8, 0.7f, Unit::q, true, nullptr, true },                    \
    { "eq_b" #N "_ms", "EQ B" #N " Channel", "CHANNEL", 0, 2, 0, Unit::choice, false, detail::kChannel, true }

// The parameter table in host order.
inline constexpr ParamSpec kSpecs[kNumParams] = {
    { "in", "Input", "INPUT", -24, 24, 0, Unit::db, false, nullptr, true },
    { "eq_on", "EQ On", "EQ", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "mb_on", "Multiband On", "MULTIBAND", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "sa_on", "Saturation On", "SATURATION", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "st_on", "Stereo On", "STEREO", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "cl_on", "Clipper On", "CLIPPER", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "li_on", "Limiter On", "LIMITER", 0, 1, 1, Unit::toggle, false, nullptr, true },
    { "di_on", "Dither On", "DITHER", 0, 1, 0, Unit::toggle, false, nullptr, true },
    // Eq
    { "eq_phase", "EQ Phase", "PHASE", 0, 1, 0, Unit::choice, false, "Natural|Linear", false },
    { "eq_hp_on", "EQ HP On", "HP", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "eq_hp_f", "EQ HP Freq", "FREQ", 10, 400, 20, Unit::hz, true, nullptr, true },
    { "eq_hp_sl", "EQ HP Slope", "SLOPE", 0, 3, 1, Unit::choice, false, detail::kSlope, true },
    { "eq_ls_g", "EQ Low Gain", "LOW", -12, 12, 0, Unit::db, false, nullptr, true },
    { "eq_ls_f", "EQ Low Freq", "FREQ", 20, 600, 90, Unit::hz, true, nullptr, true },
    { "eq_ls_q", "EQ Low Q", "SHAPE", 0.3f, 1.5f, 0.6f, Unit::q, true, nullptr, true },
    { "eq_ls_ms", "EQ Low Channel", "CHANNEL", 0, 2, 0, Unit::choice, false, detail::kChannel, true },
    LT_EQ_BELL(1, 250),
    LT_EQ_BELL(2, 1200),
    LT_EQ_BELL(3, 4000),
    { "eq_hs_g", "EQ High Gain", "HIGH", -12, 12, 0, Unit::db, false, nullptr, true },
    { "eq_hs_f", "EQ High Freq", "FREQ", 1000, 20000, 10000, Unit::hz, true, nullptr, true },
    { "eq_hs_q", "EQ High Q", "SHAPE", 0.3f, 1.5f, 0.6f, Unit::q, true, nullptr, true },
    { "eq_hs_ms", "EQ High Channel", "CHANNEL", 0, 2, 0, Unit::choice, false, detail::kChannel, true },
    { "eq_lp_on", "EQ LP On", "LP", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "eq_lp_f", "EQ LP Freq", "FREQ", 2000, 22000, 19000, Unit::hz, true, nullptr, true },
    { "eq_lp_sl", "EQ LP Slope", "SLOPE", 0, 3, 1, Unit::choice, false, detail::kSlope, true },
    // Multiband
    { "mb_x1", "MB Low X", "LOW X", 40, 500, 120, Unit::hz, true, nullptr, true },
    { "mb_x2", "MB High X", "HIGH X", 1000, 12000, 6000, Unit::hz, true, nullptr, true },
    LT_MB_ROWS("lo", "Low", 30, 200),
    LT_MB_ROWS("mi", "Mid", 15, 150),
    LT_MB_ROWS("hi", "High", 3, 80),
    // Saturation
    { "sa_type", "Saturation Type", "TYPE", 0, 2, 0, Unit::choice, false, "Tape|Tube|Transformer", true },
    { "sa_drive", "Saturation Drive", "DRIVE", 0, 24, 3, Unit::db, false, nullptr, true },
    { "sa_tone", "Saturation Tone", "TONE", -100, 100, 0, Unit::bipolar, false, nullptr, true },
    { "sa_x", "Saturation Clean Below", "CLEAN BELOW", 20, 400, 20, Unit::hzOff, true, nullptr, true },
    { "sa_mix", "Saturation Mix", "MIX", 0, 100, 100, Unit::percent, false, nullptr, true },
    { "sa_trim", "Saturation Trim", "TRIM", -12, 12, 0, Unit::db, false, nullptr, true },
    // Stereo
    { "st_mono", "Stereo Mono Below", "MONO BELOW", 20, 400, 20, Unit::hzOff, true, nullptr, true },
    { "st_x1", "Stereo Low X", "LOW X", 80, 1000, 250, Unit::hz, true, nullptr, true },
    { "st_x2", "Stereo High X", "HIGH X", 1000, 10000, 3000, Unit::hz, true, nullptr, true },
    { "st_wl", "Stereo Low Width", "LOW WIDTH", 0, 200, 100, Unit::percent, false, nullptr, true },
    { "st_wm", "Stereo Mid Width", "MID WIDTH", 0, 200, 100, Unit::percent, false, nullptr, true },
    { "st_wh", "Stereo High Width", "HIGH WIDTH", 0, 200, 100, Unit::percent, false, nullptr, true },
    { "st_bal", "Stereo Balance", "BALANCE", -100, 100, 0, Unit::bipolar, false, nullptr, true },
    // Clipper
    { "cl_ceil", "Clipper Ceiling", "CEILING", -24, 0, -1, Unit::db, false, nullptr, true },
    { "cl_soft", "Clipper Softness", "SOFTNESS", 0, 100, 40, Unit::percent, false, nullptr, true },
    { "cl_drive", "Clipper Drive", "DRIVE", 0, 12, 0, Unit::db, false, nullptr, true },
    // Limiter
    { "li_gain", "Limiter Gain", "GAIN", -12, 24, 0, Unit::db, false, nullptr, true },
    { "li_ceil", "Limiter Ceiling", "CEILING", -6, 0, -1, Unit::dbtp, false, nullptr, true },
    { "li_rel", "Limiter Release", "RELEASE", 5, 1000, 120, Unit::ms, true, nullptr, true },
    { "li_adapt", "Limiter Adaptive", "ADAPTIVE", 0, 100, 70, Unit::percent, false, nullptr, true },
    { "li_look", "Limiter Lookahead", "LOOKAHEAD", 0.5f, 5, 2, Unit::ms, false, nullptr, true },
    { "li_link", "Limiter Link", "LINK", 0, 100, 100, Unit::percent, false, nullptr, true },
    // Loudness target: -8.5 LUFS, the level the assistant solves for until a
    // genre is measured, so a fresh instance stands at its default
    { "tgt_lufs", "Loudness Target", "TARGET", -24, -5, -8.5f, Unit::lufs, false, nullptr, false },
    // Dither
    { "di_bits", "Dither Bits", "BITS", 0, 1, 0, Unit::choice, false, "16-bit|24-bit", true },
    { "di_shape", "Dither Shape", "SHAPE", 0, 1, 1, Unit::choice, false, "Flat|Shaped", true },
    // Repair
    { "rp_on", "Repair On", "REPAIR", 0, 1, 0, Unit::toggle, false, nullptr, true },
    LT_RP_ROWS(1, 150),
    LT_RP_ROWS(2, 300),
    LT_RP_ROWS(3, 700),
    LT_RP_ROWS(4, 1500),
    LT_RP_ROWS(5, 3500),
    LT_RP_ROWS(6, 8000),
    // Sculptor
    { "sc_on", "Sculptor On", "SCULPTOR", 0, 1, 0, Unit::toggle, false, nullptr, true },
    { "sc_mode", "Sculptor Mode", "MODE", 0, 1, 0, Unit::choice, false, "Shape|Cut", true },
    { "sc_target", "Sculptor Target", "TARGET", 0, 2, 0, Unit::choice, false, "Genre|Reference|Track", true },
    { "sc_focus", "Sculptor Focus", "FOCUS", 0, 7, 0, Unit::choice, false,
      "Whole mix|Kick|Bass|Lead & vocal|Chords & pads|Snare & clap|Hats & percussion|Air & space", true },
    { "sc_process", "Sculptor Process", "PROCESS", 0, 2, 0, Unit::choice, false, "All|Sustain|Transients", true },
    { "sc_ms", "Sculptor Channel", "CHANNEL", 0, 2, 0, Unit::choice, false, detail::kChannel, true },
    { "sc_amount", "Sculptor Amount", "AMOUNT", 0, 100, 50, Unit::percent, false, nullptr, true },
    { "sc_speed", "Sculptor Speed", "SPEED", 0, 100, 50, Unit::percent, false, nullptr, true },
    { "sc_tone", "Sculptor Tone", "TONE", -100, 100, 0, Unit::bipolar, false, nullptr, true },
    { "sc_smooth", "Sculptor Smoothing", "SMOOTH", 0, 100, 50, Unit::percent, false, nullptr, true },
    { "sc_enhance", "Sculptor Enhance", "ENHANCE", 0, 6, 2, Unit::db, false, nullptr, true },
    { "sc_preeq", "Sculptor Pre-EQ", "PRE-EQ", 0, 100, 0, Unit::percent, false, nullptr, true },
    { "sc_lo", "Sculptor Low Edge", "LOW", 20, 20000, 20, Unit::hz, true, nullptr, true },
    { "sc_hi", "Sculptor High Edge", "HIGH", 20, 20000, 20000, Unit::hz, true, nullptr, true },
    { "sc_max", "Sculptor Range", "RANGE", 1, 12, 6, Unit::db, false, nullptr, true },
};

#undef LT_RP_ROWS
#undef LT_MB_ROWS
#undef LT_EQ_BELL

// Module index tables: 0 Repair, 1 Eq, 2 Sculptor, 3 Multiband, 4 Saturation,
// 5 Stereo, 6 Clipper, 7 Limiter, 8 Dither.
inline constexpr const char* kModName[kNumModules] = { "REPAIR",     "EQ",     "SCULPTOR", "MULTIBAND", "SATURATION",
                                                       "STEREO",     "CLIPPER", "LIMITER",  "DITHER" };
inline constexpr const char* kModCode[kNumModules] = { "rp", "eq", "sc", "mb", "sa", "st", "cl", "li", "di" };
inline constexpr int kDefaultOrder[kNumModules] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };

// Row of an id (exact, case-sensitive), or null when the table has none.
const ParamSpec* findSpec(const char* id) noexcept;
// Row index of an id in host order, or -1.
int specIndex(const char* id) noexcept;

//==============================================================================
// Module records. Defaults equal the rows of the table.

struct RpBand
{
    bool on = false;
    float f = 150.0f;
    float q = 8.0f;
    float d = -3.0f;
    float thr = -30.0f;
    int ms = 0;

    bool operator==(const RpBand&) const = default;
};

// Band n (0..5) at its row defaults.
constexpr RpBand rpDefault(int band)
{
    constexpr float freqs[6] = { 150.0f, 300.0f, 700.0f, 1500.0f, 3500.0f, 8000.0f };
    RpBand b;
    b.f = freqs[band < 0 ? 0 : (band > 5 ? 5 : band)];
    return b;
}

struct EqP
{
    int phase = 0;
    bool hp_on = false;
    float hp_f = 20.0f;
    int hp_sl = 1;
    float ls_g = 0.0f;
    float ls_f = 90.0f;
    float ls_q = 0.6f;
    int ls_ms = 0;
    float bg[3] = { 0.0f, 0.0f, 0.0f };
    float bf[3] = { 250.0f, 1200.0f, 4000.0f };
    float bq[3] = { 0.7f, 0.7f, 0.7f };
    int bm[3] = { 0, 0, 0 };
    float hs_g = 0.0f;
    float hs_f = 10000.0f;
    float hs_q = 0.6f;
    int hs_ms = 0;
    bool lp_on = false;
    float lp_f = 19000.0f;
    int lp_sl = 1;

    bool operator==(const EqP&) const = default;
};

struct ScP
{
    int mode = 0;
    int target = 0;
    int focus = 0;
    int process = 0;
    int ms = 0;
    float amount = 50.0f;
    float speed = 50.0f;
    float tone = 0.0f;
    float smooth = 50.0f;
    float enhance = 2.0f;
    float preeq = 0.0f;
    float lo = 20.0f;
    float hi = 20000.0f;
    float max = 6.0f;

    bool operator==(const ScP&) const = default;
};

struct MbBand
{
    float thr = -20.0f;
    float rat = 1.0f;
    float att = 30.0f;
    float rel = 200.0f;
    float g = 0.0f;

    bool operator==(const MbBand&) const = default;
};

struct MbP
{
    float x1 = 120.0f;
    float x2 = 6000.0f;
    MbBand band[3] = { { -20.0f, 1.0f, 30.0f, 200.0f, 0.0f },
                       { -20.0f, 1.0f, 15.0f, 150.0f, 0.0f },
                       { -20.0f, 1.0f, 3.0f, 80.0f, 0.0f } };

    bool operator==(const MbP&) const = default;
};

struct SaP
{
    int type = 0;
    float drive = 3.0f;
    float tone = 0.0f;
    float x = 20.0f;
    float mix = 100.0f;
    float trim = 0.0f;

    bool operator==(const SaP&) const = default;
};

struct StP
{
    float mono = 20.0f;
    float x1 = 250.0f;
    float x2 = 3000.0f;
    float wl = 100.0f;
    float wm = 100.0f;
    float wh = 100.0f;
    float bal = 0.0f;

    bool operator==(const StP&) const = default;
};

struct ClP
{
    float ceil = -1.0f;
    float soft = 40.0f;
    float drive = 0.0f;

    bool operator==(const ClP&) const = default;
};

struct LiP
{
    float gain = 0.0f;
    float ceil = -1.0f;
    float rel = 120.0f;
    float adapt = 70.0f;
    float look = 2.0f;
    float link = 100.0f;

    bool operator==(const LiP&) const = default;
};

struct DiP
{
    int bits = 0;
    int shape = 1;

    bool operator==(const DiP&) const = default;
};

// The Sculptor target block: no host parameter. It is copied and hashed whole
// as raw bytes, so builders zero-fill it before setting fields.
struct ScCurve
{
    bool hasGenre = false;
    bool hasRef = false;
    float genre[31] = {};
    float tol[31] = {};
    float ref[31] = {};
    bool hint[7] = {};
    float hintLo[7] = {};
    float hintHi[7] = {};

    bool operator==(const ScCurve&) const = default;

    // The Sculptor's TARGET (0 genre, 1 reference) has its curve to aim at;
    // without one it aims at the track's own learned shape.
    bool hasTargetFor(int target) const noexcept { return (target == 0 && hasGenre) || (target == 1 && hasRef); }
};

// The split frequencies of "sa_x" and "st_mono" count as off at or below 20.5 Hz.
constexpr bool splitInUse(float hz) noexcept { return hz > 20.5f; }

//==============================================================================
// The whole chain's settings as one flat record.
struct AllP
{
    float in = 0.0f;
    float tgt_lufs = -8.5f;
    bool on[kNumModules] = {};
    RpBand rp[6] = { rpDefault(0), rpDefault(1), rpDefault(2), rpDefault(3), rpDefault(4), rpDefault(5) };
    EqP eq;
    ScP sc;
    MbP mb;
    SaP sa;
    StP st;
    ClP cl;
    LiP li;
    DiP di;
    ScCurve scCurve;
};

//==============================================================================
// The visitor's id tables.
struct VisitIds
{
    static constexpr const char* onIds[kNumModules] = { "rp_on", "eq_on", "sc_on", "mb_on", "sa_on",
                                                         "st_on", "cl_on", "li_on", "di_on" };
    static constexpr const char* rp[36] = {
        "rp_1_on", "rp_1_f", "rp_1_q", "rp_1_d", "rp_1_thr", "rp_1_ms", "rp_2_on", "rp_2_f", "rp_2_q",
        "rp_2_d",  "rp_2_thr", "rp_2_ms", "rp_3_on", "rp_3_f", "rp_3_q", "rp_3_d", "rp_3_thr", "rp_3_ms",
        "rp_4_on", "rp_4_f", "rp_4_q", "rp_4_d", "rp_4_thr", "rp_4_ms", "rp_5_on", "rp_5_f", "rp_5_q",
        "rp_5_d",  "rp_5_thr", "rp_5_ms", "rp_6_on", "rp_6_f", "rp_6_q", "rp_6_d", "rp_6_thr", "rp_6_ms"
    };
    static constexpr const char* bg[3] = { "eq_b1_g", "eq_b2_g", "eq_b3_g" };
    static constexpr const char* bf[3] = { "eq_b1_f", "eq_b2_f", "eq_b3_f" };
    static constexpr const char* bq[3] = { "eq_b1_q", "eq_b2_q", "eq_b3_q" };
    static constexpr const char* bm[3] = { "eq_b1_ms", "eq_b2_ms", "eq_b3_ms" };
    static constexpr const char* mb[15] = { "mb_lo_thr", "mb_lo_rat", "mb_lo_att", "mb_lo_rel", "mb_lo_g",
                                            "mb_mi_thr", "mb_mi_rat", "mb_mi_att", "mb_mi_rel", "mb_mi_g",
                                            "mb_hi_thr", "mb_hi_rat", "mb_hi_att", "mb_hi_rel", "mb_hi_g" };
};

// Calls f(id, field) once for each of the 129 parameters, in the fixed
// visiting order; field is a float&, int& or bool&. The Sculptor target
// block is never visited.
template <typename F>
void visitParams(AllP& p, F&& f)
{
    using V = VisitIds;
    f("in", p.in);
    f("tgt_lufs", p.tgt_lufs);
    for (int m = 0; m < kNumModules; ++m)
        f(V::onIds[m], p.on[m]);
    for (int b = 0; b < 6; ++b)
    {
        auto& r = p.rp[b];
        f(V::rp[6 * b + 0], r.on);
        f(V::rp[6 * b + 1], r.f);
        f(V::rp[6 * b + 2], r.q);
        f(V::rp[6 * b + 3], r.d);
        f(V::rp[6 * b + 4], r.thr);
        f(V::rp[6 * b + 5], r.ms);
    }
    auto& e = p.eq;
    f("eq_phase", e.phase);
    f("eq_hp_on", e.hp_on);
    f("eq_hp_f", e.hp_f);
    f("eq_hp_sl", e.hp_sl);
    f("eq_ls_g", e.ls_g);
    f("eq_ls_f", e.ls_f);
    f("eq_ls_q", e.ls_q);
    f("eq_ls_ms", e.ls_ms);
    for (int i = 0; i < 3; ++i)
    {
        f(V::bg[i], e.bg[i]);
        f(V::bf[i], e.bf[i]);
        f(V::bq[i], e.bq[i]);
        f(V::bm[i], e.bm[i]);
    }
    f("eq_hs_g", e.hs_g);
    f("eq_hs_f", e.hs_f);
    f("eq_hs_q", e.hs_q);
    f("eq_hs_ms", e.hs_ms);
    f("eq_lp_on", e.lp_on);
    f("eq_lp_f", e.lp_f);
    f("eq_lp_sl", e.lp_sl);
    auto& s = p.sc;
    f("sc_mode", s.mode);
    f("sc_target", s.target);
    f("sc_focus", s.focus);
    f("sc_process", s.process);
    f("sc_ms", s.ms);
    f("sc_amount", s.amount);
    f("sc_speed", s.speed);
    f("sc_tone", s.tone);
    f("sc_smooth", s.smooth);
    f("sc_enhance", s.enhance);
    f("sc_preeq", s.preeq);
    f("sc_lo", s.lo);
    f("sc_hi", s.hi);
    f("sc_max", s.max);
    f("mb_x1", p.mb.x1);
    f("mb_x2", p.mb.x2);
    for (int k = 0; k < 3; ++k)
    {
        auto& b = p.mb.band[k];
        f(V::mb[5 * k + 0], b.thr);
        f(V::mb[5 * k + 1], b.rat);
        f(V::mb[5 * k + 2], b.att);
        f(V::mb[5 * k + 3], b.rel);
        f(V::mb[5 * k + 4], b.g);
    }
    f("sa_type", p.sa.type);
    f("sa_drive", p.sa.drive);
    f("sa_tone", p.sa.tone);
    f("sa_x", p.sa.x);
    f("sa_mix", p.sa.mix);
    f("sa_trim", p.sa.trim);
    f("st_mono", p.st.mono);
    f("st_x1", p.st.x1);
    f("st_x2", p.st.x2);
    f("st_wl", p.st.wl);
    f("st_wm", p.st.wm);
    f("st_wh", p.st.wh);
    f("st_bal", p.st.bal);
    f("cl_ceil", p.cl.ceil);
    f("cl_soft", p.cl.soft);
    f("cl_drive", p.cl.drive);
    f("li_gain", p.li.gain);
    f("li_ceil", p.li.ceil);
    f("li_rel", p.li.rel);
    f("li_adapt", p.li.adapt);
    f("li_look", p.li.look);
    f("li_link", p.li.link);
    f("di_bits", p.di.bits);
    f("di_shape", p.di.shape);
}

//==============================================================================
// The one conversion rule between a field and a float.

// Nearest integer, halves away from zero (NaN gives 0).
int roundHalfAway(float v) noexcept;

inline float fieldToFloat(float v) noexcept { return v; }
inline float fieldToFloat(int v) noexcept { return static_cast<float>(v); }
inline float fieldToFloat(bool v) noexcept { return v ? 1.0f : 0.0f; }

inline void floatToField(float v, float& field) noexcept { field = v; }
inline void floatToField(float v, int& field) noexcept { field = roundHalfAway(v); }
inline void floatToField(float v, bool& field) noexcept { field = v > 0.5f; }

} // namespace lt
