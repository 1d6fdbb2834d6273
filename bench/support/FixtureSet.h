#pragma once
// The panel fixtures of the four states for a benchmark file: each made on
// first use, prepared once (when the file asks for more than the fixture
// holds) and ticked three times. Each file keeps its own set, so that no
// benchmark sees the page, scrolling or selection another one left. Keep
// a set as a function's static, made on first use like the fixtures' JUCE,
// so that it is gone before JUCE shuts down.

#include "support/PanelFixtures.h"

#include <functional>
#include <memory>
#include <utility>

namespace lt::bench
{

class FixtureSet
{
public:
    explicit FixtureSet(std::function<void(lt::test::PanelFixture&)> prepare = {}) : prepare(std::move(prepare)) {}

    lt::test::PanelFixture& operator()(int state)
    {
        auto& f = made[state];
        if (f == nullptr)
        {
            f = std::make_unique<lt::test::PanelFixture>(lt::test::kPanelStates[state]);
            if (prepare)
                prepare(*f);
            f->tick(3);
        }
        return *f;
    }

private:
    std::function<void(lt::test::PanelFixture&)> prepare;
    std::unique_ptr<lt::test::PanelFixture> made[4];
};

} // namespace lt::bench
