#include "tervik/base/flag.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tervik/base/strconv.h"

namespace tervik {

const Error ErrHelp = Error::New("flag: help requested");

namespace {

// Causes of "invalid value" errors, reported with Go's words.
const Error errParse = Error::New("parse error");
const Error errRange = Error::New("value out of range");

Error numError(const Error& err) { return Is(err, ErrRange) ? errRange : errParse; }

// A value stored in the caller's variable, or in one this value owns.
template <typename T>
class typedValue : public detail::FlagValue {
 public:
  typedValue(T* p, T def) : p_(p ? p : (owned_ = std::make_unique<T>()).get()) {
    *p_ = std::move(def);
  }
  T* target() const { return p_; }

 protected:
  std::unique_ptr<T> owned_;
  T* p_;
};

class stringValue final : public typedValue<std::string> {
 public:
  using typedValue::typedValue;
  Error Set(std::string_view s) override {
    *p_ = std::string(s);
    return Error();
  }
  std::string String() const override { return *p_; }
  std::string_view TypeName() const override { return "string"; }
  bool IsZero(std::string_view text) const override { return text.empty(); }
  bool QuoteDefault() const override { return true; }
};

class boolValue final : public typedValue<bool> {
 public:
  using typedValue::typedValue;
  Error Set(std::string_view s) override {
    Result<bool> v = ParseBool(s);
    if (!v) return errParse;
    *p_ = *v;
    return Error();
  }
  std::string String() const override { return *p_ ? "true" : "false"; }
  std::string_view TypeName() const override { return ""; }
  bool IsBool() const override { return true; }
  bool IsZero(std::string_view text) const override { return text == "false"; }
};

template <typename Int>
class intValue final : public typedValue<Int> {
 public:
  using typedValue<Int>::typedValue;
  Error Set(std::string_view s) override {
    Result<std::int64_t> v = ParseInt(s, 0, static_cast<int>(sizeof(Int) * 8));
    if (!v) return numError(v.error());
    *this->p_ = static_cast<Int>(*v);
    return Error();
  }
  std::string String() const override { return std::to_string(*this->p_); }
  std::string_view TypeName() const override { return "int"; }
  bool IsZero(std::string_view text) const override { return text == "0"; }
};

class floatValue final : public typedValue<double> {
 public:
  using typedValue::typedValue;
  Error Set(std::string_view s) override {
    Result<double> v = ParseFloat(s);
    if (!v) return numError(v.error());
    *p_ = *v;
    return Error();
  }
  std::string String() const override { return FormatFloat(*p_); }
  std::string_view TypeName() const override { return "float"; }
  bool IsZero(std::string_view text) const override { return text == "0"; }
};

class durationValue final : public typedValue<Duration> {
 public:
  using typedValue::typedValue;
  Error Set(std::string_view s) override {
    Result<Duration> v = ParseDuration(s);
    if (!v) return errParse;
    *p_ = *v;
    return Error();
  }
  std::string String() const override { return FormatDuration(*p_); }
  std::string_view TypeName() const override { return "duration"; }
  bool IsZero(std::string_view text) const override { return text == "0s"; }
};

class funcValue final : public detail::FlagValue {
 public:
  explicit funcValue(std::function<Error(std::string_view)> fn) : fn_(std::move(fn)) {}
  Error Set(std::string_view s) override { return fn_(s); }
  std::string String() const override { return ""; }
  std::string_view TypeName() const override { return "value"; }
  bool IsZero(std::string_view text) const override { return text.empty(); }

 private:
  std::function<Error(std::string_view)> fn_;
};

[[noreturn]] void fatal(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::abort();
}

// Go's UnquoteUsage: the back-quoted name in the usage (and the usage without the quotes), or
// the value's type name.
std::pair<std::string, std::string> unquoteUsage(const Flag& flag) {
  const std::string& usage = flag.usage;
  const std::size_t open = usage.find('`');
  if (open != std::string::npos) {
    const std::size_t close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  return {std::string(flag.value->TypeName()), usage};
}

}  // namespace

struct FlagSet::entry {
  Flag flag;
  std::unique_ptr<detail::FlagValue> value;
};

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}
FlagSet::~FlagSet() = default;

void FlagSet::define(std::string name, std::string usage,
                     std::unique_ptr<detail::FlagValue> value) {
  if (!name.empty() && name[0] == '-') fatal("flag " + Quote(name) + " begins with -");
  if (name.find('=') != std::string::npos) fatal("flag " + Quote(name) + " contains =");
  if (formal_.contains(name)) {
    fatal(name_.empty() ? "flag redefined: " + name : name_ + " flag redefined: " + name);
  }
  auto e = std::make_unique<entry>();
  e->flag = Flag{name, std::move(usage), value->String(), value.get()};
  e->value = std::move(value);
  formal_.emplace(std::move(name), std::move(e));
}

void FlagSet::StringVar(std::string* p, std::string name, std::string def, std::string usage) {
  define(std::move(name), std::move(usage), std::make_unique<stringValue>(p, std::move(def)));
}

std::string* FlagSet::String(std::string name, std::string def, std::string usage) {
  auto v = std::make_unique<stringValue>(nullptr, std::move(def));
  std::string* p = v->target();
  define(std::move(name), std::move(usage), std::move(v));
  return p;
}

void FlagSet::BoolVar(bool* p, std::string name, bool def, std::string usage) {
  define(std::move(name), std::move(usage), std::make_unique<boolValue>(p, def));
}

bool* FlagSet::Bool(std::string name, bool def, std::string usage) {
  auto v = std::make_unique<boolValue>(nullptr, def);
  bool* p = v->target();
  define(std::move(name), std::move(usage), std::move(v));
  return p;
}

void FlagSet::IntVar(int* p, std::string name, int def, std::string usage) {
  define(std::move(name), std::move(usage), std::make_unique<intValue<int>>(p, def));
}

int* FlagSet::Int(std::string name, int def, std::string usage) {
  auto v = std::make_unique<intValue<int>>(nullptr, def);
  int* p = v->target();
  define(std::move(name), std::move(usage), std::move(v));
  return p;
}

void FlagSet::Int64Var(std::int64_t* p, std::string name, std::int64_t def, std::string usage) {
  define(std::move(name), std::move(usage), std::make_unique<intValue<std::int64_t>>(p, def));
}

std::int64_t* FlagSet::Int64(std::string name, std::int64_t def, std::string usage) {
  auto v = std::make_unique<intValue<std::int64_t>>(nullptr, def);
  std::int64_t* p = v->target();
  define(std::move(name), std::move(usage), std::move(v));
  return p;
}

void FlagSet::Float64Var(double* p, std::string name, double def, std::string usage) {
  define(std::move(name), std::move(usage), std::make_unique<floatValue>(p, def));
}

double* FlagSet::Float64(std::string name, double def, std::string usage) {
  auto v = std::make_unique<floatValue>(nullptr, def);
  double* p = v->target();
  define(std::move(name), std::move(usage), std::move(v));
  return p;
}

void FlagSet::DurationVar(tervik::Duration* p, std::string name, tervik::Duration def,
                          std::string usage) {
  define(std::move(name), std::move(usage), std::make_unique<durationValue>(p, def));
}

tervik::Duration* FlagSet::Duration(std::string name, tervik::Duration def, std::string usage) {
  auto v = std::make_unique<durationValue>(nullptr, def);
  tervik::Duration* p = v->target();
  define(std::move(name), std::move(usage), std::move(v));
  return p;
}

void FlagSet::Func(std::string name, std::string usage, std::function<Error(std::string_view)> fn) {
  define(std::move(name), std::move(usage), std::make_unique<funcValue>(std::move(fn)));
}

Error FlagSet::parseOne(std::size_t& next, bool& seen) {
  seen = false;
  if (next >= args_.size()) return Error();
  const std::string s = args_[next];
  if (s.size() < 2 || s[0] != '-') return Error();
  std::size_t minuses = 1;
  if (s[1] == '-') {
    ++minuses;
    if (s.size() == 2) {  // "--" ends the flags
      ++next;
      return Error();
    }
  }
  std::string_view name = std::string_view(s).substr(minuses);
  if (name.empty() || name[0] == '-' || name[0] == '=') return Errorf("bad flag syntax: {}", s);

  ++next;
  bool hasValue = false;
  std::string_view value;
  if (std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    hasValue = true;
    name = name.substr(0, eq);
  }
  auto it = formal_.find(name);
  if (it == formal_.end()) {
    if (name == "help" || name == "h") return ErrHelp;
    return Errorf("flag provided but not defined: -{}", name);
  }
  detail::FlagValue& v = *it->second->value;
  if (v.IsBool()) {
    // A boolean takes its value only after '=', so "-v file" leaves "file" an argument.
    if (hasValue) {
      if (Error err = v.Set(value)) {
        return Error::Wrapping("invalid boolean value " + Quote(value) + " for -" +
                                   std::string(name) + ": " + err.Text(),
                               err);
      }
    } else if (Error err = v.Set("true")) {
      return Error::Wrapping("invalid boolean flag " + std::string(name) + ": " + err.Text(), err);
    }
  } else {
    std::string nextArg;
    if (!hasValue && next < args_.size()) {
      nextArg = args_[next++];
      value = nextArg;
      hasValue = true;
    }
    if (!hasValue) return Errorf("flag needs an argument: -{}", name);
    if (Error err = v.Set(value)) {
      return Error::Wrapping(
          "invalid value " + Quote(value) + " for flag -" + std::string(name) + ": " + err.Text(),
          err);
    }
  }
  actual_[std::string(name)] = true;
  seen = true;
  return Error();
}

Error FlagSet::Parse(std::vector<std::string> args) {
  parsed_ = true;
  args_ = std::move(args);
  std::size_t next = 0;
  Error err;
  for (;;) {
    bool seen = false;
    err = parseOne(next, seen);
    if (!seen) break;
  }
  args_.erase(args_.begin(), args_.begin() + static_cast<std::ptrdiff_t>(next));
  return err;
}

Error FlagSet::Parse(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Parse(std::move(args));
}

std::string FlagSet::Arg(std::size_t i) const { return i < args_.size() ? args_[i] : ""; }

bool FlagSet::IsSet(std::string_view name) const { return actual_.contains(name); }

Error FlagSet::Set(std::string_view name, std::string_view value) {
  auto it = formal_.find(name);
  if (it == formal_.end()) return Errorf("no such flag -{}", name);
  if (Error err = it->second->value->Set(value)) return err;
  actual_[std::string(name)] = true;
  return Error();
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& fn) const {
  for (const auto& [name, e] : formal_) fn(e->flag);
}

std::string FlagSet::Defaults() const {
  std::string out;
  VisitAll([&](const Flag& flag) {
    std::string line = "  -" + flag.name;
    auto [name, usage] = unquoteUsage(flag);
    if (!name.empty()) line += " " + name;
    // One-letter booleans keep their usage on the same line; the four spaces before the tab
    // align with both 4- and 8-column tab stops.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : usage) {
      if (c == '\n') {
        line += "\n    \t";
      } else {
        line += c;
      }
    }
    if (!flag.value->IsZero(flag.defValue)) {
      line += " (default ";
      line += flag.value->QuoteDefault() ? Quote(flag.defValue) : flag.defValue;
      line += ")";
    }
    out += line;
    out += '\n';
  });
  return out;
}

std::string FlagSet::Usage() const {
  return (name_.empty() ? std::string("Usage:\n") : "Usage of " + name_ + ":\n") + Defaults();
}

std::string FlagSet::FailureText(const Error& err) const {
  if (err == ErrHelp) return Usage();
  return err.Text() + "\n" + Usage();
}

}  // namespace tervik
