/*
 * Picks one language's part out of a text that carries several, and joins lists of texts.
 * InLanguage asks Part for the wanted translation, then for an "|en|" part, then for the untagged
 * start. Part finds the tags with TagAt and returns views into the caller's text, which InLanguage
 * copies into a string before it returns.
 */
#include "hartcomps/model/display_text.h"

#include <iterator>

namespace hartcomps {

namespace {

// Paired by index with kLanguages: an entry added to one needs its partner at the same place in
// the other.
constexpr std::string_view kCodes[] = {"en", "de", "fr", "kt"};
constexpr Language kLanguages[] = {Language::English, Language::German, Language::French, Language::Japanese};

// The language whose tag "|xx|" starts at `at`, or none.
std::optional<std::string_view> TagAt(std::string_view text, size_t at) {
    // The length test comes first because the next two read text[at] and text[at + 3]. A
    // two-letter code outside kCodes makes no tag, so "|xx|" stays in the text as ordinary
    // characters.
    if (at + 4 > text.size() || text[at] != '|' || text[at + 3] != '|') return std::nullopt;
    const std::string_view code = text.substr(at + 1, 2);
    for (const std::string_view known : kCodes) {
        if (code == known) return code;
    }
    return std::nullopt;
}

// The part after the first tag of `code`, up to the next tag; none when the
// text has no such tag. The default part has the code "".
std::optional<std::string_view> Part(std::string_view text, std::string_view code) {
    std::optional<size_t> start;
    if (code.empty()) start = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto tag = TagAt(text, at);
        if (!tag) continue;
        // For "Speed|de|Drehzahl|fr|Vitesse" and "de", the tag at 5 sets start to 9 and the tag at
        // 17 ends the part: substr(9, 8) is "Drehzahl".
        if (start) return text.substr(*start, at - *start);
        if (*tag == code) start = at + 4;
        // With the loop's own step this skips the four characters of the tag.
        at += 3;
    }
    if (start) return text.substr(*start);
    return std::nullopt;
}

std::string WithoutLatinMarkers(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const std::string_view rest = text.substr(at);
        // Each marker is dropped on its own, without looking for its partner.
        if (rest.starts_with(".b.") || rest.starts_with(".e.")) {
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string_view CodeOf(Language language) {
    for (size_t i = 0; i < std::size(kLanguages); ++i) {
        if (kLanguages[i] == language) return kCodes[i];
    }
    return "en";
}

}  // namespace

std::optional<Language> LanguageNamed(std::string_view code) {
    for (size_t i = 0; i < std::size(kCodes); ++i) {
        if (kCodes[i] == code) return kLanguages[i];
    }
    return std::nullopt;
}

std::string InLanguage(std::string_view text, Language language) {
    if (language != Language::English) {
        const auto translation = Part(text, CodeOf(language));
        if (translation && !translation->empty()) {
            return language == Language::Japanese ? WithoutLatinMarkers(*translation) : std::string(*translation);
        }
    }
    const auto english = Part(text, "en");
    if (english && !english->empty()) return std::string(*english);
    // Part has a value for the code "" even in an empty text, since start is then 0 from the
    // outset.
    return std::string(*Part(text, ""));
}

std::string JoinedText(const std::vector<std::string>& parts, std::string_view between) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += between;
        joined += parts[i];
    }
    return joined;
}

}  // namespace hartcomps
