#include "cli/Arguments.h"

#include <cstddef>
#include <string_view>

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
    return std::nullopt;
}

// Reads the words one by one; options may stand before or after the command.
class Parser {
  public:
    explicit Parser(const std::vector<std::string>& words) : words_(words) {}

    std::optional<Arguments> parse() {
        for (next_ = 0; next_ < words_.size();) {
            if (!take(words_[next_++])) {
                return std::nullopt;
            }
        }
        if (help_) {
            return Arguments{};
        }
        return fits() ? std::optional<Arguments>(arguments_) : std::nullopt;
    }

  private:
    bool take(std::string_view word) {
        if (word == "--help" || word == "-h") {
            help_ = true;
            return true;
        }
        if (word.starts_with("-") && word != "-") {
            return takeOption(word);
        }
        if (!command_) {
            command_ = commandNamed(word);
            return command_.has_value();
        }
        files_.emplace_back(word);
        return true;
    }

    bool takeOption(std::string_view word) {
        const auto [name, attached] = split(word);
        if (name == "--force" || name == "--skip-bad") {
            (name == "--force" ? arguments_.force : arguments_.skipBad) = true;
            (name == "--force" ? usedForce_ : usedSkipBad_) = true;
            return !attached;
        }
        if (name == "--allow-loss") {
            arguments_.allowLoss = true;
            usedSkipBad_ = true;  // an import's option, as --skip-bad
            return !attached;
        }
        std::optional<std::string_view> value = attached;
        if (!value && next_ < words_.size()) {
            value = words_[next_++];
        }
        if (!value) {
            return false;
        }
        return takeValue(name, *value);
    }

    bool takeValue(std::string_view name, std::string_view value) {
        if (name == "--folder") {
            arguments_.folder = std::string(value);
            return !value.empty();
        }
        if (name == "--format" && (value == "csv" || value == "xml")) {
            arguments_.format =
                value == "csv" ? exchange::ExportFormat::Csv : exchange::ExportFormat::KeePassXml;
            usedFormat_ = true;
            return true;
        }
        if (name == "--encoding" && (value == "utf-8" || value == "utf8" || value == "cp932")) {
            arguments_.encoding =
                value == "cp932" ? exchange::CsvEncoding::Cp932 : exchange::CsvEncoding::Utf8;
            arguments_.sourceEncoding =
                value == "cp932" ? exchange::SourceEncoding::Cp932 : exchange::SourceEncoding::Utf8;
            usedEncoding_ = true;
            return true;
        }
        return false;
    }

    // Each option belongs to its command, and export and import take one file.
    bool fits() {
        if (!command_) {
            return false;
        }
        arguments_.command = *command_;
        const bool exporting = *command_ == Command::Export;
        const bool importing = *command_ == Command::Import;
        if ((usedForce_ || usedFormat_) && !exporting) {
            return false;
        }
        if (usedEncoding_ && !exporting && !importing) {
            return false;
        }
        if (usedSkipBad_ && !importing) {
            return false;
        }
        // KeePass XML is always UTF-8.
        if (arguments_.format == exchange::ExportFormat::KeePassXml &&
            arguments_.encoding == exchange::CsvEncoding::Cp932) {
            return false;
        }
        if (!exporting && !importing) {
            return files_.empty();
        }
        if (files_.size() != 1) {
            return false;
        }
        arguments_.file = files_.front();
        return true;
    }

    const std::vector<std::string>& words_;
    std::size_t next_ = 0;
    Arguments arguments_;
    std::optional<Command> command_;
    std::vector<std::string> files_;
    bool help_ = false;
    bool usedForce_ = false;
    bool usedSkipBad_ = false;
    bool usedFormat_ = false;
    bool usedEncoding_ = false;
};

}  // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& words) {
    return Parser(words).parse();
}

}  // namespace kagirio::cli
