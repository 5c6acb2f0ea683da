#pragma once
// A JSON reply of the service: every member of the top-level object as key -> value text, and the
// elements of the bet arrays "nb" / "gnb" in order.
#include <map>
#include <string>
#include <vector>

namespace betgate {

class TJson {
public:
    // Parses one JSON object (UTF-8). 0, or kResultException when the text is not a JSON object.
    int SetJson(const std::string& text);
    // The value as text (a string without its quotes, anything else as JSON); "" when absent.
    std::string GetValue(const std::string& key) const;
    const std::vector<std::string>& KaimePara() const { return m_kaime; }
    int KaimeCount() const { return static_cast<int>(m_kaime.size()); }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_kaime;
};

} // namespace betgate
