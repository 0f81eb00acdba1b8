// Display texts carry one text in several languages: the default (English)
// text first, then translations after the tags "|fr|", "|de|" and "|kt|"
// (Japanese in Latin transcription); a few texts have an empty default and
// an "|en|" part. The host shows the part of the user's language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hartcomps {

enum class Language { English, German, French, Japanese };

// "en", "de", "fr", "kt"; anything else is no language.
std::optional<Language> LanguageNamed(std::string_view code);

// The part of `text` in `language`. A translation that is missing or empty
// falls back to the English text: the "|en|" part where there is one, else
// the default. In Japanese texts the markers ".b." and ".e." around runs of
// Latin script are dropped ("onnrainn .b.PV.e." shows as "onnrainn PV").
std::string InLanguage(std::string_view text, Language language);

// The parts with `between` between each two: "a, b, c".
std::string JoinedText(const std::vector<std::string>& parts, std::string_view between = ", ");

}  // namespace hartcomps
