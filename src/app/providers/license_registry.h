#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace quorvalen {

struct LicenseEntry {
    QString packageName;
    QString text;
};

// The licences shown on the licence page. Sources run lazily, when the page collects them.
class LicenseRegistry {
public:
    // Gives its entries, or nothing when one of its texts cannot be loaded.
    using Source = std::function<std::optional<std::vector<LicenseEntry>>()>;

    void addSource(Source source) { sources_.push_back(std::move(source)); }
    // Every source's entries in registration order; nothing when a source failed.
    std::optional<std::vector<LicenseEntry>> collect() const;

private:
    std::vector<Source> sources_;
};

}  // namespace quorvalen
