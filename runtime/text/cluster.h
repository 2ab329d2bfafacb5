// Grapheme clusters: what a reader takes for one character (a letter with
// its marks, a flag of two regional indicators, an emoji with its skin tone
// or a sequence joined by ZWJ). The cursor of a field moves over them and
// Backspace and Delete remove them whole, so no edit leaves a mark without
// its letter or half a flag. The boundaries are ICU's character break
// rules.
#pragma once

#include <cstddef>
#include <string_view>

namespace rt {

// The end of the cluster that starts at `pos`; text.size() at most.
std::size_t nextCluster(std::u32string_view text, std::size_t pos);
// The start of the cluster that ends at `pos`; 0 at least.
std::size_t prevCluster(std::u32string_view text, std::size_t pos);
// `pos` when a cluster starts there, else the start of the cluster it is in.
std::size_t clusterStart(std::u32string_view text, std::size_t pos);
// True when `c` written right after `before` joins its last cluster.
bool extendsCluster(std::u32string_view before, char32_t c);

// True for a spacing mark (a vowel sign of an Indic script, say): it takes
// a cell of its own but belongs to the letter before it, so a layout never
// cuts between the two.
bool isSpacingMark(char32_t c);

}  // namespace rt
