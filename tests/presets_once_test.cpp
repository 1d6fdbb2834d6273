// The preset lists are built once, also when the first calls come from two
// threads at the same time. Its own program, so no earlier test has built
// the lists already.

#include "presets/Catalogue.h"
#include "presets/ModulePresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(PresetCatalogueOnce, ConcurrentFirstCallsBuildOnce)
{
    const std::vector<lt::ModulePreset>* views[2][lt::kNumModules] = {};
    const std::vector<lt::Def>* full[2][lt::kNumModules] = {};
    std::atomic<int> ready { 0 };
    auto caller = [&](int t) {
        ready.fetch_add(1);
        while (ready.load() < 2)
        {
        }
        // One thread starts with the menu's view, the other with the full records.
        for (int k = 0; k < lt::kNumModules; ++k)
        {
            const int m = t == 0 ? k : lt::kNumModules - 1 - k;
            if (t == 0)
            {
                views[t][m] = &lt::modulePresets(m);
                full[t][m] = &lt::defs(m);
            }
            else
            {
                full[t][m] = &lt::defs(m);
                views[t][m] = &lt::modulePresets(m);
            }
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();

    const size_t sizes[lt::kNumModules] = { 10, 18, 22, 11, 8, 8, 6, 9, 3 };
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        EXPECT_EQ(views[0][m], views[1][m]) << m;
        EXPECT_EQ(full[0][m], full[1][m]) << m;
        // A second build would have appended the entries again.
        EXPECT_EQ(views[0][m]->size(), sizes[m]) << m;
        EXPECT_EQ(full[0][m]->size(), sizes[m]) << m;
    }
}
