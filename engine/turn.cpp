// One turn from its start to its end, with the floating-point checks that make a failed turn
// leave no trace.
#include <cfenv>
#include <memory>

#include "engine/engine.h"

namespace quorvath {

namespace {

constexpr int FloatErrors = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The message of the first error raised, in the order the checks would meet them.
const char* FloatErrorText(int flags) {
    if (flags & FE_INVALID) return "Invalid floating point operation";
    if (flags & FE_DIVBYZERO) return "Floating point division by zero";
    return "Floating point overflow";
}

}  // namespace

TStatsLine PlayTurn(TWorld& w) {
    // Traps are masked on this platform: the turn runs on a copy of the world's state taken
    // beforehand and the sticky flags are checked at the end.
    thread_local std::unique_ptr<TWorld> saved(new TWorld);
    *saved = w;
    std::feclearexcept(FE_ALL_EXCEPT);

    ++w.TurnCount;
    StartTurn(w);
    EvaluateWars(w);
    EvaluateAlliances(w);
    ChooseActions(w);
    RankOptions(w);
    const TStatsLine line = ComputeStatsLine(w);
    DispatchActions(w);

    if (const int flags = std::fetestexcept(FloatErrors)) {
        std::feclearexcept(FE_ALL_EXCEPT);
        w = *saved;
        throw EFloatingPointError(FloatErrorText(flags));
    }
    return line;
}

}  // namespace quorvath
