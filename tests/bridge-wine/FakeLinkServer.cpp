// A scripted stand-in for JV-Link and NV-Link: an in-process automation server (64-bit, for the
// Wine tests) registered under both ProgIDs, answering through IDispatch only. It checks the calls
// the way a type-library dispatch does: the argument count, the by-reference types exactly, the
// by-value ones by conversion; a wrong call fails with the HRESULT such a dispatch gives.
//
// Its answers come from the file named by VARNELLO_FAKE_LINK_SCRIPT, one answer a line, taken in
// order per call ("#" starts a comment):
//   version TEXT | savepath TEXT | totalsize N | filesize N        properties
//   Init|Close|RTOpen|SetUIProperties|SetSavePath|RakutenLogin|RakutenLogout|RakutenDeposit RC
//   Open RC READS DOWNLOADS STAMP
//   Status RC
//   Gets RC FILE            a code (-1, -3, errors, 0) and the file name ("-" for none)
//   Gets rec FILE HEX       a record: its bytes in hex; the code is its length
//   RakutenVote RC MESSAGE N1 N2 N3
//   RakutenBalance RC V1 V2 V3 V4
// A call with no answer left answers 0 (Status: its last answer). Every call is appended to the
// file named by VARNELLO_FAKE_LINK_JOURNAL: its name and by-value arguments, one line each.
// VARNELLO_FAKE_LINK_REFUSE=1 makes the creation of the object fail; VARNELLO_FAKE_LINK_GETS_ARRAY=1
// declares the Gets buffer as a byte array by reference instead of a VARIANT by reference.
// windows.h comes before every other Windows header.
#include <windows.h>

#include <oleauto.h>
#include <olectl.h>

#include <cstdio>
#include <cwchar>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// {6A0C4E7E-3D1B-4F51-9B59-2F6C1B0A7001} and ...7002
const CLSID kJvClsid = {0x6a0c4e7e, 0x3d1b, 0x4f51, {0x9b, 0x59, 0x2f, 0x6c, 0x1b, 0x0a, 0x70, 0x01}};
// Differs from kJvClsid only in its last byte; DllGetClassObject creates the NV flavour when the
// requested CLSID equals this one and the JV flavour for kJvClsid.
const CLSID kNvClsid = {0x6a0c4e7e, 0x3d1b, 0x4f51, {0x9b, 0x59, 0x2f, 0x6c, 0x1b, 0x0a, 0x70, 0x02}};
// Text forms written as registry key names by DllRegisterServer; they must match the binary CLSIDs
// above, or COM would find registered classes that DllGetClassObject refuses with
// CLASS_E_CLASSNOTAVAILABLE.
const wchar_t* kJvClsidText = L"{6A0C4E7E-3D1B-4F51-9B59-2F6C1B0A7001}";
const wchar_t* kNvClsidText = L"{6A0C4E7E-3D1B-4F51-9B59-2F6C1B0A7002}";

// Set by DllMain on process attach; DllRegisterServer reads it to write this DLL's own path as the
// InprocServer32 value.
HMODULE g_module = nullptr;

// Converts in two passes: the first call measures the UTF-16 length, the second fills the buffer.
// Empty input returns early because MultiByteToWideChar fails on a zero length.
std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Works from a counted buffer rather than a terminator, so a BSTR converts to its full
// SysStringLen length; a null pointer or zero length gives an empty string.
std::string Utf8(const wchar_t* w, size_t len) {
    if (!w || !len) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

// A value of 2048 characters or more makes GetEnvironmentVariableW return the size it needs, which
// is at least 2048, so such a value reads as empty, just like an unset variable.
std::string Env(const wchar_t* name) {
    wchar_t buf[2048];
    const DWORD n = GetEnvironmentVariableW(name, buf, 2048);
    return n > 0 && n < 2048 ? Utf8(buf, n) : std::string();
}

// A missing or unreadable file gives an empty string, so with no script every call falls through
// to its default answer.
std::string ReadAll(const std::string& path) {
    std::string out;
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file.
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

// Opens, appends one line and closes on each call, so every journal line is on disk as soon as the
// call returns; the share flags let the test read the file meanwhile. An empty path turns
// journaling off.
void Append(const std::string& path, const std::string& line) {
    if (path.empty()) return;
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD wrote = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    CloseHandle(h);
}

// Splits on runs of spaces and tabs and drops empty pieces; for example "Open  0\t5 2" gives
// {"Open", "0", "5", "2"}.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Takes two hex digits per byte, so "4142" gives "AB"; a trailing odd digit is left out, and a
// pair that is not hex makes std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// One member: its name after the prefix, whether it is a property, and its arguments: lower case
// by value (s BSTR, i long), upper case by reference (S BSTR*, I long*, V VARIANT*, A byte array).
struct Member {
    // The name without the JV/NV prefix; FullName builds the name clients actually ask for.
    const char* name;
    // Whether FullName puts "JV" or "NV" in front of the name.
    bool prefixed;
    // Properties go to Property and skip the signature check in Invoke.
    bool property;
    // One letter per argument in call order; its length is the exact argument count Invoke
    // demands.
    const char* args;
};
// The position fixes the DISPID: entry m answers as DISPID m + 1, so reordering entries changes
// the IDs clients receive, and the Rakuten entries have to stay last.
const Member kMembers[] = {
    {"Init", true, false, "s"},
    {"Open", true, false, "ssiIIS"},
    {"Status", true, false, ""},
    {"Cancel", true, false, ""},
    {"Gets", true, false, "ViS"},
    {"Skip", true, false, ""},
    {"Close", true, false, ""},
    {"RTOpen", true, false, "ss"},
    {"SetUIProperties", true, false, ""},
    {"SetSavePath", true, false, "s"},
    {"LinkVersion", false, true, ""},
    {"m_TotalReadFilesize", false, true, ""},
    {"m_CurrentReadFilesize", false, true, ""},
    {"m_savepath", false, true, ""},
    {"ParentHWnd", false, true, ""},
    {"RakutenLogin", true, false, "ss"},
    {"RakutenLogout", true, false, ""},
    {"RakutenVote", true, false, "ssiSIII"},
    {"RakutenBalance", true, false, "sIIII"},
    {"RakutenDeposit", true, false, ""},
};
// Index of the first Rakuten entry; a JV object treats this entry and every later one as
// nonexistent.
constexpr int kRakutenFirst = 15;

// One object per creation. The script is read once in the constructor, so a test has to write the
// script before the client creates the object, and each new object starts its queues from the top.
class FakeLink final : public IDispatch {
public:
    // Each line has its CR stripped; blank lines and lines beginning with "#" are skipped. The
    // first word is the key. The property keys set a value, and a later line overrides an earlier
    // one; every other key queues its remaining words, so "Gets rec a.txt 4142" queues {"rec",
    // "a.txt", "4142"} under Gets.
    explicit FakeLink(bool nv) : m_nv(nv) {
        m_journal = Env(L"VARNELLO_FAKE_LINK_JOURNAL");
        m_getsArray = Env(L"VARNELLO_FAKE_LINK_GETS_ARRAY") == "1";
        const std::string script = ReadAll(Env(L"VARNELLO_FAKE_LINK_SCRIPT"));
        size_t start = 0;
        while (start < script.size()) {
            size_t end = script.find('\n', start);
            if (end == std::string::npos) end = script.size();
            std::string line = script.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> w = Words(line);
            if (w.empty()) continue;
            const std::string key = w[0];
            w.erase(w.begin());
            if (key == "version")
                m_version = w.empty() ? "" : w[0];
            else if (key == "savepath")
                m_savePath = w.empty() ? "" : w[0];
            else if (key == "totalsize")
                m_total = std::stoll(w.at(0));
            else if (key == "filesize")
                m_current = std::stoll(w.at(0));
            else
                m_answers[key].push_back(w);
        }
    }

    // Both IUnknown and IDispatch yield the same pointer, and each successful query adds a
    // reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Starts from m_refs = 1, the creator's reference, which the creator has to release.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    // The last Release deletes the object.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // Reporting no type information leaves callers only GetIDsOfNames and Invoke, which is the
    // late-bound path the checks below imitate.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // Names match case-insensitively against the prefixed names. Any name after the first, that is
    // a named argument, sets DISP_E_UNKNOWNNAME, so only plain positional calls resolve.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            const int n = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
            for (int m = 0; m < n; ++m) {
                // Rakuten entries come last, so a JV object can stop scanning here.
                if (!m_nv && m >= kRakutenFirst) break;
                if (_wcsicmp(names[i], Wide(FullName(m)).c_str()) == 0) ids[i] = m + 1;
            }
            if (i > 0 || ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                                     UINT* argErr) override {
        const int n = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
        // DISPIDs outside the table, and Rakuten DISPIDs on a JV object, fail just like unknown
        // members.
        if (id < 1 || id > n || (!m_nv && id - 1 >= kRakutenFirst)) return DISP_E_MEMBERNOTFOUND;
        const Member& m = kMembers[id - 1];
        const std::string name = FullName(id - 1);
        if (m.property) return Property(id - 1, name, flags, p, result);
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (p->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        std::string sig = m.args;
        // With VARNELLO_FAKE_LINK_GETS_ARRAY the Gets buffer has to arrive as a byte array by
        // reference instead of a VARIANT by reference.
        if (m_getsArray && sig == "ViS") sig = "AiS";
        // The count has to equal the signature length exactly; no argument is optional.
        if (p->cArgs != sig.size()) return DISP_E_BADPARAMCOUNT;
        // rgvarg holds the arguments last first.
        std::vector<VARIANT*> arg(sig.size());
        std::vector<VARIANT> converted(sig.size());
        std::string journal = name;
        for (size_t i = 0; i < sig.size(); ++i) {
            // The reversal maps signature position to the slot in rgvarg: for Open's six
            // arguments, sig[0] reads rgvarg[5] and sig[5] reads rgvarg[0].
            VARIANT* a = &p->rgvarg[sig.size() - 1 - i];
            const char c = sig[i];
            VariantInit(&converted[i]);
            VARTYPE want = VT_I4;
            if (c == 's' || c == 'S')
                want = VT_BSTR;
            else if (c == 'V')
                want = VT_VARIANT;
            else if (c == 'A')
                want = static_cast<VARTYPE>(VT_ARRAY | VT_UI1);
            // A by-reference argument has to carry exactly VT_BYREF plus the wanted type and is
            // never converted, so a plain long passed where "I" is expected fails. argErr reports
            // the slot in rgvarg order.
            if (c >= 'A' && c <= 'Z') {
                if (a->vt != (VT_BYREF | want)) {
                    if (argErr) *argErr = static_cast<UINT>(sig.size() - 1 - i);
                    Clear(converted);
                    return DISP_E_TYPEMISMATCH;
                }
                arg[i] = a;
            } else {
                // A by-value argument is converted into a private copy, so the caller's VARIANT is
                // left untouched; the converted value goes into the journal line, while
                // by-reference arguments are never journaled.
                if (FAILED(VariantChangeType(&converted[i], a, 0, want))) {
                    if (argErr) *argErr = static_cast<UINT>(sig.size() - 1 - i);
                    Clear(converted);
                    return DISP_E_TYPEMISMATCH;
                }
                arg[i] = &converted[i];
                journal += ' ';
                journal += want == VT_BSTR ? Utf8(converted[i].bstrVal, SysStringLen(converted[i].bstrVal))
                                           : std::to_string(converted[i].lVal);
            }
        }
        // The journal gets the call name followed by its by-value arguments, and it is written
        // before the scripted answer is consumed.
        Append(m_journal, journal);
        // By-reference slots point into the caller's VARIANTs, so Answer writes its outputs
        // straight to the caller; the other slots point into converted.
        const LONG rc = Answer(m.name, arg);
        // Cleared only after Answer returns, since arg points into these copies.
        Clear(converted);
        if (result) {
            VariantInit(result);
            // Skip and Cancel answer nothing, like the components' own.
            if (std::string(m.name) != "Skip" && std::string(m.name) != "Cancel") {
                result->vt = VT_I4;
                result->lVal = rc;
            }
        }
        return S_OK;
    }

private:
    // Frees the BSTRs that VariantChangeType allocated for by-value strings.
    static void Clear(std::vector<VARIANT>& v) {
        for (VARIANT& x : v)
            VariantClear(&x);
    }

    // On NV, "Open" becomes "NVOpen", "LinkVersion" becomes "m_NVLinkVersion", and unprefixed
    // members such as "m_savepath" keep their names.
    std::string FullName(int m) const {
        const Member& member = kMembers[m];
        const std::string prefix = m_nv ? "NV" : "JV";
        if (std::string(member.name) == "LinkVersion") return "m_" + prefix + "LinkVersion";
        return member.prefixed ? prefix + member.name : member.name;
    }

    // Pops the front answer for the call. An exhausted or never-scripted call gives an empty list;
    // operator[] creates the empty queue in that case.
    std::vector<std::string> Next(const char* call) {
        std::deque<std::vector<std::string>>& q = m_answers[call];
        if (q.empty()) return {};
        std::vector<std::string> w = q.front();
        q.pop_front();
        return w;
    }

    // Frees the caller's current string before storing the new one, as a by-reference BSTR output
    // requires; empty text stores an empty BSTR.
    static void SetBstr(VARIANT* a, const std::string& text) {
        SysFreeString(*a->pbstrVal);
        const std::wstring w = Wide(text);
        *a->pbstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }

    // Indexes in a follow the member's signature. Missing words read as "" and missing numbers as
    // 0, so an unscripted call returns 0 and leaves its outputs at those defaults.
    LONG Answer(const std::string& call, const std::vector<VARIANT*>& a) {
        if (call == "Skip" || call == "Cancel") return 0;
        // Status is sticky: a scripted line updates m_status, and once the lines run out the last
        // value keeps being returned, starting from 0.
        if (call == "Status") {
            const std::vector<std::string> w = Next("Status");
            if (!w.empty()) m_status = std::stol(w[0]);
            return m_status;
        }
        const std::vector<std::string> w = Next(call.c_str());
        const auto word = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
        const auto number = [&](size_t i) { return i < w.size() ? std::stol(w[i]) : 0L; };
        // The signature is ssiIIS: a[3] and a[4] receive READS and DOWNLOADS, a[5] receives STAMP,
        // and RC is the return value.
        if (call == "Open") {
            *a[3]->plVal = number(1);
            *a[4]->plVal = number(2);
            SetBstr(a[5], word(3));
            return number(0);
        }
        // The signature is ViS: a[2] receives the file name, with "-" sending an empty one. A line
        // that is not "rec" returns its code, and no line at all returns 0.
        if (call == "Gets") {
            const std::string file = word(1) == "-" ? std::string() : word(1);
            SetBstr(a[2], file);
            if (word(0) != "rec") return w.empty() ? 0 : number(0);
            const std::string bytes = FromHex(word(2));
            // The record and a terminating NUL, in a fresh byte array put into the caller's VARIANT.
            SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size() + 1));
            void* data = nullptr;
            SafeArrayAccessData(array, &data);
            memcpy(data, bytes.data(), bytes.size());
            static_cast<char*>(data)[bytes.size()] = '\0';
            SafeArrayUnaccessData(array);
            // An array already in the caller's slot, or the old contents of the caller's VARIANT,
            // is released before the new array takes its place.
            if (m_getsArray) {
                if (*a[0]->pparray) SafeArrayDestroy(*a[0]->pparray);
                *a[0]->pparray = array;
            } else {
                VariantClear(a[0]->pvarVal);
                a[0]->pvarVal->vt = VT_ARRAY | VT_UI1;
                a[0]->pvarVal->parray = array;
            }
            return static_cast<LONG>(bytes.size());
        }
        // The signature is ssiSIII: a[3] receives MESSAGE and a[4] through a[6] receive N1 to N3.
        if (call == "RakutenVote") {
            SetBstr(a[3], word(1));
            for (int i = 0; i < 3; ++i)
                *a[4 + i]->plVal = number(2 + i);
            return number(0);
        }
        // The signature is sIIII: a[1] through a[4] receive V1 to V4.
        if (call == "RakutenBalance") {
            for (int i = 0; i < 4; ++i)
                *a[1 + i]->plVal = number(1 + i);
            return number(0);
        }
        return number(0);
    }

    // Only ParentHWnd accepts a put, and only with the single standard DISPID_PROPERTYPUT named
    // argument; the value is journaled as "put NAME N" and then dropped, so a later get still
    // returns 0.
    HRESULT Property(int m, const std::string& name, WORD flags, DISPPARAMS* p, VARIANT* result) {
        const std::string member = kMembers[m].name;
        if (flags & DISPATCH_PROPERTYPUT) {
            if (member != "ParentHWnd") return DISP_E_MEMBERNOTFOUND;
            if (p->cArgs != 1 || p->cNamedArgs != 1 || p->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTOPTIONAL;
            VARIANT v;
            VariantInit(&v);
            if (FAILED(VariantChangeType(&v, &p->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
            Append(m_journal, "put " + name + " " + std::to_string(v.lVal));
            return S_OK;
        }
        // Gets take no arguments and need a result slot.
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (p->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (!result) return E_POINTER;
        VariantInit(result);
        // LinkVersion answers "0000" unless the script has a "version" line.
        if (member == "LinkVersion" || member == "m_savepath") {
            const std::wstring w = Wide(member == "LinkVersion" ? m_version : m_savePath);
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
        } else if (member == "ParentHWnd") {
            result->vt = VT_I4;
            result->lVal = 0;
        } else {
            result->vt = VT_I4;
            // The 64-bit sizes set by the script are returned as a 32-bit VT_I4.
            result->lVal = static_cast<LONG>(member == "m_TotalReadFilesize" ? m_total : m_current);
        }
        return S_OK;
    }

    // Starts at 1, counting the reference held by whoever called new.
    LONG m_refs = 1;
    bool m_nv;
    bool m_getsArray = false;
    std::string m_journal;
    std::string m_version = "0000";
    std::string m_savePath;
    long long m_total = 0, m_current = 0;
    LONG m_status = 0;
    // One FIFO of scripted answers per call name, filled by the constructor and drained by Next.
    std::map<std::string, std::deque<std::vector<std::string>>> m_answers;
};

// One factory per DllGetClassObject call; it remembers which flavour its objects take.
class Factory final : public IClassFactory {
public:
    explicit Factory(bool nv) : m_nv(nv) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // Aggregation is refused. VARNELLO_FAKE_LINK_REFUSE is read at each creation, so a test can
    // switch it between creations. After QueryInterface the Release leaves the caller with the
    // only reference, or deletes the object if the query failed.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (Env(L"VARNELLO_FAKE_LINK_REFUSE") == "1") return E_ACCESSDENIED;
        FakeLink* link = new FakeLink(m_nv);
        const HRESULT hr = link->QueryInterface(riid, out);
        link->Release();
        return hr;
    }
    // Locking is a no-op because DllCanUnloadNow never allows unloading anyway.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    LONG m_refs = 1;
    bool m_nv;
};

// Creates the key under HKEY_CLASSES_ROOT when missing and writes a REG_SZ value, with a size that
// includes the terminating NUL; a null name writes the key's default value.
bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

// The CLSID requested picks the flavour: NV for kNvClsid and JV otherwise.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    *out = nullptr;
    if (clsid != kJvClsid && clsid != kNvClsid) return CLASS_E_CLASSNOTAVAILABLE;
    Factory* f = new Factory(clsid == kNvClsid);
    const HRESULT hr = f->QueryInterface(riid, out);
    f->Release();
    return hr;
}

// Always S_FALSE, so COM never unloads the DLL while its objects or factories may still be in use.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}

// Registers both classes under the components' ProgIDs (what their installers do).
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    // Depends on DllMain having stored g_module, so the registry points at this DLL's own file.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(g_module, path, MAX_PATH);
    const struct {
        const wchar_t* progId;
        const wchar_t* clsid;
    } classes[] = {{L"JVDTLab.JVLink", kJvClsidText}, {L"NVDTLabLib.NVLink", kNvClsidText}};
    // Each class gets a ProgID-to-CLSID and a CLSID-to-ProgID mapping plus an apartment-threaded
    // InprocServer32. The first failing write stops with SELFREG_E_CLASS, and anything already
    // written stays in place.
    for (const auto& c : classes) {
        const std::wstring clsidKey = std::wstring(L"CLSID\\") + c.clsid;
        if (!SetKey(c.progId, nullptr, c.progId) || !SetKey(std::wstring(c.progId) + L"\\CLSID", nullptr, c.clsid) ||
            !SetKey(clsidKey, nullptr, c.progId) || !SetKey(clsidKey + L"\\ProgID", nullptr, c.progId) ||
            !SetKey(clsidKey + L"\\InprocServer32", nullptr, path) ||
            !SetKey(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Removes nothing; every key written by DllRegisterServer stays in place.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return S_OK;
}
