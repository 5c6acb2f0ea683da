/*
 * Implements LinkComponent over a COM automation object that is driven only through IDispatch.
 * MakeComLink starts COM, creates the object from the ProgID of the JV or NV kind, and hands its
 * reference to ComLink, which releases it and ends COM when it is destroyed. Each operation
 * converts UTF-8 texts into BSTRs owned by Bstr, wraps them with ByValue and ByRef, and goes
 * through Method or Named to Invoke. Invoke caches DISPIDs by name, reverses the argument order
 * and logs failures without argument values. Read also adapts to the form of byte buffer the
 * component accepts and remembers it in m_getsForm.
 */
#include "ComLink.h"

// windows.h comes before every other Windows header.
#include <windows.h>

#include <oleauto.h>

#include <cstdio>
#include <map>
#include <vector>

namespace varnello::bridge {

namespace {

// NV-Link's Rakuten betting operations. The account dialog is the login with "show" / "form".
constexpr const char* kRakutenLogin = "NVRakutenLogin";
// These are called by full name without the kind prefix, and only when the kind is NV.
constexpr const char* kRakutenLogout = "NVRakutenLogout";
constexpr const char* kRakutenVote = "NVRakutenVote";
constexpr const char* kRakutenBalance = "NVRakutenBalance";
constexpr const char* kRakutenDeposit = "NVRakutenDeposit";

// Converts in two passes: the first asks for the length in UTF-16 units, the second fills a string
// of exactly that size. Empty input returns at once, because a zero length would make the call
// fail.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Converts in two passes, the same as Wide, taking an explicit length so that a BSTR's embedded
// nulls and its missing terminator do not matter.
std::string Utf8(const wchar_t* text, size_t length) {
    if (!text || length == 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// Uses the BSTR's stored length, and a null BSTR reads as the empty text.
std::string Utf8(BSTR text) {
    return text ? Utf8(text, ::SysStringLen(text)) : std::string();
}

// A BSTR owned here: an input made from UTF-8, or an output the component fills in.
class Bstr {
public:
    // Starts null, so an output slot can be handed to the component through Out.
    Bstr() = default;
    explicit Bstr(const std::string& utf8) {
        const std::wstring w = Wide(utf8);
        m_b = ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }
    // SysFreeString ignores a null BSTR, so an output the component never filled is fine.
    ~Bstr() { ::SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_b; }
    // Hands the slot to the component, which stores a newly allocated string there; this object
    // then owns that string and frees it.
    BSTR* Out() { return &m_b; }
    std::string Text() const { return Utf8(m_b); }

private:
    BSTR m_b = nullptr;
};

// A VARIANT cleared at the end of its scope.
struct Variant {
    VARIANT v;
    // VariantInit marks it VT_EMPTY, so VariantClear in the destructor is valid even when no call
    // filled it.
    Variant() { ::VariantInit(&v); }
    ~Variant() { ::VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// These argument wrappers own nothing: the BSTR or the pointed-to value must outlive the Invoke
// call, which the Bstr and LONG locals in each method ensure.
VARIANTARG ByValue(BSTR b) {
    VARIANTARG a;
    ::VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = b;
    return a;
}

VARIANTARG ByValue(LONG n) {
    VARIANTARG a;
    ::VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = n;
    return a;
}

VARIANTARG ByRef(LONG* n) {
    VARIANTARG a;
    ::VariantInit(&a);
    a.vt = VT_BYREF | VT_I4;
    a.plVal = n;
    return a;
}

VARIANTARG ByRef(BSTR* b) {
    VARIANTARG a;
    ::VariantInit(&a);
    a.vt = VT_BYREF | VT_BSTR;
    a.pbstrVal = b;
    return a;
}

// The bytes of a one-dimensional array of one-byte elements (held directly or by reference, or in
// a VARIANT held by reference); nullptr when v holds none.
SAFEARRAY* ByteArrayOf(const VARIANT& v) {
    VARTYPE vt = v.vt;
    SAFEARRAY* array = nullptr;
    // A VARIANT held by reference is unwrapped first, and its contents are checked the same way.
    if (vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return ByteArrayOf(*v.pvarVal);
    // For a by-reference array the SAFEARRAY pointer is read through the extra indirection, and a
    // null pointer there counts as no array.
    if (vt & VT_ARRAY) array = (vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    const VARTYPE element = static_cast<VARTYPE>(vt & VT_TYPEMASK);
    if (!array || (element != VT_UI1 && element != VT_I1)) return nullptr;
    // Requiring one dimension and one-byte elements lets Read copy rc bytes straight from the
    // array data.
    if (::SafeArrayGetDim(array) != 1 || ::SafeArrayGetElemsize(array) != 1) return nullptr;
    return array;
}

// Each entry holds the ProgID used to create the object, the prefix of its method names, and the
// property that holds its version.
const ComNames kJv{"JVDTLab.JVLink", "JV", "m_JVLinkVersion"};
const ComNames kNv{"NVDTLabLib.NVLink", "NV", "m_NVLinkVersion"};

class ComLink final : public LinkComponent {
public:
    // Takes over the dispatch reference from MakeComLink, together with the COM initialisation
    // made on this thread.
    ComLink(LinkKind kind, IDispatch* dispatch) : m_kind(kind), m_names(ComNamesOf(kind)), m_dispatch(dispatch) {}
    ~ComLink() override {
        // The object is released before COM is uninitialised, because an interface cannot be used
        // once COM has ended.
        m_dispatch->Release();
        ::CoUninitialize();
    }
    ComLink(const ComLink&) = delete;
    ComLink& operator=(const ComLink&) = delete;

    LinkKind Kind() const override { return m_kind; }

    int Init(const std::string& sid) override {
        Bstr s(sid);
        VARIANTARG a[] = {ByValue(s.Get())};
        return Method("Init", a, 1);
    }

    // The three by-reference slots are read back whatever the code, so the outputs hold what the
    // component left in them even on a failure code.
    int Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
             std::string& lastFileTimestamp) override {
        Bstr spec(dataSpec), from(fromTime), stamp;
        LONG reads = 0, downloads = 0;
        VARIANTARG a[] = {ByValue(spec.Get()), ByValue(from.Get()), ByValue(static_cast<LONG>(option)),
                          ByRef(&reads),       ByRef(&downloads),   ByRef(stamp.Out())};
        const int rc = Method("Open", a, 6);
        readCount = static_cast<int>(reads);
        downloadCount = static_cast<int>(downloads);
        lastFileTimestamp = stamp.Text();
        return rc;
    }

    int Status() override { return Method("Status", nullptr, 0); }
    int Cancel() override { return Method("Cancel", nullptr, 0); }
    int Skip() override { return Method("Skip", nullptr, 0); }
    int Close() override { return Method("Close", nullptr, 0); }

    // Calls the component's Gets method with the buffer, the size and a name slot. It returns the
    // component's code, and when that code is positive it puts exactly that many bytes in buffer.
    int Read(std::string& buffer, int size, std::string& fileName) override {
        buffer.clear();
        fileName.clear();
        Bstr name;
        Variant result;
        Variant holder; // the VARIANT the component puts its byte array in
        SAFEARRAY* direct = nullptr;
        const std::string call = Name("Gets");
        HRESULT hr = E_FAIL;
        // The components declare the buffer as a VARIANT by reference; a byte array by reference is
        // tried once when that is refused, and kept when it works.
        for (int form = m_getsForm; form < 2; ++form) {
            VARIANTARG a[3];
            ::VariantInit(&a[0]);
            if (form == 0) {
                a[0].vt = VT_BYREF | VT_VARIANT;
                a[0].pvarVal = &holder.v;
            } else {
                a[0].vt = VT_BYREF | VT_ARRAY | VT_UI1;
                a[0].pparray = &direct;
            }
            a[1] = ByValue(static_cast<LONG>(size));
            a[2] = ByRef(name.Out());
            // The mismatch of the first form is kept out of the log only while form 0 is still the
            // remembered form. A form that fails in another way is still remembered, so it is not
            // retried.
            hr = Invoke(call, DISPATCH_METHOD, a, 3, &result.v, /*quietMismatch=*/form == 0 && m_getsForm == 0);
            if (hr != DISP_E_TYPEMISMATCH) {
                m_getsForm = form;
                break;
            }
        }
        // A byte array returned in the second form is moved into holder, so that holder's
        // VariantClear frees it and ByteArrayOf finds it.
        if (direct) {
            holder.v.vt = VT_ARRAY | VT_UI1; // freed with the holder
            holder.v.parray = direct;
        }
        if (FAILED(hr)) return kLinkInternalError;
        const int rc = ToInt(result.v, call);
        fileName = name.Text();
        // Zero and negative codes carry no bytes, so fileName is all they return.
        if (rc <= 0) return rc;
        SAFEARRAY* array = ByteArrayOf(holder.v);
        LONG lower = 0, upper = -1;
        // The array must hold at least rc elements. For example, bounds 0 to 99 hold 100, so rc
        // 120 is refused as a record without its bytes.
        if (!array || FAILED(::SafeArrayGetLBound(array, 1, &lower)) ||
            FAILED(::SafeArrayGetUBound(array, 1, &upper)) || upper - lower + 1 < rc) {
            std::fprintf(stderr, "varnello-link-bridge: %s answered a record without its bytes\n", call.c_str());
            return kLinkInternalError;
        }
        void* data = nullptr;
        if (FAILED(::SafeArrayAccessData(array, &data))) return kLinkInternalError;
        buffer.assign(static_cast<const char*>(data), static_cast<size_t>(rc));
        ::SafeArrayUnaccessData(array);
        return rc;
    }

    int RTOpen(const std::string& dataSpec, const std::string& key) override {
        Bstr spec(dataSpec), k(key);
        VARIANTARG a[] = {ByValue(spec.Get()), ByValue(k.Get())};
        return Method("RTOpen", a, 2);
    }

    int SettingsDialog() override { return Method("SetUIProperties", nullptr, 0); }

    // The version property is converted to a BSTR in place, so a numeric version becomes text.
    // Empty text means the property could not be read or converted.
    std::string Version() override {
        Variant v;
        if (!Get(m_names.versionProperty, v.v)) return {};
        if (FAILED(::VariantChangeType(&v.v, &v.v, 0, VT_BSTR))) return {};
        return Utf8(v.v.bstrVal);
    }

    // Both sizes are read as 64-bit numbers; a property that cannot be read or converted gives 0.
    int64_t TotalReadFileSize() override { return GetNumber("m_TotalReadFilesize"); }
    int64_t CurrentFileSize() override { return GetNumber("m_CurrentReadFilesize"); }

    std::string SaveFolder() override {
        Variant v;
        if (!Get("m_savepath", v.v)) return {};
        if (FAILED(::VariantChangeType(&v.v, &v.v, 0, VT_BSTR))) return {};
        return Utf8(v.v.bstrVal);
    }

    // The folder is passed as a BSTR by value; the component's code is returned unchanged.
    int SetSaveFolder(const std::string& folder) override {
        Bstr f(folder);
        VARIANTARG a[] = {ByValue(f.Get())};
        return Method("SetSavePath", a, 1);
    }

    // Sets a property and does not call a method, so Invoke adds the named DISPID_PROPERTYPUT
    // argument. There is no result, and a failure is only logged.
    void SetParentWindow(std::intptr_t handle) override {
        VARIANTARG a[] = {ByValue(static_cast<LONG>(handle))};
        Invoke("ParentHWnd", DISPATCH_PROPERTYPUT, a, 1, nullptr);
    }

    // A JV-kind component gets kLinkInternalError without any COM call.
    int RakutenLogin(const std::string& userId, const std::string& password) override {
        if (m_kind != LinkKind::NV) return kLinkInternalError;
        Bstr u(userId), p(password);
        VARIANTARG a[] = {ByValue(u.Get()), ByValue(p.Get())};
        return Named(kRakutenLogin, a, 2);
    }

    int RakutenLogout() override {
        if (m_kind != LinkKind::NV) return kLinkInternalError;
        return Named(kRakutenLogout, nullptr, 0);
    }

    // The message slot and the three number slots are copied into result after the call whatever
    // its code. result is reset first, so a JV-kind component returns zeros and empty text.
    int RakutenVote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) override {
        result = {};
        if (m_kind != LinkKind::NV) return kLinkInternalError;
        Bstr acc(account), b(bets), message;
        LONG n[3] = {0, 0, 0};
        VARIANTARG a[] = {ByValue(acc.Get()),   ByValue(b.Get()), ByValue(static_cast<LONG>(flag)),
                          ByRef(message.Out()), ByRef(&n[0]),     ByRef(&n[1]),
                          ByRef(&n[2])};
        const int rc = Named(kRakutenVote, a, 7);
        result.message = message.Text();
        for (int i = 0; i < 3; ++i)
            result.numbers[i] = n[i];
        return rc;
    }

    // The four balance values are copied back from the by-reference LONGs after the call, and
    // result is reset first as in RakutenVote.
    int RakutenBalance(const std::string& account, RakutenBalanceResult& result) override {
        result = {};
        if (m_kind != LinkKind::NV) return kLinkInternalError;
        Bstr acc(account);
        LONG v[4] = {0, 0, 0, 0};
        VARIANTARG a[] = {ByValue(acc.Get()), ByRef(&v[0]), ByRef(&v[1]), ByRef(&v[2]), ByRef(&v[3])};
        const int rc = Named(kRakutenBalance, a, 5);
        for (int i = 0; i < 4; ++i)
            result.values[i] = v[i];
        return rc;
    }

    int RakutenDeposit() override {
        if (m_kind != LinkKind::NV) return kLinkInternalError;
        return Named(kRakutenDeposit, nullptr, 0);
    }

    int RakutenAccountDialog() override { return RakutenLogin("show", "form"); }

private:
    // For example, "Gets" becomes "JVGets" or "NVGets".
    std::string Name(const char* call) const { return std::string(m_names.prefix) + call; }

    // A method of the component's prefix ("Init" is JVInit or NVInit) answering a code.
    int Method(const char* call, VARIANTARG* args, UINT count) { return Named(Name(call), args, count); }

    // An Invoke failure is returned as kLinkInternalError; otherwise the method's result is turned
    // into the code.
    int Named(const std::string& name, VARIANTARG* args, UINT count) {
        Variant result;
        if (FAILED(Invoke(name, DISPATCH_METHOD, args, count, &result.v))) return kLinkInternalError;
        return ToInt(result.v, name);
    }

    // A method's answer as a code: none (a call that answers nothing) counts as 0.
    static int ToInt(VARIANT& v, const std::string& name) {
        // Otherwise the value is converted to a 32-bit integer in place, so for example a numeric
        // string also gives a code.
        if (v.vt == VT_EMPTY) return kLinkOk;
        if (FAILED(::VariantChangeType(&v, &v, 0, VT_I4))) {
            std::fprintf(stderr, "varnello-link-bridge: %s answered no number\n", name.c_str());
            return kLinkInternalError;
        }
        return static_cast<int>(v.lVal);
    }

    bool Get(const std::string& property, VARIANT& out) {
        return SUCCEEDED(Invoke(property, DISPATCH_PROPERTYGET, nullptr, 0, &out));
    }

    int64_t GetNumber(const char* property) {
        Variant v;
        if (!Get(property, v.v) || FAILED(::VariantChangeType(&v.v, &v.v, 0, VT_I8))) return 0;
        return static_cast<int64_t>(v.v.llVal);
    }

    // args in the order the component declares them. A failure is logged by name and HRESULT.
    HRESULT Invoke(const std::string& name, WORD flags, VARIANTARG* args, UINT count, VARIANT* result,
                   bool quietMismatch = false) {
        // Each name is looked up with GetIDsOfNames once, and the DISPID is then kept in m_ids; a
        // name that is not found is not cached.
        DISPID id = DISPID_UNKNOWN;
        if (const auto it = m_ids.find(name); it != m_ids.end()) {
            id = it->second;
        } else {
            std::wstring w = Wide(name);
            LPOLESTR names[] = {w.data()};
            const HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
            if (FAILED(hr)) {
                std::fprintf(stderr, "varnello-link-bridge: the component has no %s (0x%08lX)\n", name.c_str(),
                             static_cast<unsigned long>(hr));
                std::fflush(stderr);
                return hr;
            }
            m_ids.emplace(name, id);
        }
        // IDispatch takes the arguments last first.
        std::vector<VARIANTARG> last;
        // For example, args a, b, c reach DISPPARAMS as c, b, a.
        for (UINT i = count; i-- > 0;)
            last.push_back(args[i]);
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{last.empty() ? nullptr : last.data(), nullptr, count, 0};
        // A property put must name its value as DISPID_PROPERTYPUT, or IDispatch rejects it.
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        EXCEPINFO exception{};
        UINT badArgument = 0;
        const HRESULT hr =
            m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &badArgument);
        // The exception texts are the component's; they are not logged (they may quote an argument).
        ::SysFreeString(exception.bstrSource);
        ::SysFreeString(exception.bstrDescription);
        ::SysFreeString(exception.bstrHelpFile);
        // The log records the name and HRESULT only.
        if (FAILED(hr) && !(quietMismatch && hr == DISP_E_TYPEMISMATCH)) {
            std::fprintf(stderr, "varnello-link-bridge: %s failed (0x%08lX)\n", name.c_str(),
                         static_cast<unsigned long>(hr));
            std::fflush(stderr);
        }
        return hr;
    }

    LinkKind m_kind;
    const ComNames& m_names;
    IDispatch* m_dispatch;
    std::map<std::string, DISPID> m_ids;
    // Starting from the remembered form means the refused VARIANT form is tried only until a form
    // has been settled.
    int m_getsForm = 0; // 0: the buffer as a VARIANT by reference, 1: as a byte array by reference
};

} // namespace

const ComNames& ComNamesOf(LinkKind kind) {
    return kind == LinkKind::JV ? kJv : kNv;
}

// On success the returned ComLink owns the dispatch reference and the matching CoUninitialize;
// each failure path leaves nothing to release.
std::unique_ptr<LinkComponent> MakeComLink(LinkKind kind, std::string& error) {
    const ComNames& names = ComNamesOf(kind);
    // An apartment-threaded COM initialisation is made on the calling thread, so the component's
    // calls must come from this same thread.
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        char text[96];
        std::snprintf(text, sizeof text, "COM could not be started (0x%08lX)", static_cast<unsigned long>(hr));
        error = text;
        return nullptr;
    }
    const std::wstring progId = Wide(names.progId);
    CLSID clsid{};
    hr = ::CLSIDFromProgID(progId.c_str(), &clsid);
    IDispatch* dispatch = nullptr;
    // Both in-process and out-of-process servers are accepted; the creation is skipped if the
    // ProgID is not registered.
    if (SUCCEEDED(hr))
        hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr) || !dispatch) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "%s (%s) cannot be created (0x%08lX): is it installed? The components are 32-bit and need "
                      "the 32-bit varnello-link-bridge.exe",
                      LinkName(kind), names.progId, static_cast<unsigned long>(hr));
        error = text;
        ::CoUninitialize();
        return nullptr;
    }
    return std::make_unique<ComLink>(kind, dispatch);
}

} // namespace varnello::bridge
