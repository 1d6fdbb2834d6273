// Writes the figures of the run that painted the README's picture into the
// paragraph under it: the mix's length and loudness, the genre picked, the
// target and the verified loudness and true peak, from the report that
// lt_assistant wrote for that run (the readme_face target calls it after
// painting the picture).
//
//   readme_figures REPORT README.md
//
// Exits 0 with the README written (or already right), 1 when the report
// lacks a figure or the README's paragraph has no place for one, 2 on a
// usage error.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>

namespace
{
// A report's "key value" lines.
std::map<std::string, std::string> readReport(const juce::File& file)
{
    std::map<std::string, std::string> out;
    for (const auto& line : juce::StringArray::fromLines(file.loadFileAsString()))
        if (line.containsChar(' '))
            out[line.upToFirstOccurrenceOf(" ", false, false).toStdString()] =
                line.fromFirstOccurrenceOf(" ", false, false).toStdString();
    return out;
}

// A figure with one decimal, as the face prints it.
std::string oneDecimal(const std::string& value)
{
    return juce::String(std::stod(value), 1).toStdString();
}

// The places of the figures in the paragraph: the text around each figure,
// the figure itself the one group in the middle.
struct Place
{
    const char* key;      // the report's key
    const char* before;   // a regular expression for the text before the figure
    const char* figure;   // the figure's own form
    const char* after;    // the text after it
    std::string (*form)(const std::string&);
};

// The file's bytes as they are (the README is UTF-8 with Unix line ends).
std::string readBytes(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string wholeNumber(const std::string& value)
{
    return std::to_string(static_cast<long>(std::lround(std::stod(value))));
}

std::string asIs(const std::string& value)
{
    return value;
}

const Place kPlaces[] = {
    { "duration_s", R"(\()", R"(\d+)", R"(\s+seconds\s+of\s+a\s+four-to-the-floor)", wholeNumber },
    { "integrated_lufs", R"(at\s+)", R"(-?\d+\.\d)", R"(\s+LUFS\)\s+opened\s+in\s+the\s+headless)", oneDecimal },
    { "genre", R"(closest\s+to\s+\()", R"([^)]+)", R"(\),\s+mastered)", asIs },
    { "target_lufs", R"(genre's\s+level\s+\()", R"(-?\d+\.\d)", R"(\s+LUFS\))", oneDecimal },
    { "verified_lufs", R"(verified\s+it\s+on\s+the\s+whole\s+track\s+\()", R"(-?\d+\.\d)", R"(\s+LUFS,\s+true\s+peak)",
      oneDecimal },
    { "verified_true_peak_dbtp", R"(true\s+peak\s+)", R"(-?\d+\.\d)", R"(\s+dBTP\);\s+then)", oneDecimal },
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: readme_figures REPORT README.md\n");
        return 2;
    }
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File reportFile = cwd.getChildFile(juce::String::fromUTF8(argv[1]));
    const juce::File readmeFile = cwd.getChildFile(juce::String::fromUTF8(argv[2]));
    if (!reportFile.existsAsFile() || !readmeFile.existsAsFile())
    {
        std::fprintf(stderr, "readme_figures: no %s\n",
                     (reportFile.existsAsFile() ? readmeFile : reportFile).getFullPathName().toRawUTF8());
        return 1;
    }
    const auto report = readReport(reportFile);
    const std::string original = readBytes(readmeFile);
    std::string text = original;
    int status = 0;
    for (const Place& p : kPlaces)
    {
        const auto found = report.find(p.key);
        if (found == report.end() || found->second.empty())
        {
            std::fprintf(stderr, "readme_figures: the report has no %s\n", p.key);
            status = 1;
            continue;
        }
        const std::regex place(std::string("(") + p.before + ")(" + p.figure + ")(" + p.after + ")");
        std::smatch m;
        if (!std::regex_search(text, m, place))
        {
            std::fprintf(stderr, "readme_figures: the README has no place for %s\n", p.key);
            status = 1;
            continue;
        }
        const std::string now = p.form(found->second);
        if (m[2].str() != now)
            std::printf("readme_figures: %s %s -> %s\n", p.key, m[2].str().c_str(), now.c_str());
        text = m.prefix().str() + m[1].str() + now + m[3].str() + m.suffix().str();
    }
    if (status != 0 || text == original)
        return status;
    std::ofstream out(readmeFile.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "readme_figures: cannot write %s\n", readmeFile.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
