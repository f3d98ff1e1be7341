// The query parser. The extended syntax reads each word as fzf does: a leading `!`
// inverts, a trailing `$` (on more than one byte) anchors at the end, then a leading `'`
// asks for a substring (or, after `!` or in the exact form, a fuzzy match) or a leading
// `^` anchors at the start.
#include <string>
#include <vector>

#include "trovek/terms.hpp"

namespace trovek::terms {
namespace {

// Words split on runs of spaces; in the extended syntax a backslash before a space
// makes the space part of the word.
std::vector<std::string> split_words(std::string_view query, Syntax syntax) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    if (c == ' ') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    if (syntax == Syntax::Extended && c == '\\' && i + 1 < query.size() && query[i + 1] == ' ') {
      ++i;
      word += ' ';
    } else {
      word += c;
    }
    in_word = true;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// One word of the extended syntax (`exact`: its exact form); an empty text when only
// operators were left.
Term read_term(std::string_view word, bool exact) {
  Term term;
  if (exact) term.kind = TermKind::Substring;
  if (word.starts_with('!')) {
    term.inverse = true;
    term.kind = TermKind::Substring;  // an exclusion tests for a substring unless quoted
    word.remove_prefix(1);
  }
  // A lone `$` is the byte itself.
  const bool at_end = word.size() > 1 && word.ends_with('$');
  if (at_end) word.remove_suffix(1);
  if (word.starts_with('\'')) {
    // The quote decides the test alone: fzf drops the end anchor here.
    term.kind = term.inverse || exact ? TermKind::Fuzzy : TermKind::Substring;
    word.remove_prefix(1);
  } else if (word.starts_with('^')) {
    term.kind = at_end ? TermKind::Whole : TermKind::Prefix;
    word.remove_prefix(1);
  } else if (at_end) {
    term.kind = TermKind::Suffix;
  }
  term.text = std::string(word);
  return term;
}

}  // namespace

ParsedQuery parse(std::string_view query, Syntax syntax) {
  ParsedQuery parsed;
  const std::vector<std::string> words = split_words(query, syntax);
  if (syntax == Syntax::Terms) {
    for (const std::string& word : words) parsed.groups.push_back({Term{TermKind::Fuzzy, false, word}});
    return parsed;
  }
  bool joining = false;  // a `|` came after the last group's term
  for (const std::string& word : words) {
    if (word == "|" && !parsed.groups.empty() && !joining) {
      joining = true;
      continue;
    }
    Term term = read_term(word, syntax == Syntax::Exact);
    if (term.text.empty()) continue;  // operators alone: nothing to test, and a pending `|` waits on
    if (joining) {
      parsed.groups.back().push_back(std::move(term));
      joining = false;
    } else {
      parsed.groups.push_back({std::move(term)});
    }
  }
  return parsed;
}

}  // namespace trovek::terms
