#pragma once
// What a shared import window (TfrmJVLink / TfrmNVLink) is made from: the objects of the window that
// keeps it. The main window is such a host; a window made by TfrmJVLink::Ensure(parent) takes them
// from the window of the parent it is given.
namespace varnello {

class Prompter;
class TConfig;
class TErrorLog;
struct LinkDirs;

class LinkImportHost {
public:
    virtual TConfig& Config() = 0;
    virtual TErrorLog& ErrorLog() = 0;
    virtual Prompter& Prompt() = 0;
    virtual const LinkDirs& Links() const = 0;

protected:
    ~LinkImportHost() = default;
};

} // namespace varnello
