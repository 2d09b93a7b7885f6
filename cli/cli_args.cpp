/*
 * Splits a command's argument list into option values and operands in one pass of the ParsedArgs
 * constructor; value, intValue and has then only look up the stored strings. Options are matched
 * against the caller's OptionSpec list. Flags are stored as "1". When an option repeats, the last
 * one wins because each occurrence overwrites its map entry. wantsHelp scans the raw list on its
 * own and needs no specs.
 */
#include "cli_args.h"

#include <charconv>

namespace {
const OptionSpec* findLong(const std::vector<OptionSpec>& specs, const std::string& name)
{
    // Linear search; if two specs share a name, the first one is used.
    for (const OptionSpec& s : specs)
        if (s.name == name)
            return &s;
    return nullptr;
}

const OptionSpec* findShort(const std::vector<OptionSpec>& specs, char c)
{
    for (const OptionSpec& s : specs)
        if (s.shortName != 0 && s.shortName == c)
            return &s;
    return nullptr;
}
} // namespace

ParsedArgs::ParsedArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs)
{
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-", an empty string, anything not starting with '-', and every argument after
        // "--" are operands, kept in order: {"--json", "-", "a.wav"} gives operands {"-",
        // "a.wav"}.
        if (onlyOperands || a == "-" || a.empty() || a[0] != '-') {
            operands_.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyOperands = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        std::string inlineValue;
        bool hasInline = false;
        // "--fft=512" splits at the first '=' into name "fft" and inline value "512". "--fft="
        // gives an empty inline value that still counts as given.
        if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            if (auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
                hasInline = true;
            }
            option = findLong(specs, name);
        } else if (a.size() == 2) {
            option = findShort(specs, a[1]);
        }
        if (!option)
            throw UsageError("unknown option " + a);
        if (!option->takesValue) {
            if (hasInline)
                throw UsageError("option --" + option->name + " takes no value");
            values_[option->name] = "1";
            continue;
        }
        if (hasInline) {
            values_[option->name] = inlineValue;
        } else {
            // The next argument is taken as the value even if it starts with '-', so "--fft
            // --json" sets fft to "--json".
            if (i + 1 >= args.size())
                throw UsageError("option --" + option->name + " needs a value");
            values_[option->name] = args[++i];
        }
    }
}

std::string ParsedArgs::value(const std::string& name, const std::string& fallback) const
{
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

long long ParsedArgs::intValue(const std::string& name, long long fallback, long long min,
                               long long max) const
{
    auto it = values_.find(name);
    if (it == values_.end())
        return fallback;
    const std::string& text = it->second;
    long long v = 0;
    // from_chars takes a leading '-' but not '+' or spaces, and fails on overflow. The end check
    // rejects trailing text, so "12ms" is a usage error. With min 3, "0" fails the range check.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError("option --" + name + ": \"" + text + "\" is not a whole number");
    if (v < min || v > max)
        throw UsageError("option --" + name + ": " + text + " is outside " + std::to_string(min) + ".." +
                         std::to_string(max));
    return v;
}

bool wantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        // Scanning stops at "--", so in {"--", "-h"} the "-h" is an operand and no help is wanted.
        // Only the exact spellings count; "--help=x" does not.
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}
