// Command-line option parsing with the semantics and messages of Go's flag package, shared by
// both programs so their options behave and fail the same way.
//
// Syntax: -name, -name=value, -name value (not for booleans), with one or two dashes. Parsing
// stops at the first argument that is not a flag ("-" is not one) or after "--"; the rest is
// Args(). Parse does not print: it returns the error (Go's ContinueOnError), and the caller
// prints FailureText(err), which is what Go would have written (the message and the usage), and
// decides how to exit. "-h" and "-help", unless defined, return ErrHelp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tervik/base/duration.h"
#include "tervik/base/error.h"

namespace tervik {

// Parse's error for -h or -help when no such flag is defined.
extern const Error ErrHelp;  // "flag: help requested"

namespace detail {
class FlagValue;
}

// One defined flag, as usage listings show it.
struct Flag {
  std::string name;
  std::string usage;
  std::string defValue;  // the default as text
  const detail::FlagValue* value = nullptr;
};

class FlagSet {
 public:
  // `name` appears in the default usage header ("Usage of NAME:").
  explicit FlagSet(std::string name);
  ~FlagSet();
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Define a flag with a default and usage text, stored in `*p` (the Var forms, which also set
  // `*p` to the default) or in a variable owned by the FlagSet (whose address is returned).
  // A back-quoted word in `usage` names the value in listings ("search `dir` for files").
  // Defining a name twice, or a name starting with '-' or containing '=', aborts: it is a
  // programming error, as in Go.
  void StringVar(std::string* p, std::string name, std::string def, std::string usage);
  std::string* String(std::string name, std::string def, std::string usage);
  void BoolVar(bool* p, std::string name, bool def, std::string usage);
  bool* Bool(std::string name, bool def, std::string usage);
  // int values take Go's integer syntax (0x1F, 0o17, 017, 0b101, 1_000) within int's range.
  void IntVar(int* p, std::string name, int def, std::string usage);
  int* Int(std::string name, int def, std::string usage);
  void Int64Var(std::int64_t* p, std::string name, std::int64_t def, std::string usage);
  std::int64_t* Int64(std::string name, std::int64_t def, std::string usage);
  void Float64Var(double* p, std::string name, double def, std::string usage);
  double* Float64(std::string name, double def, std::string usage);
  void DurationVar(tervik::Duration* p, std::string name, tervik::Duration def, std::string usage);
  tervik::Duration* Duration(std::string name, tervik::Duration def, std::string usage);
  // A flag whose every occurrence calls `fn` with its value; an error from `fn` is reported as
  // an invalid value.
  void Func(std::string name, std::string usage, std::function<Error(std::string_view)> fn);

  // Parses `args` (without the program name). Errors, exactly Go's texts:
  //   flag provided but not defined: -x
  //   flag needs an argument: -x
  //   invalid value "v" for flag -x: parse error     (or: value out of range, or fn's error)
  //   invalid boolean value "v" for -b: parse error
  //   bad flag syntax: ---x
  // and ErrHelp.
  Error Parse(std::vector<std::string> args);
  // Parses argv[1..argc-1].
  Error Parse(int argc, const char* const* argv);

  // Whether Parse has been called.
  bool Parsed() const { return parsed_; }

  // The arguments after the flags.
  const std::vector<std::string>& Args() const { return args_; }
  std::size_t NArg() const { return args_.size(); }
  // Args()[i], or "" when there is no such argument.
  std::string Arg(std::size_t i) const;

  // Whether `name` was set on the command line (or with Set).
  bool IsSet(std::string_view name) const;

  // Sets a defined flag as if it had been given; "no such flag -x" otherwise.
  Error Set(std::string_view name, std::string_view value);

  // Every defined flag, in name order.
  void VisitAll(const std::function<void(const Flag&)>& fn) const;

  // Go's PrintDefaults text: for each flag "  -name type" and then either a tab and the usage
  // (one-letter booleans) or "\n    \t" and the usage, then " (default v)" unless the default is
  // the zero value (strings quoted), and a newline.
  std::string Defaults() const;

  // "Usage of NAME:\n" + Defaults() ("Usage:\n" when the name is empty).
  std::string Usage() const;

  // What Go prints when Parse fails: the error text and a newline, then Usage(); for ErrHelp
  // only Usage().
  std::string FailureText(const Error& err) const;

  const std::string& Name() const { return name_; }

 private:
  struct entry;
  void define(std::string name, std::string usage, std::unique_ptr<detail::FlagValue> value);
  Error parseOne(std::size_t& next, bool& seen);

  std::string name_;
  std::map<std::string, std::unique_ptr<entry>, std::less<>> formal_;
  std::map<std::string, bool, std::less<>> actual_;
  std::vector<std::string> args_;
  bool parsed_ = false;
};

namespace detail {

// The typed value behind a flag.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  virtual Error Set(std::string_view s) = 0;
  virtual std::string String() const = 0;
  // The value's name in listings when the usage names none ("" for booleans).
  virtual std::string_view TypeName() const = 0;
  virtual bool IsBool() const { return false; }
  // Whether `text` is what String() gives for the type's zero value.
  virtual bool IsZero(std::string_view text) const = 0;
  virtual bool QuoteDefault() const { return false; }
};

}  // namespace detail
}  // namespace tervik
