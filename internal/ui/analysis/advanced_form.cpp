#include "internal/ui/analysis/advanced_form.h"

#include <algorithm>

#include "internal/ui/analysis/analysis_model.h"
#include "internal/ui/dialogs/number_field.h"
#include "tervik/base/strconv.h"

namespace korvex::ui {

AdvancedForm::AdvancedForm(const analysis::Advanced& value, std::vector<std::string> files)
    : value_(value), files_(std::move(files)) {
  file = value.ReferenceFile >= 0 && value.ReferenceFile < static_cast<int>(files_.size())
             ? value.ReferenceFile + 1
             : 0;
  utc = value.UTC;
  const std::array<double, 7> v{value.Offset, value.Tolerance, value.EnterH, value.EnterV,
                                value.KeepH,  value.KeepV,     value.Hold};
  for (std::size_t i = 0; i < v.size(); ++i) numbers[i] = exactNumber(v[i]);
}

std::vector<std::string> AdvancedForm::fileItems() const {
  std::vector<std::string> out{"None \u2014 use static reference"};
  out.insert(out.end(), files_.begin(), files_.end());
  return out;
}

void AdvancedForm::setStreams(std::vector<std::string> list) {
  streams = std::move(list);
  auto it = std::find(streams.begin(), streams.end(), value_.ReferenceSource);
  stream = it == streams.end() ? -1 : static_cast<int>(it - streams.begin());
}

tervik::Result<analysis::Advanced> AdvancedForm::apply() const {
  analysis::Advanced a = value_;
  a.ReferenceFile = file - 1;
  a.ReferenceSource = stream >= 0 && stream < static_cast<int>(streams.size())
                          ? streams[static_cast<std::size_t>(stream)]
                          : std::string();
  a.UTC = utc;
  std::array<double*, 7> targets{&a.Offset, &a.Tolerance, &a.EnterH, &a.EnterV, &a.KeepH, &a.KeepV, &a.Hold};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto v = finiteNumber(numbers[i]);
    if (!v) {
      return tervik::Fail(tervik::Error::New("enter finite numbers in the advanced fields"));
    }
    *targets[i] = *v;
  }
  if (tervik::Error err = a.Validate()) return tervik::Fail(err);
  if (a.ReferenceFile >= 0 && a.ReferenceSource.empty()) {
    return tervik::Fail(tervik::Error::New("select a reference position stream"));
  }
  return a;
}

}  // namespace korvex::ui
