#pragma once
// Points HOME and the XDG folder variables into a fresh temporary folder for
// the life of the object, so tests never touch the real home.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace lt::test
{

class TempHome
{
public:
    TempHome()
        // A name no other test process can pick at the same moment.
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("lt-home-" + juce::Uuid().toString()))
    {
        root.createDirectory();
        save("HOME");
        save("XDG_DATA_HOME");
        save("XDG_CONFIG_HOME");
        ::setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    ~TempHome()
    {
        for (int i = 0; i < count; ++i)
        {
            if (saved[i].had)
                ::setenv(saved[i].name, saved[i].value.c_str(), 1);
            else
                ::unsetenv(saved[i].name);
        }
        root.deleteRecursively();
    }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const juce::File& folder() const { return root; }

    // Sets or clears one variable until the object goes.
    static void set(const char* name, const juce::String& value) { ::setenv(name, value.toRawUTF8(), 1); }
    static void clear(const char* name) { ::unsetenv(name); }

private:
    struct Saved
    {
        const char* name = nullptr;
        bool had = false;
        std::string value;
    };

    void save(const char* name)
    {
        auto& s = saved[count++];
        s.name = name;
        const char* v = std::getenv(name);
        s.had = v != nullptr;
        if (v != nullptr)
            s.value = v;
    }

    juce::File root;
    Saved saved[3];
    int count = 0;
};

} // namespace lt::test
