#pragma once

/** One-pole glide toward a target, about 1 % of the remaining distance per step.

    The tiny constant added on every step keeps the state away from denormals; it also makes the
    state settle about 0.0001 above its target rather than on it.
*/
struct ParameterSmoother
{
    float state = 0.0f;
    float keep = 0.99f;
    float take = 1.0f - 0.99f;

    float next (float target) noexcept
    {
        state = (state + 0.000001f) * keep + target * take;
        return state;
    }
};
