#include "support/fault_switch.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fault.h"

namespace {

struct FaultRule {
  FaultOperation Operation;
  std::string Name;
  int Nth = 0;
  int Code = 0;
  int Seen = 0;
};

bool Loaded = false;
std::vector<FaultRule> Rules;

bool OperationNamed(const std::string& name, FaultOperation& operation) {
  static const std::pair<const char*, FaultOperation> Names[] = {
      {"open", FaultOperation::Open},       {"create", FaultOperation::Create},
      {"read", FaultOperation::Read},       {"write", FaultOperation::Write},
      {"close", FaultOperation::Close},     {"rename", FaultOperation::Rename},
      {"setattr", FaultOperation::SetAttributes}, {"chdir", FaultOperation::ChangeDirectory},
      {"search", FaultOperation::Search}, {"xattr", FaultOperation::StoreAttributes}};
  for (const auto& [text, value] : Names)
    if (name == text) {
      operation = value;
      return true;
    }
  return false;
}

void Load() {
  Loaded = true;
  Rules.clear();
  const char* text = std::getenv("VASK_TEST_FAULT");
  if (!text) return;
  std::string all = text;
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string rule = all.substr(at, end - at);
    at = end + 1;
    std::size_t first = rule.find(':'), second = rule.rfind(':');
    if (first == std::string::npos || first == second) continue;
    std::string head = rule.substr(0, first);
    FaultRule parsed;
    std::size_t named = head.find('@');
    if (named != std::string::npos) {
      parsed.Name = head.substr(named + 1);
      head = head.substr(0, named);
    }
    if (!OperationNamed(head, parsed.Operation)) continue;
    parsed.Nth = std::atoi(rule.substr(first + 1, second - first - 1).c_str());
    parsed.Code = std::atoi(rule.substr(second + 1).c_str());
    Rules.push_back(parsed);
  }
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (tail.size() > text.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = text[text.size() - tail.size() + i], b = tail[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 0x20);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 0x20);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

void ReloadFaults() { Load(); }

int InjectedFault(FaultOperation operation, std::string_view path) {
  if (!Loaded) Load();
  for (FaultRule& rule : Rules) {
    if (rule.Operation != operation || !EndsWithIgnoringCase(path, rule.Name)) continue;
    ++rule.Seen;
    if (rule.Nth == 0 || rule.Seen == rule.Nth) return rule.Code;
  }
  return 0;
}
