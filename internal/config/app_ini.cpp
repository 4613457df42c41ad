#include "internal/config/app_ini.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "tervik/base/strconv.h"
#include "tervik/base/strings.h"
#include "tervik/base/utf8.h"

namespace korvex::config {
namespace detail {
namespace {

template <auto Member>
FieldRef ref(AppConfig& c) {
  return &(c.*Member);
}

template <auto Outer, auto Inner>
FieldRef ref(AppConfig& c) {
  return &((c.*Outer).*Inner);
}

constexpr Setting appKeys[] = {
    {"version", ref<&AppConfig::Version>},
    {"dev_type", ref<&AppConfig::DevType>},
    {"rtklib_bin", ref<&AppConfig::RTKLIBBin>},
    {"rtklib_remote", ref<&AppConfig::RTKLIBRemote>},
    {"auto_download_ppk_core", ref<&AppConfig::AutoPPKCore>},
};
constexpr Setting serialKeys[] = {
    {"port", ref<&AppConfig::Serial, &SerialOptions::Port>},
    {"baud", ref<&AppConfig::Serial, &SerialOptions::Baud>},
    {"data_bits", ref<&AppConfig::Serial, &SerialOptions::DataBits>},
    {"stop_bits", ref<&AppConfig::Serial, &SerialOptions::StopBits>},
    {"parity", ref<&AppConfig::Serial, &SerialOptions::Parity>},
};
constexpr Setting tcpKeys[] = {
    {"host", ref<&AppConfig::TCPCLI, &TCPOptions::Host>},
    {"port", ref<&AppConfig::TCPCLI, &TCPOptions::Port>},
};
constexpr Setting plotKeys[] = {
    {"origin", ref<&AppConfig::Plot, &model::PlotOptions::Origin>},
    {"latitude_deg", ref<&AppConfig::Plot, &model::PlotOptions::Lat>},
    {"longitude_deg", ref<&AppConfig::Plot, &model::PlotOptions::Lon>},
    {"ellipsoidal_height_m", ref<&AppConfig::Plot, &model::PlotOptions::H>},
    {"rt_buffer_points", ref<&AppConfig::Plot, &model::PlotOptions::RTBuffer>},
};
constexpr Setting uiKeys[] = {
    {"right_view", ref<&AppConfig::UI, &UIOptions::RightView>},
    {"fit_horizontal", ref<&AppConfig::UI, &UIOptions::FitHorizontal>},
    {"fit_vertical", ref<&AppConfig::UI, &UIOptions::FitVertical>},
    {"position_axes", ref<&AppConfig::UI, &UIOptions::PositionAxes>},
    {"start_maximized", ref<&AppConfig::UI, &UIOptions::Maximized>},
    {"scale", ref<&AppConfig::UI, &UIOptions::Scale>},
};
// No password key: the password never reaches the file.
constexpr Setting correctionKeys[] = {
    {"type", ref<&AppConfig::Correction, &source::CorrectionConfig::Kind>},
    {"host", ref<&AppConfig::Correction, &source::CorrectionConfig::Host>},
    {"port", ref<&AppConfig::Correction, &source::CorrectionConfig::Port>},
    {"mountpoint", ref<&AppConfig::Correction, &source::CorrectionConfig::Mountpoint>},
    {"username", ref<&AppConfig::Correction, &source::CorrectionConfig::Username>},
    {"tls", ref<&AppConfig::Correction, &source::CorrectionConfig::TLS>},
    {"send_gga", ref<&AppConfig::Correction, &source::CorrectionConfig::SendGGA>},
    {"log_to_file", ref<&AppConfig::Correction, &source::CorrectionConfig::LogToFile>},
    {"mixed_log", ref<&AppConfig::Correction, &source::CorrectionConfig::MixedLog>},
};

constexpr Section sections[] = {
    {"app", appKeys},   {"serial", serialKeys}, {"tcpcli", tcpKeys},
    {"plot", plotKeys}, {"ui", uiKeys},         {"correction", correctionKeys},
};

}  // namespace

std::span<const Section> appINISections() { return sections; }

}  // namespace detail

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

std::string_view boolText(bool b) { return b ? "true" : "false"; }

struct ValueWriter {
  std::string& out;
  void operator()(const bool* b) const { out += boolText(*b); }
  void operator()(const int* i) const { out += std::to_string(*i); }
  void operator()(const double* d) const { out += tervik::FormatFloat(*d); }
  void operator()(const std::string* s) const { tervik::AppendQuote(out, *s); }
  void operator()(const std::array<bool, 3>* a) const {
    out += fmt::format("{},{},{}", boolText((*a)[0]), boolText((*a)[1]), boolText((*a)[2]));
  }
};

// Parses `value` into the field; false when it is not a value of the field's type.
struct ValueReader {
  std::string_view value;
  bool operator()(bool* b) const {
    auto r = tervik::ParseBool(value);
    if (r) *b = *r;
    return r.has_value();
  }
  bool operator()(int* i) const {
    // Every integer setting is an int in memory; a 64-bit value that does not fit is as
    // unusable as text.
    auto r = tervik::ParseInt(value, 10, 64);
    if (!r || *r < std::numeric_limits<int>::min() || *r > std::numeric_limits<int>::max()) {
      return false;
    }
    *i = static_cast<int>(*r);
    return true;
  }
  bool operator()(double* d) const {
    auto r = tervik::ParseFloat(value);
    if (r) *d = *r;
    return r.has_value();
  }
  bool operator()(std::string* s) const {
    if (!value.starts_with('"')) {
      *s = std::string(value);
      return true;
    }
    auto r = tervik::Unquote(value);
    if (r) *s = std::move(*r);
    return r.has_value();
  }
  bool operator()(std::array<bool, 3>* a) const {
    std::array<bool, 3> parsed{};
    std::string_view rest = value;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t comma = rest.find(',');
      if ((i < 2) != (comma != std::string_view::npos)) return false;
      auto b = tervik::ParseBool(tervik::TrimSpace(rest.substr(0, comma)));
      if (!b) return false;
      parsed[i] = *b;
      rest = i < 2 ? rest.substr(comma + 1) : std::string_view{};
    }
    *a = parsed;
    return true;
  }
};

bool validUTF8(std::string_view s) {
  while (!s.empty()) {
    const auto b = static_cast<unsigned char>(s.front());
    if (b < 0x80) {
      s.remove_prefix(1);
      continue;
    }
    const tervik::DecodedRune d = tervik::DecodeRune(s);
    if (d.rune == tervik::RuneError && d.width == 1) return false;
    s.remove_prefix(static_cast<std::size_t>(d.width));
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

}  // namespace

std::string encodeAppINI(const AppConfig& c) {
  AppConfig fields = c;  // the table hands out mutable references
  std::string out;
  for (const detail::Section& section : detail::appINISections()) {
    out += '[';
    out += section.name;
    out += "]\n";
    for (const detail::Setting& setting : section.settings) {
      out += setting.key;
      out += '=';
      std::visit(ValueWriter{out}, setting.field(fields));
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

tervik::Result<AppConfig> decodeAppINI(std::string_view text) {
  if (!validUTF8(text)) return tervik::Fail(tervik::Error::New("configuration must use UTF-8"));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  AppConfig c = defaultAppConfig();
  const detail::Section* open = nullptr;
  std::set<std::string_view> seenSections;
  std::set<std::pair<std::string_view, std::string_view>> seenKeys;
  int line = 0;
  bool any = false;
  while (!text.empty()) {
    ++line;
    const std::size_t lf = text.find('\n');
    std::string_view raw = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    if (raw.size() > kMaxLine) return tervik::Fail(tervik::Errorf("line {}: too long", line));
    const std::string_view trimmed = tervik::TrimSpace(raw);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;

    if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
      const std::string name = lower(tervik::TrimSpace(trimmed.substr(1, trimmed.size() - 2)));
      const auto sections = detail::appINISections();
      const auto it = std::ranges::find(sections, name, &detail::Section::name);
      if (it == sections.end() || !seenSections.insert(it->name).second) {
        return tervik::Fail(tervik::Errorf("line {}: unknown or duplicate section", line));
      }
      open = &*it;
      continue;
    }

    const std::size_t eq = trimmed.find('=');
    const detail::Setting* setting = nullptr;
    std::string key;
    if (eq != std::string_view::npos && open != nullptr) {
      key = lower(tervik::TrimSpace(trimmed.substr(0, eq)));
      const auto it = std::ranges::find(open->settings, key, &detail::Setting::key);
      if (it != open->settings.end() && seenKeys.emplace(open->name, it->key).second) {
        setting = &*it;
      }
    }
    if (setting == nullptr) {
      return tervik::Fail(tervik::Errorf("line {}: invalid, unknown or duplicate setting", line));
    }
    const std::string_view value = tervik::TrimSpace(trimmed.substr(eq + 1));
    if (!std::visit(ValueReader{value}, setting->field(c))) {
      return tervik::Fail(tervik::Errorf("line {}: invalid value for {}", line, key));
    }
    any = true;
  }
  if (!any) return tervik::Fail(tervik::Error::New("configuration contains no settings"));
  if (tervik::Error err = c.Validate()) return tervik::Fail(err);
  return c;
}

}  // namespace korvex::config
