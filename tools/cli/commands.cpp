#include "tools/cli/command.h"

namespace solvikar {

std::vector<CliCommand> LiveCommands();  // cmd_live.cpp

// The command table. A new command (group) is a source file with its entries and one
// line here.
const std::vector<CliCommand>& CliCommands() {
    static const std::vector<CliCommand> table = [] {
        std::vector<CliCommand> all;
        for (auto group : {&CameraInfoCommands, &FileCommands, &ControlCommands, &LiveCommands, &MicCommands,
                           &WifiCommands}) {
            std::vector<CliCommand> part = group();
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }();
    return table;
}

const CliCommand* FindCliCommand(std::string_view name) {
    for (const CliCommand& c : CliCommands())
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace solvikar
