#include "tools/acquire_options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <utility>

#include "record/archive.h"
#include "record/file_io.h"
#include "record/mark_number.h"
#include "record/measurement_file.h"
#include "record/settings_file.h"
#include "session/run_trend.h"
#include "tools/cli.h"
#include "tools/cli_files.h"

namespace zx840 {
namespace {

bool StartsWithTestSignature(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> signature;
    WriteArchiveString(signature, kTestFileSignature);
    return bytes.size() >= signature.size() &&
           std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

// A text of the product information as the record holds it: UTF-8, each
// broken sequence of the argument as U+FFFD.
template <std::string ProductMark::*Field>
bool SetText(AcquireParseState& state, const std::string& value, std::string*) {
    state.options.mark.*Field = ToValidUtf8(value);
    return true;
}

template <std::string AcquireOptions::*Field>
bool SetPath(AcquireParseState& state, const std::string& value, std::string*) {
    state.options.*Field = value;
    return true;
}

template <bool AcquireOptions::*Field>
bool SetSwitch(AcquireParseState& state, const std::string&, std::string*) {
    state.options.*Field = true;
    return true;
}

bool SetBaud(AcquireParseState& state, const std::string& value, std::string* problem) {
    if (value != "2400" && value != "9600") {
        *problem = "the speed must be 2400 or 9600, not \"" + value + "\"";
        return false;
    }
    state.options.baud = value == "2400" ? 2400 : 9600;
    return true;
}

bool SetCount(AcquireParseState& state, const std::string& value, std::string* problem) {
    std::int64_t count = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (ec != std::errc{} || end != value.data() + value.size() || count < 1) {
        *problem = "the count must be a whole number from 1, not \"" + value + "\"";
        return false;
    }
    state.options.count = count;
    state.counted = true;
    return true;
}

bool SetDuration(AcquireParseState& state, const std::string& value, std::string* problem) {
    std::string why;
    const std::optional<double> seconds = ParseDuration(value, &why);
    if (!seconds) {
        *problem = "--duration \"" + value + "\": " + why;
        return false;
    }
    state.options.duration = seconds;
    return true;
}

bool SetMarkFile(AcquireParseState& state, const std::string& value, std::string*) {
    state.markFile = value;
    return true;
}

// The rules of the Mark dialog's Number field.
bool SetNumber(AcquireParseState& state, const std::string& value, std::string* problem) {
    const NumberResult number = CheckMarkNumber(value);
    if (number.check != NumberCheck::Ok) {
        *problem =
            std::string("--number \"") + value + "\": " +
            (number.check == NumberCheck::NotInteger ? kNotIntegerMessage : kNumberRangeMessage);
        return false;
    }
    state.options.mark.Number = number.value;
    return true;
}

using enum OptionStage;
using enum EmptyValue;

constexpr AcquireOption kOptions[] = {
    {"--port", "NAME",
     "COM1 to COM8 (default COM1) or a device path. COMn opens the device named by the "
     "environment variable ZX840_COMn, else /dev/ttyS<n-1>.",
     AsRead, SetPath<&AcquireOptions::port>, Refused},
    {"--baud", "2400|9600", "the speed (default 9600)", AsRead, SetBaud},
    {"--count", "N", "N acquisitions one after the other (default 1)", AsRead, SetCount},
    {"--continuous", "",
     "acquisitions until Ctrl+C or SIGTERM, which end the run after the exchange in progress (a "
     "second one at once)",
     AsRead, SetSwitch<&AcquireOptions::continuous>},
    {"--duration", "TIME",
     "acquisitions until TIME has passed since the first began, e.g. 90s, 30m, 8h, 1h30m or 2d "
     "(plain seconds too); with --count the run ends at whichever comes first",
     AsRead, SetDuration},
    {"--until-fail", "",
     "end the run at the first FAIL verdict (needs --plan; exit status 7); without --count or "
     "--duration the run goes on until then",
     AsRead, SetSwitch<&AcquireOptions::untilFail>},
    {"--summary-json", "FILE",
     "write the run's summary as one JSON object when it ends: counts, verdicts, each "
     "reading's minimum, mean, maximum and standard deviation, the energy and the time to the "
     "first FAIL",
     AsRead, SetPath<&AcquireOptions::summaryJson>, Refused},
    {"--stop-on-error", "", "end the run at the first failed exchange", AsRead,
     SetSwitch<&AcquireOptions::stopOnError>},
    {"--text", "", "the readings as text instead of JSON", AsRead,
     SetSwitch<&AcquireOptions::text>},
    {"--quiet", "", "print nothing per acquisition", AsRead, SetSwitch<&AcquireOptions::quiet>},
    {"--log", "FILE.csv",
     "append one row per acquisition, good or failed; with - the log goes to standard output "
     "(after its header) in place of the JSON",
     AsRead, SetPath<&AcquireOptions::log>, Refused},
    {"--save", "TEST.ZX8", "write each good acquisition to this test file", AsRead,
     SetPath<&AcquireOptions::save>, Refused},
    {"--save-dir", "DIR", "one test file per good acquisition, TYPE_NUMBER.ZX8", AsRead,
     SetPath<&AcquireOptions::saveDir>, Refused},
    {"--pdf-dir", "DIR", "one PDF report per good acquisition, TYPE_NUMBER.pdf", AsRead,
     SetPath<&AcquireOptions::pdfDir>, Refused},
    {"--plan", "FILE",
     "judge each good acquisition against this test plan (*.zx8plan): the verdict goes into "
     "the JSON, the text and the log; a FAIL gives exit status 7",
     AsRead, SetPath<&AcquireOptions::plan>, Refused},
    {"--db", "URL",
     "keep each good acquisition, with its verdict, in the results store sqlite:PATH or "
     "postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME (default: the environment variable "
     "ZX840_DB; without either nothing is stored). A store that cannot be written gets a "
     "warning, the result waits in the local spool and the run goes on",
     AsRead, SetPath<&AcquireOptions::db>, Refused},
    {"--station", "NAME",
     "the station the stored results name (default: ZX840_STATION, else "
     "the host name)",
     AsRead, SetPath<&AcquireOptions::station>, Refused},
    {"--mark", "FILE",
     "product information from a test file (.ZX8) or a settings file (ZX840EN.ini)", AsRead,
     SetMarkFile, Refused},
    {"--manufacturer", "TEXT", "", AfterMark, SetText<&ProductMark::Manufacturer>},
    {"--type", "TEXT", "", AfterMark, SetText<&ProductMark::Type>},
    {"--number", "N", "", AfterMark, SetNumber},
    {"--operator", "TEXT", "", AfterMark, SetText<&ProductMark::Operator>},
    {"--inspector", "TEXT", "", AfterMark, SetText<&ProductMark::Inspector>},
    {"--temperature", "TEXT", "", AfterMark, SetText<&ProductMark::Temperature>},
    {"--humidity", "TEXT", "product information, over what --mark gives", AfterMark,
     SetText<&ProductMark::Humidity>},
    {"--step-number", "",
     "add one to the number after each good acquisition;\nafter 2147483647 comes 1", AsRead,
     SetSwitch<&AcquireOptions::stepNumber>},
};

constexpr OptionKind KindOf(const AcquireOption& option) {
    if (!option.TakesValue()) {
        return OptionKind::Switch;
    }
    return option.empty == EmptyValue::Refused ? OptionKind::Path : OptionKind::Value;
}

constexpr auto kOptionDeclarations = [] {
    std::array<OptionDeclaration, std::size(kOptions)> declarations{};
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        declarations[i] = {kOptions[i].name, KindOf(kOptions[i])};
    }
    return declarations;
}();

// The layout of the help: 80 columns, the options indented by 4, their
// paragraphs from column 24.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kOptionIndent = 4;
constexpr std::size_t kHelpColumn = 24;

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

// Appends `pieces` separated by spaces, the line standing at column `at`;
// a piece that would pass kHelpWidth starts a new line at `indent`. Returns
// the column where the last line ends.
std::size_t Wrap(std::string& out, const std::vector<std::string>& pieces, std::size_t at,
                 std::size_t indent) {
    bool lineStart = true;
    for (const std::string& piece : pieces) {
        if (!lineStart && at + 1 + piece.size() > kHelpWidth) {
            out += "\n";
            out.append(indent, ' ');
            at = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++at;
        }
        out += piece;
        at += piece.size();
        lineStart = false;
    }
    return at;
}

// Options that cannot go together: the problem, or nothing.
std::string Conflict(const AcquireOptions& options, bool counted) {
    if (counted && options.continuous) {
        return "--count and --continuous exclude each other";
    }
    if (options.duration && options.continuous) {
        return "--duration and --continuous exclude each other";
    }
    if (options.untilFail && options.plan.empty()) {
        return "--until-fail needs a plan to judge with (--plan)";
    }
    // "-" is standard output; only the log can go there.
    for (const auto& [name, path] : {std::pair{"--save", &options.save},
                                     {"--save-dir", &options.saveDir},
                                     {"--pdf-dir", &options.pdfDir},
                                     {"--summary-json", &options.summaryJson}}) {
        if (IsStandardOutput(*path)) {
            std::string text = name;
            text += " cannot write to standard output; name a file (./- for one named -)";
            return text;
        }
    }
    if (IsStandardOutput(options.log) && options.text) {
        return "--log - and --text would both write to standard output";
    }
    return {};
}

}  // namespace

bool ReadMarkFile(const std::string& path, ProductMark& mark, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (const FileStatus status = ReadWholeFile(path, &bytes, kMaxTestFileBytes); !status) {
        *error = "cannot read the product information from " + path + ": " +
                 DescribeTestFileReadError(status);
        return false;
    }
    if (StartsWithTestSignature(bytes)) {
        const auto test = ParseTest(bytes);
        if (!test) {
            *error = path + ": " + kUnexpectedFileFormat;
            return false;
        }
        const std::string testday = mark.Testday;
        mark = test->Mark;
        mark.Testday = testday;
        return true;
    }
    bool whole = false;
    const Settings settings = ParseSettings(bytes, &whole);
    if (!whole) {
        *error = path + " is neither a test file nor a settings file (" + kSettingsFileName +
                 "); no product information taken from it";
        return false;
    }
    ApplySettingsToMark(settings, mark);
    return true;
}

std::span<const AcquireOption> AcquireOptionTable() {
    return kOptions;
}

std::span<const OptionDeclaration> AcquireOptionDeclarations() {
    return kOptionDeclarations;
}

const AcquireOption* FindAcquireOption(std::string_view name) {
    for (const AcquireOption& option : kOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

std::string AcquireOptionsHelp() {
    std::string help;
    std::vector<std::string> names;  // options that share the next paragraph
    for (const AcquireOption& option : kOptions) {
        std::string synopsis(option.name);
        if (option.TakesValue()) {
            synopsis += " ";
            synopsis += option.value;
        }
        names.push_back(std::move(synopsis));
        if (option.help.empty()) {
            continue;
        }
        // The names, broken only between options.
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            names[i] += ",";
        }
        help.append(kOptionIndent, ' ');
        std::size_t at = Wrap(help, names, kOptionIndent, kOptionIndent);
        names.clear();
        if (at + 2 <= kHelpColumn) {
            help.append(kHelpColumn - at, ' ');
        } else {
            help += "\n";
            help.append(kHelpColumn, ' ');
        }
        // A line break in the paragraph is kept.
        for (std::string_view rest = option.help; !rest.empty();) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            Wrap(help, Words(rest.substr(0, end)), kHelpColumn, kHelpColumn);
            help += "\n";
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (!rest.empty()) {
                help.append(kHelpColumn, ' ');
            }
        }
    }
    return help;
}

std::optional<AcquireOptions> ReadAcquireOptions(const CommandCall& call, int* status) {
    AcquireParseState state;
    *status = kCliUsage;
    const auto usage = [&](const std::string& problem) {
        call.Mistake(problem);
        return std::nullopt;
    };
    std::string problem;
    std::vector<std::pair<const AcquireOption*, std::string>> later;  // in the order given
    for (const auto& [name, value] : call.options) {
        const AcquireOption* option = FindAcquireOption(name);
        if (option == nullptr) {
            continue;  // only the table's options are declared
        }
        if (option->stage == OptionStage::AfterMark) {
            later.emplace_back(option, value);
        } else if (!option->apply(state, value, &problem)) {
            return usage(problem);
        }
    }
    if (const std::string conflict = Conflict(state.options, state.counted); !conflict.empty()) {
        return usage(conflict);
    }
    if (!state.markFile.empty()) {
        std::string error;
        if (!ReadMarkFile(state.markFile, state.options.mark, &error)) {
            call.err << "zx840-cli: " << error << "\n";
            *status = kCliFileError;
            return std::nullopt;
        }
    }
    for (const auto& [option, value] : later) {
        if (!option->apply(state, value, &problem)) {
            return usage(problem);
        }
    }
    if (!state.counted && (state.options.duration || state.options.untilFail)) {
        state.options.count = AcquireOptions::kNoCount;  // ended by the time or a FAIL
    }
    *status = kCliOk;
    return std::move(state.options);
}

}  // namespace zx840
