/*
 * Checks whether a name is declared and, when it is not, builds the message with suggestions.
 * UnknownItem drives the rest: ItemNames gathers the candidates, Closest ranks them by edit
 * distance and DidYouMean puts the best ones into words. Nothing is cached, so each call reads the
 * host's items as they are at that moment.
 */
#include "hartcomps/model/item_lookup.h"

#include <algorithm>
#include <cctype>

#include "hartcomps/model/host_model.h"
#include "hartcomps/model/item_kinds.h"
#include "hartcomps/model/items.h"

namespace hartcomps {

namespace {

// Levenshtein distance ignoring case, kept in one row: after round i, row[j] is the cost of
// turning the first i characters of a into the first j of b. "cat" and "Cart" give 1, for the
// inserted r.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value for j - 1, which the update of the row has already
        // overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The casts matter for characters outside ASCII: tolower is undefined for a negative
            // char.
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

}  // namespace

const char* KindName(int32_t kind) {
    const ItemKind* row = FindItemKind(kind);
    return row ? row->name : "unknown kind";
}

std::vector<std::string> ItemNames(const HostModel& host, std::optional<int32_t> kind) {
    std::vector<std::string> names;
    for (const auto& item : host.model->items->InOrder()) {
        const auto [name, item_kind] = KeyOf(item->Id());
        if (!kind || item_kind == *kind) names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> Closest(const std::string& name, const std::vector<std::string>& candidates) {
    // Integer division: a name of five letters allows 1 edit, one of nine letters allows 3.
    const size_t limit = std::max<size_t>(1, name.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const auto& candidate : candidates) {
        const size_t d = Distance(name, candidate);
        if (d <= limit) near.emplace_back(d, candidate);
    }
    // The stable sort leaves equally close candidates in the order they were given.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> best;
    for (const auto& [d, candidate] : near) {
        if (best.size() == 3) break;
        // A name declared under several kinds occurs several times among the candidates; it is
        // suggested once and uses up one of the three places.
        if (std::find(best.begin(), best.end(), candidate) == best.end()) best.push_back(candidate);
    }
    return best;
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    const auto best = Closest(name, candidates);
    if (best.empty()) return "";
    std::string text = " (did you mean ";
    for (size_t i = 0; i < best.size(); ++i) {
        // Three suggestions read "'a', 'b' or 'c'", two read "'a' or 'b'".
        if (i) text += i + 1 == best.size() ? " or " : ", ";
        text += "'" + best[i] + "'";
    }
    return text + "?)";
}

std::optional<std::string> UnknownItem(const HostModel& host, const std::string& name, std::optional<int32_t> kind) {
    // With a kind, the host's own lookup decides and no names are gathered for a hit. Without one,
    // the name has to be searched for in the full list.
    if (kind && host.Find(name, *kind)) return std::nullopt;
    const auto names = ItemNames(host, kind);
    if (!kind && std::find(names.begin(), names.end(), name) != names.end()) return std::nullopt;
    return std::string("unknown ") + (kind ? KindName(*kind) : "item") + " '" + name + "'" + DidYouMean(name, names);
}

}  // namespace hartcomps
