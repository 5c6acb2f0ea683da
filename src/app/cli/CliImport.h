#pragma once
// What the link commands of varnello-cli share: the link component of a side, the activity log,
// a progress sink that prints the import log on standard error, and Ctrl+C as a stop request.
#include "CliCommands.h"

#include "acquisition/LinkImport.h"
#include "frame/TConfig.h"
#include "platform/LinkComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace varnello::cli {

// "jra" or "nar" (nullopt for anything else).
std::optional<Side> ParseSideWord(const std::string& word);

// The component of a side as the [Link] settings of the data folder name it (the bridge or the
// folder); a bridge's standard error goes to the data folder's logs/.
std::unique_ptr<LinkComponent> OpenSideLink(const TConfig& config, Side side);

// Prints every memo line on standard error as it comes and keeps them for the JSON answer.
class CliImportProgress : public ImportProgress {
public:
    explicit CliImportProgress(std::ostream& err) : m_err(err) {}
    void Memo(const std::string& line) override;
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::ostream& m_err;
    std::vector<std::string> m_lines;
};

// While alive, SIGINT and SIGTERM set the token instead of ending the process.
class StopOnSignal {
public:
    explicit StopOnSignal(CancelToken& token);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;
};

} // namespace varnello::cli
