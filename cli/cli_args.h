#pragma once
// A small command-line parser for the commands of dtmfscope-cli: options of the forms --name,
// --name VALUE, --name=VALUE and -x VALUE; "-" alone and everything after "--" are operands.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Bad usage (unknown option, missing or malformed value): exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The work itself failed (file missing or unreadable, no device): exit status 1.
struct CliFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string name;   // long name without the dashes
    char shortName = 0; // 0: none
    bool takesValue = false;
};

class ParsedArgs {
public:
    // Throws UsageError for anything not in `specs`.
    ParsedArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = {}) const;
    // The option as an integer within [min, max]; UsageError otherwise.
    long long intValue(const std::string& name, long long fallback, long long min, long long max) const;
    const std::vector<std::string>& operands() const { return operands_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> operands_;
};

// True when the arguments ask for help (--help or -h anywhere before "--").
bool wantsHelp(const std::vector<std::string>& args);
