// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/world_options.h"

#include <QLineEdit>
#include <cstdio>

#include "app/conversions.h"
#include "app/unit1.h"
#include "batch/command_line.h"
#include "batch/parameters.h"

namespace quorvath {

namespace {

// The box of every parameter option, in the order of ParamOptions.
QLineEdit* TForm1::*const ParamBoxes[ParamOptionCount] = {
    &TForm1::Edit9,   // --tribute
    &TForm1::Edit14,  // --depreciation
    &TForm1::Edit15,  // --catastrophe
    &TForm1::Edit19,  // --lambda1
    &TForm1::Edit20,  // --lambda2
    &TForm1::Edit25,  // --g
    &TForm1::Edit3,   // --resource-mean
    &TForm1::Edit2,   // --resource-spread
    &TForm1::Edit16,  // --altruism-mean
    &TForm1::Edit17,  // --altruism-spread
};

}  // namespace

void ApplyWorldOptions(TForm1& form, const TBatchOptions& opt) {
    // A value the window starts with anyway leaves its box as designed ("0,9" in any locale).
    const TParams start = DefaultParams();
    for (int k = 0; k < ParamOptionCount; ++k) {
        const TParamOption& o = ParamOptions[k];
        const double value = GetParam(opt.Params, o);
        if (value == GetParam(start, o)) continue;
        SetParam(form.World->Params, o, value);
        (form.*ParamBoxes[k])->setText(o.Real ? FloatToStr(value) : IntToStr(static_cast<int>(value)));
    }
    if (opt.Turns != TBatchOptions{}.Turns) form.Edit24->setText(QString::number(opt.Turns));
    if (!opt.Seeds.empty()) form.NextSeed = opt.Seeds.front();
}

int ReadWorldOptions(const std::vector<std::string>& args, TBatchOptions& opt) {
    if (auto err = ParseWorldOptions(args, opt)) {
        std::fprintf(stderr, "quorvath: %s\n", WithHelpHint(*err, "quorvath").c_str());
        return 2;
    }
    return 0;
}

}  // namespace quorvath
