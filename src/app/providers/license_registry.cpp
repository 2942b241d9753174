/*
 * Gathers licence entries source by source; the first source that fails discards what was gathered
 * and leaves later sources unrun.
 */
#include "providers/license_registry.h"

namespace quorvalen {

std::optional<std::vector<LicenseEntry>> LicenseRegistry::collect() const {
    std::vector<LicenseEntry> all;
    for (const Source& source : sources_) {
        auto entries = source();
        if (!entries) return std::nullopt;
        all.insert(all.end(), entries->begin(), entries->end());
    }
    return all;
}

}  // namespace quorvalen
