// The texts of VASK's lines, held against the pages that quote them. A
// table of small stations, each making a kind of line no earlier one made,
// is run with the real program; every line it writes to VASK.LOG, and
// every line it writes to standard error, is then looked for in the pages:
// a log line in vask(1) and doc/log.md, a line on standard error in vask(1)
// and doc/troubleshooting.md, and every line the DOS program did not write
// in doc/changelog too. A text changed in the program fails here until the
// pages say it; and a line a page quotes as one VASK writes (where the page
// shows that it quotes one) must be one that the runs wrote.
//
// The one way texts are compared:
// - A log line is its text after the time stamp (the header has none); a
//   line on standard error its text after "VASK: ". Runs of blanks count
//   as one, and a line's blanks at either end are dropped, since pages wrap
//   lines and manual pages keep no trailing blank.
// - The variable parts are generalised: the host's own words for a failure
//   (which differ by host); a path within a station's folder, with the
//   host's form of it beside it in parentheses; the name of a file the
//   station holds; every number. In a page each may stand as an example
//   ("2:345/67.0", "NODELIST.ZIP", "/srv/fido/OUTBOUND.HIS") or as a name
//   in capitals ("N", "K", "N.N", "NAME", "DIR"); a number's noun may be
//   singular or plural ("1 file", "3 files").
// - The pages' markup is taken off: vask(1)'s requests and escapes,
//   markdown's backquotes, links and table bars.
// - A line the run builds of parts (a head ending in a colon, then parts
//   separated by commas, as the line of files left new) may be quoted part
//   by part: the head and each part quoted in the page; a part's reason in
//   parentheses may be named (REASON) where the page quotes the reason too.
// - A page's quote of a line may end in "..." for the rest of the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "inbound/mover.h"
#include "support/binkd_station.h"
#include "support/held_run.h"
#include "support/station.h"

namespace {

// The generalised parts of a text, each one character that no text holds.
constexpr char NumberSlot = '\x01';
constexpr char NameSlot = '\x02';
constexpr char PathSlot = '\x03';
constexpr char WordsSlot = '\x04';
constexpr char ReasonSlot = '\x05';

bool IsSlot(char c) { return c >= NumberSlot && c <= ReasonSlot; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A generalised text as a message shows it.
std::string Shown(std::string_view general) {
  std::string shown;
  for (char c : general) {
    switch (c) {
      case NumberSlot: shown += "N"; break;
      case NameSlot: shown += "NAME"; break;
      case PathSlot: shown += "PATH"; break;
      case WordsSlot: shown += "WORDS"; break;
      case ReasonSlot: shown += "REASON"; break;
      default: shown += c;
    }
  }
  return shown;
}

// What a page may write for each generalised part.
std::string SlotPattern(char slot) {
  switch (slot) {
    case NumberSlot: return R"((?:\d+(?:\.\d+)?|[A-Z]{1,4}(?:\.[A-Z]{1,4})?))";
    case NameSlot:
    case PathSlot: return R"(\S+?)";
    case WordsSlot: return R"(.+?)";
    default: return R"([^)]+)";
  }
}

// The regular expression a page's text must hold for a generalised text.
std::string PatternOf(std::string_view general) {
  std::string pattern;
  for (std::size_t i = 0; i < general.size(); ++i) {
    char c = general[i];
    if (IsSlot(c)) {
      pattern += SlotPattern(c);
      continue;
    }
    pattern += LiteralPattern(std::string_view(&c, 1));
    // The noun after a number, in either number: at the word's last
    // letter, an "s" it ends with is optional, or one may follow.
    if (IsLetter(c) && (i + 1 == general.size() || !IsLetter(general[i + 1]))) {
      std::size_t start = i;
      while (start > 0 && IsLetter(general[start - 1])) --start;
      if (start >= 2 && general[start - 1] == ' ' && general[start - 2] == NumberSlot) pattern += c == 's' ? "?" : "s?";
    }
  }
  return pattern;
}

// Whitespace runs as one blank, none at either end.
std::string Collapsed(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// What a run's lines are generalised by: the stations' folders in every
// form a line may show them, the names of the files the stations hold, and
// the host's words for the failures the table provokes.
struct Facts {
  std::vector<std::string> Roots;
  std::vector<std::string> Names;
  std::vector<std::regex> Words;
};

bool EndsAPath(char c) { return std::string_view(" ():;,").find(c) != std::string_view::npos; }

bool BoundsAName(const std::string& text, std::size_t at) {
  return at >= text.size() || EndsAPath(text[at]) || IsSlot(text[at]);
}

void SortLongestFirst(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Generalised(std::string line, Facts facts) {
  SortLongestFirst(facts.Names);
  for (const std::regex& words : facts.Words) line = std::regex_replace(line, words, std::string(1, WordsSlot));
  for (const std::string& root : facts.Roots)
    for (std::size_t at; (at = line.find(root)) != std::string::npos;) {
      std::size_t end = at + root.size();
      while (end < line.size() && !EndsAPath(line[end])) ++end;
      line.replace(at, end - at, 1, PathSlot);
    }
  const std::string besideItsHostForm = {PathSlot, ' ', '(', PathSlot, ')'};
  for (std::size_t at; (at = line.find(besideItsHostForm)) != std::string::npos;) line.replace(at, 5, 1, PathSlot);
  for (const std::string& name : facts.Names)
    for (std::size_t at = 0; (at = line.find(name, at)) != std::string::npos; ++at)
      if ((at == 0 || BoundsAName(line, at - 1)) && BoundsAName(line, at + name.size()))
        line.replace(at, name.size(), 1, NameSlot);
  static const std::regex Number(R"(\d+(?:\.\d+)?)");
  return Collapsed(std::regex_replace(line, Number, std::string(1, NumberSlot)));
}

enum class Written { Log, Errors };

// A text of a line the runs wrote, generalised, with what made it first.
struct Text {
  Written Where;
  std::string General;
  std::string Example;
  std::string Case;
  // Written by the DOS program too.
  bool Dos;
};

// A run's stations: the station under test and those beside it (another
// run's station, one that shares its inbound directory), or a station of
// binkd's.
struct Trial {
  Station S;
  std::vector<std::unique_ptr<Station>> Others;
  std::unique_ptr<BinkdStation> Binkd;
  Station& Beside() {
    Others.push_back(std::make_unique<Station>());
    return *Others.back();
  }
  BinkdStation& OfBinkd() {
    Binkd = std::make_unique<BinkdStation>();
    return *Binkd;
  }
  std::vector<const Station*> All() const {
    std::vector<const Station*> all = {&S};
    for (const auto& other : Others) all.push_back(other.get());
    return all;
  }
  std::string LogPath() const { return Binkd ? Binkd->Vask + "/VASK.LOG" : S.MailerDir + "/VASK.LOG"; }
};

// The test build, as the station's mailer runs it; its standard error
// whole, the note of a compatibility layer too.
ProgramResult RunVask(const Station& s) { return RunProgram(VASK_TEST_BINARY, {}, s.Environment, s.WorkingDirectory); }

struct Case {
  const char* What;
  // The lines it makes first are those of the DOS program.
  bool Dos;
  // Why this host cannot make the line, or nothing.
  std::function<const char*()> NotHere;
  std::function<ProgramResult(Trial&)> Run;
};

const char* Anywhere() { return nullptr; }

const char* WhereBinkdSessionsAreTaken() {
#ifdef _WIN32
  return "the Windows host takes no binkd session";
#else
  return nullptr;
#endif
}

// Where a compatibility layer keeps no attributes, what the file system
// keeps is said by the layer's note in every run instead.
const char* WhereAttributesAreKept() {
  return ArchiveBitStaysCleared() ? nullptr : "this file system (wine's) keeps no attributes, which every run says";
}

// A protected run whose two new files' attributes cannot be stored: the
// store fails with code.
ProgramResult StoresFailWith(Trial& t, int code) {
  Protect(t.S);
  t.S.WriteAll();
  t.S.AddInbound("MAIL1.PKT", "1");
  t.S.AddInbound("MAIL2.PKT", "2");
  t.S.Environment["VASK_TEST_FAULT"] = "setattr@.PKT:0:" + std::to_string(code);
  return RunVask(t.S);
}

std::vector<Case> Cases() {
  return {
      {"an unprotected session", true, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         t.S.AddInbound("NEW.PKT", "new");
         return RunVask(t.S);
       }},
      {"a password protected session", true, Anywhere,
       [](Trial& t) {
         Protect(t.S);
         t.S.WriteAll();
         return RunVask(t.S);
       }},
      {"a twit node's session", true, Anywhere,
       [](Trial& t) {
         t.S.ConfigLines.push_back("2:345/67");
         t.S.WriteAll();
         t.S.AddInbound("SPAM.ZIP", "spam");
         return RunVask(t.S);
       }},
      {"a session of 100 bytes or fewer", true, Anywhere,
       [](Trial& t) {
         t.S.InboundSession.BytesReceived = 57;
         t.S.WriteAll();
         return RunVask(t.S);
       }},
      {"a file whose name is taken in the target directory", true, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         t.S.AddInbound("TAKEN.PKT", "new");
         EXPECT_TRUE(WriteWholeFile(t.S.Unprotected + "/TAKEN.PKT", std::string("there before")));
         return RunVask(t.S);
       }},
      {"a file that cannot be moved (line 1 of VASK.CFG names no directory)", false, Anywhere,
       [](Trial& t) {
         t.S.ConfigLines[0] = "";
         t.S.WriteAll();
         t.S.AddInbound("STUCK.PKT", "stuck");
         return RunVask(t.S);
       }},
      {"a file that cannot be moved (line 1 of VASK.CFG names the inbound directory)", false, Anywhere,
       [](Trial& t) {
         t.S.ConfigLines[0] = t.S.Inbound;
         t.S.WriteAll();
         t.S.AddInbound("STUCK.PKT", "stuck");
         return RunVask(t.S);
       }},
      {"a file that cannot be moved (the target directory is not there)", false, Anywhere,
       [](Trial& t) {
         t.S.ConfigLines[0] = t.S.Root / "gone";
         t.S.WriteAll();
         t.S.AddInbound("STUCK.PKT", "stuck");
         return RunVask(t.S);
       }},
      {"a file that cannot be moved (its name and every numbered name are taken)", false, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         t.S.AddInbound("STUCK.PKT", "stuck");
         std::string name = "STUCK.PKT";
         EXPECT_TRUE(WriteWholeFile(t.S.Unprotected + "/" + name, std::string("taken")));
         for (int i = 0; i < MostCollisionCandidates; ++i)
           EXPECT_TRUE(WriteWholeFile(t.S.Unprotected + "/" + (name = NextCollisionName(name)), std::string("taken")));
         return RunVask(t.S);
       }},
      {"a file that arrived while the run worked, beside two that cannot be moved", false, Anywhere,
       [](Trial& t) {
         t.S.ConfigLines[0] = "";
         t.S.WriteAll();
         t.S.AddInbound("STUCK1.PKT", "stuck");
         t.S.AddInbound("STUCK2.PKT", "stuck");
         // Held where the closing pass begins, after the mover's pass.
         HeldRun run(t.S, "search@INBOUND\\:2");
         EXPECT_TRUE(run.Reached);
         EXPECT_TRUE(WriteWholeFile(t.S.Inbound + "/LATE.PKT", std::string("late")));
         return run.Release();
       }},
      {"files the mailer wrote last, dated just ahead of the clock", false, Anywhere,
       [](Trial& t) {
         Protect(t.S);
         t.S.WriteAll();
         for (const char* name : {"LAST1.PKT", "LAST2.PKT"}) {
           t.S.AddInbound(name, "last");
           DateJustAheadOfTheClock(t.S.Inbound + "/" + name);
         }
         return RunVask(t.S);
       }},
      {"attributes that cannot be stored: access denied", false, Anywhere,
       [](Trial& t) { return StoresFailWith(t, 5); }},
      {"attributes that cannot be stored: no space left", false, Anywhere,
       [](Trial& t) { return StoresFailWith(t, 101); }},
      {"attributes that cannot be stored: a file system that refuses them", false, WhereAttributesAreKept,
       [](Trial& t) { return StoresFailWith(t, 50); }},
      {"attributes that cannot be stored: another failure", false, Anywhere,
       [](Trial& t) { return StoresFailWith(t, 29); }},
      {"an inbound directory whose file system keeps no attributes", false, WhereAttributesAreKept,
       [](Trial& t) {
         Protect(t.S);
         t.S.WriteAll();
         t.S.Environment["VASK_TEST_FAULT"] = "noattributes:0:1";
         return RunVask(t.S);
       }},
      {"a netmail directory with no free message number", false, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         EXPECT_TRUE(WriteWholeFile(t.S.Netmail + "/32767.MSG", std::string("last")));
         return RunVask(t.S);
       }},
      {"a twit list longer than 200 lines", false, Anywhere,
       [](Trial& t) {
         Protect(t.S);
         for (int node = 1000; node <= 1200; ++node) t.S.ConfigLines.push_back("2:345/" + std::to_string(node));
         t.S.WriteAll();
         return RunVask(t.S);
       }},
      {"a run that waits for another run on its station", false, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         HeldRun first(t.S, "search@INBOUND\\:1");
         EXPECT_TRUE(first.Reached);
         t.S.Environment["VASK_TEST_LOCK_WAIT"] = "1";
         ProgramResult waited = RunVask(t.S);
         first.Release();
         return waited;
       }},
      {"a run that waits for a run of another station that shares the inbound directory", false, Anywhere,
       [](Trial& t) {
         Station& first = t.Beside();
         first.WriteAll();
         t.S.Inbound = first.Inbound;
         t.S.Setup.InboundDir = first.Setup.InboundDir;
         t.S.WriteAll();
         HeldRun held(first, "search@INBOUND\\:1");
         EXPECT_TRUE(held.Reached);
         t.S.Environment["VASK_TEST_LOCK_WAIT"] = "1";
         ProgramResult waited = RunVask(t.S);
         held.Release();
         return waited;
       }},
      {"a binkd session whose hook named fewer files than binkd received", false, WhereBinkdSessionsAreTaken,
       [](Trial& t) {
         BinkdStation& b = t.OfBinkd();
         b.Facts["secure"] = "2";
         b.Facts["files"] = "3";
         b.Receive(b.Inbound, "3A6F1C20.PKT", "mail");
         return b.Run();
       }},
      {"a binkd session whose file request binkd took itself", false, WhereBinkdSessionsAreTaken,
       [](Trial& t) {
         BinkdStation& b = t.OfBinkd();
         b.Receive(b.Nonsecure, "C3000003.PKT", "mail");
         b.Files.push_back(b.Nonsecure + "/FILES.REQ");
         return b.Run();
       }},
      {"a runtime error of a binkd session: facts that are not the hook's", false, WhereBinkdSessionsAreTaken,
       [](Trial& t) {
         BinkdStation& b = t.OfBinkd();
         b.Facts.erase("secure");
         return b.Run();
       }},
      {"a runtime error: OUTBOUND.HIS is missing", false, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         std::remove((t.S.MailerDir + "/OUTBOUND.HIS").c_str());
         return RunVask(t.S);
       }},
      {"a runtime error at a console line: standard output is closed", false, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         return FinishProgram(StartProgram(VASK_TEST_BINARY, {}, t.S.Environment, t.S.WorkingDirectory, 0, {1}));
       }},
      {"level 98: VASK.CFG is missing", false, Anywhere,
       [](Trial& t) {
         t.S.WriteAll();
         std::remove((t.S.MailerDir + "/VASK.CFG").c_str());
         return RunVask(t.S);
       }},
      {"level 99: the netmail directory is missing", false, Anywhere,
       [](Trial& t) {
         t.S.Setup.NetmailDir = t.S.Root / "nowhere/";
         t.S.WriteAll();
         return RunVask(t.S);
       }},
  };
}

// The lines of a run's output, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A log line's text after its stamp: marker, blank, hh:mm:ss, two blanks.
const std::regex LogStamp(R"(^[-!] [ \d]\d:\d\d:\d\d  )");
// The same as a page writes it, with runs of blanks as one.
const std::regex QuotedStamp(R"(^[-!] \d{1,2}:\d\d:\d\d ?)");

Facts FactsOf(const Trial& t) {
  Facts facts;
  for (const Station* s : t.All()) {
    // As the tests spell it, and with every separator either way.
    std::string backslashes = s->Root.Path, slashes = s->Root.Path;
    std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    facts.Roots.insert(facts.Roots.end(), {s->Root.Path, backslashes, slashes});
    for (const std::string& directory : {s->Inbound, s->Unprotected, s->Twit})
      for (const std::string& name : ListDirectory(directory)) facts.Names.push_back(name);
  }
  if (const BinkdStation* b = t.Binkd.get()) {
    facts.Roots.push_back(b->Root.Path);
    for (const std::string& directory : {b->Inbound, b->Nonsecure, b->Unprotected, b->Twit})
      for (const std::string& name : ListDirectory(directory)) facts.Names.push_back(name);
    for (const std::string& file : b->Files) facts.Names.push_back(file.substr(file.find_last_of('/') + 1));
  }
  facts.Words = HostErrorWords();
  return facts;
}

// A text that names the compatibility layer VASK runs under is that
// layer's note, which the DOS program never wrote.
bool NamesTheLayer(const std::string& line) {
  std::string layer = CompatibilityLayer();
  return !layer.empty() && line.find(layer.substr(0, layer.find(' '))) != std::string::npos;
}

// Adds the texts of one stream of a run that no earlier run wrote; gives
// how many it added.
int Collect(Written where, const std::string& output, const Case& c, const Facts& facts, std::vector<Text>& texts) {
  int added = 0;
  for (std::string line : LinesOf(output)) {
    if (where == Written::Log) {
      line = std::regex_replace(line, LogStamp, "", std::regex_constants::format_first_only);
    } else {
      if (line.rfind("VASK: ", 0) != 0) continue;
      line.erase(0, 6);
    }
    std::string general = Generalised(line, facts);
    if (general.empty()) continue;
    bool known = std::any_of(texts.begin(), texts.end(),
                             [&](const Text& text) { return text.Where == where && text.General == general; });
    if (known) continue;
    texts.push_back(Text{where, general, line, c.What, c.Dos && !NamesTheLayer(line)});
    ++added;
  }
  return added;
}

// A page as the test reads it: its text with the markup off and blanks
// collapsed, and the lines it quotes as lines VASK writes, where it shows
// that it quotes one.
struct Page {
  std::string Name;
  std::string Text;
  std::vector<std::string> Quotes;
};

std::string DocFile(const std::string& name) {
  std::string text = ReadWholeFile(std::string(VASK_DOC_DIR) + "/" + name);
  EXPECT_NE(text, "<missing>") << name;
  return text;
}

// The text of a line of vask(1) with its escapes resolved.
std::string Unescaped(std::string_view line) {
  static const std::pair<const char*, const char*> Named[] = {{"lq", "\""}, {"rq", "\""}, {"dq", "\""}, {"aq", "'"},
                                                              {"rs", "\\"}, {"bu", "*"},  {"em", "--"}, {"en", "-"}};
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    char next = line[++i];
    if (next == 'f') {
      // \fB, \fI, \fR, \fP; \f(XX
      if (i + 1 < line.size() && line[i + 1] == '(')
        i += 3;
      else
        ++i;
    } else if (next == '(' && i + 2 < line.size()) {
      std::string name(line.substr(i + 1, 2));
      i += 2;
      for (const auto& [escape, text] : Named)
        if (name == escape) out += text;
    } else if (next == '-' || next == '.' || next == '\'') {
      out += next;
    } else if (next == 'e' || next == '\\') {
      out += '\\';
    } else if (next == ' ' || next == '~') {
      out += ' ';
    }
    // \& \% \c and the others add nothing.
  }
  return out;
}

// A request's arguments, quoted or not.
std::vector<std::string> RequestArguments(std::string_view rest) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i == rest.size()) break;
    std::string argument;
    if (rest[i] == '"') {
      for (++i; i < rest.size() && rest[i] != '"'; ++i) argument += rest[i];
      ++i;
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) argument += rest[i];
    }
    arguments.push_back(argument);
  }
  return arguments;
}

// vask(1): the LOG section's examples and tags, and the tags and examples
// of DIAGNOSTICS that are lines on standard error, are its quotes.
Page ManualPage(const std::string& name) {
  Page page{name, "", {}};
  std::string section;
  bool tagNext = false, example = false, continues = false;
  std::string text;
  for (const std::string& raw : LinesOf(DocFile(name))) {
    std::string line = raw;
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (!line.empty() && line[0] == '.') {
      std::size_t space = line.find(' ');
      std::string request = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
      std::vector<std::string> arguments =
          RequestArguments(space == std::string::npos ? std::string_view() : std::string_view(line).substr(space + 1));
      std::string joined;
      if (request == "B" || request == "I" || request == "SM" || request == "SB") {
        for (const std::string& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
      } else if (request.size() == 2 && std::string_view("BIR").find(request[0]) != std::string_view::npos &&
                 std::string_view("BIR").find(request[1]) != std::string_view::npos) {
        for (const std::string& argument : arguments) joined += argument;
      } else {
        if (request == "SH") section = arguments.empty() ? "" : arguments[0];
        if (request == "TP") tagNext = true;
        if (request == "nf") example = true;
        if (request == "fi") example = continues = false;
        text += "\n";
        continue;
      }
      line = joined;
    }
    std::string plain = Unescaped(line);
    text += plain + "\n";
    std::string quote = Collapsed(plain);
    bool stopLine = section == "DIAGNOSTICS" && quote.rfind("VASK: ", 0) == 0;
    if (tagNext && (section == "LOG" || stopLine)) {
      page.Quotes.push_back(quote);
    } else if (example && section == "LOG") {
      page.Quotes.push_back(quote);
    } else if (example && section == "DIAGNOSTICS") {
      // An example line on standard error may go on over lines of its own.
      if (stopLine)
        page.Quotes.push_back(quote);
      else if (continues)
        page.Quotes.back() = Collapsed(page.Quotes.back() + " " + quote);
      continues = stopLine || continues;
      tagNext = false;
      continue;
    }
    continues = false;
    tagNext = false;
  }
  page.Text = Collapsed(text);
  return page;
}

// Markdown without its backquotes, links and table bars.
std::string MarkdownText(std::string text) {
  static const std::regex Link(R"(\[([^\]]*)\]\([^)]*\))");
  text = std::regex_replace(text, Link, "$1");
  std::string out;
  for (char c : text)
    if (c != '`') out += c == '|' ? ' ' : c;
  return Collapsed(out);
}

bool BeginsALogLine(const std::string& quote) {
  return std::regex_search(quote, QuotedStamp) || quote.rfind("----------", 0) == 0;
}

// doc/log.md: a code span that begins an item of a list of lines (a line
// or a part of one, followed by a colon), a code span or an example line
// that begins with a time stamp or is the header.
Page LogPage(const std::string& name) {
  std::string markdown = DocFile(name);
  Page page{name, MarkdownText(markdown), {}};
  static const std::regex Span(R"(`([^`]+)`)");
  // The lists of lines end where the page turns to the log's rotation,
  // whose lists are of logrotate's options.
  const std::size_t lines = markdown.find("\n## Rotating");
  for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), Span); it != std::sregex_iterator(); ++it) {
    std::string quote = Collapsed((*it)[1].str());
    std::size_t at = static_cast<std::size_t>(it->position(0));
    std::size_t lineStart = markdown.rfind('\n', at);
    std::string before = markdown.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                         at - (lineStart == std::string::npos ? 0 : lineStart + 1));
    std::size_t after = at + static_cast<std::size_t>(it->length(0));
    bool listsALine = at < lines && std::regex_match(before, std::regex(R"(\s*- )")) && after < markdown.size() &&
                      markdown[after] == ':';
    if (listsALine || BeginsALogLine(quote)) page.Quotes.push_back(quote);
  }
  for (const std::string& line : LinesOf(markdown))
    if (line.rfind("    ", 0) == 0 && BeginsALogLine(Collapsed(line))) page.Quotes.push_back(Collapsed(line));
  return page;
}

// doc/troubleshooting.md: a code span or an example line that is a line
// on standard error.
Page TroubleshootingPage(const std::string& name) {
  std::string markdown = DocFile(name);
  Page page{name, MarkdownText(markdown), {}};
  static const std::regex Span(R"(`([^`]+)`)");
  for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), Span); it != std::sregex_iterator(); ++it)
    if (std::string quote = Collapsed((*it)[1].str()); quote.rfind("VASK: ", 0) == 0) page.Quotes.push_back(quote);
  for (const std::string& line : LinesOf(markdown))
    if (line.rfind("    ", 0) == 0 && Collapsed(line).rfind("VASK: ", 0) == 0) page.Quotes.push_back(Collapsed(line));
  return page;
}

// The changelog quotes history too (the texts a line replaced): none of
// its quotes is told apart.
Page ChangelogPage(const std::string& name) { return Page{name, Collapsed(DocFile(name)), {}}; }

bool Found(const std::string& text, const std::string& general) {
  return std::regex_search(text, std::regex(PatternOf(general)));
}

// The parts of a line after its head, split at the commas that stand
// outside parentheses.
std::vector<std::string> PartsOf(const std::string& tail) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth == 0 && c == ',' && i + 1 < tail.size() && tail[i + 1] == ' ') {
      parts.emplace_back();
      ++i;
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// A part that ends in a reason in parentheses: the part with the reason
// named, and the reason.
bool SplitReason(const std::string& part, std::string& stem, std::string& reason) {
  std::size_t open = part.rfind(" (");
  if (open == std::string::npos || part.back() != ')') return false;
  stem = part.substr(0, open) + " (" + ReasonSlot + ")";
  reason = part.substr(open + 2, part.size() - open - 3);
  return true;
}

// What of a text a page may quote on its own: the text, and where it is
// built of parts, its head, its parts, their reasons named and the reasons.
std::vector<std::string> PiecesOf(const std::string& general) {
  std::vector<std::string> pieces = {general};
  std::size_t colon = general.find(": ");
  if (colon == std::string::npos) return pieces;
  pieces.push_back(general.substr(0, colon + 1));
  for (const std::string& part : PartsOf(general.substr(colon + 2))) {
    pieces.push_back(part);
    std::string stem, reason;
    if (SplitReason(part, stem, reason)) {
      pieces.push_back(stem);
      pieces.push_back(reason);
    }
  }
  return pieces;
}

// Whether the page says the text: whole, or part by part.
bool Holds(const Page& page, const std::string& general) {
  if (Found(page.Text, general)) return true;
  std::size_t colon = general.find(": ");
  if (colon == std::string::npos || !Found(page.Text, general.substr(0, colon + 1))) return false;
  for (const std::string& part : PartsOf(general.substr(colon + 2))) {
    if (Found(page.Text, part)) continue;
    std::string stem, reason;
    if (!SplitReason(part, stem, reason) || !Found(page.Text, stem) || !Found(page.Text, reason)) return false;
  }
  return true;
}

// Whether a page's quote is what the runs wrote: a text or a piece of one,
// whole, or up to the quote's "...".
bool IsWritten(std::string quote, const std::vector<Text>& texts) {
  quote = std::regex_replace(quote, QuotedStamp, "", std::regex_constants::format_first_only);
  if (quote.rfind("VASK: ", 0) == 0) quote.erase(0, 6);
  bool cut = quote.size() >= 3 && quote.compare(quote.size() - 3, 3, "...") == 0;
  if (cut) quote = Collapsed(quote.substr(0, quote.size() - 3));
  if (quote.empty()) return true;
  for (const Text& text : texts)
    for (const std::string& piece : PiecesOf(text.General)) {
      if (std::regex_match(quote, std::regex(PatternOf(piece)))) return true;
      if (!cut) continue;
      for (std::size_t at = piece.find(' '); at != std::string::npos; at = piece.find(' ', at + 1))
        if (std::regex_match(quote, std::regex(PatternOf(piece.substr(0, at))))) return true;
    }
  return false;
}

TEST(LogLines, EveryLineIsSaidInThePagesAsTheRunsWriteIt) {
  std::vector<Text> texts;
  std::vector<std::string> notHere;
  for (const Case& c : Cases()) {
    if (const char* why = c.NotHere()) {
      notHere.push_back(std::string(c.What) + ": " + why);
      continue;
    }
    Trial t;
    ProgramResult result = c.Run(t);
    Facts facts = FactsOf(t);
    std::string log = ReadWholeFile(t.LogPath());
    int added = (log == "<missing>" ? 0 : Collect(Written::Log, log, c, facts, texts)) +
                Collect(Written::Errors, result.Errors, c, facts, texts);
    EXPECT_GT(added, 0) << c.What << " makes no line that an earlier case did not:\nexit " << result.ExitCode << "\n"
                        << result.Output << result.Errors << log;
  }

  const Page manual = ManualPage("vask.1"), log = LogPage("log.md"),
             troubleshooting = TroubleshootingPage("troubleshooting.md"), changelog = ChangelogPage("changelog");
  for (const Text& text : texts) {
    std::vector<const Page*> pages = {&manual, text.Where == Written::Log ? &log : &troubleshooting};
    if (!text.Dos) pages.push_back(&changelog);
    for (const Page* page : pages)
      EXPECT_TRUE(Holds(*page, text.General))
          << page->Name << " does not say the " << (text.Where == Written::Log ? "log line" : "line on standard error")
          << " \"" << Shown(text.General) << "\", as " << text.Case << " writes it: \"" << text.Example << "\"";
  }

  // A quote is told from a run's line only where every line was made.
  if (!notHere.empty()) {
    for (const std::string& why : notHere) std::cout << "[ NOT HERE ] " << why << "\n";
    return;
  }
  for (const Page* page : {&manual, &log, &troubleshooting}) {
    EXPECT_FALSE(page->Quotes.empty()) << page->Name;
    for (const std::string& quote : page->Quotes)
      EXPECT_TRUE(IsWritten(quote, texts))
          << page->Name << " quotes \"" << quote << "\" as a line VASK writes, and no run wrote it";
  }
}

}  // namespace
