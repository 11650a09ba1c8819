// Commands as tests read them: each data item in a short form, and the response codes with
// their classes.
//   "name"          a variable named by its item name, whole value, no qualifier
//   "name&0xF8"     the same with a mask
//   "name+i"        with IsInfo, "name+ix" with IsInfo then IsIndex
//   "#254"          a constant (16-bit integer)
//   "@MEMBER"       an array path to MEMBER: its reference is a variable or empty
//   "@MEMBER+i"     an array path with IsInfo
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refhost/refhost.h"

namespace command_forms {

using Items = std::vector<std::string>;
// A response code and its class: 0 Success, 1 DataEntryWarning, 2 MiscWarning,
// 3 DataEntryError, 4 ModeError, 6 MiscError.
using CodeClass = std::pair<int, int>;

inline std::string Hex(int mask) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", mask);
  return text;
}

// The short form of a written data item; `expected` tells whether it is an array path, whose
// reference depends on what the kernel resolves and is checked apart.
inline std::string ShortForm(const nlohmann::json& item, const std::string& expected) {
  std::string form;
  if (item.at("Kind") == 0) {
    EXPECT_FALSE(item.contains("Reference") || item.contains("Mask") || item.contains("IsInfo") ||
                 item.contains("IsIndex"))
        << "a constant carries its value only: " << item;
    return "#" + std::to_string(item.at("ConstantValue").at("I2").get<int>());
  }
  EXPECT_EQ(item.at("Kind"), 1) << item;
  EXPECT_FALSE(item.contains("ConstantValue")) << item;
  const nlohmann::json& ref = item.at("Reference");
  if (!expected.empty() && expected[0] == '@') {
    const std::string member = expected.substr(1, expected.find('+') - 1);
    if (!ref.is_null()) {
      EXPECT_EQ(ref.at("kind"), 0) << "a path names a variable: " << item;
    }
    form = "@" + member;
  } else {
    EXPECT_EQ(ref.at("kind"), 0) << item;
    form = ref.at("name").get<std::string>();
  }
  const int mask = item.at("Mask");
  if (mask != 0) form += "&" + Hex(mask);
  // A qualifier is only ever put True; absent otherwise.
  if (item.contains("IsInfo")) {
    EXPECT_EQ(item["IsInfo"], true) << item;
    form += "+i";
  }
  if (item.contains("IsIndex")) {
    EXPECT_EQ(item["IsIndex"], true) << item;
    form += item.contains("IsInfo") ? "x" : "+x";
  }
  return form;
}

inline Items ShortForms(const nlohmann::json& list, const Items& expected) {
  Items forms;
  for (std::size_t i = 0; i < list.size(); ++i)
    forms.push_back(ShortForm(list[i], i < expected.size() ? expected[i] : std::string()));
  return forms;
}

// The codes of a written command with their classes, in list order; every help is empty.
inline std::vector<CodeClass> Codes(const nlohmann::json& command) {
  std::vector<CodeClass> codes;
  for (const nlohmann::json& rc : command.at("ResponseCodes")) {
    codes.emplace_back(rc.at("Code"), rc.at("Type"));
    EXPECT_EQ(rc.at("Help"), "") << rc;
  }
  return codes;
}

// A response code that one command gives its own class or text, as the host must see it.
struct TextCase {
  const char* command;
  int code;
  int type;
  const char* description;
};

// Evaluates each case's command and checks the class and the whole text of its code.
inline void ExpectTexts(refhost::Host& host, std::span<const TextCase> cases) {
  for (const TextCase& t : cases) {
    SCOPED_TRACE(std::string(t.command) + " code " + std::to_string(t.code));
    host.ClearLog();
    ASSERT_EQ(host.Evaluate(t.command), S_OK);
    const nlohmann::json cmd = host.ItemJson(t.command);
    const nlohmann::json* found = nullptr;
    for (const nlohmann::json& rc : cmd.at("ResponseCodes"))
      if (rc.at("Code") == t.code) found = &rc;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->at("Type"), t.type);
    EXPECT_EQ(found->at("Description").get<std::string>(), t.description) << "byte for byte";
  }
}

// The text a code of one class carries in every command that gives it no text of its own.
struct DefaultText {
  int code;
  int type;
  const char* description;
};

// The texts of the codes and classes that universal and device commands share where a command
// gives no text of its own.
inline constexpr DefaultText kSharedDefaultTexts[] = {
    {0, 0,
     "No specific error|fr|Pas d'erreur sp\u00e9cifique|de|Kein spez.Fehler|kt|tokuteino era-ha "
     "arimasenn"},
    {2, 3,
     "Invalid selection|fr|Mauvaise s\u00e9lection|de|Ung\u00fcltige Wahl|kt|mukouna "
     "senntakudesu"},
    {2, 6,
     "Invalid selection|fr|Mauvaise s\u00e9lection|de|Ung\u00fcltige Wahl|kt|mukouna "
     "senntakudesu"},
    {3, 3, "Value was too high|fr|Val trop haute|de|Wert war zu hoch|kt|suutiga takasugimasu"},
    {4, 3, "Value was too low|fr|Val trop basse|de|Wert w.z.niedrig|kt|suutiga hikusugimasu"},
    {5, 6,
     "Too few data bytes received|fr|Trop peu d'octets re\u00e7us|de|Zu wenig Datenbytes "
     "empfang|kt|tadasiku tuusinnsaremasenndesita"},
    {7, 4,
     "In write protect mode|fr|En mode protection d'\u00e9criture|de|Schreibschutz aktiv|kt|"
     "kakikomikinnsi mo-do"},
    {16, 4,
     "Access restricted|fr|Acc\u00e8s limit\u00e9|de|Zugriff eingeschr|kt|"
     "siyouseigennsareteimasu"},
};

// Every code of every named command, byte for byte: the command's own text where `own` has one,
// otherwise the text of its code and class; every help is empty.
inline void ExpectEveryCodeText(refhost::Host& host, const std::vector<std::string>& commands,
                                std::span<const TextCase> own,
                                std::initializer_list<std::span<const DefaultText>> defaults) {
  for (const std::string& name : commands) {
    host.ClearLog();
    ASSERT_EQ(host.Evaluate(name), S_OK) << name;
    const nlohmann::json cmd = host.ItemJson(name);
    ASSERT_FALSE(cmd.at("ResponseCodes").empty()) << name;
    for (const nlohmann::json& rc : cmd.at("ResponseCodes")) {
      const int code = rc.at("Code");
      const int type = rc.at("Type");
      SCOPED_TRACE(name + " code " + std::to_string(code));
      const char* expected = nullptr;
      for (const TextCase& t : own)
        if (t.command == name && t.code == code) expected = t.description;
      for (std::span<const DefaultText> table : defaults)
        for (const DefaultText& d : table)
          if (!expected && d.code == code && d.type == type) expected = d.description;
      ASSERT_NE(expected, nullptr) << "no text for this code and class";
      EXPECT_EQ(rc.at("Description").get<std::string>(), expected) << "byte for byte";
      EXPECT_EQ(rc.at("Help"), "");
    }
  }
}

// A reference diagnostic as a reader of the description source would write it.
inline std::string SiteMessage(std::string_view source, std::pair<int, int> site,
                               std::string_view text) {
  char position[16];
  std::snprintf(position, sizeof position, ":%4d,%3d: ", site.first, site.second);
  return std::string(source) + position + std::string(text);
}

// Registers the commands of a host started without its catalogue, and with them the item
// arrays or the variables, or both.
inline void RegisterCommandsWith(refhost::Host& host, bool arrays, bool variables) {
  auto& m = *host.Model();
  auto* model = host.ComponentModel().get();
  auto* commands = host.CommandList().get();
  auto* relations = host.RelationList().get();
  ASSERT_EQ(m.InitCommands(model, commands, relations), S_OK);
  if (arrays) {
    ASSERT_EQ(m.InitArrays(model, commands, relations), S_OK);
  }
  if (variables) {
    ASSERT_EQ(m.InitVariables(model, commands, relations), S_OK);
  }
}

// The call log that one command request leaves, written down call by call in building order.
// Response texts are left to other checks: a description call matches by its start.
class CommandLog {
 public:
  CommandLog(int number, int operation)
      : lines_{"IHartCommand.put_Number(" + std::to_string(number) + ")",
               "IHartCommand.put_Operation(" + std::to_string(operation) + ")"} {}

  // A new transaction, then each of its lists: "Request" or "Reply", attached.
  void Transaction(int number) {
    lines_.push_back("create HartTransaction");
    lines_.push_back("IHartTransaction.put_Number(" + std::to_string(number) + ")");
  }
  void List(const std::string& list) {
    list_ = list;
    lines_.push_back("create HartDataItemList");
    lines_.push_back("IHartTransaction.putref_" + list + "(HartDataItemList)");
  }
  // A variable named by its item name, added at the front of the current list.
  void Named(const std::string& name, bool info = false, bool index = false) {
    Item({"create HartItemRef", "IHartItemRef.Init(\"" + name + "\", 0)",
          "IHartDataItem.putref_Reference(" + name + "/0)"},
         info, index);
  }
  // array[indexVariable].member found: the element `collection` for `value` (as the call log
  // writes it), its member the variable `variable`.
  void Path(const std::string& array, const std::string& indexVariable, const std::string& value,
            const std::string& collection, const std::string& member, const std::string& variable,
            bool info = false) {
    Item({"create HartItemRef", "IHartItemRef.Init(\"" + array + "\", 8)",
          "IHartKernel.ResolveItemArray(" + array + "/8)", "IHartItemArray.get_AsItem()",
          "create HartItemRef", "IHartItemRef.Init(\"" + indexVariable + "\", 0)",
          "IHartKernel.ResolveVariable(" + indexVariable + "/0)", "IHartVariable.get_Value()",
          "IHartItem.get_AsItemArray()",
          "IHartKernel.GetArrayElement(" + array + "/8, " + value + ")",
          "IHartItem.get_AsCollection()",
          "IHartKernel.GetCollectionMember(" + collection + "/9, BSTR:\"" + member + "\")",
          "IHartItem.get_Reference()", "IHartItemRef.get_Kind()",
          "IHartDataItem.putref_Reference(" + variable + "/0)"},
         info, false);
  }
  // The finished transaction goes to the command's list.
  void EndTransaction() {
    lines_.push_back("IHartCommand.get_Transactions()");
    lines_.push_back("IHartTransactionList.Add(HartTransaction)");
  }
  void Codes(const std::vector<CodeClass>& codes) {
    lines_.push_back("create HartResponseCodeList");
    lines_.push_back("IHartCommand.putref_ResponseCodes(HartResponseCodeList)");
    for (auto [code, type] : codes) {
      lines_.push_back("create HartResponseCode");
      lines_.push_back("IHartResponseCode.put_Code(" + std::to_string(code) + ")");
      lines_.push_back("IHartResponseCode.put_Type(" + std::to_string(type) + ")");
      lines_.push_back(kDescription);
      lines_.push_back("IHartResponseCode.put_Help(\"\")");
      lines_.push_back("IHartCommand.get_ResponseCodes()");
      lines_.push_back("IHartResponseCodeList.Add(HartResponseCode)");
    }
  }

  void Expect(const std::vector<std::string>& log) const {
    ASSERT_EQ(log.size(), lines_.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (lines_[i] == kDescription) {
        EXPECT_TRUE(log[i].starts_with(kDescription)) << "call " << i + 1 << ": " << log[i];
      } else {
        EXPECT_EQ(log[i], lines_[i]) << "call " << i + 1;
      }
    }
  }

 private:
  static constexpr const char* kDescription = "IHartResponseCode.put_Description(\"";

  void Item(std::vector<std::string> reference, bool info, bool index) {
    lines_.push_back("create HartDataItem");
    lines_.push_back("IHartDataItem.put_Kind(1)");
    lines_.insert(lines_.end(), reference.begin(), reference.end());
    lines_.push_back("IHartDataItem.put_Mask(0)");
    if (info) lines_.push_back("IHartDataItem.put_IsInfo(true)");
    if (index) lines_.push_back("IHartDataItem.put_IsIndex(true)");
    lines_.push_back("IHartTransaction.get_" + list_ + "()");
    lines_.push_back("IHartDataItemList.Add(HartDataItem, 1, 0)");
  }

  std::vector<std::string> lines_;
  std::string list_;
};

}  // namespace command_forms
