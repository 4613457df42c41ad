#include "internal/config/legacy_config.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace korvex::config {
namespace {

using nlohmann::json;

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Reads the members of one JSON object into fields; remembers the first type mismatch. A member
// that is absent or null leaves its field alone.
class Members {
 public:
  explicit Members(const json* object, bool& ok) : object_(object), ok_(ok) {
    if (object_ != nullptr && !object_->is_object()) ok_ = false, object_ = nullptr;
  }

  // The object member `name` (last of equal names, as a later member overrides an earlier one).
  const json* find(std::string_view name) const {
    if (object_ == nullptr) return nullptr;
    const json* found = nullptr;
    for (const auto& [key, value] : object_->items()) {
      if (sameName(key, name)) found = &value;
    }
    return found != nullptr && found->is_null() ? nullptr : found;
  }

  Members object(std::string_view name) const { return Members(find(name), ok_); }
  bool present() const { return object_ != nullptr; }

  void read(std::string_view name, std::string& out) const {
    if (const json* v = find(name)) v->is_string() ? void(out = v->get<std::string>()) : fail();
  }
  void read(std::string_view name, bool& out) const {
    if (const json* v = find(name)) v->is_boolean() ? void(out = v->get<bool>()) : fail();
  }
  void read(std::string_view name, double& out) const {
    if (const json* v = find(name)) v->is_number() ? void(out = v->get<double>()) : fail();
  }
  void read(std::string_view name, int& out) const {
    const json* v = find(name);
    if (v == nullptr) return;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= std::numeric_limits<int>::max()) {
      out = static_cast<int>(v->get<std::uint64_t>());
    } else if (v->is_number_integer() && !v->is_number_unsigned() &&
               v->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
               v->get<std::int64_t>() <= std::numeric_limits<int>::max()) {
      out = static_cast<int>(v->get<std::int64_t>());
    } else {
      fail();
    }
  }
  // An array of up to three booleans; missing elements are false and extra ones ignored.
  void read(std::string_view name, std::array<bool, 3>& out) const {
    const json* v = find(name);
    if (v == nullptr) return;
    if (!v->is_array()) return fail();
    std::array<bool, 3> parsed{};
    for (std::size_t i = 0; i < v->size(); ++i) {
      const json& e = (*v)[i];
      if (e.is_null()) continue;
      if (!e.is_boolean()) return fail();
      if (i < 3) parsed[i] = e.get<bool>();
    }
    out = parsed;
  }

 private:
  void fail() const { ok_ = false; }
  const json* object_;
  bool& ok_;
};

}  // namespace

tervik::Result<AppConfig> decodeLegacyAppConfig(std::string_view text) {
  const auto invalid = [] {
    return tervik::Fail(tervik::Error::New("invalid legacy JSON configuration"));
  };
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return invalid();

  AppConfig c = defaultAppConfig();
  bool ok = true;
  const Members root(&doc, ok);
  root.read("version", c.Version);
  root.read("dev_type", c.DevType);

  const Members serial = root.object("serial");
  serial.read("port", c.Serial.Port);
  serial.read("baud", c.Serial.Baud);
  serial.read("data_bits", c.Serial.DataBits);
  serial.read("stop_bits", c.Serial.StopBits);
  serial.read("parity", c.Serial.Parity);

  const Members tcp = root.object("tcpcli");
  tcp.read("host", c.TCPCLI.Host);
  tcp.read("port", c.TCPCLI.Port);

  const Members plot = root.object("plot");
  plot.read("origin", c.Plot.Origin);
  plot.read("latitude_deg", c.Plot.Lat);
  plot.read("longitude_deg", c.Plot.Lon);
  plot.read("ellipsoidal_height_m", c.Plot.H);
  plot.read("rt_buffer_points", c.Plot.RTBuffer);

  const Members ui = root.object("ui");
  ui.read("right_view", c.UI.RightView);
  ui.read("fit_horizontal", c.UI.FitHorizontal);
  ui.read("fit_vertical", c.UI.FitVertical);
  ui.read("position_axes", c.UI.PositionAxes);
  ui.read("start_maximized", c.UI.Maximized);
  ui.read("scale", c.UI.Scale);

  const Members correction = root.object("correction");
  correction.read("type", c.Correction.Kind);
  correction.read("host", c.Correction.Host);
  correction.read("port", c.Correction.Port);
  correction.read("mountpoint", c.Correction.Mountpoint);
  correction.read("username", c.Correction.Username);
  correction.read("tls", c.Correction.TLS);
  correction.read("send_gga", c.Correction.SendGGA);
  correction.read("log_to_file", c.Correction.LogToFile);
  correction.read("mixed_log", c.Correction.MixedLog);

  if (const Members connection = root.object("connection"); connection.present()) {
    source::ConnectionConfig link;
    connection.read("type", link.Kind);
    connection.read("port", link.Port);
    connection.read("host", link.Host);
    connection.read("stop_bits", link.StopBits);
    connection.read("parity", link.Parity);
    connection.read("baud", link.Baud);
    connection.read("data_bits", link.DataBits);
    connection.read("tcp_port", link.TCPPort);
    c.SetConnection(link);
  }
  if (!ok) return invalid();
  if (tervik::Error err = c.Validate()) return tervik::Fail(err);
  return c;
}

}  // namespace korvex::config
