#pragma once
// Helpers of the betgate tests: host records, a scripted user interface, the fake service with
// its certificates.
#include "FakeIpat.h"
#include "KaimeConfirmation.h"
#include "UserInterface.h"
#include "support/TempDir.h"

#include <deque>
#include <string>
#include <vector>

namespace betgate::test {

// A 72-character host bet record.
inline std::string HostRecord(const std::string& month, const std::string& day, const std::string& jo,
                              const std::string& race, char form, char type, std::vector<int> first,
                              std::vector<int> second = {}, std::vector<int> third = {}, int units = 1,
                              char multi = '0') {
    auto mask = [](const std::vector<int>& horses) {
        std::string m(18, '0');
        for (int h : horses)
            m[h - 1] = '1';
        return m;
    };
    char u[8];
    std::snprintf(u, sizeof u, "%05d", units);
    return "0" + month + day + jo + race + form + type + mask(first) + mask(second) + mask(third) + u + "0" + multi;
}

// Records every text it is shown and answers from queues (confirm: true when empty).
class ScriptedUi : public UserInterface {
public:
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void ShowInfo(const std::string& text) override { infos.push_back(text); }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        if (yesNo.empty()) return true;
        bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    bool ConfirmKaime(const KaimeConfirmation& kaime, bool autoMode, int pauseMs) override {
        shown.push_back(kaime);
        autoModes.push_back(autoMode);
        if (autoMode) return kaime.GokeiKingaku > 0;
        return confirm && kaime.GokeiKingaku > 0;
    }

    std::vector<std::string> errors, infos, questions;
    std::deque<bool> yesNo;
    std::vector<KaimeConfirmation> shown;
    std::vector<bool> autoModes;
    bool confirm = true;
};

// Certificates made once per test program: the service's and another one the client must refuse.
struct Certificates {
    varnello::test::TempDir dir;
    fakeipat::Certificate service = fakeipat::MakeCertificate(dir.Path(), "service");
    fakeipat::Certificate stranger = fakeipat::MakeCertificate(dir.Path(), "stranger");
};

inline Certificates& SharedCertificates() {
    static Certificates certificates;
    return certificates;
}

} // namespace betgate::test
