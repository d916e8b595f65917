// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/world_options.h"

#include <QLineEdit>
#include <cstdio>

#include "app/conversions.h"
#include "app/main_window.h"
#include "batch/command_line.h"
#include "batch/parameters.h"

namespace quorvath {

namespace {

// The box of every parameter option, in the order of ParamOptions.
QLineEdit* TMainWindow::*const ParamBoxes[ParamOptionCount] = {
    &TMainWindow::tributeEdit,   // --tribute
    &TMainWindow::depreciationEdit,  // --depreciation
    &TMainWindow::catastropheEdit,  // --catastrophe
    &TMainWindow::lambda1Edit,  // --lambda1
    &TMainWindow::lambda2Edit,  // --lambda2
    &TMainWindow::gEdit,  // --g
    &TMainWindow::resourceMeanEdit,   // --resource-mean
    &TMainWindow::resourceSpreadEdit,   // --resource-spread
    &TMainWindow::altruismMeanEdit,  // --altruism-mean
    &TMainWindow::altruismSpreadEdit,  // --altruism-spread
};

}  // namespace

void ApplyWorldOptions(TMainWindow& form, const TBatchOptions& opt) {
    // A value the window starts with anyway leaves its box as designed ("0,9" in any locale).
    const TParams start = DefaultParams();
    for (int k = 0; k < ParamOptionCount; ++k) {
        const TParamOption& o = ParamOptions[k];
        const double value = GetParam(opt.Params, o);
        if (value == GetParam(start, o)) continue;
        SetParam(form.World->Params, o, value);
        (form.*ParamBoxes[k])->setText(o.Real ? FloatToStr(value) : IntToStr(static_cast<int>(value)));
    }
    if (opt.Turns != TBatchOptions{}.Turns) form.batchCountEdit->setText(QString::number(opt.Turns));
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
