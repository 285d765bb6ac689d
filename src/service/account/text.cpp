// The legal pages as plain text: the page's HTML cut to its main part, blocks broken into
// lines and paragraphs, list items bulleted, navigation, scripts and styles dropped.
#include <array>

#include "service/account.hpp"
#include "base/textutil.hpp"

namespace account {

namespace {

// Plain ASCII ranges, so the result does not depend on the C locale and bytes of a multi-byte
// character never count.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The search resumes after each match in the source text, so inserted text is not searched again.
// `from` must not be empty, or the search would never advance.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  for (std::size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(s, start, at - start);
    out.append(to);
  }
  out.append(s, start, std::string::npos);
  s = std::move(out);
}

// The pieces of a line between runs of Unicode white space, joined by single spaces.
std::string collapse(std::string_view line) {
  // A gap is remembered and written just before the next piece, which is why leading and trailing
  // white space vanish: "  a \t b " gives "a b".
  std::string out;
  bool gap = false;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t start = i;
    const char32_t c = textutil::next_code_point(line, i);
    if (textutil::is_white_space(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out.append(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

// Works in three passes: cut to the main part and strip the tags, decode a few entities, then
// collapse each line and keep at most one blank line between two texts.
std::string html_to_text(std::string_view html) {
  if (std::size_t at = html.find("<main"); at != std::string_view::npos) {
    html = html.substr(at);
  } else if (std::size_t b = html.find("<body"); b != std::string_view::npos) {
    html = html.substr(b);
  }
  static constexpr std::array<std::string_view, 8> kBlocks{"p", "div", "section", "h1", "h2", "h3", "h4", "tr"};
  static constexpr std::array<std::string_view, 5> kSkipped{"nav", "header", "footer", "script", "style"};
  auto in = [](auto& list, std::string_view name) {
    for (std::string_view n : list)
      if (n == name) return true;
    return false;
  };
  std::string out, tag;
  bool in_tag = false, skip = false;
  // Runs at each '>' with the text between the brackets: "/div" closes div, "br/" and "h2 class=x"
  // give br and h2. A comment or doctype starts with '!', has no name and is ignored.
  auto end_tag = [&] {
    const std::string t = textutil::lower_ascii(tag);
    std::size_t i = 0;
    while (i < t.size() && t[i] == '/') ++i;
    const bool closing = !t.empty() && t[0] == '/';
    std::size_t j = i;
    while (j < t.size() && is_alnum(t[j])) ++j;
    const std::string_view name = std::string_view(t).substr(i, j - i);
    if (name.empty()) return;
    // Tags are still read while `skip` is set; otherwise the closing tag could never turn the text
    // back on.
    if (in(kSkipped, name)) {
      skip = !closing;
      return;
    }
    const bool li = name == "li", br = name == "br";
    if (!li && !br && !in(kBlocks, name)) return;
    // Output that already ends in a blank line gets no further breaks, so nested blocks such as
    // section, div and p do not pile up empty lines.
    const bool two = out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0;
    if (!two) {
      out += '\n';
      if (!closing && !li && !br) out += '\n';
    }
    if (li && !closing) out += "\u2022 ";
  };
  for (char c : html) {
    if (in_tag) {
      if (c == '>') {
        end_tag();
        in_tag = false;
      } else {
        tag += c;
      }
    } else if (c == '<') {
      in_tag = true;
      tag.clear();
    } else if (!skip) {
      out += c;
    }
  }
  // "&amp;" must stay last: decoded first, it would turn "&amp;lt;" into "&lt;" and then into "<",
  // though the page meant to show "&lt;".
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&nbsp;", " "},  {"&lt;", "<"},          {"&gt;", ">"},          {"&quot;", "\""}, {"&#39;", "'"},
      {"&rsquo;", "\u2019"}, {"&laquo;", "\u00AB"}, {"&raquo;", "\u00BB"}, {"&amp;", "&"},
  };
  for (const auto& [from, to] : kEntities) replace_all(out, from, to);

  std::string text;
  // Starts true as if a blank line came before the text, so no empty line is written at the top.
  bool prev_empty = true;
  std::string_view rest = out;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    const std::string l = collapse(line);
    if (!l.empty()) {
      text += l;
      text += '\n';
      prev_empty = false;
    } else {
      if (!text.empty() && !prev_empty) text += '\n';
      prev_empty = true;
    }
  }
  return std::string(textutil::trim_white_space(text));
}

// Gives at least one element: an empty text yields one empty string, and text without a blank line
// comes back whole.
std::vector<std::string> paragraphs(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t at = text.find("\n\n");
    out.emplace_back(textutil::trim_white_space(text.substr(0, at)));
    if (at == std::string_view::npos) break;
    text = text.substr(at + 2);
  }
  return out;
}

}  // namespace account
