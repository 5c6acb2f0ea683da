/*
 * Parses a service JSON reply with nlohmann::json, without exceptions, into a flat key-to-text map
 * and a list of bet records. SetJson clears both before parsing, so a failed parse leaves them
 * empty.
 */
#include "TJson.h"

#include "BetPara.h"

#include <nlohmann/json.hpp>

namespace betgate {
namespace {

std::string ValueText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    // Non-string values are dumped as compact JSON, e.g. the number 0 becomes "0". Invalid UTF-8
    // is replaced instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

int TJson::SetJson(const std::string& text) {
    m_values.clear();
    m_kaime.clear();
    // With exceptions disabled, bad input yields a discarded value instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return kResultException;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        m_values[it.key()] = ValueText(it.value());
        // Both arrays append to the same list. The default nlohmann::json object iterates keys in
        // sorted order, so "gnb" elements come before "nb" elements.
        if ((it.key() == "nb" || it.key() == "gnb") && it.value().is_array())
            for (const auto& element : it.value())
                m_kaime.push_back(ValueText(element));
    }
    return kResultOk;
}

std::string TJson::GetValue(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

} // namespace betgate
