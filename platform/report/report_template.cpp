/*
 * Turns the text of a report template into a Report. The text is first cut into statements, one
 * per line, and a recursive reader then walks them in order: the top level takes report, page,
 * font, band, side panel and watermark, a band takes the boxes or inner bands after it, and a
 * panel takes boxes up to its "end". The walk only moves forward and carries one piece of state,
 * the default font for the boxes still to come. The first error raises EReport with source and
 * line, so no partial report is returned.
 */
#include "platform/report/report_template.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/text.h"

namespace talvora::report {

namespace {

// Coordinates beyond this are a mistake in the template, not a layout.
constexpr double kMaxNumber = 100000;

// One line cut into tokens but not yet interpreted. The word, option names and flags are
// lowercased, while option values and quoted texts keep their case. An empty word marks a blank or
// comment line, which split drops.
struct Statement {
  int line = 0;
  std::string word;
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // flags have an empty value
  std::vector<std::string> flags;
};

// Serves a single read: the constructor cuts the whole text, so a malformed token anywhere is
// reported before any statement is interpreted, and next_ never goes back.
class TemplateReader {
 public:
  TemplateReader(std::string_view text, std::string source) : source_(std::move(source)) { split(text); }

  // Each branch consumes everything that belongs to its statement, so this loop sees only
  // top-level words. A box outside a band therefore ends up as an unknown command. A second
  // report, page or watermark replaces the first, while bands and side panels add up in file
  // order.
  Report read() {
    Report r;
    while (more()) {
      const Statement s = take();
      if (s.word == "report") {
        r.title = s.positional.empty() ? option(s, "title") : s.positional[0];
        checkOptions(s, {"title"});
      } else if (s.word == "page") {
        r.page = page(s);
      } else if (s.word == "font") {
        // Affects only boxes read from here on. It also ends the band above: a label placed after
        // a font statement, with no new band between them, is rejected as an unknown command.
        font_ = fontOf(s);
      } else if (s.word == "band") {
        r.bands.push_back(band(s, false));
      } else if (s.word == "sidepanel") {
        Box p = box(s, BoxKind::Panel);
        p.children = boxesUntilEnd(s);
        r.sidePanels.push_back(std::move(p));
      } else if (s.word == "watermark") {
        // Read as an image box, so it takes the same options; unlike a side panel it has no
        // children and no "end".
        r.watermark = box(s, BoxKind::Image);
      } else {
        fail(s.line, s.word == "end" ? "\"end\" sem bloco aberto" : "comando desconhecido: \"" + s.word + "\"");
      }
    }
    return r;
  }

 private:
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw EReport(source_ + ":" + std::to_string(line) + ": " + what);
  }

  // ---- lines and tokens ----
  void split(std::string_view text) {
    int number = 0;
    size_t at = 0;
    // The "<=" gives a last pass after a final line break. For "a\n" the second pass sees an empty
    // line at 2, which is dropped, and "at" becomes 3 and ends the loop.
    while (at <= text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      ++number;
      std::string_view line = text.substr(at, end - at);
      // Files with Windows line ends leave a carriage return, which would otherwise stick to the
      // last token.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Statement s = tokens(line, number);
      if (!s.word.empty()) lines_.push_back(std::move(s));
      at = end + 1;
    }
  }

  // Each pass of the loop reads one token. For example, label 10 20 "Total" align=Right bold gives
  // the word "label", the positional values "10", "20" and "Total", the option align with "Right",
  // and the flag "bold".
  Statement tokens(std::string_view line, int number) const {
    Statement s;
    s.line = number;
    size_t i = 0;
    auto skipBlanks = [&] {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    skipBlanks();
    // "#" opens a comment only as the first character after the blanks, so color=#FF0000 needs no
    // quotes.
    if (i >= line.size() || line[i] == '#') return s;
    while (i < line.size()) {
      std::string key, value;
      bool hasValue = false, quoted = false;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=' && line[i] != '"') key += line[i++];
      if (i < line.size() && line[i] == '=') {
        ++i;
        hasValue = true;
      }
      if (i < line.size() && line[i] == '"') {
        // Refuses ab"cd", while key="text" and a text on its own pass.
        if (!key.empty() && !hasValue) fail(number, "aspas no meio de uma palavra");
        value = quotedText(line, i, number);
        quoted = true;
      } else if (hasValue) {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') value += line[i++];
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t')
        fail(number, "falta espaço depois de \"" + key + value + "\"");
      if (hasValue) {
        // No blanks may surround the "=": in "height = 5" the word height becomes a flag, and the
        // "=" that follows fails here for lack of a name.
        if (key.empty()) fail(number, "opção sem nome");
        // The name is lowercased first, so Size=9 size=10 counts as a repeat.
        if (!s.options.emplace(asciiLower(key), value).second) fail(number, "opção repetida: \"" + key + "\"");
      } else if (quoted) {
        s.positional.push_back(value);
      } else if (s.word.empty()) {
        s.word = asciiLower(key);
      } else if (!key.empty() && (std::isdigit(static_cast<unsigned char>(key[0])) || key[0] == '-' || key[0] == '.')) {
        // Only the first character decides that this is a value. "90mm" passes here and is refused
        // later, when number() reads it.
        s.positional.push_back(key);
      } else if (!key.empty()) {
        s.flags.push_back(asciiLower(key));
      }
      skipBlanks();
    }
    // Reached when a line holds only options or quoted text.
    if (s.word.empty()) fail(number, "linha sem comando");
    return s;
  }

  // Enters with i on the opening quote and leaves it just past the closing one, where tokens()
  // expects a blank or the line's end. Lines are cut before quotes are read, so a text cannot run
  // over to the next line; a line break in it is written \n.
  std::string quotedText(std::string_view line, size_t& i, int number) const {
    std::string out;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '"') {
        ++i;
        return out;
      }
      // Any escaped character other than n stands for itself, which covers the quote and the
      // backslash. A backslash ending the line is kept as text, and the missing quote is then
      // reported.
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        out += c == 'n' ? '\n' : c;
        continue;
      }
      out += line[i];
    }
    fail(number, "texto entre aspas sem fechar");
  }

  bool more() const { return next_ < lines_.size(); }
  // peek and take need more() to be true first; they do not check the range themselves.
  const Statement& peek() const { return lines_[next_]; }
  Statement take() { return lines_[next_++]; }

  // ---- values ----
  double number(const std::string& text, int line) const {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars ignores the locale, so the decimal mark is a point on every machine. It may stop
    // early, as at the comma of "12,5", hence the check that all the text was used; "inf" parses
    // but is not finite.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) fail(line, "número inválido: \"" + text + "\"");
    if (std::fabs(v) > kMaxNumber) fail(line, "número fora da faixa: \"" + text + "\"");
    return v;
  }

  // The default applies only when the option is absent. One given without a value returns the
  // empty text, so "height=" fails as a number instead of becoming 0.
  static std::string option(const Statement& s, const std::string& key, const std::string& def = "") {
    auto it = s.options.find(key);
    return it == s.options.end() ? def : it->second;
  }

  static bool flag(const Statement& s, const std::string& name) {
    return std::find(s.flags.begin(), s.flags.end(), name) != s.flags.end();
  }

  // Refuses what a statement does not know, so a misspelt option is reported with its line instead
  // of being ignored.
  void checkOptions(const Statement& s, std::initializer_list<const char*> allowed,
                    std::initializer_list<const char*> flags = {}) const {
    for (const auto& entry : s.options) {
      const std::string& key = entry.first;
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
        fail(s.line, "opção desconhecida em \"" + s.word + "\": \"" + key + "\"");
    }
    for (const std::string& f : s.flags)
      if (std::none_of(flags.begin(), flags.end(), [&](const char* a) { return f == a; }))
        fail(s.line, "palavra desconhecida em \"" + s.word + "\": \"" + f + "\"");
  }

  // Packs the colour with red in the high byte: "#FF8000" gives 0xFF8000. The end pointer check
  // catches a bad digit after good ones, as in "#12345G".
  uint32_t colour(const std::string& text, int line) const {
    if (text.size() != 7 || text[0] != '#') fail(line, "cor inválida (use #RRGGBB): \"" + text + "\"");
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + 7, v, 16);
    if (ec != std::errc() || ptr != text.data() + 7) fail(line, "cor inválida (use #RRGGBB): \"" + text + "\"");
    return v;
  }

  PageRule pages(const Statement& s) const {
    const std::string v = asciiLower(option(s, "pages", "all"));
    if (v == "all") return PageRule::All;
    if (v == "first") return PageRule::FirstOnly;
    if (v == "fromsecond") return PageRule::FromSecond;
    fail(s.line, "páginas inválidas: \"" + v + "\" (all, first ou fromsecond)");
  }

  // ---- statements ----
  PageSetup page(const Statement& s) {
    checkOptions(s, {"margins"}, {"a4", "landscape", "custom", "roll"});
    PageSetup p;
    if (flag(s, "roll")) {
      if (s.positional.size() != 1) fail(s.line, "page roll pede a largura em pixels");
      p = PageSetup::roll(number(s.positional[0], s.line));
    } else if (flag(s, "custom")) {
      if (s.positional.size() != 2) fail(s.line, "page custom pede largura e altura em mm");
      p = PageSetup::custom(number(s.positional[0], s.line), number(s.positional[1], s.line));
    } else if (flag(s, "a4")) {
      if (!s.positional.empty()) fail(s.line, "page A4 não leva medidas");
      p = PageSetup::a4(flag(s, "landscape"));
    } else {
      fail(s.line, "papel desconhecido (A4, custom ou roll)");
    }
    // Only a roll may have height 0; other paper needs both measures above zero.
    if (p.widthMm <= 0 || p.heightMm < 0 || (!p.isRoll() && p.heightMm <= 0)) fail(s.line, "papel sem tamanho");
    if (s.options.count("margins")) {
      // Qualified because the member split hides the function of that name. Without the option,
      // the margins set up with the paper stay.
      const std::vector<std::string> m = talvora::split(option(s, "margins"), ',');
      if (m.size() != 4) fail(s.line, "margins pede quatro medidas: esquerda,topo,direita,base");
      p.marginLeft = number(m[0], s.line);
      p.marginTop = number(m[1], s.line);
      p.marginRight = number(m[2], s.line);
      p.marginBottom = number(m[3], s.line);
    }
    return p;
  }

  // Builds a fresh font instead of changing the last one: after font "Arial" 9 bold, the line font
  // "Arial" 12 is not bold.
  Font fontOf(const Statement& s) const {
    checkOptions(s, {}, {"bold", "italic", "underline"});
    if (s.positional.size() != 2) fail(s.line, "font pede a família entre aspas e a altura");
    Font f;
    f.family = s.positional[0];
    f.height = number(s.positional[1], s.line);
    if (f.height <= 0) fail(s.line, "altura de fonte inválida");
    f.bold = flag(s, "bold");
    f.italic = flag(s, "italic");
    f.underline = flag(s, "underline");
    return f;
  }

  // Reads a band and all it contains. It calls itself for the bands inside a subdetail, which may
  // be subdetails too, each with its own "end".
  Band band(const Statement& s, bool inSubDetail) {
    static const std::map<std::string, BandKind> kKinds = {{"title", BandKind::Title},
                                                           {"pageheader", BandKind::PageHeader},
                                                           {"columnheader", BandKind::ColumnHeader},
                                                           {"groupheader", BandKind::GroupHeader},
                                                           {"detail", BandKind::Detail},
                                                           {"subdetail", BandKind::SubDetail},
                                                           {"groupfooter", BandKind::GroupFooter},
                                                           {"summary", BandKind::Summary},
                                                           {"pagefooter", BandKind::PageFooter},
                                                           {"header", BandKind::Header},
                                                           {"footer", BandKind::Footer}};
    // The first flag is the kind, so it must come before the others: "band stack detail" fails
    // with "stack" as an unknown kind.
    if (s.flags.empty()) fail(s.line, "band sem tipo");
    auto kind = kKinds.find(s.flags[0]);
    if (kind == kKinds.end()) fail(s.line, "tipo de band desconhecido: \"" + s.flags[0] + "\"");
    // The kind is removed from a copy so that checkOptions does not refuse it as an unknown flag.
    Statement rest = s;
    rest.flags.erase(rest.flags.begin());
    checkOptions(rest, {"height", "name", "data", "master", "detail", "group", "pages", "background"},
                 {"autoheight", "stack", "hidden"});
    if (!s.positional.empty()) fail(s.line, "band não leva valores soltos; use height=");
    Band b;
    b.kind = kind->second;
    const bool pageBand = b.kind == BandKind::Title || b.kind == BandKind::PageHeader ||
                          b.kind == BandKind::ColumnHeader || b.kind == BandKind::Summary ||
                          b.kind == BandKind::PageFooter;
    if (inSubDetail && pageBand) fail(s.line, "band \"" + s.flags[0] + "\" não cabe dentro de subdetail");
    if (!inSubDetail && (b.kind == BandKind::Header || b.kind == BandKind::Footer))
      fail(s.line, "band \"" + s.flags[0] + "\" só existe dentro de subdetail");
    b.name = option(s, "name");
    b.height = number(option(s, "height", "0"), s.line);
    b.dataSet = option(s, "data");
    b.masterField = option(s, "master");
    b.detailField = option(s, "detail");
    b.groupField = option(s, "group");
    if ((b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) && b.groupField.empty())
      fail(s.line, "band de grupo pede group=<coluna>");
    // True when exactly one of the two is given; both or neither pass.
    if (b.masterField.empty() != b.detailField.empty()) fail(s.line, "master= e detail= andam juntos");
    if (b.kind == BandKind::SubDetail && b.dataSet.empty()) fail(s.line, "subdetail pede data=<conjunto>");
    b.pages = pages(s);
    // Set only when given, so that a band without the option keeps the model's default.
    if (s.options.count("background")) b.background = colour(option(s, "background"), s.line);
    b.autoHeight = flag(s, "autoheight");
    b.stack = flag(s, "stack");
    b.visible = !flag(s, "hidden");
    if (b.kind == BandKind::SubDetail) {
      while (true) {
        if (!more()) fail(s.line, "subdetail sem \"end\"");
        const Statement inner = take();
        // This "end" is the subdetail's own: panels and nested subdetails have already consumed
        // theirs in the calls below.
        if (inner.word == "end") break;
        if (inner.word != "band") fail(inner.line, "dentro de subdetail só há bands: \"" + inner.word + "\"");
        b.bands.push_back(band(inner, true));
      }
    } else {
      // An ordinary band has no "end"; it closes at the first statement that is not a box.
      b.boxes = boxes();
    }
    return b;
  }

  static bool isBox(const std::string& word) { return kindOf(word) != nullptr; }

  // Returns null for a word that is not a box, otherwise a pointer into the static table, which
  // outlives the reader. sidepanel and watermark are left out, so they end a band's boxes and go
  // back to read().
  static const BoxKind* kindOf(const std::string& word) {
    static const std::map<std::string, BoxKind> kBoxes = {
        {"label", BoxKind::Label}, {"field", BoxKind::Field},   {"memo", BoxKind::Memo},
        {"line", BoxKind::Line},   {"frame", BoxKind::Frame},   {"strip", BoxKind::Strip},
        {"image", BoxKind::Image}, {"qrcode", BoxKind::QrCode}, {"code128", BoxKind::Code128},
        {"sum", BoxKind::Sum},     {"count", BoxKind::Count},   {"panel", BoxKind::Panel}};
    auto it = kBoxes.find(word);
    return it == kBoxes.end() ? nullptr : &it->second;
  }

  // Stops at the first word that is not a box and leaves it unread for the caller. Panels nest
  // through boxesUntilEnd, which calls back here.
  std::vector<Box> boxes() {
    std::vector<Box> out;
    while (more() && isBox(peek().word)) {
      const Statement s = take();
      Box b = box(s, *kindOf(s.word));
      if (b.kind == BoxKind::Panel) b.children = boxesUntilEnd(s);
      out.push_back(std::move(b));
    }
    return out;
  }

  std::vector<Box> boxesUntilEnd(const Statement& opener) {
    std::vector<Box> out = boxes();
    // Reports the opener's line, since the missing "end" has no line of its own.
    if (!more() || peek().word != "end") fail(opener.line, "\"" + opener.word + "\" sem \"end\"");
    take();
    return out;
  }

  // Reads the line of every box kind, side panels and the watermark included, so all of them
  // accept the same options. Children are added by the caller.
  Box box(const Statement& s, BoxKind kind) {
    checkOptions(s, {"name",   "data", "column", "format", "date",  "font", "size",  "color", "background", "align",
                     "valign", "fit",  "rotate", "pen",    "sides", "file", "level", "quiet", "pages",      "text"},
                 {"bold", "italic", "underline", "grow", "nowrap", "dotted", "stretch", "stack", "hidden"});
    // Four measures, then at most one text, as in label 0 0 100 12 "Total". A text placed first is
    // refused as a number.
    if (s.positional.size() < 4) fail(s.line, "\"" + s.word + "\" pede x y largura altura");
    if (s.positional.size() > 5) fail(s.line, "valores demais em \"" + s.word + "\"");
    Box b;
    b.kind = kind;
    b.font = font_;
    b.left = number(s.positional[0], s.line);
    b.top = number(s.positional[1], s.line);
    b.width = number(s.positional[2], s.line);
    b.height = number(s.positional[3], s.line);
    // The fifth value wins over text= when both are given.
    b.text = s.positional.size() == 5 ? s.positional[4] : option(s, "text");
    b.name = option(s, "name");
    b.dataSet = option(s, "data");
    b.column = option(s, "column");
    if (kind == BoxKind::Field && b.column.empty()) fail(s.line, "field pede column=<coluna>");
    if (kind == BoxKind::Sum && b.column.empty()) fail(s.line, "sum pede column=<coluna>");
    b.format = option(s, "format");
    b.dateFormat = option(s, "date");
    if (s.options.count("font")) b.font.family = option(s, "font");
    if (s.options.count("size")) b.font.height = number(option(s, "size"), s.line);
    if (b.font.height <= 0) fail(s.line, "altura de fonte inválida");
    // Flags can only add to the default font: a box under a bold font statement cannot turn bold
    // off.
    b.font.bold = b.font.bold || flag(s, "bold");
    b.font.italic = b.font.italic || flag(s, "italic");
    b.font.underline = b.font.underline || flag(s, "underline");
    if (s.options.count("color")) b.color = colour(option(s, "color"), s.line);
    if (s.options.count("background")) b.background = colour(option(s, "background"), s.line);
    const std::string align = asciiLower(option(s, "align", "left"));
    static const std::map<std::string, Align> kAlign = {
        {"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}, {"justify", Align::Justify}};
    if (!kAlign.count(align)) fail(s.line, "alinhamento desconhecido: \"" + align + "\"");
    b.align = kAlign.at(align);
    const std::string valign = asciiLower(option(s, "valign", "top"));
    static const std::map<std::string, VAlign> kVAlign = {
        {"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}};
    if (!kVAlign.count(valign)) fail(s.line, "alinhamento vertical desconhecido: \"" + valign + "\"");
    b.valign = kVAlign.at(valign);
    b.fitFloor = number(option(s, "fit", "0"), s.line);
    // Compared as a number before the cast, so 90.5 is refused rather than cut to 90.
    const double rotate = number(option(s, "rotate", "0"), s.line);
    if (rotate != 0 && rotate != 90) fail(s.line, "rotate aceita 0 ou 90");
    b.rotation = static_cast<int>(rotate);
    b.pen = number(option(s, "pen", "1"), s.line);
    b.sides = asciiLower(option(s, "sides", "ltrb"));
    // The letters may come in any order, and capitals were lowered above.
    if (b.sides.find_first_not_of("ltrb") != std::string::npos) fail(s.line, "sides aceita as letras l, t, r e b");
    b.imageFile = option(s, "file");
    const std::string level = asciiUpper(option(s, "level", "L"));
    // The length is tested first, so level[0] is read only when there is exactly one character.
    if (level.size() != 1 || std::string("LMQH").find(level[0]) == std::string::npos)
      fail(s.line, "nível de correção do QR desconhecido: \"" + level + "\"");
    b.qrLevel = level[0];
    // Code 128 defaults to 10 and the other kinds to 1. Fractions are cut, so 2.9 becomes 2, and
    // number() has already limited the value to what an int holds.
    b.quietZone = static_cast<int>(number(option(s, "quiet", kind == BoxKind::Code128 ? "10" : "1"), s.line));
    if (b.quietZone < 0 || b.quietZone > 100) fail(s.line, "quiet fora da faixa");
    b.pages = pages(s);
    b.grow = flag(s, "grow");
    b.wrap = !flag(s, "nowrap");
    b.dotted = flag(s, "dotted");
    b.stretch = flag(s, "stretch");
    b.stack = flag(s, "stack");
    b.visible = !flag(s, "hidden");
    return b;
  }

  std::string source_;
  std::vector<Statement> lines_;
  size_t next_ = 0;
  // Default font, copied into each box as it is read; later font statements do not reach boxes
  // already built.
  Font font_;
};

}  // namespace

// A new reader for each call, so no font or position carries over from one template to the next.
Report parseTemplate(std::string_view text, const std::string& source) { return TemplateReader(text, source).read(); }

Report loadTemplate(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw EReport("Modelo de relatório não encontrado: " + file.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  // The path serves as the source, so errors name the file and line.
  return parseTemplate(ss.str(), file.string());
}

}  // namespace talvora::report
