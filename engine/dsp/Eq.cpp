#include "engine/dsp/Eq.h"

#include <algorithm>
#include <cmath>

namespace lt::dsp
{

namespace
{
constexpr int kControlBlock = 32;

// Whether a band with channel field ms belongs to channel c (0 stereo/mid, 1 side).
bool belongs(int ms, int channel) noexcept
{
    return ms == 0 || (ms == 1 && channel == 0) || (ms == 2 && channel == 1);
}

double sectionDb(const BQ& s, double w, bool floored) noexcept
{
    double m = magSquared(s, w);
    if (floored)
        m = std::max(m, 1e-30);
    return 10.0 * std::log10(m);
}

void clearStates(BQState* s, int count) noexcept
{
    std::fill(s, s + count, BQState {});
}
} // namespace

//==============================================================================
void Eq::prepare(double sampleRate, int)
{
    rate = sampleRate;
    const double controlRate = sampleRate / kControlBlock;
    const double c30 = smoothCoef(0.03, controlRate);
    const double c20 = smoothCoef(0.02, controlRate);
    for (auto& b : band)
    {
        b.logF.coef = c30;
        b.gain.coef = c30;
        b.logQ.coef = c30;
    }
    for (Cut* c : { &hp, &lp })
    {
        c->logF.coef = c30;
        c->amount.coef = c20;
    }
    linearPhase.prepare(sampleRate); // holds the engine's lock while it rebuilds
    reset();
}

void Eq::reset()
{
    for (auto& b : band)
    {
        b.active = false;
        clearStates(b.state, 2);
        b.designedLogF = b.designedGain = b.designedLogQ = -1e9;
    }
    for (Cut* c : { &hp, &lp })
    {
        c->active = false;
        clearStates(&c->state[0][0], 8);
        c->type = -1;
        c->designedLogF = -1e9;
    }
    linearPhase.clear();
    snapped = false;
}

void Eq::process(float* left, float* right, int n)
{
    if (linear)
    {
        if (n > 0)
            linearPhase.process(left, right, n);
        float m = std::max(std::abs(params.ls_g), std::abs(params.hs_g));
        for (float g : params.bg)
            m = std::max(m, std::abs(g));
        meter.store(m);
        snapped = false;
        return;
    }
    if (n > 0)
        processMinimum(left, right, n);
    double m = 0.0;
    for (const auto& b : band)
        m = std::max(m, std::abs(b.gain.current));
    meter.store(static_cast<float>(m));
}

void Eq::processMinimum(float* left, float* right, int n) noexcept
{
    const EqP& p = params;
    auto target = [](Band& b, float g, float f, float q, int ms)
    {
        b.gain.target = g;
        b.logF.target = std::log(static_cast<double>(f));
        b.logQ.target = std::log(static_cast<double>(q));
        b.ms = ms;
    };
    target(band[0], p.ls_g, p.ls_f, p.ls_q, p.ls_ms);
    for (int i = 0; i < 3; ++i)
        target(band[i + 1], p.bg[i], p.bf[i], p.bq[i], p.bm[i]);
    target(band[4], p.hs_g, p.hs_f, p.hs_q, p.hs_ms);

    if (!snapped)
    {
        for (auto& b : band)
        {
            b.logF.snap();
            b.gain.snap();
            b.logQ.snap();
        }
        auto snapCut = [](Cut& c, bool on, float f)
        {
            c.amount.current = c.amount.target = on ? 1.0 : 0.0;
            c.logF.current = c.logF.target = std::log(static_cast<double>(f));
        };
        snapCut(hp, p.hp_on, p.hp_f);
        snapCut(lp, p.lp_on, p.lp_f);
        snapped = true;
    }

    double x[2][kControlBlock];
    for (int start = 0; start < n; start += kControlBlock)
    {
        const int len = std::min(kControlBlock, n - start);
        updateCut(hp, true, p.hp_on, p.hp_f, p.hp_sl);
        updateCut(lp, false, p.lp_on, p.lp_f, p.lp_sl);
        for (int i = 0; i < 5; ++i)
            updateBand(i);

        bool anyBand = false, midSide = false;
        for (const auto& b : band)
        {
            anyBand = anyBand || b.active;
            midSide = midSide || (b.active && b.ms != 0);
        }
        if (!anyBand && !hp.active && !lp.active)
            continue; // nothing filters: the block passes untouched

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < len; ++i)
        {
            x[0][i] = l[i];
            x[1][i] = r[i];
        }
        if (midSide)
            for (int i = 0; i < len; ++i)
            {
                const double m = (x[0][i] + x[1][i]) * 0.5, s = (x[0][i] - x[1][i]) * 0.5;
                x[0][i] = m;
                x[1][i] = s;
            }

        for (Cut* c : { &hp, &lp })
        {
            if (!c->active)
                continue;
            const double amount = c->amount.current;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < len; ++i)
                {
                    const double in = x[ch][i];
                    double y = in;
                    for (int k = 0; k < c->count; ++k)
                        y = runBQ(c->sections[k], c->state[k][ch], y);
                    x[ch][i] = amount < 1.0 ? in + amount * (y - in) : y;
                }
        }

        for (auto& b : band)
        {
            if (!b.active)
                continue;
            for (int ch = 0; ch < 2; ++ch)
            {
                if (!belongs(b.ms, ch))
                    continue;
                for (int i = 0; i < len; ++i)
                    x[ch][i] = runBQ(b.coef, b.state[ch], x[ch][i]);
            }
        }

        if (midSide)
            for (int i = 0; i < len; ++i)
            {
                const double m = x[0][i], s = x[1][i];
                x[0][i] = m + s;
                x[1][i] = m - s;
            }
        for (int i = 0; i < len; ++i)
        {
            l[i] = static_cast<float>(x[0][i]);
            r[i] = static_cast<float>(x[1][i]);
        }
    }
}

void Eq::updateBand(int index) noexcept
{
    Band& b = band[index];
    b.logF.step();
    b.gain.step();
    b.logQ.step();
    if (std::abs(b.gain.target) <= 1e-4 && std::abs(b.gain.current) <= 1e-4)
    {
        if (b.active)
        {
            b.active = false;
            clearStates(b.state, 2);
        }
        b.gain.current = 0.0;
        return;
    }
    if (!b.active)
    {
        b.active = true;
        clearStates(b.state, 2);
        b.designedLogF = b.designedGain = b.designedLogQ = -1e9;
    }
    if (std::abs(b.gain.current - b.designedGain) > 1e-4 || std::abs(b.logF.current - b.designedLogF) > 1e-6
        || std::abs(b.logQ.current - b.designedLogQ) > 1e-6)
    {
        b.designedGain = b.gain.current;
        b.designedLogF = b.logF.current;
        b.designedLogQ = b.logQ.current;
        const double f = std::exp(b.logF.current), q = std::exp(b.logQ.current), g = b.gain.current;
        if (index == 0)
            b.coef = designLowShelf(f, q, g, rate);
        else if (index == 4)
            b.coef = designHighShelf(f, q, g, rate);
        else
            b.coef = designBell(f, q, g, rate);
    }
}

void Eq::updateCut(Cut& cut, bool highPass, bool on, float frequency, int slope) noexcept
{
    cut.amount.target = on ? 1.0 : 0.0;
    cut.amount.step();
    cut.logF.target = std::log(static_cast<double>(frequency));
    cut.logF.step();
    if (!on && cut.amount.current < 1e-4)
    {
        if (cut.active)
        {
            cut.active = false;
            clearStates(&cut.state[0][0], 8);
        }
        cut.amount.current = 0.0;
        return;
    }
    bool design = false;
    if (cut.active)
    {
        if (slope != cut.type)
        {
            clearStates(&cut.state[0][0], 8);
            cut.type = slope;
            design = true;
        }
        else
        {
            design = std::abs(cut.logF.current - cut.designedLogF) > 1e-5;
        }
    }
    else
    {
        // Switched on: the frequency jumps to the parameter, the amount fades in.
        cut.active = true;
        clearStates(&cut.state[0][0], 8);
        cut.logF.current = cut.logF.target;
        cut.type = slope;
        design = true;
    }
    if (design)
    {
        cut.designedLogF = cut.logF.current;
        cut.count = designCut(highPass, slope, std::exp(cut.logF.current), rate, cut.sections);
    }
}

//==============================================================================
void Eq::sections(const EqP& eq, double sampleRate, int channel, std::vector<BQ>& out)
{
    out.clear();
    auto shelfOrBell = [&](float g, int ms) { return std::abs(static_cast<double>(g)) > 0.001 && belongs(ms, channel); };
    if (shelfOrBell(eq.ls_g, eq.ls_ms))
        out.push_back(designLowShelf(eq.ls_f, eq.ls_q, eq.ls_g, sampleRate));
    for (int i = 0; i < 3; ++i)
        if (shelfOrBell(eq.bg[i], eq.bm[i]))
            out.push_back(designBell(eq.bf[i], eq.bq[i], eq.bg[i], sampleRate));
    if (shelfOrBell(eq.hs_g, eq.hs_ms))
        out.push_back(designHighShelf(eq.hs_f, eq.hs_q, eq.hs_g, sampleRate));
    BQ cut[4];
    if (eq.hp_on)
        out.insert(out.end(), cut, cut + designCut(true, eq.hp_sl, eq.hp_f, sampleRate, cut));
    if (eq.lp_on)
        out.insert(out.end(), cut, cut + designCut(false, eq.lp_sl, eq.lp_f, sampleRate, cut));
}

double Eq::responseDb(const EqP& eq, double hz, double sampleRate, int channel)
{
    const double w = std::min(hz, 0.499 * sampleRate) * 2.0 * kPi / sampleRate;
    double db = 0.0;
    if (eq.ls_g != 0.0f && belongs(eq.ls_ms, channel))
        db += sectionDb(designLowShelf(eq.ls_f, eq.ls_q, eq.ls_g, sampleRate), w, false);
    for (int i = 0; i < 3; ++i)
        if (eq.bg[i] != 0.0f && belongs(eq.bm[i], channel))
            db += sectionDb(designBell(eq.bf[i], eq.bq[i], eq.bg[i], sampleRate), w, false);
    if (eq.hs_g != 0.0f && belongs(eq.hs_ms, channel))
        db += sectionDb(designHighShelf(eq.hs_f, eq.hs_q, eq.hs_g, sampleRate), w, false);
    // Cut sections are floored at -300 dB each (a first-order high cut at 0 Hz
    // reads -300 dB rather than minus infinity).
    BQ cut[4];
    if (eq.hp_on)
        for (int k = 0, count = designCut(true, eq.hp_sl, eq.hp_f, sampleRate, cut); k < count; ++k)
            db += sectionDb(cut[k], w, true);
    if (eq.lp_on)
        for (int k = 0, count = designCut(false, eq.lp_sl, eq.lp_f, sampleRate, cut); k < count; ++k)
            db += sectionDb(cut[k], w, true);
    return db;
}

} // namespace lt::dsp
