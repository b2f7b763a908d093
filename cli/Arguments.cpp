#include "cli/Arguments.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace kagirio::cli {

namespace {

using Command = Arguments::Command;

// Splits "--name=value" into the name and the value; a word without "=" has no value.
std::pair<std::string_view, std::optional<std::string_view>> split(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (!word.starts_with("--") || equals == std::string_view::npos) {
        return {word, std::nullopt};
    }
    return {word.substr(0, equals), word.substr(equals + 1)};
}

std::optional<Command> commandNamed(std::string_view word) {
    if (word == "export") {
        return Command::Export;
    }
    if (word == "import") {
        return Command::Import;
    }
    if (word == "generate") {
        return Command::Generate;
    }
    if (word == "merge") {
        return Command::Merge;
    }
    if (word == "secret-service") {
        return Command::SecretService;
    }
    return std::nullopt;
}

// Reads the words one by one; options may stand before or after the command. The first fault
// found is the one said.
class Parser {
  public:
    explicit Parser(const std::vector<std::string>& words) : words_(words) {}

    std::variant<Arguments, Misuse> parse() {
        // Every word is read: help or the version anywhere answers whatever else is wrong.
        for (next_ = 0; next_ < words_.size();) {
            take(words_[next_++]);
        }
        if (help_ || version_) {
            // Asked for help or the version, nothing else is looked at.
            Arguments asked;
            asked.command = help_ ? Command::Help : Command::Version;
            asked.helpFor = command_;
            return asked;
        }
        if (!misuse_) {
            check();
        }
        if (misuse_) {
            misuse_->command = command_;
            return *misuse_;
        }
        return arguments_;
    }

  private:
    void refuse(Misuse::Kind kind, std::string_view word = {}, std::string_view value = {}) {
        if (!misuse_) {
            misuse_ = Misuse{kind, std::string(word), std::string(value), std::nullopt};
        }
    }

    void take(std::string_view word) {
        if (word == "--help" || word == "-h") {
            help_ = true;
        } else if (word == "--version") {
            version_ = true;
        } else if (word.starts_with("-") && word != "-") {
            takeOption(word);
        } else if (!command_) {
            command_ = commandNamed(word);
            if (!command_) {
                refuse(Misuse::Kind::UnknownCommand, word);
            }
        } else {
            files_.emplace_back(word);
        }
    }

    void takeOption(std::string_view word) {
        const auto [name, attached] = split(word);
        static constexpr std::string_view kSwitches[] = {"--force", "--skip-bad", "--no-digits",
                                                         "--no-symbols", "--allow-loss"};
        for (const std::string_view known : kSwitches) {
            if (name == known) {
                used_.emplace_back(name);
                if (attached) {
                    refuse(Misuse::Kind::TakesNoValue, name);
                }
                return;
            }
        }
        static constexpr std::string_view kWithValue[] = {"--folder", "--format", "--encoding",
                                                          "--length"};
        if (std::find(std::begin(kWithValue), std::end(kWithValue), name) == std::end(kWithValue)) {
            refuse(Misuse::Kind::UnknownOption, name);
            return;
        }
        std::optional<std::string_view> value = attached;
        if (!value && next_ < words_.size()) {
            value = words_[next_++];
        }
        if (!value) {
            refuse(Misuse::Kind::NoValue, name);
            return;
        }
        used_.emplace_back(name);
        if (!takeValue(name, *value)) {
            refuse(Misuse::Kind::BadValue, name, *value);
        }
    }

    bool takeValue(std::string_view name, std::string_view value) {
        if (name == "--folder") {
            arguments_.folder = std::string(value);
            return !value.empty();
        }
        if (name == "--format") {
            arguments_.format =
                value == "csv" ? exchange::ExportFormat::Csv : exchange::ExportFormat::KeePassXml;
            return value == "csv" || value == "xml";
        }
        if (name == "--encoding") {
            arguments_.encoding =
                value == "cp932" ? exchange::CsvEncoding::Cp932 : exchange::CsvEncoding::Utf8;
            arguments_.sourceEncoding =
                value == "cp932" ? exchange::SourceEncoding::Cp932 : exchange::SourceEncoding::Utf8;
            return value == "utf-8" || value == "utf8" || value == "cp932";
        }
        return takeLength(value);
    }

    // Whole digits only, up to the longest password a field holds.
    bool takeLength(std::string_view value) {
        std::size_t length = 0;
        const auto [end, fault] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        arguments_.recipe.length = length;
        return fault == std::errc() && end == value.data() + value.size() && length > 0 &&
               length <= store::kMaxGeneratedPasswordLength;
    }

    // Each option belongs to its commands, and export and import take one file.
    void check() {
        if (!command_) {
            refuse(Misuse::Kind::NoCommand);
            return;
        }
        arguments_.command = *command_;
        arguments_.force = uses("--force");
        arguments_.skipBad = uses("--skip-bad");
        arguments_.allowLoss = uses("--allow-loss");
        arguments_.recipe.digits = !uses("--no-digits");
        arguments_.recipe.symbols = !uses("--no-symbols");
        for (const std::string& option : used_) {
            if (!belongs(option, *command_)) {
                refuse(Misuse::Kind::NotForCommand, option, commandName(*command_));
            }
        }
        // KeePass XML is always UTF-8.
        if (arguments_.format == exchange::ExportFormat::KeePassXml &&
            arguments_.encoding == exchange::CsvEncoding::Cp932) {
            refuse(Misuse::Kind::XmlIsUtf8);
        }
        // One of each kind drawn from must fit.
        if (arguments_.recipe.length < arguments_.recipe.kinds()) {
            refuse(Misuse::Kind::BadValue, "--length", std::to_string(arguments_.recipe.length));
        }
        if (*command_ == Command::Merge) {
            takeMergeFiles();
            return;
        }
        if (*command_ == Command::SecretService) {
            takeServiceAction();
            return;
        }
        const bool takesFile = *command_ == Command::Export || *command_ == Command::Import;
        if (takesFile && files_.empty()) {
            refuse(Misuse::Kind::FileNeeded, {}, commandName(*command_));
        } else if (files_.size() > (takesFile ? 1u : 0u)) {
            refuse(Misuse::Kind::ExtraWord, files_.back());
        } else if (takesFile) {
            arguments_.file = files_.front();
        }
    }

    // BASE, OURS and THEIRS, as git names them to a merge driver (%O %A %B).
    void takeMergeFiles() {
        constexpr std::size_t kMergeFiles = 3;
        if (files_.size() < kMergeFiles) {
            refuse(Misuse::Kind::MergeFilesNeeded);
        } else if (files_.size() > kMergeFiles) {
            refuse(Misuse::Kind::ExtraWord, files_.back());
        } else {
            arguments_.mergeFiles = files_;
        }
    }

    // on, off or status, and nothing after it.
    void takeServiceAction() {
        static constexpr std::pair<std::string_view, Arguments::ServiceAction> kActions[] = {
            {"on", Arguments::ServiceAction::On},
            {"off", Arguments::ServiceAction::Off},
            {"status", Arguments::ServiceAction::Status},
        };
        const std::string_view given = files_.empty() ? std::string_view() : files_.front();
        const auto* const named = std::find_if(std::begin(kActions), std::end(kActions),
                                               [&](const auto& one) { return one.first == given; });
        if (named == std::end(kActions)) {
            refuse(Misuse::Kind::ServiceActionNeeded, given);
        } else if (files_.size() > 1) {
            refuse(Misuse::Kind::ExtraWord, files_.back());
        } else {
            arguments_.serviceAction = named->second;
        }
    }

    bool uses(std::string_view option) const {
        return std::find(used_.begin(), used_.end(), option) != used_.end();
    }

    static bool belongs(std::string_view option, Command command) {
        if (option == "--force" || option == "--format") {
            return command == Command::Export;
        }
        if (option == "--encoding") {
            return command == Command::Export || command == Command::Import;
        }
        if (option == "--skip-bad" || option == "--allow-loss") {
            return command == Command::Import;
        }
        if (option == "--folder") {
            return command != Command::Merge;  // a merge names its files, in no data folder
        }
        return command == Command::Generate;  // --length, --no-digits, --no-symbols
    }

    const std::vector<std::string>& words_;
    std::size_t next_ = 0;
    Arguments arguments_;
    std::optional<Command> command_;
    std::vector<std::string> files_;
    std::vector<std::string> used_;  // the options given, by name
    std::optional<Misuse> misuse_;
    bool help_ = false;
    bool version_ = false;
};

}  // namespace

std::variant<Arguments, Misuse> parseArguments(const std::vector<std::string>& words) {
    return Parser(words).parse();
}

const char* commandName(Arguments::Command command) {
    switch (command) {
        case Command::Export:
            return "export";
        case Command::Import:
            return "import";
        case Command::Generate:
            return "generate";
        case Command::Merge:
            return "merge";
        case Command::SecretService:
            return "secret-service";
        default:
            return "";
    }
}

}  // namespace kagirio::cli
